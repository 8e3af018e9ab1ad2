// TEMPORARY stand-ins (removed when the document-properties and document
// command modules are merged), just enough for this branch's tests.

#include "server/repository/holdfast/objhf/pendingdocprops.h"

#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <cctype>
#include <string>

using namespace objhf;

HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL,
                                  VyxErrorBlock*, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!item || !itemId || !*itemId || !repository)
        return E_FAIL;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto found = repository->itemFromPid(itemId, versionId ? versionId : "");
        found->retrieve(hf::kRetrieveAttributes);
        *item = found;
        return S_OK;
    });
}

HRESULT vyxdocumenthf_DocumentUpdateVyxDocId(DocId* id, const hf::ItemPtr& item)
{
    id->lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId, item->pid().itemId.c_str());
    vyxutil_utlSafeStrcpy(id->id.holdfast.achVersion, sizeof id->id.holdfast.achVersion, item->pid().versionId.c_str());
    return S_OK;
}

static bool startsWithNoCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && vyxutil_utlStrnicmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

int vyxdocumenthf_AclIsDynamicVyx(const char* name)
{
    std::string s = name ? name : "";
    if (!startsWithNoCase(s, "VYX") || s.size() < 6)
        return 0;
    if (vyxutil_utlStricmp(s.substr(s.size() - 3).c_str(), "ACL") != 0)
        return 0;
    for (std::size_t i = 3; i + 3 < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return 0;
    return 1;
}

int vyxdocumenthf_AclIsQANUserACL(const char* name)
{
    std::string s = name ? name : "";
    if (!startsWithNoCase(s, "QAN_"))
        return 0;
    for (std::size_t i = 4; i < s.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(s[i])))
            return 0;
    return 1;
}

HRESULT vyxdocumenthf_DocumentProfileSet(const hf::ItemPtr& item, DmObj* profile, HfConnection*)
{
    auto* p = reinterpret_cast<DocProfileHoldfast*>(profile);
    const DWORD count = vyxutil_utlVyxListHeldCount(&p->attributes, sizeof(ProfileAttr));
    for (DWORD i = 0; i < count; ++i) {
        auto* a = static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(&p->attributes, i, sizeof(ProfileAttr)));
        if (!(a->dwFlags & kProfileAttrApply) || (a->dwFlags & kProfileAttrReadOnly) || !a->pchValue.get() ||
            (a->dwLibTypeBits & 1u))
            continue;
        item->setAttribute(a->achName, hf::Value::text(a->pchValue.get()));
    }
    return S_OK;
}

HRESULT vyxdocumenthf_UpdateFileName(const hf::ItemPtr& item, const char* fileName, HfConnection* connection)
{
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        const bool taken = !item->isCheckedOut();
        if (taken)
            item->checkOut();
        item->setAttribute("FileName", hf::Value::text(fileName));
        item->update();
        if (taken)
            item->checkIn();
        return S_OK;
    });
}

// From the document searches: the parents' direction only.
#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/pendingsearch.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"

HRESULT vyxsearchhf_CpDocListSearchExec(DmObj*, DmObj* node, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    auto* n = reinterpret_cast<CpDoc*>(node);
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        const std::string query = "/*[(@ITEMID = " + hfQueryLiteral(n->child.id.holdfast.achItemId) +
                                  ")]/REFERENCEDBY/@REFERENCER => *";
        for (const auto& row : repository->evaluate(query, hf::kQueryLanguage, {})) {
            if (vyxutil_utlStrnicmp(row->itemTypeName().c_str(), "VYXCpDocs", 9) != 0)
                continue;
            CpDoc link{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, 4, nullptr);
            if (SUCCEEDED(vyxobjhf_CpDocLinkObjReadFromCpDocObj(reinterpret_cast<DmObj*>(&link), row, connection)))
                vyxdmobj_CpDocListAddObject(&n->children, reinterpret_cast<DmObj*>(&link));
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link));
        }
        return S_OK;
    });
}
