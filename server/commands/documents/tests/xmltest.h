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

// A record of a kind in a block of its own, attached to a slot of the
// command for the life of the object: it travels with the command and is
// read back into the same block.
class Attached {
public:
    Attached(cdtwstest::Command& command, plat::Slot<DmObj> DmCmd::*slot, LONG kind, std::size_t size)
        : command_(command), slot_(slot)
    {
        void* block = nullptr;
        EXPECT_EQ(vyxutil_utlMemAlloc(&block, 1, 1, size), S_OK);
        object_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(object_, vyxLibTypeHoldfastMgr, kind, nullptr);
        command.cmd()->*slot_ = plat::Slot<DmObj>::adopt(object_);
    }
    ~Attached()
    {
        (command_.cmd()->*slot_).release();
        vyxdmobj_ObjectFree(object_);
        void* block = object_;
        vyxutil_utlMemFree(&block);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(object_); }

private:
    cdtwstest::Command& command_;
    plat::Slot<DmObj> DmCmd::*slot_;
    DmObj* object_ = nullptr;
};

// A profile of text properties attached to the command.
class Profile : public Attached {
public:
    Profile(cdtwstest::Command& command, std::initializer_list<std::pair<const char*, std::string>> values)
        : Attached(command, &DmCmd::pProfile, vyxDmObjTypeDocProfile, sizeof(DocProfile))
    {
        auto* hf = as<DocProfileHoldfast>();
        for (const auto& [name, value] : values) {
            ProfileAttr attr{};
            std::strncpy(attr.achName, name, sizeof attr.achName - 1);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&hf->attributes, &attr);
        }
    }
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
        cdtwstest::Documents::SetUp();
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
// compound-document set.
class RequestedFiles : public Attached {
public:
    RequestedFiles(cdtwstest::Command& command, std::initializer_list<const char*> names)
        : Attached(command, &DmCmd::pCpDoc, vyxDmObjTypeCpDocLink, sizeof(CpDoc))
    {
        for (const char* name : names) {
            CpDoc node{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                      nullptr);
            std::strncpy(reinterpret_cast<char*>(&node) + kCpDocFileName, name, 260);
            vyxutil_utlVyxListAdd(&as<CpDoc>()->children, &node, sizeof node);
        }
    }
};

} // namespace xmltest
