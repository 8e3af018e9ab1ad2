// server/drivers/libd/tests/velcorprofile.h — what the document-library
// driver's tests share: the profile block a document command carries, with
// the attribute values the command applies.
#pragma once

#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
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

}  // namespace drvtest
