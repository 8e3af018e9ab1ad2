// The client-side plug-in protocol: library description, exit return and the
// document's profile through one INI file.

#include "library/plugin/vyxdmplg.h"

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/config.h"
#include "platform/profile.h"
#include "library/plugin/tests/plugin_test_support.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using plugintest::readText;

using plugintest::Profile;

TEST(PluginClientSide, ProfileGoesOutAndUpdatesComeBack)
{
    const fs::path file = qantest::freshFolder() / "exchange.ini";
    CVyxConfigIni ini(file.string().c_str());
    auto lib = std::make_unique<ClientLib>();
    lib->session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(lib->session.hdr.achName, "Main");
    std::strcpy(lib->session.holdfast.achUser, "anna");
    std::strcpy(lib->session.holdfast.achGroup, "Design");
    std::strcpy(lib->session.holdfast.achPassword, "SECRET");
    DocId id{};
    ASSERT_EQ(vyxdmobj_DocIdFromString(3, &id, "ITEM5:2", ':'), S_OK);
    std::strcpy(id.achDisplay2, "Drawing");

    Profile profile{{"Title", "Old title"}, {"Number", "A-100"}};
    ClientLib* const record[] = {lib.get()};
    ASSERT_EQ(vyxdmplg_clientsideClientLibInfoWriteToFile(&ini, record), S_OK);
    ASSERT_EQ(vyxdmplg_clientsideDocProfileWriteToFile(&ini, profile.object(), &id, lib.get()), S_OK);
    const std::string text = readText(file);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    for (const char* line : {"User Name=anna", "Group Name=Design", "Id=ITEM5", "Version=2", "ClassName=Drawing",
                             "NumberOfProperties=2", "PropertyLabel_2=Number", "PropertyValue_1=Old title",
                             "PropertyMaxBufferSize_2=20", "PropertyUpdateFlag_2=0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The plug-in changes the second property.
    plat::profileWriteString("ItemData_1", "PropertyUpdateFlag_2", "1", file.string().c_str());
    plat::profileWriteString("ItemData_1", "PropertyUpdateValue_2", "B-200", file.string().c_str());
    plat::profileWriteString("ItemData_1", "PropertyUpdateValue_1", "ignored", file.string().c_str());
    ASSERT_EQ(vyxdmplg_clientsideDocProfileReadFromFile(profile.object(), 1, &ini), S_OK);
    char value[32] = {};
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Number", profile.object()), S_OK);
    EXPECT_STREQ(value, "B-200");
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Title", profile.object()), S_OK);
    EXPECT_STREQ(value, "Old title");
    ProfileAttr* number = nullptr;
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&number, "Number", profile.object()), S_OK);
    EXPECT_TRUE(number->dwFlags & kProfileAttrApply);

    EXPECT_EQ(vyxdmplg_clientsideDocProfileWriteToFile(&ini, nullptr, &id, lib.get()), E_FAIL);
}

TEST(PluginClientSide, ExitReturnRoundTrips)
{
    const fs::path file = qantest::freshFolder() / "exit.ini";
    CVyxConfigIni ini(file.string().c_str());
    PluginExitReturn out{};
    out.lStatus = -3;
    out.lRefreshMode = 2;
    std::strcpy(out.achMessage, "Stamped");
    std::strcpy(out.achFocusProperty, "Title");
    ASSERT_EQ(vyxdmplg_clientsideExitReturnWriteToFile(&ini, &out), S_OK);
    PluginExitReturn in{};
    ASSERT_EQ(vyxdmplg_clientsideExitReturnReadFromFile(&ini, &in), S_OK);
    EXPECT_EQ(in.lStatus, -3);
    EXPECT_EQ(in.lRefreshMode, 2);
    EXPECT_STREQ(in.achMessage, "Stamped");
    EXPECT_STREQ(in.achFocusProperty, "Title");
}

} // namespace
