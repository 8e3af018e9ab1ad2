// client/dialogs/tests/newdoc_test.cpp — the new-document form through
// vyxclientdlg_cmdProcess: the classes a command may start in, the states of
// the chosen class, the fields of its action, the document count and what
// OK writes back.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/newdocform.h"
#include "client/dialogs/tests/dlgtest.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "platform/winuser.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace cldlg;
using namespace dlgtest;

constexpr LONG kHf = vyxLibTypeHoldfastMgr;

// Classes Drawing (states Draft for new documents, Released for revisions),
// Memo (no lifecycle states) and Sheet (Released only), and the default add
// action with a title field and three options.
struct ClassLibrary {
    Library lib;
    explicit ClassLibrary(const char* name) : lib(name, kHf)
    {
        const ClientCheck never{0, 0, 0};
        utlVyxList names{};
        for (auto [cls, mode] : {std::pair{"Drawing", 0u}, {"Memo", 1u}, {"Sheet", 0u}}) {
            Record c(vyxDmObjTypeClassCfg, cls, kHf);
            c.as<ClassCfg>()->dwMode = mode;
            lib.write(c.object);
            PartialObject entry{};
            entry.hdr.objType = vyxDmObjTypeClassCfg;
            std::strcpy(entry.hdr.achName, cls);
            vyxdmobj_PartialObjectListAddObject(&names, &entry);
        }
        EXPECT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, name, vyxDmObjTypeClassCfg, &never, 0), S_OK);
        vyxdmobj_PartialObjectListFree(&names);
        for (auto [state, flags] : {std::pair{"Draft", 1u}, {"Released", 2u}}) {
            Record s(vyxDmObjTypeStateCfg, state, kHf);
            s.as<StateCfg>()->dwFlags968 = flags;
            std::strcpy(s.as<StateCfg>()->achStateName, state);
            lib.write(s.object);
        }
        linkStates("Drawing", {"Draft", "Released"});
        linkStates("Sheet", {"Released"});
        for (const char* name : {"RZ - Add", "RZ - Revise"}) {
            Record action(vyxDmObjTypeActionCfg, name, kHf);
            ActionCfg& a = *action.as<ActionCfg>();
            a.form.lHeaderColumns = 1;
            a.form.aHeaderFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
            a.adwOptions[0] = 0x0002 | 0x0008 | 0x0020;
            lib.write(action.object);
        }
    }
    void linkStates(const char* cls, std::initializer_list<const char*> states)
    {
        auto query = std::make_unique<CfgLink>();
        std::memset(static_cast<void*>(query.get()), 0, sizeof *query);
        query->hdr.objType = vyxDmObjTypeCfgLink;
        query->aNodes[0].objType = vyxDmObjTypeClassCfg;
        std::strcpy(query->aNodes[0].achName, cls);
        query->lNodeCount = 1;
        utlVyxList entries{};
        for (const char* s : states) {
            PartialObject e{};
            e.hdr.objType = vyxDmObjTypeStateCfg;
            std::strcpy(e.hdr.achName, s);
            vyxdmobj_PartialObjectListAddObject(&entries, &e);
        }
        const ClientCheck never{0, 0, 0};
        EXPECT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &entries, lib.name(), reinterpret_cast<DmObj*>(query.get()),
                                                   vyxDmObjTypeStateCfg, nullptr, &never, 0),
                  S_OK);
        vyxdmobj_PartialObjectListFree(&entries);
    }
};

HRESULT runNewDocument(ClassLibrary& lib, LONG command, Profile& profile, Record& cmd,
                       std::function<void(plat::DialogDriver&, NewDocForm&)> look)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kNewDocTemplate, [&](plat::DialogDriver& d) {
        NewDocForm* form = d.as<NewDocForm>();
        ASSERT_NE(form, nullptr);
        look(d, *form);
        if (d.window().exists() && !form->isEnded())
            d.press(kNewDocCancel);
    });
    return vyxclientdlg_cmdProcess(nullptr, profile.get(), command, reinterpret_cast<DmCmd*>(cmd.object), nullptr,
                                   lib.lib.get(), plat::HWND{});
}

