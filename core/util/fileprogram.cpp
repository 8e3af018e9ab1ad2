// core/util/fileprogram.cpp — programs by file type and name, web addresses,
// version records, extension checks and dialog filters.

#include "core/util/fileprogram.h"

#include "core/util/file.h"
#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "platform/association.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/version.h"
#include "platform/winerror.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace vyxutil_internal;

namespace {

constexpr std::size_t kUrlSize = 2056;
// The page whose program is the browser: it never exists, so the lookup goes
// through a placeholder of that name.
constexpr const char* kPageName = "1.htm";
constexpr WORD kFallbackCodePage = 1252;
constexpr WORD kUnicodeCodePage = 1200;

// Copies a text into an optional output of the given size.
void putText(char* out, DWORD size, const std::string& text)
{
    if (out && size > 0)
        vyxutil_utlSafeStrcpy(out, size, text.c_str());
}

// One version text under a language and code page; empty when missing.
std::string versionText(const plat::VersionResource& r, WORD language, WORD codePage, const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    const void* data = nullptr;
    UINT length = 0;
    if (!r.query(path, &data, &length) || length == 0)
        return {};
    return std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), length));
}

std::string versionTextWithFallback(const plat::VersionResource& r, WORD language, WORD codePage, const char* name)
{
    std::string text = versionText(r, language, codePage, name);
    if (text.empty())
        text = versionText(r, language, kUnicodeCodePage, name);
    return text;
}

// Characters a browser or a command line would misread in an address.
bool isUnsafeInUrl(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// The address with the characters a browser or a command line would misread
// escaped.
std::string canonicalUrl(const char* address)
{
    std::string url;
    for (const char* p = address; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (isUnsafeInUrl(c)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        } else {
            url += static_cast<char>(c);
        }
    }
    return url;
}

// The open command's program: cut at the first blank after the last separator.
std::string commandProgramPath(const std::string& command)
{
    const std::size_t lastSeparator = command.find_last_of("/\\");
    const std::size_t blank = command.find(' ', lastSeparator == std::string::npos ? 0 : lastSeparator);
    return command.substr(0, blank);
}

// The registered path of a program known by its executable name: the store's
// App Paths entry, then (when the host may answer) the folders of PATH.
DWORD programPathByName(const std::string& name, plat::AssociationSources sources, std::string* path)
{
    DWORD e = plat::associationProgramPath(name, path);
    if (e != 0 && sources == plat::AssociationSources::kStoreAndHost)
        e = plat::hostProgramPath(name, path);
    return e;
}

// The program of an existing file: the shell's program lookup, then the
// store's open command cut at the first blank after its last separator (for
// a program path with blanks and no quotes).
HRESULT programForFile(const std::string& file, plat::AssociationSources sources, std::string* program)
{
    std::string found;
    if (plat::findExecutable(file, &found, sources) != 0)
        return E_FAIL;
    if (vyxutil_fileDoesFileExist(found.c_str())) {
        *program = found;
        return S_OK;
    }
    const std::size_t dot = extensionDot(file.c_str());
    std::string command;
    if (dot == std::string::npos || plat::associationOpenCommand(file.substr(dot), &command) != 0)
        return E_FAIL;
    const std::string cut = commandProgramPath(command);
    if (!vyxutil_fileDoesFileExist(cut.c_str()))
        return E_FAIL;
    *program = cut;
    return S_OK;
}

// The program of a file or of a program name (see vyxutil_fileGetExecutable).
HRESULT programOf(const std::string& file, plat::AssociationSources sources, std::string* program)
{
    const std::size_t dot = extensionDot(file.c_str());
    if (dot != std::string::npos && vyxutil_utlStricmp(file.c_str() + dot, ".exe") == 0) {
        std::string found;
        if (programPathByName(file, sources, &found) != 0 || !vyxutil_fileDoesFileExist(found.c_str()))
            return E_FAIL;
        *program = found;
        return S_OK;
    }

    // The lookup answers for files that exist: stand in for a document that
    // does not exist yet with a small file of the same name. A file of that
    // name already in the shared temporary folder is somebody else's: it is
    // used as it is and left there.
    std::string lookup = file;
    bool madePlaceholder = false;
    if (!vyxutil_fileDoesFileExist(file.c_str())) {
        lookup = plat::tempFolder() + (file.c_str() + lastComponent(file.c_str()));
        if (!vyxutil_fileDoesFileExist(lookup.c_str()))
            madePlaceholder = plat::profileWriteString("TMP", "TMP", "TMP", lookup.c_str()) == 0;
    }
    const HRESULT hr = programForFile(lookup, sources, program);
    if (madePlaceholder)
        plat::deleteFile(lookup);
    return hr;
}

} // namespace

