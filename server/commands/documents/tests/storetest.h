// server/commands/documents/tests/storetest.h — what the tests of commands
// that store uploaded files share: an upload as the client's transfer leaves
// it on the server, a command sent with it, and a document class of the
// library.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace cdtwstest {

// A server transfer holding one file, as an upload leaves it.
struct Upload {
    IVyxDmsTransferMulti* transfer = nullptr;
    std::filesystem::path file;
    Upload(const std::string& name, const std::string& content)
    {
        qantest::registerComServer("QanTrans");
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer)),
                  S_OK);
        EXPECT_EQ(transfer->CreateWorkingDir(), S_OK);
        BSTR folder = nullptr;
        EXPECT_EQ(transfer->get_WorkingDir(&folder), S_OK);
        file = std::filesystem::path(plat::bstrToUtf8(folder)) / name;
        plat::SysFreeString(folder);
        writeFile(file, content);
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

// Sends the command through the driver with the upload (or none) in its
// transfer slot; the result.
inline HRESULT sendWithUpload(IVyxDmsLibrary* driver, Command& command, IVyxDmsTransferMulti* upload = nullptr, DocIds* ids = nullptr)
{
    Reply reply;
    reply.transfer = upload;
    if (upload)
        upload->AddRef();   // the command's reference, released with the command
    send(driver, command, ids, reply);
    return reply.hr;
}

// The library's class property ("DocClass") and a class of a kind without
// lifecycle control whose documents go to the item type.
template <class Driver>
void writeDocumentClass(Driver* driver, const char* className, const char* itemType)
{
    DmObj* library = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
    std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
    ASSERT_EQ(driver->writeObject(library), S_OK);
    vyxdmobj_ObjectAllocFree(&library);
    DmObj* cls = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
    std::strcpy(cls->hdr.achName, className);
    std::strcpy(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, itemType);
    reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;
    ASSERT_EQ(driver->writeObject(cls), S_OK);
    vyxdmobj_ObjectAllocFree(&cls);
}

// A document class whose documents go to an item type of their own that
// carries the class property ("DocClass") besides the file name and title,
// on the real driver or on the double (Base).
template <class Base>
class ClassDocumentsOn : public Base {
protected:
    ClassDocumentsOn(const char* className, const char* itemType) : className_(className), itemType_(itemType) {}
    void SetUp() override
    {
        Base::SetUp();
        auto defs = this->setup.definitions();
        defs.addAttribute({"DocClass", "Class", hf::kAttrVarChar, 64});
        hf::ItemTypeDef type;
        type.name = itemType_;
        type.classification = 2;
        type.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}};
        defs.addItemType(type);
        writeDocumentClass(d(), className_, itemType_);
    }

    auto* d() { return this->driver.get(); }

    // The class value added to the command's profile.
    void addClassValue(Command& command)
    {
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, "DocClass");
        attr.lValueSize = 64;
        attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
        vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, className_);
        vyxdmobj_ProfileAttrListAddAttr(
            &reinterpret_cast<DocProfileHoldfast*>(command.cmd()->pProfile.get())->attributes, &attr);
    }

    // Whether an item of the type has the document's item id.
    bool exists(const DocId& id, const char* type)
    {
        return !this->setup
                    .evaluate("/" + std::string(type) + "[@ITEMID = \"" + id.id.holdfast.achItemId + "\"]",
                              hf::kQueryLanguage, {})
                    .empty();
    }

    // The stored version of the document, its attributes read.
    hf::ItemPtr stored(const DocId& id)
    {
        auto item = this->setup.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item;
    }

    // What a check-out (11) or a copy (13) sends the client: name → content.
    std::map<std::string, std::string> fetch(LONG cmdId, const DocId& id)
    {
        Command command(cmdId);
        Reply reply;
        sendFor(d(), command, id, reply);
        EXPECT_EQ(reply.hr, S_OK) << cmdId;
        return this->download(reply.transfer);
    }

    // The content the library holds for the document (a copy, command 13).
    std::string content(const DocId& id)
    {
        const auto files = fetch(13, id);
        return files.size() == 1 ? files.begin()->second : "<" + std::to_string(files.size()) + " files>";
    }

private:
    const char* className_;
    const char* itemType_;
};

using ClassDocuments = ClassDocumentsOn<Documents>;
using RealClassDocuments = ClassDocumentsOn<RealDocuments>;

} // namespace cdtwstest
