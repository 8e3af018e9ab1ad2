// client/dialogs/tests/searchrepo_test.cpp — a search composed in the search
// dialog (answered by a script) runs against a Holdfast repository on disk
// through the library's driver and finds the documents it describes.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/searchdlg.h"
#include "client/dialogs/tests/dlgtest.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "platform/variant.h"
#include "platform/winuser.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/objhf/searchrecord.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace cldlg;
using namespace dlgtest;

constexpr const char* kCacheLibrary = "RepoSearchLib";

// The dialog's library: a client configuration with one view and the search
// form "Find Drawings" (a title field, the item type "Drawing").
void writeSearchConfiguration(Library& lib)
{
    const LONG hf = vyxLibTypeHoldfastMgr;
    writeSearchClient(lib, {{"Titles", "Titles and files"}}, {"Find Drawings"});

    Record form(vyxDmObjTypeSearchCfg, "Find Drawings", hf);
    SearchCfg& s = *form.as<SearchCfg>();
    s.aFields[0] = fieldDef(kFieldText, "DcTitle", "Title", 7u << 2);
    s.aFields[1] = fieldDef(kFieldText, "FileName", "File name", 0);
    s.lColumns = 2;
    s.dwLibraryFlags = 1u << 1;
    std::strcpy(s.library.aachItemTypes[0], "Drawing");
    lib.write(form.object);
}

TEST(SearchOnDisk, ASearchComposedInTheDialogFindsTheRepositorysDocuments)
{
    // The repository: drawings and a sheet, titled.
    cmdtest::LibraryRef driver(cmdtest::RealDriver::create("RepoSearchDriver"));
    ASSERT_TRUE(driver->library());
    hf::Connection setup;
    setup.connect(driver->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
    auto defs = setup.definitions();
    defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
    defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
    for (const char* type : {"Drawing", "Sheet"}) {
        hf::ItemTypeDef def;
        def.name = type;
        def.classification = 2;
        def.attributes = {{"FileName"}, {"DcTitle"}};
        defs.addItemType(def);
    }
    auto add = [&](const char* type, const char* title, const char* file) {
        auto item = setup.createItem(type, hf::kSemanticDocument);
        item->setAttribute("DcTitle", hf::Value::text(title));
        item->setAttribute("FileName", hf::Value::text(file));
        item->add();
    };
    add("Drawing", "pump housing", "housing.dwg");
    add("Drawing", "pump shaft", "shaft.dwg");
    add("Drawing", "valve body", "valve.dwg");
    add("Sheet", "pump data sheet", "pump.pdf");

    // The user fills the form and presses Search.
    Library lib(kCacheLibrary, vyxLibTypeHoldfastMgr);
    writeSearchConfiguration(lib);
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    auto* search = reinterpret_cast<VyxSearch*>(object);
    {
        qantest::UiScript ui;
        ui.answer(kSearchTemplate, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kSearchConfigCombo), "Find Drawings");
            EXPECT_EQ(d.text(kSearchViewCombo), "Titles and files");
            d.type(1000, "pump%");
            d.press(kSearchButton);
        });
        ASSERT_EQ(vyxclientdlg_cmdSearchProcess(search, nullptr, lib.get(), plat::HWND{}), S_OK);
    }
    ASSERT_EQ(search->criteria.dwNumInList, 1u);
    EXPECT_STREQ(textAt(search, kVyxSearchViewName), "Titles");

    // What the client commands add before the search goes to the library:
    // the kind of search and the view's columns.
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = kVyxSearchSubRows;
    objhf::searchHead(object)->dwRequested = 100;
    objhf::DocSearchArea* area = objhf::docSearchArea(object);
    area->lFlags = objhf::kDocSearchCriteria;
    objhf::DocViewDef& view = area->view;
    std::strcpy(view.achName1Prop, "DcTitle");
    view.lFieldCount = 2;
    std::strcpy(view.aachFields[0], "DcTitle");
    std::strcpy(view.aachFields[1], "FileName");
    const DWORD columns = 2;
    std::memcpy(view.displayProps, &columns, sizeof columns);
    view.lFieldTextSize = 128;

    plat::Variant form, results;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, object), S_OK);
    ASSERT_EQ(driver->VyxSearchCmd(&form, &results), S_OK);
    DocSearchResults rows{};
    ASSERT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &results), S_OK);
    std::vector<std::string> titles;
    for (DWORD r = 0; r < rows.dwNumRows; ++r)
        titles.emplace_back(rows.pText.get() + rows.pOffsets.get()[r * rows.dwNumColumns + 4]);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"pump housing", "pump shaft"}))
        << "the drawings whose title is like the value; the sheet is of another item type";
    vyxdmobj_DocSearchResultsFree(&rows);
    vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&search->contents);
    vyxdmobj_ObjectAllocFree(&object);
}

} // namespace