HRESULT vyxutil_fileGetVersions(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision, const char* file)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetVersions");
        for (DWORD* out : {major, minor, build, revision})
            if (out)
                *out = 0;
        if (isEmpty(file))
            return E_FAIL;
        plat::VersionResource r;
        if (r.load(file) != 0)
            return E_FAIL;
        const void* data = nullptr;
        UINT length = 0;
        if (!r.query("\\", &data, &length) || length != sizeof(plat::FixedFileInfo))
            return E_FAIL;
        plat::FixedFileInfo fixed;
        std::memcpy(&fixed, data, sizeof fixed);
        if (major)
            *major = fixed.fileVersionMS >> 16;
        if (minor)
            *minor = fixed.fileVersionMS & 0xFFFF;
        if (build)
            *build = fixed.fileVersionLS >> 16;
        if (revision)
            *revision = fixed.fileVersionLS & 0xFFFF;
        return S_OK;
    });
}

HRESULT qanutil::fileVersionTexts(const char* file, std::initializer_list<const char*> names,
                                  std::vector<std::string>* texts) noexcept
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (isEmpty(file) || !vyxutil_fileDoesFileExist(file))
            return E_FAIL;
        plat::VersionResource r;
        if (r.load(file) != 0)
            return E_FAIL;
        WORD language = 0;
        WORD codePage = kFallbackCodePage;
        const void* data = nullptr;
        UINT length = 0;
        if (r.query("\\VarFileInfo\\Translation", &data, &length) && length >= 4) {
            WORD translation[2];
            std::memcpy(translation, data, sizeof translation);
            language = translation[0];
            codePage = translation[1];
        }
        if (texts) {
            texts->clear();
            for (const char* name : names)
                texts->push_back(versionTextWithFallback(r, language, codePage, name));
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileGetVersionStrings(char* fileVersion, DWORD fileVersionSize, char* productVersion,
                                      DWORD productVersionSize, const char* file)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetVersionStrings");
        putText(fileVersion, fileVersionSize, {});
        putText(productVersion, productVersionSize, {});
        std::vector<std::string> texts;
        if (FAILED(qanutil::fileVersionTexts(file, {"ProductVersion", "FileVersion"}, &texts)))
            return E_FAIL;
        putText(productVersion, productVersionSize, texts[0]);
        putText(fileVersion, fileVersionSize, texts[1]);
        return S_OK;
    });
}

int vyxutil_fileCheckIfVersionMatches(plat::ModuleHandle module, DWORD major, DWORD minor, DWORD build)
{
    return guarded(0, [&]() -> int {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCheckIfVersionMatches");
        const std::string file = plat::moduleFileName(module);
        if (file.empty() || file.size() > kMaxPath - 1) {
            plat::traceData(fileTrace(), "Unable to retrieve module file name");
            return 0;
        }
        DWORD fileMajor = 0, fileMinor = 0, fileBuild = 0, fileRevision = 0;
        if (FAILED(vyxutil_fileGetVersions(&fileMajor, &fileMinor, &fileBuild, &fileRevision, file.c_str()))) {
            plat::traceData(fileTrace(), "Failed to get file versions");
            return 0;
        }
        return fileMajor == major && fileMinor == minor && fileBuild == build ? 1 : 0;
    });
}

