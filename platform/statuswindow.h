// platform/statuswindow.h — status windows of other processes: the window
// that a program hands to its helper programs (as text, in their job or
// command files) so that they can send it records, as WM_COPYDATA carried
// them to a hidden window on Windows.
//
// A status window is the socket <dataHome>/run/statuswindows/<handle text>, owned
// by its process's user alone (0600 in a 0700 folder); a sender whose peer
// credentials name another user (and not the administrator) is refused. It
// takes records of one fixed size only; anything else is dropped unanswered.
// A sender waits until the owner has handled its record, as SendMessage
// waits for the window procedure; a send made on the window's own thread is
// handled at once by the window's procedure, when it has one, since no
// dispatch could come while that thread waits. A program whose window takes records from
// other programs opens its endpoint under the window's class name, so that
// the handle text is "<pid>.<class name>" of a window the window list shows.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

class QAN_EXPORT StatusWindowEndpoint {
public:
    StatusWindowEndpoint();
    ~StatusWindowEndpoint();
    StatusWindowEndpoint(const StatusWindowEndpoint&) = delete;
    StatusWindowEndpoint& operator=(const StatusWindowEndpoint&) = delete;

    using Procedure = std::function<std::int32_t(const void* record, std::size_t size)>;

    // Opens the window under a handle text made of this process's id and
    // the given name; records of recordSize bytes are queued until handled.
    // The calling thread owns the window.
    DWORD create(const std::string& name, std::size_t recordSize);
    // The handler of the records sent on the owner's thread, called there
    // at once, after the records queued before it are handed to it; its
    // answer is the sender's. Set by the owner, before it sends.
    void setProcedure(Procedure procedure);
    // The handle text that senders are given.
    const std::string& handleText() const;
    // The window's number in this process while it is open (0 otherwise),
    // for callers that take a window as a 32-bit value.
    DWORD number() const;
    // Hands every queued record to handler on the calling thread and lets its
    // sender go on. The number handled.
    int dispatch(const std::function<void(const void* record, std::size_t size)>& handler);
    // The same, with the handler's answer handed back to each sender (as a
    // window procedure's result reaches SendMessage's caller); dispatch
    // answers 1.
    int dispatchAnswering(const Procedure& handler);
    // A descriptor that is readable while records wait to be handled (-1
    // while the window is closed), so that an owner waiting for something
    // else as well (a helper program's end) wakes for a record at once
    // instead of looking at the window now and then. dispatch() empties it.
    int readyHandle() const;
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sends one record to the window of that handle text and waits up to
// timeoutMs for it to be handled. 0; ERROR_INVALID_WINDOW_HANDLE (1400) when
// no window of that text exists; ERROR_ACCESS_DENIED; WAIT_TIMEOUT.
// The handle text of this process's open status window of that number, or
// empty; and the number of its open window of that handle text, or 0.
QAN_EXPORT std::string statusWindowHandleText(DWORD number);
QAN_EXPORT DWORD statusWindowNumber(const std::string& handleText);

// Hands the records queued for the calling thread's windows that have a
// procedure to it, as a thread's pump takes the sends made to its windows:
// pumpMessages() calls it, so that an owner pumping while it waits for a
// helper program lets the program's sends go on. The number handled.
int dispatchOwnStatusWindows() noexcept;

QAN_EXPORT DWORD statusWindowSend(const std::string& handleText, const void* record, std::size_t size,
                                  DWORD timeoutMs) noexcept;
// The same, with the owner's answer in *answer (may be null; 0 unless the
// record was handled).
QAN_EXPORT DWORD statusWindowSendForAnswer(const std::string& handleText, const void* record, std::size_t size,
                                           DWORD timeoutMs, std::int32_t* answer) noexcept;

} // namespace plat
