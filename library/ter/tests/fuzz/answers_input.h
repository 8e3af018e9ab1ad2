// One answer of the records server, read by every request of the records
// client: the input is the answer's body, served with status 200 by a small
// loopback server in this process. Each request ends with one of its results;
// what it fills stays inside the caller's lists, arrays and fields, and a text
// answer comes back whole.
#pragma once

#include "library/ter/kwendo.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/encryption.h"
#include "core/util/vyxlist.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace answersfuzz {

// Ends the process with abort, which libFuzzer reports as a crash together with the input. Within
// the test program it stops the whole run, not just one test.
[[noreturn]] inline void wrong(const char* request, const char* what)
{
    std::fprintf(stderr, "records answer, %s: %s\n", request, what);
    std::abort();
}

// Answers every request with the body set last, then closes.
class AnswerServer {
public:
    // The socket must be listening before the constructor returns, since port() is handed out at
    // once. Clients that connect before the thread accepts wait in the listen queue.
    AnswerServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one at bind; getsockname then reads back
        // which it was. Parallel runs therefore do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            wrong("server", "cannot listen");
        port_ = ntohs(address.sin_port);
        // The thread uses this object without owning it, so an AnswerServer must not be destroyed
        // while the process runs. caller() sees to that.
        std::thread([this] { serve(); }).detach();   // lives as long as the process
    }
    int port() const { return port_; }
    // Takes effect for requests answered after it returns, so it must be called before the request
    // that is to read the body.
    void answer(std::string body)
    {
        const std::lock_guard<std::mutex> held(lock_);
        body_ = std::move(body);
    }

private:
    // Serves one connection at a time: read the request's head, send the current body, close. The
    // path and the command are not looked at, so all requests get the same answer.
    void serve()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request;
            char buffer[4096];
            // A request may arrive in pieces, so the search for the blank line runs over all that
            // has been received. A peer that closes or fails early ends the wait.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string out;
            {
                // The lock covers only the copying of the body into out. Sending happens without
                // it, so a slow client does not hold up answer().
                const std::lock_guard<std::mutex> held(lock_);
                // The length is counted from the string and not from a terminator, so a body with
                // zero bytes in it is sent whole.
                out = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body_.size()) +
                      "\r\nConnection: close\r\n\r\n" + body_;
            }
            for (std::size_t at = 0; at < out.size();) {
                // send may take fewer bytes than offered, so at moves on by what was taken.
                // MSG_NOSIGNAL turns a connection closed by the client into an error return
                // instead of a signal that would end the process.
                const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::string body_;
};

// The session, configuration and document id that the requests share. The server is a member, so
// it is already listening when the constructor body writes its port into the servlet address.
struct Caller {
    AnswerServer server;
    LibSession session;
    LibCfg configuration{};
    DocId docId{};
    Caller()
    {
        session.hdr.libType = 3;
        std::strcpy(session.holdfast.achUser, "alice");
        std::strcpy(session.holdfast.achLibrarySystem, "hf");
        // Goes in as the room in the password field. The session keeps the password encrypted, so
        // it cannot simply be copied in like the user name.
        DWORD size = sizeof session.holdfast.achPassword;
        if (!vyxutil_utlStringEncrypt(session.holdfast.achPassword, &size, "pw", 2, nullptr, 0))
            wrong("session", "the password cannot be kept");
        std::snprintf(configuration.achRecordsServletUrl, sizeof configuration.achRecordsServletUrl,
                      "http://127.0.0.1:%d/rm/servlet", server.port());
        docId.lLibType = 3;
        std::strcpy(docId.id.holdfast.achItemId, "D1");
    }
};

inline Caller& caller()
{
    // Allocated once and deliberately not deleted: destroying it at exit would take the server
    // from under its detached thread.
    static Caller* one = new Caller;   // its server's thread outlives every input
    return *one;
}

// A result outside the list counts as an error even when it is a failure code, so a request cannot
// start giving a new code unnoticed.
inline void expectResult(const char* request, HRESULT hr, std::initializer_list<HRESULT> allowed)
{
    for (HRESULT a : allowed)
        if (hr == a)
            return;
    std::fprintf(stderr, "result 0x%08x\n", static_cast<unsigned>(hr));
    wrong(request, "a result the request does not give");
}

inline void expectTerminated(const char* request, const char* field, std::size_t size)
{
    // strnlen returns size when no zero byte lies within the field. In a field of 4, "abc" gives 3
    // and passes, while four letters without an end give 4 and stop the run.
    if (strnlen(field, size) == size)
        wrong(request, "a text fills its field without its end");
}

// Frees the entries when its block ends, so one request's lists do not reach the next and repeated
// inputs do not pile up memory.
struct ValueList {
    utlVyxList list{};
    ~ValueList() { vyxdmobj_ValueListFree(&list); }
    void check(const char* request) const
    {
        // The callers' id arrays have kKwendoMaxIds places, so a longer list would have no
        // matching ids.
        if (list.dwNumInList > kKwendoMaxIds)
            wrong(request, "more entries than the callers' arrays hold");
        const auto* entries = static_cast<const ValueEntry*>(list.pArray.get());
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            expectTerminated(request, entries[i].achValue, sizeof entries[i].achValue);
    }
};