TEST(NewDocumentForm, TheClassChosenGivesTheStatesAndTheFields)
{
    ClassLibrary lib("NewDocLib");
    Profile profile(kHf);
    profile.add("Class", "");
    profile.add("State", "");
    profile.add("DcTitle", "");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    setFieldAt<DWORD>(cmd.object, kCmdNewDocWord, kNewDocCountMode | kNewDocShowOptions);
    const HRESULT hr = runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm& form) {
        EXPECT_EQ(d.items(kNewDocClass), (std::vector<std::string>{"Drawing", "Memo"}))
            << "Sheet has no state new documents start in";
        EXPECT_FALSE(d.enabled(kNewDocOk)) << "no class chosen yet";
        EXPECT_FALSE(form.hasForm());
        EXPECT_EQ(d.text(kNewDocCount), "1") << "a stored count of 0 starts at 1";

        d.selectText(kNewDocClass, "Memo");
        EXPECT_TRUE(d.enabled(kNewDocOk));
        EXPECT_FALSE(d.visible(kNewDocState)) << "a class without lifecycle states";
        ASSERT_EQ(form.headerFields().size(), 1u);
        EXPECT_TRUE(d.visible(13672)) << "keep checked out, offered for the add";
        EXPECT_TRUE(d.visible(13671)) << "keep a local copy, type 3";

        d.selectText(kNewDocClass, "Drawing");
        EXPECT_EQ(form.builtClass(), "Drawing");
        EXPECT_TRUE(d.visible(kNewDocState));
        EXPECT_EQ(d.items(kNewDocState), (std::vector<std::string>{"Draft"}));
        EXPECT_EQ(d.text(kNewDocState), "Draft") << "the only state is chosen";

        d.setValue(kNewDocCountSpin, 0);
        EXPECT_EQ(d.text(kNewDocCount), "100") << "stepping down from 1 wraps to 100";
        d.type(12000, "Pump housing");
        d.press(kNewDocOk);
    });
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(profile.value("Class"), "Drawing");
    EXPECT_EQ(profile.value("State"), "Draft");
    EXPECT_EQ(profile.value("DcTitle"), "Pump housing");
    EXPECT_EQ(fieldAt<LONG>(cmd.object, kCmdDocumentCount), 100);
}

