// viewer/document/dochost.cpp — the application's answers to the document
// objects, and the comment trace.
#include "viewer/document/dochost.h"

#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace viewer {
namespace {

constexpr const char* kCommentTraceFile = "qziview.trc";

void appendTraceEntry(std::string_view prefix, std::string_view text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[48];
    // tm_mon counts from 0 and tm_year from 1900, so March 2031 arrives as 2 and 131 and is
    // written as 03 and 31.
    std::snprintf(stamp, sizeof stamp, "Logged on %02d/%02d/%02d %02d:%02d:%02d\r\n", local.tm_mon + 1,
                  local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry = stamp;
    entry.append(prefix).append(text).append("\r\n");
    // The binary mode keeps each "\r\n" as written. An entry is put together first and appended in
    // one write; when the file cannot be opened, the entry is dropped without a message.
    if (std::FILE* file = plat::openFileStream(commentTracePath(), "ab")) {
        std::fwrite(entry.data(), 1, entry.size(), file);
        std::fclose(file);
    }
}

} // namespace

// Shifting writes the lowest byte first whatever the machine's byte order. Data1 0x7E34F620
// becomes 20 F6 34 7E, Data2 0x26F9 becomes F9 26 at offset 4, Data3 0x101B becomes 1B 10 at
// offset 6, and Data4 is copied in its own order.
ClassIdBytes classIdBytes(const plat::CLSID& id) noexcept
{
    ClassIdBytes out{};
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = static_cast<std::uint8_t>(id.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        out[std::size_t(4 + i)] = static_cast<std::uint8_t>(id.Data2 >> (8 * i));
        out[std::size_t(6 + i)] = static_cast<std::uint8_t>(id.Data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        out[std::size_t(8 + i)] = id.Data4[i];
    return out;
}

DocumentHost& documentHost() noexcept
{
    static DocumentHost host;
    return host;
}

std::string documentString(plat::UINT id)
{
    std::string text;
    if (documentHost().resources)
        plat::loadString(documentHost().resources, id, text);
    return text;
}

void showDocumentMessage(const std::string& text, plat::UINT icon)
{
    if (documentHost().message)
        documentHost().message(text, icon);
    else
        plat::messageBox({}, text, "", plat::MB_OK | icon);
}

std::string commentTracePath()
{
    // The folder is made on demand at each call, so the first trace entry needs no earlier set-up.
    const std::string logs = plat::dataHome() + "/log";
    plat::createDirectory(logs);
    return logs + "/" + kCommentTraceFile;
}

void commentTrace(int traceSwitch, std::string_view prefix, std::string_view text)
{
    if (traceSwitch == 1)
        appendTraceEntry(prefix, text);
}

int readCommentTraceSwitch()
{
    char value[32];
    plat::profileGetString("Trace Comment", "Action", "0", value, sizeof value, documentHost().profile.c_str());
    // Text that does not begin with a number gives 0, which commentTrace treats as off.
    return static_cast<int>(std::strtol(value, nullptr, 10));
}

} // namespace viewer
