// server/drivers/libp/tests/brixomlife.h — one document's whole life in a
// type-2 library, driven through a library driver as a client drives it:
// add with a file, check-out, check-in as a new version, the version list,
// searches by property and by content, filing in a new folder, delete. The
// contents are checked at each step. The driver's server is this machine,
// so content paths are shared.
#pragma once

#include "interfaces/vyxdms.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "server/drivers/common/tests/driverrecord.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brixomlife {

namespace fs = std::filesystem;

using drvtest::setText;
using Rec = drvtest::Record<vyxLibTypeBrixomDS>;

inline void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const fs::path& path)
{
    return qantest::fileContent(path);
}

// A document command sent through the driver; the record comes back as the
// driver left it.
struct Command {
    std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(::DocCmd));
    explicit Command(LONG code)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd, nullptr);
        cmd()->docCmd = code;
    }
    ~Command() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    ::DocCmd* cmd() { return reinterpret_cast<::DocCmd*>(bytes.data()); }
    HRESULT run(IVyxDmsLibrary* driver, VARIANT* results)
    {
        plat::Variant c;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&c, obj()), S_OK);
        const HRESULT hr = driver->DocCmd(&c, results);
        vyxdmobj_ObjectFree(obj());
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(obj(), &c), S_OK);
        return hr;
    }
};

inline HRESULT objectCmd(IVyxDmsLibrary* driver, LONG operation, DmObj* object)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant objects;
    EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&objects, &list), S_OK);
    vyxdmobj_ObjectListFree(&list);
    Rec command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = operation;
    plat::Variant c = command.variant();
    const HRESULT hr = driver->ObjectCmd(&c, &objects);
    if (operation != 3 && SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &objects))) {
        if (list.dwNumInList == 1) {
            vyxdmobj_ObjectFree(object);
            vyxdmobj_ObjectCopy(object, static_cast<DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize)));
        }
        vyxdmobj_ObjectListFree(&list);
    }
    return hr;
}

// The item ids a criteria search finds (rows of id and file name).
inline std::vector<std::string> search(IVyxDmsLibrary* driver, const VyxCriteria* property, const VyxCriteria* content)
{
    Rec record(vyxDmObjTypeVyxSearch);
    auto* v = record.as<::VyxSearch>();
    v->lSearchType = 7;
    v->lSubType = 4;
    v->dwCriteriaFlags = 1;
    if (property)
        vyxdmobj_VyxQueryCriteriaListAdd(&v->criteria, property);
    if (content)
        vyxdmobj_VyxQueryCriteriaListAdd(&v->contents, content);
    plat::Variant sv = record.variant();
    plat::Variant found;
    std::vector<std::string> ids;
    EXPECT_EQ(driver->VyxSearch(&sv, &found), S_OK);
    DocSearchResults rows{};
    if (SUCCEEDED(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &found))) {
        for (DWORD r = 0; r < rows.dwNumRows; ++r) {
            DocId hit{};
            if (SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&hit, &rows, r)))
                ids.push_back(hit.id.brixom.achItemId);
        }
        vyxdmobj_DocSearchResultsFree(&rows);
    }
    return ids;
}

inline VyxCriteria criterion(const std::string& name, const std::string& op, const std::string& value)
{
    VyxCriteria c{};
    setText(c.achPropertyName, name);
    setText(c.achSearchOp, op);
    setText(c.achValue, value);
    return c;
}

