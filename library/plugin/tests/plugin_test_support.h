// library/plugin/tests/plugin_test_support.h — helpers of the plug-in tests.
#pragma once

#include "core/objects/session/docprofile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plugintest {

// Gives the plug-in tests a whole-file reader and a Holdfast profile that builds its attribute
// list on construction and frees it on destruction.
inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that is missing or empty yields an empty string, not an error.
    text << in.rdbuf();
    return text.str();
}

// A Holdfast profile with the given attributes (display name, value).
struct Profile {
    DocProfileHoldfast record{};
    Profile(std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        record.hdr.libType = vyxLibTypeHoldfastMgr;
        for (const auto& [name, value] : attributes) {
            ProfileAttr attr{};
            // The internal and display names differ on purpose: "Title" is stored as "Title_NAME"
            // and shown as "Title", so code that mixes them up finds nothing.
            std::snprintf(attr.achName, sizeof attr.achName, "%s_NAME", name);
            std::snprintf(attr.achDisplayName, sizeof attr.achDisplayName, "%s", name);
            attr.lValueSize = 20;
            EXPECT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, value), S_OK);
            EXPECT_EQ(vyxdmobj_ProfileAttrListAddAttr(&record.attributes, &attr), S_OK);
        }
    }
    ~Profile() { vyxdmobj_ProfileAttrListFree(&record.attributes); }
    // A copy would share the attribute list, and both destructors would free it.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    DmObj* object() { return reinterpret_cast<DmObj*>(&record); }
    const ProfileAttr& attribute(DWORD i) const
    {
        // The item is dereferenced unchecked, so i must name an existing attribute.
        return *static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(&record.attributes, i, sizeof(ProfileAttr)));
    }
};

} // namespace plugintest
