// designer/core/tests/holdfastlib.h — a library list of one Holdfast library
// on a scratch repository, logged in as its administrator, as the designer
// program has it; and what the tests read back from it.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/vyxdms.h"
#include "library/libmg.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace designertest {

inline constexpr const char* kLibraryName = "Designer Library";
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "designer-admin-secret";

struct LibraryList {
    utlVyxList list{};
    ~LibraryList()
    {
        vyxlibmg_libraryListLogoutLibraries(&list);
        vyxdmobj_ClientLibListFree(&list);
    }
    ClientLib* at(DWORD i) { return static_cast<ClientLib*>(vyxutil_utlVyxListItem(&list, i, sizeof(ClientLib))); }
};

inline void holdfastLibrary(LibraryList& libraries, const std::string& repository,
                            const char* libraryName = kLibraryName)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    hf::Connection::createRepository(repository, {kAdmin, kPassword});
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    LibSession& s = lib->login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.hdr.achName, sizeof s.hdr.achName, libraryName);
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine, plat::computerName().c_str());
    vyxutil_utlSafeStrcpy(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem, repository.c_str());
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib->session), reinterpret_cast<const DmObj*>(&s));
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&libraries.list, lib.get()), S_OK);
    vyxdmobj_ClientLibFree(lib.get());
    ClientLib* listed = libraries.at(vyxutil_utlVyxListHeldCount(&libraries.list, sizeof(ClientLib)) - 1);
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&listed->login, kAdmin, nullptr, kPassword, 0), S_OK);
    ASSERT_EQ(vyxlibmg_libraryLogin(listed, 0, {}), S_OK);
    ASSERT_EQ(listed->session.lLoggedIn, 1);
}

// Objects of a kind written straight through the driver in one call.
inline void writeObjects(ClientLib* lib, LONG kind, const std::vector<std::string>& names)
{
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    DmObj* command = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr), S_OK);
    reinterpret_cast<ObjectCmd*>(command)->lOperation = 1;
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    for (const std::string& name : names) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
        vyxdmobj_ObjectListAddObject(&list, object);
        vyxdmobj_ObjectAllocFree(&object);
    }
    plat::Variant c, objects;
    vyxdmobj_ObjectWriteToVariant(&c, command);
    vyxdmobj_ObjectListWriteToVariant(&objects, &list);
    vyxdmobj_ObjectListFree(&list);
    EXPECT_EQ(driver->ObjectCmd(&c, &objects), S_OK);
    vyxdmobj_ObjectAllocFree(&command);
    vyxlibmg_libraryObjectRelease(lib);
}

inline std::vector<std::string> storedNames(ClientLib* lib, LONG kind)
{
    utlVyxList found{};
    EXPECT_EQ(vyxcfgutil_cfgobjGetCfgList(&found, kind, 1, 0, 0, nullptr, lib), S_OK);
    std::vector<std::string> names;
    const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
    for (DWORD i = 0; i < found.dwNumInList; ++i)
        names.emplace_back(entries[i].hdr.achName);
    vyxdmobj_PartialObjectListFree(&found);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace designertest
