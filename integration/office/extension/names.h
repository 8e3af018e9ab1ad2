// integration/office/extension/names.h — the names under which the office
// knows the extension's services and commands: the loader in the package
// and the suite's component it loads answer to the same ones.
#pragma once

namespace qanoffice {

inline constexpr const char* kJobName = "org.qan.office.StartJob";
inline constexpr const char* kHandlerName = "org.qan.office.CommandHandler";
inline constexpr const char* kScheme = "vnd.qan.office:";

}  // namespace qanoffice
