// server/drivers/common/drivercommon.h — the frame of a command call that
// every library driver runs the same way: the command record rebuilt from
// the client's variant and written back into it, the lists a call holds,
// the names of the document commands, the list form of a search type and
// the lines a call writes into the session's library log.
//
// What a driver does with the record (its object layer, its logins) stays
// in the driver.
#pragma once

#include "core/objects/files/tracelogfile.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "interfaces/vyxdms.h"

#include <string>

namespace drvcommon {

// The name of a document command, by id, for the document command lines;
// "" for an id without one.
const char* docCmdName(LONG id);

// The list form of a configuration search type; a type without a list of
// its own answers with a partial object list.
VyxSearchListForm searchListForm(LONG searchType);

// Milliseconds of a steady clock, for the elapsed time of a call.
DWORD tickCount();

// Whether a client's optional argument was left out.
bool isEmpty(const VARIANT* v);

// A 32-bit word of a record at a byte offset, read and written without
// regard to alignment.
LONG wordAt(const void* record, std::size_t offset);
void setWordAt(void* record, std::size_t offset, LONG value);

// The record of one call, rebuilt from the request variant. Command and
// document command records come with their attached blocks.
class Request {
public:
    // What a command or document command record that could not be rebuilt
    // leaves: no record, or a blank one of the kind, so that the answer still
    // carries a record (with the error in it).
    enum class Unreadable { NoRecord, BlankRecord };

    Request(LONG libType, LONG kind, const VARIANT* variant, Unreadable unreadable = Unreadable::NoRecord);
    // A record of the caller's, run on where it is: nothing is read, and the
    // record is neither written back nor freed here.
    Request(LONG kind, DmObj* borrowed);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    bool valid() const { return record_ && SUCCEEDED(hr_); }
    LONG kind() const { return kind_; }
    HRESULT readResult() const { return record_ ? hr_ : E_OUTOFMEMORY; }
    DmObj* record() const { return record_; }
    template <class T>
    T* as() const { return reinterpret_cast<T*>(record_); }

    // How the record goes back: compressed, or uncompressed for a caller in
    // this process that reads it straight back.
    enum class Form { Compressed, Plain };

    // The record back into the variant, also after a failure.
    void writeBack(VARIANT* variant, Form form = Form::Compressed) const;

private:
    LONG kind_;
    DmObj* record_ = nullptr;
    HRESULT hr_ = E_FAIL;
    bool borrowed_ = false;
};

// The library list of a call, freed with it.
struct ObjectList {
    utlVyxList list{};
    ~ObjectList() { vyxdmobj_ObjectListFree(&list); }
};
struct DocIdList {
    utlVyxList list{};
    ~DocIdList() { vyxdmobj_DocIdListFree(&list); }
};

// The start and end lines of a call in a session's library log: the
// "<class>::<method>" name, and at the end its result and elapsed time.
void callStartLine(const LibSession& session, const std::string& name);
void callEndLine(const LibSession& session, const std::string& name, HRESULT hr, DWORD start);

// The two timing lines of a call, each in the log of the session that
// `current` answers when the line is written (the call may switch logins).
template <class CurrentSession>
class CallTiming {
public:
    CallTiming(CurrentSession current, const char* className, const char* method)
        : current_(current), name_(std::string(className) + "::" + method), start_(tickCount())
    {
        callStartLine(current_(), name_);
    }
    HRESULT end(HRESULT hr)
    {
        callEndLine(current_(), name_, hr, start_);
        return hr;
    }

private:
    CurrentSession current_;
    std::string name_;
    DWORD start_;
};

// A command line of a call in the session's library log, when it is on.
template <class... Args>
void sessionLine(const LibSession& session, const char* format, Args... args)
{
    if (session.lSessionLog == 1)
        vyxdmobj_TraceLogPrintfMessageSession(2, &session, format, args...);
}

}  // namespace drvcommon
