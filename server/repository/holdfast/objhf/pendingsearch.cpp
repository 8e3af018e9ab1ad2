// TEMPORARY stand-in (removed when the document-search module is merged):
// the compound-document list search in the parents' direction only, just
// enough for this branch's tests.

#include "server/repository/holdfast/objhf/pendingsearch.h"

#include "server/repository/holdfast/objhf/compound.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"

#include <string>

using namespace objhf;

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
