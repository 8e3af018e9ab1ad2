// client/dialogs/tests/libraryfields_test.cpp — forms adapted to the library:
// definitions cut to the item type of a Holdfast document, and value-list
// links of the class or the action turning fields into lists.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/libraryfields.h"
#include "client/dialogs/tests/dlgtest.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxlist.h"
#include "platform/winuser.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace {

using namespace cldlg;
using namespace dlgtest;

const ClientCheck kNever{0, 0, 0};

// Reads entries until the first that is neither a label nor named, so a gap left in the middle of
// a form would hide whatever follows it. The expected lists therefore also check that the kept
// entries have moved up. Labels count by type, because theirs may have no name.
std::vector<std::string> names(const PropertyEntry* defs, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count && (defs[i].lType == kFieldLabel || defs[i].achName[0]); ++i)
        out.emplace_back(defs[i].lType == kFieldLabel ? "(label)" : defs[i].achName);
    return out;
}

TEST(SpecialFields, HoldfastFormsKeepTheItemTypesAttributesAndTheMarkedLibraryOnes)
{
    Library lib("HfFilterLib", vyxLibTypeHoldfastMgr);
    const LONG hf = vyxLibTypeHoldfastMgr;
    Record classCfg(vyxDmObjTypeClassCfg, "Drawing", hf);
    // The text at offset 1412 of the class record names its item type. It has to match the name of
    // the item type record written below, as the filter is given only the class name and gets from
    // Drawing to DRAWINGS through it.
    std::strcpy(reinterpret_cast<char*>(classCfg.object) + 1412, "DRAWINGS");
    lib.write(classCfg.object);
    Record itemType(vyxDmObjTypeHFItemTypeCfg, "DRAWINGS", hf);
    for (const char* n : {"Title", "Number"}) {
        Record def(vyxDmObjTypeDocPropDef, n, hf);
        // The display name differs from the attribute name, so a form entry can be matched by
        // either one.
        std::strcpy(reinterpret_cast<char*>(def.object) + kPropDefDisplayName, (std::string(n) + " shown").c_str());
        ASSERT_EQ(vyxutil_utlVyxListAdd(&itemType.as<HFItemTypeCfg>()->properties, def.object, sizeof(DocPropDef)),
                  S_OK);
    }
    lib.write(itemType.object);
    utlVyxList definitions{};
    // Neither name is an attribute of DRAWINGS. Extra carries the 0x8000 mark in its library
    // definition and Dropped does not, so the mark alone decides which of the two stays on the
    // form.
    for (auto [n, flags] : {std::pair{"Extra", 0x8000u}, std::pair{"Dropped", 0u}}) {
        Record def(vyxDmObjTypeDocPropDef, n, hf);
        std::memcpy(reinterpret_cast<char*>(def.object) + kPropDefLibTypeWord, &flags, sizeof flags);
        ASSERT_EQ(vyxdmobj_ObjectListAddObject(&definitions, def.object), S_OK);
    }
    ASSERT_EQ(vyxcache_serverWriteObjectList(&definitions, lib.name(), vyxDmObjTypeDocPropDef, nullptr, &kNever, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);

    FormDef form{};
    // Title matches an attribute name, and "number shown" matches Number's display name "Number
    // shown" despite the different case. Extra stays through its mark. Unknown is defined nowhere,
    // and Dropped goes at both the start and the end, so six entries become three.
    const char* header[] = {"Dropped", "Title", "Unknown", "Extra", "number shown", "Dropped"};
    for (int i = 0; i < 6; ++i)
        form.aHeaderFields[i] = fieldDef(kFieldText, header[i], header[i]);
    form.aBodyFields[0] = fieldDef(kFieldLabel, "", "Heading");
    form.aBodyFields[1] = fieldDef(kFieldText, "Dropped", "Dropped");
    filterDefinitionsByItemType(form, lib.get(), "Drawing");
    EXPECT_EQ(names(form.aHeaderFields, 30), (std::vector<std::string>{"Title", "Extra", "number shown"}));
    EXPECT_EQ(names(form.aBodyFields, 80), (std::vector<std::string>{"(label)", "Dropped"}))
        << "a list starting with a label is not filtered";

    // This copy starts with the three names left above. A class the library does not hold must
    // leave them as they are, not empty the form.
    FormDef unread = form;
    filterDefinitionsByItemType(unread, lib.get(), "No Such Class");
    EXPECT_EQ(names(unread.aHeaderFields, 30), names(form.aHeaderFields, 30)) << "nothing is filtered";
}

TEST(SpecialFields, LinkedTextFieldBecomesAListInItsPlaceAndOnlyTheClassLinksCount)
{
    Library lib("LinkedFormLib");
    lib.writeValueList("Colours", {"Red", "Green"});
    lib.writeValueList("Shapes", {"Round", "Square"});
    Record colour(vyxDmObjTypeCvlLinkCfg, "ColourLink");
    fillLink(colour.object, "Colour", "Colours", "Green", "", {});
    lib.write(colour.object);
    Record shape(vyxDmObjTypeCvlLinkCfg, "ShapeLink");
    fillLink(shape.object, "Shape", "Shapes", "", "", {});
    lib.write(shape.object);
    // ColourLink is stored under the class and action together, ShapeLink under the action alone.
    // The first run below passes a document of class Part and gets only the former; the second
    // passes no document and gets only the latter.
    lib.writeLinks({{vyxDmObjTypeClassCfg, "Part"}, {vyxDmObjTypeActionCfg, "Edit Part"}}, {"ColourLink"});
    lib.writeLinks({{vyxDmObjTypeActionCfg, "Edit Part"}}, {"ShapeLink"});

    Record action(vyxDmObjTypeActionCfg, "Edit Part");
    auto& cfg = *action.as<ActionCfg>();
    cfg.dwAction = 30 | kActionShowsForm;
    cfg.form.lHeaderColumns = 2;
    // Control ids go up by six a field from 12000: Name is 12000, Colour 12006, Shape 12012 and
    // the multi-value Colour 12018.
    cfg.form.aHeaderFields[0] = fieldDef(kFieldText, "Name", "Name");
    cfg.form.aHeaderFields[1] = fieldDef(kFieldText, "Colour", "Colour");
    cfg.form.aHeaderFields[2] = fieldDef(kFieldText, "Shape", "Shape");
    cfg.form.aHeaderFields[3] = fieldDef(kFieldText, "Colour", "Colours", kFieldMultiValue);
    lib.write(action.object);

    Profile profile;
    for (const char* n : {"Name", "Colour", "Shape"})
        profile.add(n, "");
    DocId id{};
    id.lLibType = vyxLibTypeVelcorDoc;
    std::strcpy(id.achDisplay2, "Part");
    qantest::UiScript ui;
    // The answer must be registered before the command runs, since the form is opened and closed
    // inside that call.
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(12006)->kind(), plat::ControlKind::kCombo) << "the text field became a list";
        EXPECT_EQ(d.items(12006), (std::vector<std::string>{"Red", "Green"}));
        EXPECT_EQ(d.text(12006), "") << "the profile's empty value selects nothing";
        EXPECT_EQ(d.control(12006)->placement()->left, 210) << "in the text field's place: column 2";
        EXPECT_EQ(d.control(12012)->kind(), plat::ControlKind::kEdit) << "the action's link is not used";
        EXPECT_EQ(d.control(12018)->kind(), plat::ControlKind::kEdit) << "a multi-value field keeps its kind";
        EXPECT_EQ(d.text(12018), "Green") << "and takes the link's default";
        d.press(kFormOk);
    });
    ASSERT_EQ(vyxclientdlg_cmdProcess(&id, profile.get(), 30, nullptr, "Edit Part", lib.get(), plat::HWND{}), S_OK);
    // Two fields share this property: the list at 12006 was left empty and 12018 held the default
    // Green. The empty one must not win when OK writes the profile.
    EXPECT_EQ(profile.value("Colour"), "Green");

    // Without a class the action's links apply.
    ui.answer(kProfileFormTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(12006)->kind(), plat::ControlKind::kEdit);
        EXPECT_EQ(d.control(12012)->kind(), plat::ControlKind::kCombo);
        EXPECT_EQ(d.items(12012), (std::vector<std::string>{"Round", "Square"}));
        d.press(kFormCancel);
    });
    // A null document means no class, and 2 is the result of a cancelled form.
    EXPECT_EQ(vyxclientdlg_cmdProcess(nullptr, profile.get(), 30, nullptr, "Edit Part", lib.get(), plat::HWND{}), 2);
}

} // namespace
