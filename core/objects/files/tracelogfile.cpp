// core/objects/files/tracelogfile.cpp — the library trace file writer.

#include "core/objects/files/tracelogfile.h"

#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/vyxtime.h"
#include "core/util/vyxutil.h"
#include "platform/logfiles.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Appends trace lines to a text file in the log folder, one locked append per line. Plain text
// goes straight to writeLine, while formatted text and resource messages are built by
// writeFormatted and writeResourceMessage, which then call it too. The exported functions collect
// the settings, from arguments or from a session, and turn exceptions into a result code.
// Filtering comes first on every path, so a suppressed line costs no formatting and no file
// access.
constexpr std::size_t kLogPathSize = 261;
constexpr std::size_t kDateTimeSize = 200;
constexpr std::size_t kPrintfSize = 1024;
constexpr std::size_t kResourceMessageSize = 256;
// Room to format a resource message whole before it is cut to its buffer.
constexpr std::size_t kResourceFormatRoom = 64 * 1024;

// With a limit of 3, levels up to 3 pass and 4 does not; a limit of 0 lets every level through.
bool passes(LONG level, LONG logging, LONG levelLimit)
{
    return logging == 1 && (levelLimit == 0 || level <= levelLimit);
}

// The file name as a plain name inside the log folder.
std::string safeFileName(const char* name)
{
    std::string safe(name);
    bool dotsOnly = true;
    for (char& c : safe) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
        dotsOnly = dotsOnly && c == '.';
    }
    // Names such as "." and ".." contain no separator to replace but would still name a folder, so
    // ".." becomes "__". A name like "../a" has already become ".._a" and is kept.
    if (dotsOnly)
        safe.assign(safe.size(), '_');
    return safe;
}

// The tick count: milliseconds of a steady clock, wrapping at 32 bits.
unsigned long tickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The inner cast cuts the count to 32 bits even where unsigned long is wider, so it wraps
    // after about 49.7 days.
    return static_cast<unsigned long>(
        static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

// Text-mode output: every line feed goes out as CR LF.
void putText(std::FILE* file, const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            std::fputc('\r', file);
        std::fputc(*p, file);
    }
}

HRESULT writeLine(LONG level, LONG logging, const char* fileName, LONG levelLimit, const char* text)
{
    // Requiring text that is not empty also makes the look at the last character below valid.
    if (!text || !*text || !fileName || !*fileName || !passes(level, logging, levelLimit))
        return E_FAIL;

    char path[kLogPathSize];
    vyxutil_utlSafeSNPrintf(path, sizeof path, "%s/log/%s", plat::dataHome().c_str(),
                            safeFileName(fileName).c_str());
    vyxutil_fileCreatePathDirs(path);

    // The lock is taken before the file is opened and held until after a possible rotation, so no
    // other writer using it can append while the file is being moved aside.
    DWORD lock = VYXUTIL_NO_LOCK;
    if (FAILED(vyxutil_fileGetLock(&lock, path)))
        return E_FAIL;
    if (std::FILE* file = std::fopen(path, "a+")) {
        char when[kDateTimeSize] = {};
        vyxutil_timeGetCurrentDateTimeString(when, sizeof when, 1, 1);
        std::fprintf(file, "%s\t%lu\t", when, tickCount());
        putText(file, text);
        const std::size_t n = std::strlen(text);
        if (text[n - 1] != '\n')   // a UTF-8 sequence never ends in a line feed byte
            putText(file, "\n");
        // After the append the position is the file's size. The file is closed before rotation so
        // that buffered text is written out first; a failed ftell gives -1 and is kept from the
        // unsigned cast by the test.
        const long size = std::ftell(file);
        std::fclose(file);
        if (size > 0)
            plat::rotateLogWhenFull(path, static_cast<std::uint64_t>(size));   // under the file's lock
    }
    vyxutil_fileReleaseLock(&lock);
    return S_OK;
}

