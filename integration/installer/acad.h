// integration/installer/acad.h — the CAD program's start-up scripts
// ("Acad.lsp", "AcadDoc.lsp"): earlier integrations' blocks cleaned out and
// the block that loads the suite's script put in.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace integ {

enum class StartScript { Acad, AcadDoc };

// Cleans the script by its rules, keeping the old text as the first free
// numbered backup beside it (".000" to ".099"). False when it is left as it
// was: every backup name taken, or the file not to be moved or written.
bool cleanStartScript(const std::filesystem::path& script, StartScript rules);
// The cleaning itself, from the script's lines (of at most 511 bytes each;
// longer ones are cut) to the lines that stay, each ended by a newline.
void cleanStartScriptLines(std::istream& in, std::ostream& out, StartScript rules);
// Appends the block that loads "QanInteg.lsp" (in the CAD program's
// versions the script is for), making the script when it is missing.
bool appendLoaderBlock(const std::filesystem::path& script, StartScript rules);
// Writes "QanInteg.lsp" anew: the CAD program's versions load the suite's
// module from suiteFolder (ending with its separator; backslashes become
// "/" in the script's strings).
bool writeLoaderScript(const std::filesystem::path& file, const std::string& suiteFolder);

} // namespace integ
