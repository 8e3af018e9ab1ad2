// integration/office/tests/officethreads.h — which of the office's threads
// changed a document, as a bridge of the test's own sees the office's calls:
// the embedding of objects must run on the office's main thread, where it
// cannot meet the office drawing them.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qantest {

class OfficeChangeWatch {
public:
    // Watches the document of that file, open in the office on the port.
    OfficeChangeWatch(int port, const std::string& file);
    ~OfficeChangeWatch();
    // Empty once the office's main thread is known and the document watched.
    const std::string& error() const;
    // The changes the document told of so far, and of those the ones made
    // on a thread other than the office's main thread.
    int changes() const;
    int changesOffTheMainThread() const;
    // Runs f in a call the office's main thread makes (as it does when a
    // person clicks one of the suite's commands in the office), and waits
    // for it; false when the office did not make the call.
    bool onTheMainThread(const std::function<void()>& f);

private:
    void watch(int port, const std::string& file);   // what the constructor tries, again on a bridge gone
    bool callOnTheMainThread(const std::function<void()>& f);
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace qantest