HRESULT writeFormatted(LONG level, LONG logging, const char* fileName, LONG levelLimit, const char* format,
                       va_list arguments)
{
    // Checked here, ahead of writeLine's own test, to avoid allocating and formatting for a line
    // that would be dropped.
    if (!format || !*format || !passes(level, logging, levelLimit))
        return E_FAIL;
    void* block = nullptr;
    HRESULT hr = vyxutil_utlMemAlloc(&block, kPrintfSize, 1, 1);
    if (FAILED(hr))
        return hr;
    char* text = static_cast<char*>(block);
    vyxutil_utlSafeVSNPrintf(text, kPrintfSize, format, arguments);
    hr = writeLine(level, logging, fileName, levelLimit, text);
    vyxutil_utlMemFree(&block);
    return hr;
}

HRESULT writeResourceMessage(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                             plat::ModuleHandle module, UINT messageId, va_list arguments)
{
    if (messageId == 0 || !passes(level, logging, levelLimit))
        return E_FAIL;
    if (!module)
        module = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    std::vector<char> formatted(kResourceFormatRoom, '\0');
    vyxutil_utlRscVFormatMsg(formatted.data(), formatted.size(), module, messageId, arguments);
    char text[kResourceMessageSize] = {};
    vyxutil_utlSafeStrcpy(text, formatted.data());
    // Passes 1 because passes() has already established that logging is 1.
    return writeLine(level, 1, fileName, levelLimit, text);
}

} // namespace

HRESULT vyxdmobj_TraceLogWriteMessage(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                      const char* text)
{
    try {
        return writeLine(level, logging, fileName, levelLimit, text);
    } catch (...) {
        // Every exception is reported as out of memory, so that none crosses the C interface.
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_TraceLogPrintfMessage(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                       const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    HRESULT hr;
    try {
        hr = writeFormatted(level, logging, fileName, levelLimit, format, arguments);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    // Placed after the try block so that it runs for a normal result and for a caught exception
    // alike.
    va_end(arguments);
    return hr;
}

HRESULT vyxdmobj_TraceLogPrintfMessageSession(LONG level, const LibSession* session, const char* format, ...)
{
    if (!session)
        return E_FAIL;
    // One byte longer than the session's field and zeroed, so a name that fills the field without
    // a terminator still ends properly.
    char fileName[sizeof session->achSessionLogFile + 1] = {};
    vyxutil_utlSafeStrncpy(fileName, sizeof fileName, session->achSessionLogFile, sizeof session->achSessionLogFile);
    va_list arguments;
    va_start(arguments, format);
    HRESULT hr;
    try {
        hr = writeFormatted(level, session->lSessionLog, fileName, session->lSessionLogLevel, format, arguments);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    va_end(arguments);
    return hr;
}

HRESULT vyxdmobj_TraceLogRscFormatMsg(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                      plat::ModuleHandle module, UINT messageId, ...)
{
    va_list arguments;
    va_start(arguments, messageId);
    HRESULT hr;
    try {
        hr = writeResourceMessage(level, logging, fileName, levelLimit, module, messageId, arguments);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    va_end(arguments);
    return hr;
}

HRESULT vyxdmobj_TraceLogRscFormatMsgSession(LONG level, const LibSession* session, plat::ModuleHandle module,
                                             UINT messageId, ...)
{
    // The session supplies the flag, file name and level limit, so nothing can be decided without
    // it.
    if (!session)
        return E_FAIL;
    char fileName[sizeof session->achSessionLogFile + 1] = {};
    vyxutil_utlSafeStrncpy(fileName, sizeof fileName, session->achSessionLogFile, sizeof session->achSessionLogFile);
    va_list arguments;
    va_start(arguments, messageId);
    HRESULT hr;
    try {
        hr = writeResourceMessage(level, session->lSessionLog, fileName, session->lSessionLogLevel, module, messageId,
                                  arguments);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    // Ends the argument list on both the normal and the exception path, since neither returns
    // earlier.
    va_end(arguments);
    return hr;
}
