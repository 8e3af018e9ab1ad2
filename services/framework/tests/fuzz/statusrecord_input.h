// services/framework/tests/fuzz/statusrecord_input.h — records another
// program sends a session's status window, as the session takes them: the
// input is a run of sends, each a head byte and the bytes after it. A head
// below 0x80 sends a whole record (the next 520 bytes, zeros past the
// input's end), from another thread when its low bit is clear and from the
// session's own thread when it is set; a head of 0x80 or more sends
// (head - 0x80) * 8 bytes, another size unless it comes to 520.
//
// A record of another size is dropped unanswered and posts nothing. A whole
// one is answered 1; its text, ended by the record's last text byte at the
// latest, becomes the session's last status, and unless it is empty, is
// the last status already or its level is 0, one line of the session's log
// holds it after its indent's blanks, the line cut to the status text's
// size. The session stays small whatever indent a record states.
// Shared by statusrecord_fuzzer and services_framework_tests.
#pragma once

#include "services/framework/servcinternal.h"

#include "core/util/safestring.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace statusrecordfuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t send)
{
    std::fprintf(stderr, "status record: %s (send %zu)\n", what, send);
    std::abort();
}

// The sends of one input stop here: a few say what many would, and each
// costs a connection.
inline constexpr std::size_t kMostSends = 8;
// What a step of indent stands for in the log, as the session writes it.
inline constexpr std::size_t kBlanksPerIndent = 5;

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A session as the framework runs one, logging every level, with its status
// window open on the calling thread.
struct Session {
    ClientLib library{};
    ServiceLibraryEntry entry{};
    std::unique_ptr<ServiceThread> thread = std::make_unique<ServiceThread>();
    ServiceSessionState state;
    std::filesystem::path log;

    explicit Session(const std::filesystem::path& folder) : log(folder / "session.log")
    {
        library.dwFlags = kClientLibEnableLogging | kClientLibEnableVerboseLogging;
        library.dwMaxLogFileSizeK = 1u << 20;   // never trimmed within an input
        entry.library = &library;
        thread->entry = &entry;
        thread->state = &state;
        vyxutil_utlSafeStrcpy(thread->logFile, sizeof thread->logFile, log.c_str());
        if (state.window.create("StatusRecords", sizeof(StatusMessageData)) != 0)
            wrong("the status window cannot be opened", 0);
        state.window.setProcedure(servc::postStatusRecord);
        servc::setCurrentSession(thread.get());
    }
    ~Session()
    {
        servc::setCurrentSession(nullptr);
        state.window.close();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the bytes from another thread and takes them on this one, as the
    // session's waits do, until the sender has its answer.
    DWORD sendFromAnotherThread(const std::string& bytes, std::int32_t* answer)
    {
        std::atomic<bool> done = false;
        DWORD result = 0;
        std::thread sender([&] {
            result = plat::statusWindowSendForAnswer(state.window.handleText(), bytes.data(), bytes.size(), 5000,
                                                     answer);
            done = true;
        });
        while (!done) {
            pollfd ready{state.window.readyHandle(), POLLIN, 0};
            ::poll(&ready, 1, 5);
            state.window.dispatchAnswering(servc::postStatusRecord);
        }
        sender.join();
        return result;
    }
};

// What the log's line holds of a record's text and indent.
inline std::string loggedText(const std::string& text, std::int32_t indent)
{
    std::string line(std::min<std::size_t>(static_cast<std::size_t>(std::max(indent, 0)) * kBlanksPerIndent,
                                           kServiceStatusTextSize - 1),
                     ' ');
    line += text;
    line.resize(std::min(line.size(), kServiceStatusTextSize - 1));
    return line;
}

// The sends of the input, checked one by one. The number of whole records.
inline std::size_t sendRecords(Session& session, const std::uint8_t* data, std::size_t size)
{
    std::error_code ignored;
    std::filesystem::remove(session.log, ignored);
    session.thread->lastStatus[0] = '\0';
    std::size_t whole = 0;
    std::size_t sends = 0;
    for (std::size_t at = 0; at < size && sends < kMostSends; ++sends) {
        const std::uint8_t head = data[at++];
        const std::size_t length = head < 0x80 ? sizeof(StatusMessageData) : std::size_t{head - 0x80u} * 8;
        std::string bytes(length, '\0');
        const std::size_t given = std::min(length, size - at);
        std::memcpy(bytes.data(), data + at, given);
        at += given;

        const std::string lastBefore = session.thread->lastStatus;
        const std::string logBefore = fileText(session.log);
        std::int32_t answer = -1;
        const DWORD result = head < 0x80 && (head & 1)
                                 ? plat::statusWindowSendForAnswer(session.state.window.handleText(), bytes.data(),
                                                                   bytes.size(), 5000, &answer)
                                 : session.sendFromAnotherThread(bytes, &answer);
        const std::string logAfter = fileText(session.log);
        if (length != sizeof(StatusMessageData)) {
            if (result == 0 || answer != 0)
                wrong("a record of another size was answered", sends);
            if (logAfter != logBefore || lastBefore != session.thread->lastStatus)
                wrong("a record of another size was posted", sends);
            continue;
        }
        ++whole;
        if (result != 0 || answer != 1)
            wrong("a whole record was not answered 1", sends);
        StatusMessageData record{};
        std::memcpy(&record, bytes.data(), sizeof record);
        const std::string text(record.text, strnlen(record.text, sizeof record.text - 1));
        if (session.thread->lastStatus != (text.empty() ? lastBefore : text))
            wrong("the last status is not the record's text", sends);
        const bool logged = !text.empty() && text != lastBefore && record.logLevel != 0;
        if (!logged) {
            if (logAfter != logBefore)
                wrong("a record that logs nothing was logged", sends);
            continue;
        }
        const std::string line = ", " + loggedText(text, record.indent) + "\n";
        if (logAfter.size() < logBefore.size() + line.size() || logAfter.compare(0, logBefore.size(), logBefore) != 0
            || !logAfter.ends_with(line))
            wrong("the log's new line is not the record's text after its indent", sends);
    }
    return whole;
}

} // namespace statusrecordfuzz
