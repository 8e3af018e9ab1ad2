// integration/groupware/client/kestoobjects.h — the stand-in's automation
// objects: a member table by name over the Velcor store's own objects.
#pragma once

#include "integration/groupware/client/velcorcall.h"

#include "platform/guid.h"

#include <atomic>
#include <string>
#include <vector>

namespace kesto {

inline constexpr plat::CLSID CLSID_KestoSession = plat::guidLiteral("{6B1F3C10-2A4E-4C4B-9E51-7D0A1C2B3E01}");
inline constexpr plat::CLSID CLSID_KestoUIWorkspace = plat::guidLiteral("{6B1F3C11-2A4E-4C4B-9E51-7D0A1C2B3E01}");

// The arguments of one call in call order; null for one left out.
using Args = std::vector<const VARIANT*>;

IDispatch* makeSession();
IDispatch* makeUIWorkspace();

// Every member called on the stand-in's objects while the log is on, as
// "Member" or "Member(first text argument)".
void setCallLog(bool on);
std::vector<std::string> takeCallLog();

// The export filters the support database's export form knows.
inline constexpr const char* kFilterText = "ASCII Text";
inline constexpr const char* kFilterRtf = "Microsoft RTF";
inline constexpr const char* kFilterNote = "Kesto Note";

// Whether the client treats the item as a names item (its form says so).
bool isNamesItem(const std::string& name);
// The common part of a hierarchical name: "John Smith" of "CN=John Smith/O=Acme".
std::string commonName(const std::string& name);

}  // namespace kesto
