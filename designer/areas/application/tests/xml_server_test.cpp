// designer/areas/application/tests/xml_server_test.cpp — import settings made
// in the designer's editor drive an XML import into a library that a real
// qanserver serves: the editor stores the settings through the library
// service, the settings are published to the client cache as the library's
// other configurations are, and the import chain then stores an element's
// attribute in the profile property the map's profile update names.

#include "designer/areas/application/xmldlg.h"
#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>


namespace {

using namespace cfgtw;
using namespace xmltest;

// The stored record of a kind and name, read back through the library and
// written to the cache the import reads its settings from.
void publish(XmlLibrary& l, LONG kind, const char* name)
{
    utlVyxList objects{};
    vyxdmobj_ObjectListCreate(&objects, 0);
    Cfg wanted(kind, name);
    vyxdmobj_ObjectListAddObject(&objects, wanted.object);
    ASSERT_EQ(vyxlbcmd_getMultiObjectListFromLibrary(&objects, l.lib()), S_OK);
    ASSERT_EQ(objects.dwNumInList, 1u);
    const DmObj* stored = static_cast<const DmObj*>(objects.pArray.get());
    EXPECT_STREQ(stored->hdr.achName, name);
    ASSERT_EQ(vyxcache_serverWriteObject(stored, l.name().c_str(), &kNeverCheck, 0), S_OK);
    vyxdmobj_ObjectListFree(&objects);
}

TEST(XmlSettingsOnAServedLibrary, ImportSettingsFromTheEditorDriveTheImport)
{
    qantest::Child server({plat::moduleFolder() + "/qanserver"},
                          qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                    {"QAN_LISTENER_PORT", "0"},
                                                    {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                    {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                                    {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", 240);
    ASSERT_FALSE(url.empty()) << server.output();
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);

    XmlLibrary l("CfgTwXmlServed", url);
    ASSERT_NE(l.driver(), nullptr);
    l.addClass("Part", {"Number"});
    l.addUpdate("In", {{"%DcTitle%", "%Title%"}, {"%Number%", "%Number%"}, {"%Code%", "%Ref%"}});
    l.addComponents({{"Parts", "Part"}});
    l.addMap("Items", {{"Part", "Part", "In"}});
    l.storeNames(vyxDmObjTypeXMLMapCfg, {"Items"});

    qantest::UiScript ui;
    ui.answerOnce(kXmlImportDialog, [](plat::DialogDriver& d) {
        d.type(kXiName, "From the editor");
        for (int stage : {kStageFilter, kStageSelection, kStageStorage})
            d.checkItem(kXiStages, stage, true);
        d.select(kXiStages, kStageStorage);
        ASSERT_TRUE(d.selectText(kXiMap, "Items")) << ::testing::PrintToString(d.items(kXiMap));
        d.press(kXiUpdate);
        d.press(plat::IDOK);
    });
    DmObj* record = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeXMLImportCfg, nullptr), S_OK);
    {
        XmlImportDialog dialog(l.lib(), reinterpret_cast<XMLImportCfg*>(record), kModeNew, "");
        dialog.doModal();
        EXPECT_TRUE(dialog.stored());
    }
    vyxdmobj_ObjectAllocFree(&record);
    publish(l, vyxDmObjTypeXMLImportCfg, "From the editor");

    const fs::path folder = qantest::freshFolder("cfgtw-xml-served");
    writeText(folder / "in.xml", "<Batch><Part Title='Edited part' Number='E-1' Ref='R-77'/></Batch>");
    const plat::ModuleHandle chain = plat::loadModule("QanXMLIn");
    ASSERT_TRUE(chain) << plat::moduleErrorText();
    const auto import = plat::moduleFunction<VyxXmlImportEntry>(chain, "vyxxml_xmlImport");
    ASSERT_TRUE(import);
    StatusLog status;
    const std::string file = (folder / "in.xml").string();
    EXPECT_EQ(import(l.lib(), {}, StatusLog::callback, file.c_str(), "", "From the editor"), S_OK) << [&] {
        std::string all;
        for (const std::string& line : status.lines)
            all += line + "\n";
        return all;
    }();
    EXPECT_TRUE(status.has("Storage: storing the items"));
    const auto made = l.titled("Edited part");
    ASSERT_EQ(made.size(), 1u) << [&] {
        std::string all;
        for (const std::string& line : status.lines)
            all += line + "\n";
        return all;
    }();
    EXPECT_EQ(l.value(made[0], "Code"), "R-77") << "the mapped attribute";
    EXPECT_EQ(l.value(made[0], "Number"), "E-1");
}

} // namespace
