// integration/office/tests/officewait.h — what the programs that drive a real
// office over UNO share: waiting for the office's events and leaving no
// document open.
#pragma once

#include "integration/office/unohost/unohost.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace qantest {

// Over the remote bridge the office sends its events on threads of its own:
// waits until the host's sink has had `target` of them in all (at most 30 s).
inline bool waitForOfficeEvents(office::Application& host, int target)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (unohost::eventsDelivered(host) < target && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return unohost::eventsDelivered(host) >= target;
}

// Opens the file (or "private:factory/..." for a new document) and waits for
// the office's open event; false when it did not come.
inline bool openInOffice(office::Application& host, const std::string& file, office::Document*& opened)
{
    const int before = unohost::eventsDelivered(host);
    opened = &host.documents().open(file);
    return waitForOfficeEvents(host, before + 1);
}

// The host of the office on the loopback port. The port accepts a moment
// before the office serves UNO on it: tried for up to ten seconds.
inline std::shared_ptr<office::Application> reachHost(unohost::Host which, int port, std::string* error)
{
    std::shared_ptr<office::Application> host;
    for (int attempt = 0; attempt < 100 && !host; ++attempt) {
        host = unohost::connectHost(which, "127.0.0.1", port, error);
        if (!host)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return host;
}

// Closes every document of the host unsaved.
inline void closeEveryDocument(office::Application& host)
{
    while (host.documents().count() > 0) {
        office::Document& d = host.documents().item(1);
        d.setSaved(true);
        try {
            d.close(false);
        } catch (const office::HostError&) {
            return;
        }
    }
}

} // namespace qantest
