// platform/association.h — which program opens a file type, and where a
// program named by its executable name lives.
//
// Two tables: the open command of each file extension (".htm" → a command
// whose first word is the program and whose "%1" stands for the file), and
// the path of each program known by its executable name ("QanView.exe").
// Extensions and names are found ignoring case. The tables are kept in the
// suite's registry store; until that store exists they are an INI file,
// "associations.ini" in the registry folder of the data home, and nothing
// outside this interface knows how they are kept.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <string_view>

namespace plat {

// The open command registered for an extension (with or without its '.').
// 0, or ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD associationOpenCommand(std::string_view extension, std::string* command) noexcept;

// The program of a file: the first word of the open command of the file's
// extension (a quoted first word without its quotes). ERROR_FILE_NOT_FOUND
// when the file does not exist, ERROR_NO_ASSOCIATION when its extension has
// no open command.
QAN_EXPORT DWORD associationProgramForFile(std::string_view file, std::string* program) noexcept;

// The registered path of a program known by its executable name.
// 0, or ERROR_NO_ASSOCIATION.
QAN_EXPORT DWORD associationProgramPath(std::string_view executableName, std::string* path) noexcept;

// Registering (the installer's and the tests' side). An empty command or path
// removes the entry.
QAN_EXPORT DWORD associationSetOpenCommand(std::string_view extension, std::string_view command) noexcept;
QAN_EXPORT DWORD associationSetProgramPath(std::string_view executableName, std::string_view path) noexcept;

// The first word of a command line: up to the first blank, or the text in
// quotes when it starts with a quote.
QAN_EXPORT std::string commandProgram(std::string_view command);

} // namespace plat