inline void documentLife(IVyxDmsLibrary* driver)
{
    // Content paths of document commands are the server's own: this server
    // is this machine.
    const auto contentOf = [&](const DocId& id) {
        Command copy(vyxDmDocCmdCopy);
        copy.cmd()->docId = id;
        setText(copy.cmd()->achWorkingFolder, qantest::freshFolder("copy").string());
        plat::Variant none;
        EXPECT_EQ(copy.run(driver, &none), S_OK);
        return readFile(copy.cmd()->achFullFileSpec);
    };

    // Add with a file.
    const fs::path in = qantest::freshFolder("in") / "turbine.txt";
    writeFile(in, "a turbine blade, version one");
    DocId id{};
    {
        Command add(vyxDmDocCmdAdd);
        setText(add.cmd()->achFullFileSpec, in.string());
        plat::Variant none;
        ASSERT_EQ(add.run(driver, &none), S_OK);
        id = add.cmd()->docId;
    }
    const std::string item = id.id.brixom.achItemId;
    ASSERT_FALSE(item.empty());
    EXPECT_EQ(readFile(in), "a turbine blade, version one") << "the client's own file stays";
    EXPECT_EQ(contentOf(id), "a turbine blade, version one");

    // Check-out into a working folder, then check-in of the changed file.
    const fs::path work = qantest::freshFolder("work");
    {
        Command out(vyxDmDocCmdCheckout);
        out.cmd()->docId = id;
        setText(out.cmd()->achWorkingFolder, work.string());
        plat::Variant none;
        ASSERT_EQ(out.run(driver, &none), S_OK);
        EXPECT_EQ(readFile(out.cmd()->achFullFileSpec), "a turbine blade, version one");
        writeFile(out.cmd()->achFullFileSpec, "a turbine blade, version two");
        Command checkin(vyxDmDocCmdCheckin);
        checkin.cmd()->docId = id;
        setText(checkin.cmd()->achWorkingFolder, work.string());
        setText(checkin.cmd()->achFileName, out.cmd()->achFileName);
        checkin.cmd()->lUseIndex = 1;   // as a new version
        ASSERT_EQ(checkin.run(driver, &none), S_OK);
        id = checkin.cmd()->docId;
    }
    EXPECT_EQ(std::string(id.id.brixom.achItemId), item);
    EXPECT_EQ(contentOf(id), "a turbine blade, version two");
    EXPECT_STREQ(id.id.brixom.achVersionId, "2");

    // Both versions listed, the first one still holding its content.
    {
        Command history(vyxDmDocCmdVersionHistory);
        history.cmd()->docId = id;
        history.cmd()->args.lCmdFlags = 10;
        plat::Variant versions;
        ASSERT_EQ(history.run(driver, &versions), S_OK);
        utlVyxList list{};
        ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&list, &versions), S_OK);
        ASSERT_EQ(list.dwNumInList, 2u);
        std::vector<std::string> contents;
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            contents.push_back(contentOf(vyxutil_utlVyxListItems<DocId>(list)[i]));
        std::sort(contents.begin(), contents.end());
        EXPECT_EQ(contents, (std::vector<std::string>{"a turbine blade, version one", "a turbine blade, version two"}));
        vyxdmobj_DocIdListFree(&list);
    }

    // Found by a property and by its content.
    const VyxCriteria byName = criterion("brxVerFileName", "=", "turbine.txt");
    EXPECT_EQ(search(driver, &byName, nullptr), std::vector<std::string>{item});
    const VyxCriteria byContent = criterion("", "", "turbine blade");
    EXPECT_EQ(search(driver, nullptr, &byContent), std::vector<std::string>{item});
    const VyxCriteria nothing = criterion("brxVerFileName", "=", "pump.txt");
    EXPECT_TRUE(search(driver, &nothing, nullptr).empty());

    // Filed in a new folder: the folder object comes back with its repository id.
    Rec folder(vyxDmObjTypeFolder);
    setText(folder.as<FolderCfg>()->achText42, "Turbines");
    ASSERT_EQ(objectCmd(driver, 1, folder.obj()), S_OK);
    const std::string folderId = folder.obj()->hdr.achName;
    ASSERT_FALSE(folderId.empty());
    Rec member(vyxDmObjTypeFolderMember);
    auto* m = member.as<FolderMember>();
    m->member = id;
    m->folder.dwFlags = kFolderIdRepository;
    m->folder.lLibType = vyxLibTypeBrixomDS;
    setText(m->folder.achRepositoryId, folderId);
    EXPECT_NE(objectCmd(driver, 2, member.obj()), S_OK) << "not filed yet";
    ASSERT_EQ(objectCmd(driver, 1, member.obj()), S_OK);
    EXPECT_EQ(objectCmd(driver, 2, member.obj()), S_OK) << "filed";

    // Deleted: gone from searches and reads; the working copy stays.
    {
        Command remove(vyxDmDocCmdDelete);
        remove.cmd()->docId = id;
        plat::Variant none;
        ASSERT_EQ(remove.run(driver, &none), S_OK);
    }
    EXPECT_TRUE(search(driver, &byName, nullptr).empty());
    {
        Command copy(vyxDmDocCmdCopy);
        copy.cmd()->docId = id;
        setText(copy.cmd()->achWorkingFolder, qantest::freshFolder("gone").string());
        plat::Variant none;
        EXPECT_NE(copy.run(driver, &none), S_OK);
    }

}

}  // namespace brixomlife
