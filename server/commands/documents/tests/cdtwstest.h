// server/commands/documents/tests/cdtwstest.h — helpers of the tests of
// QanCdTwS: command records and id lists, and a document command sent the
// client's way (driver DocIdCmd → QanCmdS → QanCdTwS → the driver's object
// layer on a scratch repository).
#pragma once

#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/tests/support/holdfastdriver.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "platform/variant.h"

#include <cstring>

namespace cdtwstest {

// A command record of the id, freed when it goes.
struct Command {
    DmObj* object = nullptr;
    explicit Command(LONG cmdId)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = cmdId;
    }
    ~Command() { vyxdmobj_ObjectAllocFree(&object); }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(object); }
    template <class T>
    T& at(std::size_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(object) + offset);
    }
    char* text(std::size_t offset) { return reinterpret_cast<char*>(object) + offset; }
    HRESULT& failure() { return at<HRESULT>(kDmCmdErrorCode); }
    DocId& docId() { return at<DocId>(kDmCmdDocId); }
};

// A list of document ids, freed when it goes.
struct DocIds {
    utlVyxList list{};
    DocIds() = default;
    ~DocIds() { vyxdmobj_DocIdListFree(&list); }
    DocIds(const DocIds&) = delete;
    DocIds& operator=(const DocIds&) = delete;
    void add(const DocId& id) { vyxdmobj_DocIdListAddObject(&list, const_cast<DocId*>(&id)); }
    DWORD size() const { return list.dwNumInList; }
    DocId& operator[](DWORD i) { return static_cast<DocId*>(list.pArray.get())[i]; }
};

// What the client gets back from a document command.
struct Reply {
    HRESULT hr = E_FAIL;
    IUnknown* transfer = nullptr;   // the download transfer, one reference (released by the reply)
    plat::Variant extra;
    Reply() = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply()
    {
        if (transfer)
            transfer->Release();
    }
};

// Sends the command (and the list, when given) through the driver's
// DocIdCmd, as a client's call arrives; the command record and the list are
// replaced by what comes back.
inline void send(cmdtest::HoldfastDriver* driver, Command& command, DocIds* ids, Reply& reply)
{
    plat::Variant c, l;
    vyxdmobj_ObjectWriteToVariant(&c, command.object);
    if (ids)
        vyxdmobj_DocIdListWriteToVariant(&l, &ids->list);
    reply.hr = driver->DocIdCmd(&c, &l, &reply.extra, &reply.transfer, nullptr);
    vyxdmobj_ObjectFree(command.object);
    vyxdmobj_ObjectCreateFromVariant(command.object, &c);
    if (ids) {
        vyxdmobj_DocIdListFree(&ids->list);
        vyxdmobj_DocIdListCreateFromVariant(&ids->list, &l);
    }
}

} // namespace cdtwstest
