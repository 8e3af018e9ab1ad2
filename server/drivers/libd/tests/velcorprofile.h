// server/drivers/libd/tests/velcorprofile.h — what the document-library
// driver's tests share: the profile block a document command carries, with
// the attribute values the command applies.
#pragma once

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "platform/variant.h"
#include "server/drivers/common/tests/driverrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace drvtest {

// A type-1 profile block in memory of its own, which the command that
// carries it frees.
inline DmObj* velcorProfile(const std::vector<std::pair<std::string, std::string>>& values)
{
    DmObj* profile = nullptr;
    EXPECT_EQ(vyxutil_utlMemAlloc(reinterpret_cast<void**>(&profile), 1, 1, sizeof(DocProfile)), S_OK);
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeVelcorDoc, vyxDmObjTypeDocProfile, nullptr);
    for (const auto& [name, value] : values) {
        ProfileAttr a{};
        setText(a.achName, name);
        a.lValueSize = 257;
        a.dwFlags = kProfileAttrApply;
        vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, 256, value.c_str());
        vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileVelcor*>(profile)->attributes, &a);
    }
    return profile;
}

// A document command record with its profile block (when values are given),
// as a variant.
inline plat::Variant velcorDocCmd(LONG code, const std::string& id, const std::string& file, const std::string& folder,
                                  const std::vector<std::pair<std::string, std::string>>& values = {})
{
    std::vector<BYTE> bytes(sizeof(::DocCmd));
    auto* cmd = reinterpret_cast<::DocCmd*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cmd), vyxLibTypeVelcorDoc, vyxDmObjTypeDocCmd, nullptr);
    cmd->docCmd = code;
    setText(cmd->docId.id.velcor.achDocId, id);
    setText(cmd->achFullFileSpec, file);
    setText(cmd->achWorkingFolder, folder);
    if (!values.empty())
        cmd->pProfile = plat::Slot<DmObj>::adopt(velcorProfile(values));
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&v, reinterpret_cast<DmObj*>(cmd)), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd));
    return v;
}

// The document id of a command record as it came back.
inline std::string velcorDocIdOf(const VARIANT& v)
{
    DmObj* record = nullptr;
    EXPECT_EQ(vyxdmobj_DocCmdAllocCreateFromVariant(&record, &v), S_OK);
    const std::string id = record ? reinterpret_cast<::DocCmd*>(record)->docId.id.velcor.achDocId : "";
    vyxdmobj_DocCmdAllocFree(&record);
    return id;
}

// A criteria search in rows by one property, or (no property) by content.
inline plat::Variant velcorCriteriaSearch(const char* property, const char* value)
{
    Record<vyxLibTypeVelcorDoc> search(vyxDmObjTypeVyxSearch);
    auto* rec = search.as<::VyxSearch>();
    rec->lSearchType = kVyxSearchByCriteria;
    rec->lSubType = kVyxSearchSubRows;
    rec->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    VyxCriteria c{};
    setText(c.achPropertyName, property);
    setText(c.achSearchOp, "=");
    setText(c.achValue, value);
    EXPECT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(property[0] ? &rec->criteria : &rec->contents, &c), S_OK);
    return search.variant();
}

// The item ids of the rows of a search result set.
inline std::vector<std::string> velcorRowIds(const VARIANT& found)
{
    std::vector<std::string> ids;
    DocSearchResults rows{};
    EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &found), S_OK);
    for (DWORD r = 0; r < rows.dwNumRows; ++r) {
        const char* t = nullptr;
        vyxdmobj_DocSearchResultsGetDocFieldString(&t, nullptr, r, 0, 0, &rows, nullptr);
        ids.push_back(t ? t : "");
    }
    vyxdmobj_DocSearchResultsFree(&rows);
    return ids;
}

}  // namespace drvtest
