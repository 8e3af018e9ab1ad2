// server/repository/holdfast/objhf/searchcommon.cpp — the frame that every
// configuration and folder search member shares: its operation, its query
// and the list it fills.

#include "server/repository/holdfast/objhf/querybuild.h"
#include "server/repository/holdfast/objhf/search.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/util/safestring.h"

namespace objhf {

HRESULT runSearchMember(const char* name, DmObj* search, utlVyxList* results, HfConnection* connection,
                        const std::function<HRESULT()>& body)
{
    Operation op(connection, name);
    if (!search || !results || !datastoreOf(connection))
        return op.finish(E_INVALIDARG);
    return op.finish(OBJHF_GUARDED(connection, body));
}

HRESULT runSearchQuery(std::vector<hf::ItemPtr>* found, DmObj* search, VyxQuery* query, const char* text,
                       const char* nothingFound, HfConnection* connection)
{
    const HRESULT hr = text ? vyxsearchhf_QueryExec(found, text, search, query, connection)
                            : vyxsearchhf_CfgQueryExec(found, search, query, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error executing query");
    else if (found->empty())
        plat::traceDetail(traceLog(), nothingFound);
    return hr;
}

bool stillStored(const hf::ItemPtr& item, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!item || !repository)
        return true;
    try {
        return repository->latestVersionId(item->pid().itemId).has_value();
    } catch (const hf::Exception&) {
        return true;
    }
}

std::function<void(const hf::ItemPtr&)>& foundItemReadHook()
{
    static std::function<void(const hf::ItemPtr&)> hook;
    return hook;
}

bool createSearchList(utlVyxList* results, std::size_t count, HRESULT (*create)(utlVyxList*, DWORD),
                      const char* failure)
{
    if (SUCCEEDED(create(results, static_cast<DWORD>(count))))
        return true;
    OBJHF_FAIL(failure);
    *results = {};
    return false;
}

std::string folderItemKey(const char* name)
{
    FolderCfg folder{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&folder), vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
    vyxutil_utlSafeStrcpy(folder.hdr.achName, sizeof folder.hdr.achName, name);
    DataObjPtr data = newDataObj();
    const HRESULT converted =
        data ? vyxdataobj_DataObjFromDmObj(data.get(), reinterpret_cast<DmObj*>(&folder), vyxLibTypeHoldfastMgr)
             : E_FAIL;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&folder));
    if (FAILED(converted))
        return {};
    char itemKey[kDataObjNameSize + 8] = {};
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(itemKey, sizeof itemKey, data->achTypeName, data->achKey);
    return itemKey;
}

}  // namespace objhf
