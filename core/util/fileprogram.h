// core/util/fileprogram.h — the program that opens a file or is known by an
// executable name, web addresses opened in the registered browser, module
// version numbers and texts, extension checks and dialog filter lists.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

#include <initializer_list>
#include <string>
#include <vector>

// The version numbers of a file's version record (each output may be null and
// is set to 0 first). 0, or E_FAIL for a file without one.
QAN_EXPORT_C HRESULT vyxutil_fileGetVersions(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision,
                                             const char* file);

namespace qanutil {

// A file's version texts by name ("FileVersion", "CompanyName"), one for
// each name: from the string table of its Translation (language 0 and code
// page 1252 without one), else from that of code page 1200; empty where
// neither holds the name. 0, or E_FAIL for an empty name, a missing file or
// one without a version resource.
QAN_EXPORT HRESULT fileVersionTexts(const char* file, std::initializer_list<const char*> names,
                                    std::vector<std::string>* texts) noexcept;

// The four version numbers of a module file, as a component answers them;
// the outputs are set only on success. S_OK, or E_FAIL for an empty path or
// a file without a version record.
template <class Number>
HRESULT moduleVersions(const std::string& module, Number* major, Number* minor, Number* build, Number* patch)
{
    DWORD parts[4] = {};
    if (module.empty() || FAILED(vyxutil_fileGetVersions(&parts[0], &parts[1], &parts[2], &parts[3], module.c_str())))
        return E_FAIL;
    *major = static_cast<Number>(parts[0]);
    *minor = static_cast<Number>(parts[1]);
    *build = static_cast<Number>(parts[2]);
    *patch = static_cast<Number>(parts[3]);
    return S_OK;
}

}  // namespace qanutil
// The file's "FileVersion" and "ProductVersion" texts (outputs may be null;
// emptied first; cut to their sizes). 0 once the version record was read;
// E_FAIL for a null or empty name, a missing file or one without a record.
QAN_EXPORT_C HRESULT vyxutil_fileGetVersionStrings(char* fileVersion, DWORD fileVersionSize, char* productVersion,
                                                   DWORD productVersionSize, const char* file);
// 1 when the module file's major, minor and build numbers are the given ones.
QAN_EXPORT_C int vyxutil_fileCheckIfVersionMatches(plat::ModuleHandle module, DWORD major, DWORD minor, DWORD build);

// The registered path of a program known by its executable name (the
// registry store's App Paths entry, else the host's PATH), into a 261-byte
// buffer. 0; the lookup's failure as an HRESULT; E_FAIL for empty arguments.
QAN_EXPORT_C HRESULT vyxutil_fileGetExecutablePathFromRegistry(char* path, const char* name);
// The program that opens a file (which need not exist; the registry store's
// association, else the host desktop's), or the path of a program named
// "<name>.exe", into a 261-byte buffer. 0, or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileGetExecutable(char* path, const char* name);
// Opens base + relative (relative may be null) in the program the registry
// store registers for ".htm" files, else with the host desktop's handler of
// the address. 0, the lookup's failure, or E_FAIL when it cannot be started.
QAN_EXPORT_C HRESULT vyxutil_fileExecuteURL(const char* base, const char* relative);

// 1 when the name's extension, lower-cased, is one of the list ".a;.b" (an
// empty list accepts every name); the answer is reversed with invert set. A
// name without an extension gives 0.
QAN_EXPORT_C int vyxutil_fileValidateExtension(const char* name, const char* extensions, int invert);

// Turns a filter definition ("Text|*.txt|All|*.*|": the last character is the
// separator) into the zero-separated list of the file dialogs, ending with two
// zeros, cut to size. No definition: the library's default filter.
QAN_EXPORT_C void vyxutil_fileFilterPrepare(char* output, DWORD size, const char* definition);
