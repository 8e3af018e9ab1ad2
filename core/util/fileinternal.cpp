// core/util/fileinternal.cpp — the trace log, resource strings, path scans and
// the folder check of the file units.

#include "core/util/fileinternal.h"

#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/module.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vyxutil_internal {
namespace {

// The language library's strings, should the library be missing.
struct BuiltInString {
    UINT id;
    const char* text;
};
// resourceString searches this table by id; an id that is not listed here ends as an empty string
// when the library cannot supply it.
constexpr BuiltInString kBuiltInStrings[] = {
    {140, "All files (*.*)|*.*|"},
    {152, "Locked by the document-management suite"},
};

} // namespace

// The log is made on the first call, which C++ guards against two threads at once. As it is never
// deleted, code that runs during static destruction can still trace.
QanTraceLog& fileTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

void fileTraceError(int line, const char* format, ...) noexcept
{
    QanTraceLog& log = fileTrace();
    // Leaves before any formatting, so a disabled error trace costs only this test.
    if (!log.isLogging(plat::kTraceError))
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 1023 characters and still end in a zero.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    plat::traceError(log, "QanFile", line, text);
}

std::string resourceString(UINT id)
{
    std::string text;
    // loadString reports success as 0. A missing module and a failed load both fall through to the
    // built-in table.
    if (const plat::ModuleHandle module = resourceModule(); module && plat::loadString(module, id, text) == 0)
        return text;
    for (const BuiltInString& s : kBuiltInStrings)
        if (s.id == id)
            return s.text;
    return {};
}

// "/a/b.txt" gives 3 and "b.txt" gives 0. For "a/b/" the result is 4, the length of the path,
// which stands for an empty last component.
std::size_t lastComponent(const char* path) noexcept
{
    std::size_t start = 0;
    for (std::size_t i = 0; path[i]; ++i)
        if (isSeparator(path[i]))
            start = i + 1;
    return start;
}

std::size_t extensionDot(const char* path) noexcept
{
    // The search starts at the last component, so the dot in "a.b/c" does not count. "a.tar.gz"
    // gives 5, the last dot.
    const char* dot = std::strrchr(path + lastComponent(path), '.');
    return dot ? static_cast<std::size_t>(dot - path) : std::string::npos;
}

std::string replaceExtension(const char* path, const char* newExtension)
{
    std::string out(path, strnlen(path, kMaxPath));
    const std::size_t dot = extensionDot(out.c_str());
    if (dot != std::string::npos)
        out.resize(dot);
    out += newExtension;
    // The cut comes after the extension is added, so it shortens the extension first: 258
    // characters without a dot plus ".dwg" make 262 and end in ".d".
    if (out.size() > kMaxPath)
        out.resize(kMaxPath);
    return out;
}

void trimTrailingSeparators(char* path) noexcept
{
    std::size_t n = std::strlen(path);
    while (n > 0 && isSeparator(path[n - 1])) {
        if (n == 1)
            break;   // the root stays
        if (n >= 2 && path[n - 2] == ':')
            break;   // so does a drive root
        path[--n] = '\0';
    }
}

std::string trimmedCopy(const char* path, std::size_t max)
{
    char copy[kPathBufferSize];
    // Cut first and trimmed second, so a separator that the cut leaves at the end goes as well.
    vyxutil_utlSafeStrncpy(copy, sizeof copy, path, max);
    trimTrailingSeparators(copy);
    return copy;
}

HRESULT verifyDirectory(char* path) noexcept
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileVerifyDirectory");
        if (!path)
            return E_FAIL;
        // Blanks around the path go, in the caller's buffer too.
        std::size_t n = std::strlen(path);
        while (n > 0 && isBlank(path[n - 1]))
            path[--n] = '\0';
        std::size_t start = 0;
        while (start < n && isBlank(path[start]))
            ++start;
        // The ranges can overlap, hence memmove; the extra byte carries the closing zero along.
        std::memmove(path, path + start, n - start + 1);
        if (!*path)
            return E_FAIL;

        // Separators are trimmed in the copy only: for "dir/ " the caller's buffer ends up as
        // "dir/", while the status is asked for "dir".
        const std::string copy = trimmedCopy(path, kMaxPath);
        plat::FileStatus status;
        if (plat::fileStatus(copy, &status) != 0) {
            plat::tracef(fileTrace(), plat::kTraceData, "Unable to find directory: %s", copy.c_str());
            return kFileStatusUnreadable;
        }
        return (status.attributes & plat::kAttributeDirectory) ? S_OK : E_FAIL;
    });
}

} // namespace vyxutil_internal
