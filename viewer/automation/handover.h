// viewer/automation/handover.h — one viewer per user: a second start hands
// its command line to the running viewer and ends.
//
// The running viewer is found in the running-object table under the name of
// its main frame's window class. Its command socket is <data home>/run/
// lumoview/handover (folder 0700, socket 0600, both the user's own). The
// sender writes the command line into section "LOAD FILES" of the viewer
// profile and sends the load command over the socket; the viewer handles it
// before it answers, so the sender's hold of the lock "Viewer_Sync" covers
// the whole exchange. Both ends check that the peer runs as the same user.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace viewer::automation {

inline constexpr const char* kViewerWindowClass = "qzWndClass_Quintrel_Viewer";
inline constexpr const char* kViewerSyncLock = "Viewer_Sync";
inline constexpr const char* kLoadFilesSection = "LOAD FILES";
inline constexpr std::uint32_t kLoadFilesCommand = 32842;
// How long a start waits for the lock and for the running viewer's answer
// before it takes the running viewer for hung and becomes the viewer itself.
inline constexpr int kHandOverWaitMs = 10000;

// Writes the command line as "FILE 1" (also when empty) and 1 as "COUNT".
// 0, or the profile's error.
std::uint32_t writeLoadFiles(std::string_view commandLine, const char* profile);
// The files of the section in key order: "FILE 1" .. "FILE <COUNT>", missing
// keys skipped; then the section is deleted.
std::vector<std::string> takeLoadFiles(const char* profile);

// The folder of the command socket, and the socket.
std::string handOverFolder();
std::string handOverSocketPath();

// The running viewer's end: a thread that serves the command socket. Each
// accepted command from a peer of the same user goes to the handler (on that
// thread; the handler brings it to the user-interface thread and waits), and
// its answer goes back to the sender.
class HandOverServer {
public:
    using Handler = std::function<bool(std::uint32_t command)>;
    HandOverServer();
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Binds the socket and registers the viewer in the running-object table.
    // False, with the reason, when either fails.
    bool start(Handler handler, std::string* error = nullptr);
    // Revokes the registration, stops the thread and removes the socket.
    void stop();
    bool running() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Called, on the user-interface thread, once it has begun the command the
// handler brought to it: the sender, which takes a viewer that does not
// begin it within its wait for hung, then waits for the answer however long
// the command takes (a box it shows waits for the person). Nothing outside
// a handler's command.
void handOverTaken();

// True while a start waits on a command the running viewer has begun
// (handOverTaken), or the viewer still works on one whose start has gone: a
// start that cannot have the lock "Viewer_Sync" in time, or whose answer
// does not come in time, then waits its turn instead of taking the viewer
// for hung.
bool aSenderWaitsOnABegunCommand();

// True when a viewer of this user is registered as running.
bool viewerIsRunning();

// Sends the command to the running viewer and waits for its answer, at most
// the time given (-1: no limit), and once the viewer has begun the command
// (handOverTaken) for as long as it takes. False, with the reason, when no
// viewer of this user answers in time or it refused.
bool sendViewerCommand(std::uint32_t command, std::string* error = nullptr, int timeoutMs = kHandOverWaitMs);

enum class StartRole {
    kFirst,        // no viewer ran: server started, go on as the viewer
    kHandedOver,   // the command line went to the running viewer: end
    kFailed,       // neither: error says why
};

// The start-up decision under the lock "Viewer_Sync": hand the command line
// over to a running viewer, or become the viewer (start the server) so that
// of two viewers starting at once exactly one becomes the viewer. A start
// that has nothing to hand over (one made for automation or embedding) ends
// without writing or sending anything when a viewer runs. When the lock or
// the running viewer's answer does not come within kHandOverWaitMs, the
// running viewer is taken for hung: the files it did not take are cleared
// and this start becomes the viewer. A lock held by a start whose command the
// viewer has begun (a box of its files waits for the person) is waited for
// without a limit: the viewer is at work, and this start's files go to it.
StartRole handOverOrServe(std::string_view commandLine, const char* profile, HandOverServer& server,
                          HandOverServer::Handler handler, std::string* error = nullptr,
                          bool handsFiles = true);

} // namespace viewer::automation