// A class whose item type has no attribute for the class or for the state
// chosen: OK names the type and the missing attribute and keeps the form
// open, and the profile takes neither value; a type with both takes both.
TEST(NewDocumentForm, OkRefusesAClassOrStateTheClasssItemTypeCannotHold)
{
    const ClientCheck never{0, 0, 0};
    struct Case {
        const char* type;
        std::vector<const char*> attributes;
        const char* lacking;   // the attribute the message names; null: the add goes on
    };
    const Case cases[] = {
        {"BOTH", {"Class", "State", "DcTitle"}, nullptr},
        {"NEITHER", {"DcTitle"}, "Class"},
        {"CLASSONLY", {"Class", "DcTitle"}, "Lifecycle state"},   // named as the profile shows it
        {"STATEONLY", {"State", "DcTitle"}, "Class"},
        {"MARKED", {"DcTitle"}, nullptr},   // both defined by the library with flag 0x8000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ClassLibrary lib((std::string("TypeLacksLib") + c.type).c_str());
        Record drawing(vyxDmObjTypeClassCfg, "Drawing", kHf);
        std::strcpy(reinterpret_cast<char*>(drawing.object) + 1412, c.type);
        lib.lib.write(drawing.object);
        Record itemType(vyxDmObjTypeHFItemTypeCfg, c.type, kHf);
        for (const char* a : c.attributes) {
            Record def(vyxDmObjTypeDocPropDef, a, kHf);
            ASSERT_EQ(vyxutil_utlVyxListAdd(&itemType.as<HFItemTypeCfg>()->properties, def.object, sizeof(DocPropDef)),
                      S_OK);
        }
        lib.lib.write(itemType.object);
        utlVyxList definitions{};
        const DWORD marked = std::strcmp(c.type, "MARKED") == 0 ? 0x8000u : 0u;
        for (const char* n : {"Class", "State"}) {
            Record def(vyxDmObjTypeDocPropDef, n, kHf);
            std::memcpy(reinterpret_cast<char*>(def.object) + kPropDefLibTypeWord, &marked, sizeof marked);
            ASSERT_EQ(vyxdmobj_ObjectListAddObject(&definitions, def.object), S_OK);
        }
        ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, lib.lib.name(), vyxDmObjTypeDocPropDef, nullptr, &never, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&definitions);

        Profile profile(kHf);
        profile.add("Class", "");
        profile.add("State", "", 64, 0, 0, "Lifecycle state");
        profile.add("DcTitle", "");
        Record cmd(vyxDmObjTypeDmCmd, "", kHf);
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        bool stayedOpen = false;
        ui.answer(kNewDocTemplate, [&](plat::DialogDriver& d) {
            d.selectText(kNewDocClass, "Drawing");
            EXPECT_EQ(d.text(kNewDocState), "Draft");
            d.type(12000, "Pump housing");
            d.press(kNewDocOk);
            NewDocForm* form = d.as<NewDocForm>();
            stayedOpen = d.window().exists() && form && !form->isEnded();
            if (stayedOpen)
                d.press(kNewDocCancel);
        });
        const HRESULT hr = vyxclientdlg_cmdProcess(nullptr, profile.get(), 4, reinterpret_cast<DmCmd*>(cmd.object),
                                                   nullptr, lib.lib.get(), plat::HWND{});
        const auto boxes = ui.messageBoxes();
        if (!c.lacking) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(profile.value("Class"), "Drawing");
            EXPECT_EQ(profile.value("State"), "Draft");
            continue;
        }
        EXPECT_TRUE(stayedOpen) << "OK kept the form open";
        EXPECT_EQ(hr, 2) << "the person cancelled afterwards";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type & plat::MB_ICONMASK, plat::MB_ICONSTOP);
        EXPECT_NE(boxes[0].text.find(std::string("\"") + c.type + "\""), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(std::string("\"") + c.lacking + "\""), std::string::npos) << boxes[0].text;
        EXPECT_EQ(profile.value("Class"), "");
        EXPECT_EQ(profile.value("State"), "");
    }
}

// Body fields that the form cannot hold below its header scroll: the scroll
// bar shows, and moving it brings the last rows into view and takes the
// first ones out.
TEST(NewDocumentForm, BodyFieldsThatDoNotFitScroll)
{
    ClassLibrary lib("NewDocScrollLib");
    Record action(vyxDmObjTypeActionCfg, "RZ - Add", kHf);
    ActionCfg& a = *action.as<ActionCfg>();
    a.form.lHeaderColumns = 1;
    a.form.aHeaderFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
    a.form.lBodyColumns = 1;
    constexpr int kBody = 12;
    std::vector<std::string> names;
    for (int i = 0; i < kBody; ++i)
        names.push_back("Code" + std::to_string(i));
    for (int i = 0; i < kBody; ++i)
        a.form.aBodyFields[i] = fieldDef(kFieldText, names[i].c_str(), names[i].c_str());
    lib.lib.write(action.object);
    Profile profile(kHf);
    profile.add("Class", "");
    profile.add("DcTitle", "");
    for (const std::string& n : names)
        profile.add(n.c_str(), "");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm& form) {
        d.selectText(kNewDocClass, "Memo");
        ASSERT_EQ(form.bodyFields().size(), static_cast<std::size_t>(kBody));
        const auto shown = [&](int i) { return d.visible(form.bodyFields()[static_cast<std::size_t>(i)]->labelId()); };
        EXPECT_TRUE(shown(0));
        EXPECT_FALSE(shown(kBody - 1)) << "twelve rows do not fit the form";
        ASSERT_TRUE(d.visible(kNewDocScrollBar));
        const plat::Control* bar = d.control(kNewDocScrollBar);
        EXPECT_EQ(bar->rangeHigh(), kBody - 1) << "a step a row";
        ASSERT_TRUE(d.setValue(kNewDocScrollBar, kBody - 1));
        EXPECT_TRUE(shown(kBody - 1)) << "scrolled to the end";
        EXPECT_FALSE(shown(0));
        EXPECT_TRUE(d.visible(form.headerFields()[0]->labelId())) << "the header stays";
        ASSERT_TRUE(d.setValue(kNewDocScrollBar, 0));
        EXPECT_TRUE(shown(0));
    });
}

