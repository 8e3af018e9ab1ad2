// A viewer's start-up without its windows, for the hand-over tests.
//
//   viewer_handover_peer start <profile> <received> <ready> [command line]
//     becomes the viewer (writes <ready>, then appends each file handed to
//     it as one line of <received> until SIGTERM; exit 0) or hands the
//     command line to the running viewer (exit 3); exit 4 on failure.
//   viewer_handover_peer start-automated <profile> <received> <ready>
//     the same for a start that has nothing to hand over.
//   viewer_handover_peer busy <profile> <received> <ready> <go>
//     becomes the viewer; it begins each command handed to it at once and
//     finishes it once <go> is there, as a box of the files waits for the
//     person.
//   viewer_handover_peer hang <ready> [lock]
//     a hung viewer: serves the socket but never answers a command, and with
//     "lock" also holds the lock "Viewer_Sync"; writes <ready>, ends on SIGTERM.
//   viewer_handover_peer answer-form <number> <file>
//     answers the form request block of that number with the file and
//     prints the form name asked for; exit 1 when the block cannot be used.
#include "viewer/automation/formlookup.h"
#include "viewer/automation/handover.h"

#include "platform/namedlock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

sigset_t blockEnding()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);   // the server thread inherits the mask
    return ending;
}

int start(const char* profile, const char* received, const char* ready, const char* commandLine, bool handsFiles,
          const char* go = nullptr)
{
    const sigset_t ending = blockEnding();

    viewer::automation::HandOverServer server;
    std::string error;
    auto handler = [profile, received, go](std::uint32_t) {
        if (go) {
            viewer::automation::handOverTaken();
            while (::access(go, F_OK) != 0)
                ::usleep(10000);
        }
        std::ofstream out(received, std::ios::app);
        for (const std::string& file : viewer::automation::takeLoadFiles(profile))
            out << file << '\n';
        return true;
    };
    switch (viewer::automation::handOverOrServe(commandLine, profile, server, handler, &error, handsFiles)) {
    case viewer::automation::StartRole::kHandedOver:
        return 3;
    case viewer::automation::StartRole::kFailed:
        std::fprintf(stderr, "%s\n", error.c_str());
        return 4;
    case viewer::automation::StartRole::kFirst:
        break;
    }
    std::ofstream(ready) << "first\n";
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
    return 0;
}

int hang(const char* ready, bool holdsLock)
{
    const sigset_t ending = blockEnding();
    std::unique_ptr<plat::NamedLockHold> lock;
    if (holdsLock && !(lock = std::make_unique<plat::NamedLockHold>(viewer::automation::kViewerSyncLock, 0))->held())
        return 4;
    viewer::automation::HandOverServer server;
    std::string error;
    if (!server.start([](std::uint32_t) { for (;;) ::pause(); return true; }, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 4;
    }
    std::ofstream(ready) << "hung\n";
    int signal = 0;
    sigwait(&ending, &signal);
    ::_exit(0);   // the server thread never comes back from the command
}

int answerForm(const char* number, const char* file)
{
    viewer::automation::FormRequestBlock block;
    if (!block.open(std::strtol(number, nullptr, 10)))
        return 1;
    std::printf("%s\n", block.text().c_str());
    return block.put(file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "start") == 0)
        return start(argv[2], argv[3], argv[4], argc > 5 ? argv[5] : "", true);
    if (argc == 5 && std::strcmp(argv[1], "start-automated") == 0)
        return start(argv[2], argv[3], argv[4], "", false);
    if (argc == 6 && std::strcmp(argv[1], "busy") == 0)
        return start(argv[2], argv[3], argv[4], "", true, argv[5]);
    if (argc >= 3 && std::strcmp(argv[1], "hang") == 0)
        return hang(argv[2], argc > 3 && std::strcmp(argv[3], "lock") == 0);
    if (argc == 4 && std::strcmp(argv[1], "answer-form") == 0)
        return answerForm(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s start|answer-form ...\n", argv[0]);
    return 2;
}