// Every request on the same answer; the result of the first.
inline HRESULT readAnswer(const std::uint8_t* data, std::size_t size)
{
    Caller& c = caller();
    // Built from pointer and size, since the input may contain zero bytes and has no terminator.
    const std::string body(reinterpret_cast<const char*>(data), size);
    c.server.answer(body);
    const std::initializer_list<HRESULT> queried = {0, E_FAIL, KWENDO_E_OSTRA_ERROR};
    HRESULT first = 0;
    {
        ValueList names, second;
        // Just as large as the callers' arrays, so a write past the limit leaves the allocation,
        // where a memory checker can notice it.
        std::vector<LONG> ids(kKwendoMaxIds);
        first = kwendo_GetFilePlanViews(nullptr, &c.session, &c.configuration, &names.list, &second.list, ids.data());
        expectResult("views", first, queried);
        names.check("views");
        second.check("views");
        // Equal length is required only on success.
        if (names.list.dwNumInList != second.list.dwNumInList && first == 0)
            wrong("views", "the two lists differ in length");
    }
    {
        ValueList names, titles;
        std::vector<LONG> ids(kKwendoMaxIds);
        const HRESULT hr = kwendo_GetChildComponents(nullptr, &c.session, &c.configuration, &names.list,
                                                     &titles.list, ids.data(), 1, 2);
        expectResult("components", hr, queried);
        names.check("components");
        titles.check("components");
    }
    {
        ValueList names;
        std::vector<LONG> ids(kKwendoMaxIds);
        const HRESULT hr =
            kwendo_GetAllowableRecordTypes(nullptr, &c.session, &c.configuration, &names.list, ids.data(), 1, 2);
        expectResult("record types", hr, queried);
        names.check("record types");
    }
    {
        utlVyxList records{};
        // Zeroed, as the client command that asks hands it over.
        std::vector<char> security(kKwendoSecurityBufferSize, '\0');
        const HRESULT hr =
            kwendo_GetRMRecordOpenData(nullptr, &c.session, &c.configuration, &c.docId, &records, security.data());
        expectResult("open data", hr, queried);
        // Checked before the loop, so that a wrong count is reported and not followed through
        // memory.
        if (records.dwNumInList > kKwendoMaxIds)
            wrong("open data", "more records than are kept");
        const auto* entries = static_cast<const KwendoRecordOpenData*>(records.pArray.get());
        for (DWORD i = 0; i < records.dwNumInList; ++i) {
            expectTerminated("open data", entries[i].achRecordId, sizeof entries[i].achRecordId);
            expectTerminated("open data", entries[i].achVersions, sizeof entries[i].achVersions);
        }
        // On success the buffer holds two texts, each in its own part of kKwendoSecurityTextSize
        // bytes, and each must end within its part.
        if (hr == 0) {
            expectTerminated("open data", security.data(), kKwendoSecurityTextSize);
            expectTerminated("open data", security.data() + kKwendoSecurityTextSize, kKwendoSecurityTextSize);
        }
        vyxutil_utlVyxListFree(&records, nullptr, sizeof(KwendoRecordOpenData));
    }
    // The requests whose answer goes back as text: the whole answer, as text.
    const plat::Bstr whole(plat::bstrFromUtf8(body));
    // Stricter than the queries above: E_FAIL is not accepted, and a text must come back even with
    // an error. The expected text went through bstrFromUtf8 as well, so the comparison is between
    // converted texts and not raw bytes. Frees the answer.
    const auto expectText = [&](const char* request, HRESULT hr, BSTR answer) {
        expectResult(request, hr, {0, KWENDO_E_OSTRA_ERROR});
        if (!answer || plat::bstrView(answer) != plat::bstrView(whole.get()))
            wrong(request, "the answer does not come back whole");
        plat::SysFreeString(answer);
    };
    const plat::Bstr request(plat::bstrFromUtf8("<Records/>"));
    BSTR answer = nullptr;
    HRESULT hr = kwendo_Declare(nullptr, &c.session, &c.configuration, request.get(), &answer);
    expectText("declare", hr, answer);
    // Set to null before each request, so a request that hands nothing back is caught and does not
    // show the freed text of the one before.
    answer = nullptr;
    hr = kwendo_AutoDeclare(nullptr, &c.session, &c.configuration, &c.docId, &answer);
    expectText("auto declare", hr, answer);
    answer = nullptr;
    hr = kwendo_AddToExistingRecord(nullptr, &c.session, &c.configuration, &c.docId, &c.docId, &answer);
    expectText("add to record", hr, answer);
    answer = nullptr;
    hr = kwendo_GetManualURL(nullptr, &c.session, &c.configuration, &answer);
    expectText("manual page", hr, answer);
    answer = nullptr;
    hr = kwendo_GetViewURL(nullptr, &c.session, &c.configuration, &answer);
    expectText("view page", hr, answer);
    // The file plan views' result; the seed test uses it to judge each seed.
    return first;
}

} // namespace answersfuzz
