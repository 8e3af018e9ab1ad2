// server/commands/documents/tests/xmltest.h — helpers of the tests of the
// import, download and saved-search commands: a library whose class "Spec"
// keeps its documents in an item type with a class property, profiles of
// that class, uploads, and the list of file names a client asks for.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/records/cfgrecords.h"
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace xmltest {

inline constexpr const char* kClass = "Spec";
inline constexpr const char* kItemType = "Sheet";

// A server transfer holding one uploaded file.
struct Upload {
    IVyxDmsTransferMulti* transfer = nullptr;
    std::filesystem::path file;
    Upload(const std::string& name, const std::string& content)
    {
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer)),
                  S_OK);
        EXPECT_EQ(transfer->CreateWorkingDir(), S_OK);
        plat::Bstr folder;
        EXPECT_EQ(transfer->get_WorkingDir(folder.out()), S_OK);
        file = std::filesystem::path(folder.utf8()) / name;
        cdtwstest::writeFile(file, content);
        const plat::Bstr path = plat::Bstr::fromUtf8(file.string());
        EXPECT_EQ(transfer->AddFile(path.get()), S_OK);
    }
    ~Upload()
    {
        if (transfer)
            transfer->Release();
    }
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;
};

// A profile of text properties, attached to the command for the life of the
// object.
class Profile {
public:
    Profile(cdtwstest::Command& command, std::initializer_list<std::pair<const char*, std::string>> values)
        : command_(command)
    {
        void* block = nullptr;
        EXPECT_EQ(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile)), S_OK);
        profile_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(profile_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        auto* hf = reinterpret_cast<DocProfileHoldfast*>(profile_);
        for (const auto& [name, value] : values) {
            ProfileAttr attr{};
            std::strncpy(attr.achName, name, sizeof attr.achName - 1);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&hf->attributes, &attr);
        }
        command.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile_);
    }
    ~Profile()
    {
        command_.cmd()->pProfile.release();
        vyxdmobj_ObjectFree(profile_);
        void* block = profile_;
        vyxutil_utlMemFree(&block);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

private:
    cdtwstest::Command& command_;
    DmObj* profile_ = nullptr;
};

// Sends the command with the upload (or none); the driver's result.
inline HRESULT send(cmdtest::HoldfastDriver* driver, cdtwstest::Command& command, IVyxDmsTransferMulti* upload)
{
    cdtwstest::Reply reply;
    reply.transfer = upload;
    if (upload)
        upload->AddRef();   // the command's reference, released with the command
    cdtwstest::send(driver, command, nullptr, reply);
    return reply.hr;
}

// The documents of the class "Spec": item type "Sheet" (content, file name,
// title and class), the library's class property "DocClass".
class SpecDocuments : public cdtwstest::Documents {
protected:
    void SetUp() override
    {
        Documents::SetUp();
        auto defs = setup.definitions();
        defs.addAttribute({"DocClass", "Class", hf::kAttrVarChar, 64});
        hf::ItemTypeDef sheet;
        sheet.name = kItemType;
        sheet.classification = 2;
        sheet.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}};
        defs.addItemType(sheet);

        DmObj* library = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
        std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
        ASSERT_EQ(driver->writeObject(library), S_OK);
        vyxdmobj_ObjectAllocFree(&library);
        DmObj* cls = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
        std::strcpy(cls->hdr.achName, kClass);
        std::strcpy(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
        reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;   // no lifecycle control
        ASSERT_EQ(driver->writeObject(cls), S_OK);
        vyxdmobj_ObjectAllocFree(&cls);
    }

    hf::ItemPtr stored(const DocId& id)
    {
        auto item = setup.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item;
    }

    // The content the library holds for the document (a copy, command 13).
    std::string content(const DocId& id)
    {
        cdtwstest::Command copy(13);
        cdtwstest::Reply reply;
        cdtwstest::sendFor(driver.get(), copy, id, reply);
        const auto files = download(reply.transfer);
        return files.size() == 1 ? files.begin()->second : "<" + std::to_string(files.size()) + " files>";
    }
};

// The file names the client asks for, as the child nodes of the command's
// compound-document set; attached to the command for the life of the object.
class RequestedFiles {
public:
    RequestedFiles(cdtwstest::Command& command, std::initializer_list<const char*> names) : command_(command)
    {
        // The set goes with the command as an attached block of its own.
        void* block = nullptr;
        EXPECT_EQ(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(CpDoc)), S_OK);
        set_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(set_, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        for (const char* name : names) {
            CpDoc node{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                      nullptr);
            std::strncpy(reinterpret_cast<char*>(&node) + kCpDocFileName, name, 260);
            vyxutil_utlVyxListAdd(&reinterpret_cast<CpDoc*>(set_)->children, &node, sizeof node);
        }
        command.cmd()->pCpDoc = plat::Slot<DmObj>::adopt(set_);
    }
    ~RequestedFiles()
    {
        command_.cmd()->pCpDoc.release();
        vyxdmobj_ObjectFree(set_);
        void* block = set_;
        vyxutil_utlMemFree(&block);
    }
    RequestedFiles(const RequestedFiles&) = delete;
    RequestedFiles& operator=(const RequestedFiles&) = delete;

private:
    cdtwstest::Command& command_;
    DmObj* set_ = nullptr;
};

} // namespace xmltest
