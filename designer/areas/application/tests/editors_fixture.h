// designer/areas/application/tests/editors_fixture.h — the editors' tests
// share one Holdfast library on disk per test, logged in as its
// administrator, dialogs answered by script, and what they read back.
#pragma once

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/statedlg.h"
#include "designer/core/tests/holdfastlib.h"

#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cfgtwtest {

using namespace cfgtw;
using designertest::LibraryList;

// Gives a test its own library on disk, a script that answers dialogs, and helpers that store,
// edit and read records through lib. SetUp has to succeed before lib can be used, since it creates
// the library and takes the pointer from the list. TwoLibraries builds on the same list: it adds a
// second library and hangs both in a node tree for code that works between libraries. It therefore
// has to be constructed after SetUp, when the list holds exactly one entry.
class ApplicationEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter outlives the fixture object, which GoogleTest creates anew for each test, so
        // repository names do not repeat within a run.
        static int repositories = 0;
        // The module is loaded on the first SetUp only, and the static handle is held for the rest
        // of the run.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with lib
        // still null.
        ASSERT_TRUE(pinned);
        repository = "cfgtw_repository_" + std::to_string(++repositories);
        designertest::holdfastLibrary(libraries, repository);
        lib = libraries.at(0);
    }
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const auto& box : ui.messageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    // The type and kind must belong together, as the casts check nothing. A failed retrieval marks
    // the test as failed but still returns a record, holding little more than its name.
    template <class Record> std::unique_ptr<Record> read(LONG kind, const char* name)
    {
        auto record = std::make_unique<Record>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(record.get()), lib, {}), S_OK) << name;
        return record;
    }
    // The editor of a state in a mode, answered by body.
    std::unique_ptr<StateCfg> stateEditor(LONG mode, const char* name,
                                          const std::function<void(plat::DialogDriver&)>& body)
    {
        ui.answerOnce(kStateDialog, body);
        auto record = std::make_unique<StateCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeStateCfg, nullptr);
        // A new state starts with a blank name, so the name argument has no effect in that mode.
        if (mode != kModeNew)
            vyxutil_utlSafeStrcpy(record->hdr.achName, sizeof record->hdr.achName, name);
        StateDialog dialog(lib, record.get(), mode, "", 0);
        dialog.doModal();
        return record;
    }
    void storeState(const StateCfg& s)
    {
        // When this check fails it leaves only storeState; the calling test carries on.
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(&s), nullptr, kModeNew, lib, {}),
                  S_OK);
    }

    qantest::UiScript ui;
    std::string repository;
    LibraryList libraries;
    ClientLib* lib = nullptr;
};

// A second Holdfast library beside the fixture's, and a tree of both
// library nodes with one folder node of a kind under each.
class TwoLibraries {
public:
    TwoLibraries(LibraryList& libraries, SHORT folderType, LONG objectType)
    {
        static int made = 0;
        designertest::holdfastLibrary(libraries, "cfgtw_second_repository_" + std::to_string(++made),
                                      "Second Library");
        from = libraries.at(0);
        to = libraries.at(1);
        for (ClientLib* l : {from, to}) {
            // The slots adopted here are released in the destructor, after the tree whose library
            // nodes hold copies of them has been freed.
            slots_.push_back(plat::Slot<ClientLib>::adopt(l));
            CfgNode library{};
            library.nodeType = kNodeLibrary;
            library.library = slots_.back();
            library.adminStatus = 1;
            vyxutil_utlSafeStrcpy(library.header.achName, sizeof library.header.achName, l->session.hdr.achName);
            vyxcfgutil_cfgobjAddToList(&library, &root_);
            CfgNode folder{};
            folder.area = kAreaApplication;
            folder.nodeType = folderType;
            folder.header.objType = objectType;
            folder.draggable = 1;
            folder.editable = 1;
            // The folder is hung under the node inside the tree, not under the local variable.
            // childCount - 1 is the library just added: 0 in the first pass, 1 in the second.
            vyxcfgutil_cfgobjAddToList(&folder, vyxcfgNodeChild(&root_, root_.childCount - 1));
        }
    }
    ~TwoLibraries()
    {
        vyxcfgutil_cfgobjFree(&root_);
        for (auto& slot : slots_)
            slot.release();
    }
    // Index 0 gives the folder of from and 1 that of to; the inner index is 0 because each library
    // node has a single folder.
    CfgNode* folder(DWORD library) { return vyxcfgNodeChild(vyxcfgNodeChild(&root_, library), 0); }

    ClientLib* from = nullptr;
    ClientLib* to = nullptr;

private:
    CfgNode root_{};
    std::vector<plat::Slot<ClientLib>> slots_;
};

} // namespace cfgtwtest
