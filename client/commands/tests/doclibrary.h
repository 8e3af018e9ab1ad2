// client/commands/tests/doclibrary.h — a Holdfast library on disk with
// document types, logged in through the login command and reached through
// the real driver, for the tests of the commands that move documents
// between the library and the working folders.
#pragma once

#include "client/commands/doccmdinternal.h"
#include "client/commands/tests/clcmdtest.h"

#include "core/objects/files/tracking.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/variants/objvariant.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "interfaces/vyxdms.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace clcmdtest {

inline constexpr const char* kOtherUser = "other";
inline constexpr const char* kOtherPassword = "other-user-secret";

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A command handler of the table replaced for the life of the object.
class HandlerOverride {
public:
    HandlerOverride(LONG id, clcmd::Handler handler, clcmd::Needs needs = clcmd::Needs::kNothing) : id_(id)
    {
        clcmd::setHandler(id, std::move(handler), needs);
    }
    ~HandlerOverride() { clcmd::setHandler(id_, {}); }
    HandlerOverride(const HandlerOverride&) = delete;
    HandlerOverride& operator=(const HandlerOverride&) = delete;

private:
    LONG id_;
};

class DocumentLibrary {
public:
    explicit DocumentLibrary(const std::string& name) : name_(name)
    {
        lib = holdfastLibrary(name);
        hf::Connection admin;
        admin.connect(name, kAdmin, kAdminPassword);
        auto defs = admin.definitions();
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
        hf::ItemTypeDef drawing;
        drawing.name = "Drawing";
        drawing.classification = 2;   // a document: its content in a part
        drawing.attributes = {{"FileName"}, {"DcTitle"}};
        defs.addItemType(drawing);
        admin.users().addUser({kOtherUser, "User other", "", "", "ClientUserEdit"}, kOtherPassword);

        vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
        clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
        clcmd::setWordAt(login.get(), clcmd::kCmdData1, 6);
        EXPECT_EQ(vyxlogincmd_cmdLogin(login.get(), {}, lib.get()), S_OK);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);
        scratch = qantest::freshFolder("library-input");
    }
    ~DocumentLibrary()
    {
        vyxlibmg_libraryObjectRelease(lib.get());
        vyxlibmg_libraryLogout(lib.get());
        vyxdmobj_ClientLibFree(lib.get());
    }
    DocumentLibrary(const DocumentLibrary&) = delete;
    DocumentLibrary& operator=(const DocumentLibrary&) = delete;

    IVyxDmsLibrary* driver() const { return lib->pIVyxDmsLibrary.get(); }
    // Another library record takes this library's driver (a reference of
    // its own): commands on it reach this library without a login.
    void lendDriver(ClientLib* other) const
    {
        driver()->AddRef();
        vyxdmobj_ClientLibSetDriver(other, driver());
    }

    // Adds a document of one file through the driver; its id.
    DocId add(const std::string& fileName, const std::string& content)
    {
        const std::filesystem::path folder = scratch / ("in-" + std::to_string(++added_));
        writeText(folder / fileName, content);
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
        auto* add = reinterpret_cast<DocCmd*>(object);
        add->docCmd = vyxDmDocCmdAdd;
        std::snprintf(add->args.achItemType, sizeof add->args.achItemType, "%s", "Drawing");
        std::snprintf(add->achWorkingFolder, sizeof add->achWorkingFolder, "%s", folder.c_str());
        std::snprintf(add->achFileName, sizeof add->achFileName, "%s", fileName.c_str());
        std::snprintf(add->achFullFileSpec, sizeof add->achFullFileSpec, "%s", (folder / fileName).c_str());
        plat::Variant command, second;
        vyxdmobj_ObjectWriteToVariant(&command, object);
        EXPECT_EQ(driver()->DocCmd(&command, &second), S_OK) << "add of " << fileName;
        vyxdmobj_ObjectCreateFromVariant(object, &command);
        DocId id = add->docId;
        vyxdmobj_ObjectAllocFree(&object);
        return id;
    }

    // A link of the parent to the child through the link manager (command
    // 16, operation 1): relation type, the child's own folder at a check-out,
    // and the commands it allows (check-out among them).
    HRESULT link(const DocId& parent, const DocId& child, LONG relation, const std::string& folder11 = {},
                 DWORD flags = 0)
    {
        DmObj* node = nullptr;
        vyxdmobj_ObjectAllocInitialize(&node, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        auto* l = reinterpret_cast<CpDoc*>(node);
        l->parent = parent;
        l->child = child;
        l->lCommandId = relation;
        l->dwFlags = flags;
        l->dwAllowedCommands = 0x1 | 0x100;
        vyxutil_utlSafeStrcpy(l->achFolder11, sizeof l->achFolder11, folder11.c_str());
        clcmd::CommandRecord command(vyxLibTypeHoldfastMgr, 16);
        clcmd::setWordAt(command.get(), clcmd::kCmdData1, 1);
        std::memcpy(clcmd::cmdDocId(command.get()), &parent, sizeof parent);
        command.get()->pCpDoc = plat::Slot<DmObj>::adopt(node);
        plat::Variant c, list, extra;
        vyxdmobj_ObjectWriteToVariant(&c, reinterpret_cast<DmObj*>(command.get()));
        IUnknown* transfer = nullptr;
        const HRESULT hr = driver()->DocIdCmd(&c, &list, &extra, &transfer, nullptr);
        if (transfer)
            transfer->Release();
        command.get()->pCpDoc.release();
        vyxdmobj_ObjectAllocFree(&node);
        return hr;
    }

    // The item ids of the documents the stored links of this version of the
    // parent lead to, sorted.
    std::vector<std::string> linkedChildren(const DocId& parent)
    {
        DmObj* node = nullptr;
        vyxdmobj_ObjectAllocInitialize(&node, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        reinterpret_cast<CpDoc*>(node)->parent = parent;
        clcmd::MemBlock filter(clcmd::kCpDocFilterSize);
        clcmd::setWordAt(filter.get(), 8, 1);
        clcmd::setWordAt(filter.get(), 12, 1);
        clcmd::setWordAt(filter.get(), 288, 0x10010);
        clcmd::setWordAt(filter.get(), 292, 1);   // of this version only
        clcmd::setWordAt(filter.get(), 296, 1);
        clcmd::CommandRecord command(vyxLibTypeHoldfastMgr, 16);
        clcmd::setWordAt(command.get(), clcmd::kCmdData1, 5);
        std::memcpy(clcmd::cmdDocId(command.get()), &parent, sizeof parent);
        command.get()->pCpDoc = plat::Slot<DmObj>::adopt(node);
        command.get()->pBlock = filter.lend();
        std::vector<std::string> found;
        if (vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.get(), nullptr, 0, {}, lib.get()) == S_OK) {
            const auto* back = reinterpret_cast<const CpDoc*>(command.get()->pCpDoc.get());
            for (DWORD i = 0; back && i < clcmd::cpdocChildCount(back); ++i)
                found.emplace_back(clcmd::cpdocChild(back, i)->child.id.holdfast.achItemId);
        }
        command.get()->pBlock.release();
        DmObj* left = command.get()->pCpDoc.release();
        vyxdmobj_ObjectAllocFree(left ? &left : &node);
        std::sort(found.begin(), found.end());
        return found;
    }

    hf::ItemPtr item(const DocId& id, const char* user = kAdmin, const char* password = kAdminPassword)
    {
        connection_ = std::make_unique<hf::Connection>();
        connection_->connect(name_, user, password);
        return connection_->itemFromPid(id.id.holdfast.achItemId);
    }
    bool checkedOut(const DocId& id) { return item(id)->isCheckedOut(); }
    std::string checkedOutBy(const DocId& id) { return item(id)->checkedOutBy().value_or(""); }

    std::unique_ptr<ClientLib> lib;
    std::filesystem::path scratch;

private:
    std::string name_;
    std::unique_ptr<hf::Connection> connection_;
    int added_ = 0;
};

// A command record of the library's type with the flags, for the current
// document, with the working folder.
inline void prepare(DmCmd* cmd, DWORD flags, const std::filesystem::path& folder = {})
{
    clcmd::setWordAt(cmd, clcmd::kCmdFlags, flags);
    if (!folder.empty())
        clcmd::setFieldText(cmd, clcmd::kCmdLocalFolder, clcmd::kPathSize, folder.string());
}

// The local path of a document's tracking record for the check-out ("" when none).
inline std::string trackedFile(const DocId& id)
{
    char value[261] = {};
    if (vyxtracking_objectGetValueByDocId(value, sizeof value, "VYXFileSpec", &id, 11) != S_OK)
        return {};
    std::string path = value;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace clcmdtest