// A class that comes chosen (from the profile, as the add by class hands it
// over) comes with its only state chosen: the profile, which names no state
// yet, once took the selection away again.
TEST(NewDocumentForm, AClassTakenFromTheProfileComesWithItsOnlyStateChosen)
{
    ClassLibrary lib("ProfileClassLib");
    Profile profile(kHf);
    profile.add("Class", "Drawing");
    profile.add("State", "");
    profile.add("DcTitle", "");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    setFieldAt<DWORD>(cmd.object, kCmdNewDocWord, kNewDocFromProfile);
    const HRESULT hr = runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm&) {
        EXPECT_EQ(d.text(kNewDocClass), "Drawing");
        EXPECT_TRUE(d.visible(kNewDocState));
        EXPECT_EQ(d.text(kNewDocState), "Draft");
        d.type(12000, "Gear box");
        d.press(kNewDocOk);
    });
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(profile.value("State"), "Draft");
}

// Text typed into a field stays there when the person then picks another
// class: the fields are built anew for it, and the one of the same property
// shows what was typed, not the profile's value again.
TEST(NewDocumentForm, TextTypedBeforeTheClassChangesStaysInTheField)
{
    ClassLibrary lib("TypedTextLib");
    Profile profile(kHf);
    profile.add("Class", "");
    profile.add("State", "");
    profile.add("DcTitle", "");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    const HRESULT hr = runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm& form) {
        d.selectText(kNewDocClass, "Memo");
        d.type(12000, "Pump housing");
        d.selectText(kNewDocClass, "Drawing");
        ASSERT_EQ(form.builtClass(), "Drawing");
        EXPECT_EQ(d.text(12000), "Pump housing") << "after the change to Drawing";
        d.selectText(kNewDocClass, "Memo");
        EXPECT_EQ(d.text(12000), "Pump housing") << "and back to Memo";
        d.press(kNewDocOk);
    });
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(profile.value("Class"), "Memo");
    EXPECT_EQ(profile.value("DcTitle"), "Pump housing");
}

// A form whose header fills the height its action gives it (the starter's
// 300 by 300) still shows its body: it opens taller by what the first body
// row needs. It showed none of its body fields and no scroll bar, so a
// property put on the body was never offered.
TEST(NewDocumentForm, AHeaderThatFillsTheFormLeavesRoomForTheFirstBodyRow)
{
    ClassLibrary lib("NewDocFullHeaderLib");
    Record action(vyxDmObjTypeActionCfg, "RZ - Add", kHf);
    ActionCfg& a = *action.as<ActionCfg>();
    a.form.lWidth = 300;
    a.form.lHeight = 300;
    a.form.lHeaderColumns = 1;
    const char* header[] = {"DcTitle", "Author", "Description", "FileName", "Keywords"};
    for (std::size_t i = 0; i < std::size(header); ++i)
        a.form.aHeaderFields[i] = fieldDef(kFieldText, header[i], header[i]);
    a.form.lBodyColumns = 2;
    a.form.aBodyFields[0] = fieldDef(kFieldText, "Project", "Project");
    lib.lib.write(action.object);
    Profile profile(kHf);
    profile.add("Class", "");
    for (const char* h : header)
        profile.add(h, "");
    profile.add("Project", "");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm& form) {
        d.selectText(kNewDocClass, "Memo");
        ASSERT_EQ(form.bodyFields().size(), 1u);
        for (const auto& f : form.headerFields())
            EXPECT_TRUE(d.visible(f->labelId())) << "header field " << f->labelId();
        EXPECT_TRUE(d.visible(form.bodyFields()[0]->labelId())) << "the body's Project is offered";
        EXPECT_TRUE(d.visible(form.bodyFields()[0]->labelId() - 1)) << "and its edit";
    });
}

