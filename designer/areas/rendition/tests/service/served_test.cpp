// designer/areas/rendition/tests/service/served_test.cpp — what the editors
// make is what the rendition service runs: a native rendition and a folder
// output made in their dialogs on a library that qanserver serves, linked,
// and a document rendered by the service under the suite's supervisor.

#include "services/rendition/tests/renditionlibrary.h"

#include "designer/areas/common/queuedlg.h"
#include "designer/areas/rendition/outputdlg.h"
#include "designer/areas/rendition/rendcfgdlg.h"
#include "tests/support/ui_script.h"

using namespace rendtest;

namespace {

template <class Record> std::unique_ptr<Record> blank(LONG kind)
{
    auto record = std::make_unique<Record>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr, kind, nullptr);
    return record;
}

TEST(RenditionEditorsServed, WhatTheEditorsMakeIsWhatTheServiceRuns)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendEdited", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Sheet");
    const fs::path out = qantest::freshFolder("edited-out");

    qantest::UiScript ui;
    {
        ui.answerOnce(cfgrn::kRenditionCfgDialog, [](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(cfgarea::kQdName, "Made Native"));
            ASSERT_TRUE(d.selectText(cfgarea::kQdType, "Native"));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        auto record = blank<RenditionCfg>(vyxDmObjTypeRenditionCfg);
        cfgrn::RenditionCfgDialog dialog(from.lib(), record.get(), cfgarea::kModeNew, "");
        dialog.doModal();
        ASSERT_TRUE(dialog.stored());
    }
    {
        ui.answerOnce(cfgrn::kOutputDialog, [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(cfgrn::kOcName, "Made Folder"));
            ASSERT_TRUE(d.select(cfgrn::kOcKind, 1));
            ASSERT_TRUE(d.type(cfgrn::kOcFolder, (out / "%DcTitle%").string()));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        auto record = blank<RenditionOutputCfg>(vyxDmObjTypeRenditionOutputCfg);
        cfgrn::OutputDialog dialog(from.lib(), record.get(), cfgarea::kModeNew, "");
        dialog.doModal();
        ASSERT_TRUE(dialog.stored());
    }
    link(from, vyxDmObjTypeRenditionCfg, "Made Native", vyxDmObjTypeRenditionOutputCfg, "Made Folder");

    serveLibrary(from, server.url());
    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();
    const DocId id = from.add("Sheet", {{"DcTitle", "valve sheet"}}, "valve.dwg", "the valve");
    ASSERT_EQ(render(from, id, "Made Native"), S_OK);
    const auto log = [&] { return sessionLog(from.name()) + service.output(); };
    ASSERT_TRUE(eventually([&] { return fileText(out / "valve sheet" / "valve.dwg") == "the valve"; })) << log();
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << log();
}

} // namespace