HRESULT vyxutil_fileGetExecutablePathFromRegistry(char* path, const char* name)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetExecutablePathFromRegistry");
        if (!path || isEmpty(name)) {
            VYX_FILE_ERROR("EXE path or name is NULL or empty");
            return E_FAIL;
        }
        path[0] = '\0';
        std::string found;
        if (const DWORD e = programPathByName(name, plat::AssociationSources::kStoreAndHost, &found); e != 0)
            return plat::hresultFromWin32(e);
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, found.c_str());
        return S_OK;
    });
}

HRESULT vyxutil_fileGetExecutable(char* path, const char* name)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetExecutable");
        if (!path)
            return E_FAIL;
        path[0] = '\0';
        if (isEmpty(name))
            return E_FAIL;
        std::string program;
        if (FAILED(programOf(std::string(name, strnlen(name, kMaxPath)), plat::AssociationSources::kStoreAndHost,
                             &program)))
            return E_FAIL;
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, program.c_str());
        return S_OK;
    });
}

HRESULT vyxutil_fileExecuteURL(const char* base, const char* relative)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileExecuteURL");
        // The browser registered in the store for ".htm" files; without one,
        // the host's handler of the address.
        std::string browser;
        const HRESULT lookup = programOf(kPageName, plat::AssociationSources::kStoreOnly, &browser);
        const bool hostOpens = FAILED(lookup);

        char joined[kUrlSize];
        std::snprintf(joined, sizeof joined, "%s%s", base ? base : "", relative ? relative : "");
        const std::string url = canonicalUrl(joined);
        // An address is never an option of the program that opens it.
        if (url.empty() || url.size() >= kUrlSize || url.front() == '-')
            return E_FAIL;

        if (hostOpens) {
            const DWORD e = plat::hostOpenAddress(url);
            if (e == plat::ERROR_NO_ASSOCIATION)
                return lookup;
            if (e != 0) {
                VYX_FILE_ERROR("Failed to open %s", url.c_str());
                return E_FAIL;
            }
            return S_OK;
        }
        // The address is one argument of the browser, never part of a command line.
        if (plat::startDetachedProcess({browser, url}, ".") != 0) {
            VYX_FILE_ERROR("Failed to start %s", browser.c_str());
            return E_FAIL;
        }
        return S_OK;
    });
}

int vyxutil_fileValidateExtension(const char* name, const char* extensions, int invert)
{
    return guarded(0, [&]() -> int {
        if (isEmpty(extensions))
            return 1;
        if (isEmpty(name))
            return 0;
        const std::size_t dot = extensionDot(name);
        if (dot == std::string::npos)
            return 0;
        std::string extension(name + dot);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');

        int accepted = 0;
        const char* from = extensions;
        while (const char* at = std::strstr(from, extension.c_str())) {
            const char after = at[extension.size()];
            if (after == '\0' || after == ';') {
                accepted = 1;
                break;
            }
            from = std::strchr(at, ';');
            if (!from)
                break;
            ++from;
        }
        return invert ? !accepted : accepted;
    });
}

void vyxutil_fileFilterPrepare(char* output, DWORD size, const char* definition)
{
    guardedVoid([&] {
        if (!output || size == 0)
            return;
        const std::string text = isEmpty(definition) ? resourceString(140) : std::string(definition);
        if (size < 2 || text.empty()) {
            std::memset(output, 0, size < 2 ? size : 2);
            return;
        }
        const char separator = text.back();
        const std::size_t n = text.size() < size - 1 ? text.size() : size - 2;
        for (std::size_t i = 0; i < n; ++i)
            output[i] = text[i] == separator ? '\0' : text[i];
        output[n] = '\0';
        output[n + 1 < size ? n + 1 : n] = '\0';
    });
}
