// services/framework/tests/queue_service.cpp — a queue service for the
// framework's tests: it works the notification requests of its libraries.
// Each request it takes it locks, works on for QAN_TEST_WORK_MS (default
// 20 ms), deletes, and then notes as done: one line "<request id>
// <processor>" appended to the file QAN_TEST_DONE_FILE. It runs as
// "QanQueueTestService", or as the service QAN_TEST_SERVICE_NAME names.

#include "services/framework/vyxqueue.h"

#include "core/objects/records/records.h"
#include "library/libmg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr LONG kCmdDelete = 9;

// An unset variable reads as an empty string, so callers can test the first character without a
// null check.
const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

int processRequest(ServiceThread* session, const void* entry);

// Every caller gets the address of the same descriptor, built on first use. It names
// processRequest, which itself passes queue() back to the framework, hence the declaration ahead
// of it.
const ServiceQueue& queue()
{
    static const ServiceQueue q{vyxservc_queueRequestKind(vyxDmObjTypeNotificationRequest), 1, 1, processRequest,
                                nullptr, nullptr};
    return q;
}

void noteDone(const std::string& line)
{
    // Several processes and sessions may share this file: O_APPEND puts each write at its current
    // end, and the whole line goes out in one write. If the open fails, the note is dropped.
    const int fd = ::open(setting("QAN_TEST_DONE_FILE"), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

int processRequest(ServiceThread* session, const void* entry)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* request = reinterpret_cast<DmObj*>(buffer.data());
    if (FAILED(vyxservc_queueReadRequest(request, entry, session, &queue())))
        return 0;
    // A request that cannot be locked, as when another session took it first, is left alone: no
    // work, no delete, no note.
    if (FAILED(vyxservc_queueLockRequest(request, session, &queue()))) {
        vyxdmobj_ObjectFree(request);
        return 0;
    }
    const int workMs = *setting("QAN_TEST_WORK_MS") ? std::atoi(setting("QAN_TEST_WORK_MS")) : 20;
    // Works in 10 ms steps so that the framework is called between them. 25 ms makes three steps,
    // 30 ms in all; 0 or text that is no number makes none.
    for (int waited = 0; waited < workMs; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vyxservc_queueCheckForStop(session, &queue(), 0);
    }
    // Copied before the delete command gets the object; strnlen bounds the read should the field
    // have no terminator.
    const std::string id(request->hdr.achShortId, strnlen(request->hdr.achShortId, sizeof request->hdr.achShortId));
    // Noted only once the delete has succeeded, so a process killed between the two leaves a
    // deleted request without a line.
    if (SUCCEEDED(vyxservc_queueCfgCmd(request, kCmdDelete, session)))
        noteDone(id + " " + session->processorName + "\n");
    // Reached after a failed delete too.
    vyxservc_queueReleaseRequest(session);
    vyxdmobj_ObjectFree(request);
    return 0;
}

int settings() { return 0; }
int libSettings(ServiceLibraryEntry*, HKEY) { return 0; }
int recover(ServiceLibraryEntry*) { return 0; }

// A session already logged in goes straight to the queue; a failed login ends this run before the
// queue is touched.
int run(ServiceThread* session)
{
    static constexpr LONG kNotificationService = vyxServiceTypeNotification;
    if (!session->library.session.lLoggedIn && FAILED(vyxservc_LibraryLogin(session, 0, &kNotificationService)))
        return 0;
    int more = 0;
    return vyxservc_queueProcessService(&more, session, &queue());
}

} // namespace

int main(int argc, char** argv)
{
    ServiceDescriptor d{};
    const char* name = *setting("QAN_TEST_SERVICE_NAME") ? setting("QAN_TEST_SERVICE_NAME") : "QanQueueTestService";
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", name);
    std::snprintf(d.displayName, sizeof d.displayName, "%s", "Qan Queue Test Service");
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = settings;
    d.LibSettingsFunc = libSettings;
    d.RecoverFunc = recover;
    d.RunFunc = run;
    return vyxservc_ExecuteService(argc, argv, &d);
}