// The add's display-only File name shows the name of the file chosen (one
// with spaces and letters beyond ASCII), where it showed an empty line until
// the library had stored the document; the name shown is not written into
// the profile, as the library names the stored file itself. Without a file
// the field stays empty.
TEST(NewDocumentForm, TheFileNameFieldShowsTheChosenFilesNameWithoutWritingIt)
{
    ClassLibrary lib("NewDocFileNameLib");
    Record action(vyxDmObjTypeActionCfg, "RZ - Add", kHf);
    ActionCfg& a = *action.as<ActionCfg>();
    a.form.lHeaderColumns = 1;
    a.form.aHeaderFields[0] = fieldDef(kFieldText, "DcTitle", "Title");
    a.form.aHeaderFields[1] = fieldDef(kFieldDisplay, "FileName", "File name");
    lib.lib.write(action.object);
    constexpr int kFileNameField = 12006;
    for (const char* path : {"/home/me/Pläne 2027/pump plan é.txt", ""}) {
        Profile profile(kHf);
        profile.add("Class", "");
        profile.add("DcTitle", "");
        profile.add("FileName", "");
        Record cmd(vyxDmObjTypeDmCmd, "", kHf);
        std::strcpy(reinterpret_cast<char*>(cmd.object) + kDmCmdLocalFile, path);
        const HRESULT hr = runNewDocument(lib, 4, profile, cmd, [&](plat::DialogDriver& d, NewDocForm&) {
            d.selectText(kNewDocClass, "Memo");
            EXPECT_EQ(d.text(kFileNameField), *path ? "pump plan é.txt" : "") << path;
            d.type(12000, "Pump plan");
            d.press(kNewDocOk);
        });
        ASSERT_EQ(hr, S_OK) << path;
        EXPECT_EQ(profile.value("DcTitle"), "Pump plan") << path;
        EXPECT_EQ(profile.value("FileName"), "") << path;
    }
}

TEST(NewDocumentForm, ReviseKeepsTheProfilesClassAndOffersRevisionStates)
{
    ClassLibrary lib("ReviseLib");
    Profile profile(kHf);
    profile.add("Class", "Drawing");
    profile.add("State", "Draft");
    profile.add("DcTitle", "Shaft");
    Record cmd(vyxDmObjTypeDmCmd, "", kHf);
    const HRESULT hr = runNewDocument(lib, 37, profile, cmd, [&](plat::DialogDriver& d, NewDocForm&) {
        EXPECT_EQ(d.items(kNewDocClass), (std::vector<std::string>{"Drawing", "Sheet"}));
        EXPECT_EQ(d.text(kNewDocClass), "Drawing");
        EXPECT_FALSE(d.enabled(kNewDocClass)) << "revise: the class is the document's";
        EXPECT_EQ(d.items(kNewDocState), (std::vector<std::string>{"Released"}));
        EXPECT_EQ(d.text(12000), "Shaft");
        d.press(kNewDocCancel);
    });
    EXPECT_EQ(hr, 2) << "cancelled";
}

} // namespace
