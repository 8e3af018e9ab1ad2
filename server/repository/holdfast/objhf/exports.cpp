// server/repository/holdfast/objhf/exports.cpp — the entry points that act on
// object lists, searches, document and folder commands. Each one catches
// everything at its boundary.

#include "server/repository/holdfast/objhf/doccmd.h"
#include "server/repository/holdfast/objhf/objhfinternal.h"
#include "server/repository/holdfast/objhf/search.h"

#include "core/objects/records/records.h"

using namespace objhf;

namespace {

// Slots lie kDmObjLargestSize bytes apart whatever kind of object each one holds, so index 3
// starts at three times that size. The index is not checked here; callers keep it below
// dwNumInList.
DmObj* slotAt(utlVyxList* objects, DWORD index)
{
    auto* base = static_cast<BYTE*>(objects->pArray.get());
    return reinterpret_cast<DmObj*>(base + static_cast<std::size_t>(index) * kDmObjLargestSize);
}

// Runs each object through one of the dispatch functions; stops at the first
// failure with the trace "<what> object, index: %d".
HRESULT eachObjectStopping(ObjectCmd* command, utlVyxList* objects, HfConnection* connection,
                           HRESULT (*dispatch)(ObjectCmd*, DmObj*, HfConnection*), const char* failure)
{
    // An empty list is a failure here, unlike in vyxobjhf_ObjectListDelete, so a caller that may
    // have nothing to process must test for that first.
    if (!objects || objects->dwNumInList == 0 || !objects->pArray.get())
        return E_FAIL;
    for (DWORD i = 0; i < objects->dwNumInList; ++i) {
        HRESULT hr = dispatch(command, slotAt(objects, i), connection);
        if (FAILED(hr)) {
            // A read of an object not stored answers "not there" (see nothingStored).
            const bool answer = hr == E_FAIL && dispatch == vyxobjhf_ObjectRead && nothingStored();
            // The text in failure is a format string and must take exactly one int, the index.
            // Only the trace level depends on the "not there" case; the caller gets the same
            // E_FAIL either way.
            plat::tracef(traceLog(), answer ? plat::kTraceDetail : plat::kTraceError, failure, static_cast<int>(i));
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

// The Operation is made before the guarded body runs, and its finish receives the body's guarded
// result. The body is a macro argument, so a comma in it must stand inside parentheses: a
// declaration such as "int a, b;" in the lambda would split it into two arguments.
#define OBJHF_EXPORT_BODY(connection, name, body)                                 \
    do {                                                                          \
        Operation op((connection), (name));                                       \
        return op.finish(OBJHF_GUARDED((connection), (body)));                    \
    } while (0)

HRESULT vyxobjhf_ObjectListRead(ObjectCmd* command, utlVyxList* objects, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_ObjectListRead", [&] {
        return eachObjectStopping(command, objects, connection, vyxobjhf_ObjectRead,
                                  "Error reading object, index: %d");
    });
}

HRESULT vyxobjhf_ObjectListWrite(ObjectCmd* command, utlVyxList* objects, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_ObjectListWrite", [&] {
        return eachObjectStopping(command, objects, connection, vyxobjhf_ObjectWrite,
                                  "Error writing object, index: %d");
    });
}

HRESULT vyxobjhf_ObjectListDelete(ObjectCmd* command, utlVyxList* objects, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_ObjectListDelete", [&] {
        // Deleting goes on past a failure, and the last result other than S_OK is returned. Three
        // objects that give S_OK, E_FAIL and S_OK are all tried, and the call returns E_FAIL.
        HRESULT last = S_OK;
        if (!objects || !objects->pArray.get())
            return last;
        for (DWORD i = 0; i < objects->dwNumInList; ++i) {
            HRESULT hr = vyxobjhf_ObjectDelete(command, slotAt(objects, i), connection);
            if (hr != S_OK)
                last = hr;
        }
        return last;
    });
}

HRESULT vyxobjhf_FolderCmd(DmObj* folderCmd, VARIANT* result, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_FolderCmd", [&]() -> HRESULT {
        if (!folderCmd)
            return E_INVALIDARG;
        return vyxfolderhf_folderCmd(folderCmd, result, connection);
    });
}

HRESULT vyxobjhf_DocCmd(DmObj* docCmd, VARIANT* data, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_DocCmd", [&]() -> HRESULT {
        // The kind is checked before the cast, because the record is read as a DocCmd from here
        // on. vyxobjhf_FolderCmd passes its record on uncast and checks only for null.
        if (!docCmd || docCmd->hdr.objType != vyxDmObjTypeDocCmd)
            return E_INVALIDARG;
        return vyxdocumenthf_docCmd(reinterpret_cast<DocCmd*>(docCmd), data, connection);
    });
}

HRESULT vyxobjhf_DocSearch(DmObj* search, DocSearchResults* results, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_DocSearch",
                      [&] { return vyxsearchhf_DocSearchExec(search, results, connection); });
}

HRESULT vyxobjhf_CfgSearch(DmObj* search, utlVyxList* objects, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_CfgSearch", [&]() -> HRESULT {
        HRESULT hr = vyxsearchhf_CfgSearchExec(search, objects, connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error executing search");
            return hr;
        }
        // Full configuration objects are read whole, without their stored files.
        const objhf::SearchHead* head = objhf::searchHead(search);
        // Every other kind, mode or result kind returns the search's own rows as they are. The
        // test for an empty list matters as well: the list read fails on one, which would turn a
        // search without hits into an error.
        if (head->lSearchKind != objhf::kSearchKindConfiguration || head->lSearchMode != 0 || head->lResultKind != 1 ||
            objects->dwNumInList == 0)
            return hr;
        ObjectCmd read{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&read), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd,
                                  nullptr);
        read.lOperation = kObjCmdRead;
        // The read stops at its first failure, so one object that cannot be read makes the whole
        // search fail, although the objects before it in the list are already filled. It runs as
        // an operation of its own inside this one.
        return vyxobjhf_ObjectListRead(&read, objects, connection);
    });
}

HRESULT vyxobjhf_CpDocListSearch(DmObj* search, DmObj* node, HfConnection* connection)
{
    OBJHF_EXPORT_BODY(connection, "vyxobjhf_CpDocListSearch",
                      [&] { return vyxsearchhf_CpDocListSearchExec(search, node, connection); });
}
