/*
 * Checks which names the built object library offers to callers outside it. One test compares a
 * table of functions with what is found under their plain names, then loads the module and calls
 * one function through a looked-up pointer, which shows that the lookup gives working code. The
 * other reads the C++ names from the module file and accepts exactly two. The tests share no state
 * and can run in either order, but both need the built library to be present.
 */
#include "core/objects/commands/dmcmd.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/keyed/dataobj.h"
#include "core/objects/queries/query.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/dmobj.h"
#include "core/objects/files/dochistory.h"
#include "core/objects/files/publishfile.h"
#include "core/objects/files/tracking.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/session/session.h"
#include "core/objects/files/tracelogfile.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/userprefs.h"
#include "tests/support/exports.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ObjectExports, FoundByTheirPlainNames)
{
    using ConstGroupList = const utlVyxList* (*)(const LibSession*) noexcept;
    // The last pair is written out by hand because the function's address needs a cast, which
    // picks the form that takes a const session.
    qantest::expectFoundByPlainName(
        "QanObj.dll",
        {QAN_ENTRY_POINT(vyxdmobj_ObjectAllocInitialize), QAN_ENTRY_POINT(vyxdmobj_ObjectFree),
         QAN_ENTRY_POINT(vyxdmobj_ObjectCreateFromVariant), QAN_ENTRY_POINT(vyxdmobj_ObjectListCreateFromVariant),
         QAN_ENTRY_POINT(vyxdmobj_DocIdToString), QAN_ENTRY_POINT(vyxdmobj_ClientLibCopy),
         QAN_ENTRY_POINT(vyxdmobj_TraceLogPrintfMessage), QAN_ENTRY_POINT(vyxdmerror_formatArgs),
         QAN_ENTRY_POINT(vyxdochistory_writeEvent), QAN_ENTRY_POINT(vyxdmobj_PublishCfgReadFromFile),
         QAN_ENTRY_POINT(vyxdmobj_PublishCfgWriteFolderDocUpdate), QAN_ENTRY_POINT(vyxtracking_objectAdd),
         QAN_ENTRY_POINT(vyxtracking_cpdocCreateTrackingObjects), QAN_ENTRY_POINT(vyxdataobj_DataObjAlloc),
         QAN_ENTRY_POINT(vyxuserprefs_readUserPrefs), QAN_ENTRY_POINT(vyxdmobj_DmCmdAllocCreateFromVariant),
         QAN_ENTRY_POINT(vyxdmobj_VyxQueryStringSubstituteParams), QAN_ENTRY_POINT(vyxdmobj_CpDocFilterByRelType),
         QAN_ENTRY_POINT(vyxdmobj_DesktopFolderApplySecurity),
         {"vyxdmobj_SessionGroupList",
          reinterpret_cast<const void*>(static_cast<ConstGroupList>(&vyxdmobj_SessionGroupList))}});

    const plat::ModuleHandle module = plat::loadModule("qanobj");
    const auto typeOf = plat::moduleFunction<HRESULT (*)(LONG*, const char*)>(module, "vyxdmobj_LibraryGetTypeFromString");
    ASSERT_NE(typeOf, nullptr);
    LONG type = 0;
    EXPECT_EQ(typeOf(&type, "holdfastmgr"), S_OK);
    EXPECT_EQ(type, vyxLibTypeHoldfastMgr);
    // Unloading comes last, since the looked-up pointer is valid only while the module is loaded.
    plat::unloadModule(module);
}

TEST(ObjectExports, OnlyTheVariantFormHelpersUnderACxxName)
{
    // The two halves shared by every variant-form reader and writer take a
    // C++ callback: helpers of this library and its tests, not entry points.
    const std::vector<std::string> expected{
        "vyxdmobj_ReadVariantForm(plat::VARIANT const*, std::function<int (DmObjStreamIn&)> const&)",
        "vyxdmobj_WriteVariantForm(plat::VARIANT*, unsigned int, std::function<int (DmObjStreamOut&)> const&)",
    };
    // The sorted result is compared as a whole, so the expected names must stay in alphabetical
    // order, and an additional C++ export with this prefix fails the test as surely as a missing
    // one.
    std::vector<std::string> found = qantest::cxxExports(qantest::moduleFile("QanObj"), "vyx");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

} // namespace
