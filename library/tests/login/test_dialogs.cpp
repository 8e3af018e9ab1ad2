// A stand-in for the client dialogs' error display: it records what it was
// asked to show, one line per call, for the library manager's login tests.

#include "platform/export.h"
#include "platform/types.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex lock;
std::string shown;

void remember(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    shown += line;
    shown += '\n';
}

std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
    return text;
}

} // namespace

// The error display record: the error description record at offset 500, its
// code at 504.
QAN_EXPORT_C HRESULT vyxclientdlg_DisplayError(const BYTE* display, LONG, LONG)
{
    HRESULT code;
    std::memcpy(&code, display + 504, sizeof code);
    remember("display " + hex(code) + " " + reinterpret_cast<const char*>(display + 508) + " " +
           reinterpret_cast<const char*>(display + 508 + 65) + " " + reinterpret_cast<const char*>(display + 508 + 130));
    return S_OK;
}

QAN_EXPORT_C HRESULT vyxclientdlg_FillOutAndDisplayError(HRESULT code, HRESULT second, void*, std::uint32_t,
                                                         const char* arg1, const char*, const char*, const char*,
                                                         const char*)
{
    remember("fill " + hex(code) + " " + hex(second) + " " + (arg1 ? arg1 : "-"));
    return S_OK;
}

// Everything shown since the last call, and forgets it.
QAN_EXPORT_C void testdialogs_take(char* buffer, DWORD size)
{
    std::lock_guard<std::mutex> guard(lock);
    std::snprintf(buffer, size, "%s", shown.c_str());
    shown.clear();
}
