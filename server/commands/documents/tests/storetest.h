// server/commands/documents/tests/storetest.h — what the tests of commands
// that store uploaded files share: an upload as the client's transfer leaves
// it on the server, a command sent with it, and a document class of the
// library.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/records/cfgrecords.h"
#include "platform/bstr.h"

#include <cstring>
#include <filesystem>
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
inline HRESULT sendWithUpload(cmdtest::HoldfastDriver* driver, Command& command,
                              IVyxDmsTransferMulti* upload = nullptr, DocIds* ids = nullptr)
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
inline void writeDocumentClass(cmdtest::HoldfastDriver* driver, const char* className, const char* itemType)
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

} // namespace cdtwstest
