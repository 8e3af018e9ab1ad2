// server/commands/documents/tests/cdtwstest.h — helpers of the tests of
// QanCdTwS: command records and id lists, and a document command sent the
// client's way (driver DocIdCmd → QanCmdS → QanCdTwS → the driver → the
// object layer on a scratch repository).
//
// The fixture RealDocuments runs on the real Holdfast driver (DocumentsWith
// takes the real Brixom and document-library drivers too, for the tests the
// library types serve alike); Documents runs on the test double, for the tests that inject a fault into the driver,
// count its calls or stand in for a part of it (intercept, calls,
// cfgServer).
#pragma once

#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/tests/support/brixomdriver.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "server/commands/tests/support/titlesearch.h"
#include "server/commands/tests/support/velcordriver.h"
#include "server/repository/brixom/tests/brxtest.h"
#include "interfaces/vyxtransfer.h"
#include "server/repository/holdfast/holdfast.h"

#include "core/objects/dmobj.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "server/repository/holdfast/objhf/searchrecord.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "core/objects/variants/objvariant.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cdtwstest {

// Fields of the command record the tests set, and failures they expect.
inline constexpr std::size_t kArgs = 3828;         // the argument area
inline constexpr std::size_t kLocalFile = 2972;    // char[261], the document's local file
inline constexpr std::size_t kClassField = 4545;   // char[65], the class of an add
inline constexpr HRESULT kLocalFileMissing = plat::hresult(0x80044B01);
inline constexpr HRESULT kOnHold = plat::hresult(0x8004481C);
// The document type of the tests that need but one.
inline constexpr const char* kDocType = "Drawing";

// A command record of the id, freed when it goes.
struct Command {
    DmObj* object = nullptr;
    explicit Command(LONG cmdId)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = cmdId;
    }
    ~Command() { vyxdmobj_ObjectAllocFree(&object); }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(object); }
    template <class T>
    T& at(std::size_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(object) + offset);
    }
    char* text(std::size_t offset) { return reinterpret_cast<char*>(object) + offset; }
    HRESULT& failure() { return at<HRESULT>(kDmCmdErrorCode); }
    DocId& docId() { return at<DocId>(kDmCmdDocId); }
};

// A record of a kind in a block of its own, attached to a slot of the
// command for the life of the object: it travels with the command and is
// read back into the same block.
class Attached {
public:
    Attached(Command& command, plat::Slot<DmObj> DmCmd::*slot, LONG kind, std::size_t size)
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
    Command& command_;
    plat::Slot<DmObj> DmCmd::*slot_;
    DmObj* object_ = nullptr;
};

// A profile of text properties (name, value) attached to the command.
class Profile : public Attached {
public:
    Profile(Command& command, const std::vector<std::pair<std::string, std::string>>& values)
        : Attached(command, &DmCmd::pProfile, vyxDmObjTypeDocProfile, sizeof(DocProfile))
    {
        for (const auto& [name, value] : values)
            add(name, value);
    }
    // One more text property.
    void add(const std::string& name, const std::string& value)
    {
        ProfileAttr attr{};
        std::strncpy(attr.achName, name.c_str(), sizeof attr.achName - 1);
        attr.lValueSize = 64;
        attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;   // data type: text
        vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
        vyxdmobj_ProfileAttrListAddAttr(&as<DocProfileHoldfast>()->attributes, &attr);
    }
};

// A profile holding a title (DcTitle) and an empty file name.
class TitleProfile : public Profile {
public:
    TitleProfile(Command& command, const std::string& title) : Profile(command, {{"DcTitle", title}, {"FileName", ""}})
    {
    }
};

// A list of document ids, freed when it goes.
struct DocIds {
    utlVyxList list{};
    DocIds() = default;
    ~DocIds() { vyxdmobj_DocIdListFree(&list); }
    DocIds(const DocIds&) = delete;
    DocIds& operator=(const DocIds&) = delete;
    void add(const DocId& id) { vyxdmobj_DocIdListAddObject(&list, const_cast<DocId*>(&id)); }
    DWORD size() const { return list.dwNumInList; }
    DocId& operator[](DWORD i) { return static_cast<DocId*>(list.pArray.get())[i]; }
};

// What the client gets back from a document command.
struct Reply {
    HRESULT hr = E_FAIL;
    IUnknown* transfer = nullptr;   // the download transfer, one reference (released by the reply)
    plat::Variant extra;
    Reply() = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply()
    {
        if (transfer)
            transfer->Release();
    }
};

// Sends the command (and the list, when given) through the driver's
// DocIdCmd, as a client's call arrives; the command record (with the blocks
// attached to it) and the list are replaced by what comes back.
inline void send(IVyxDmsLibrary* driver, Command& command, DocIds* ids, Reply& reply)
{
    plat::Variant c, l;
    vyxdmobj_ObjectWriteToVariant(&c, command.object);
    if (ids)
        vyxdmobj_DocIdListWriteToVariant(&l, &ids->list);
    reply.hr = driver->DocIdCmd(&c, &l, &reply.extra, &reply.transfer, nullptr);
    // Read into the record's own attached blocks.
    vyxdmobj_ObjectCreateFromVariant(command.object, &c);
    if (ids) {
        vyxdmobj_DocIdListFree(&ids->list);
        vyxdmobj_DocIdListCreateFromVariant(&ids->list, &l);
    }
}

inline std::string readFile(const std::filesystem::path& path)
{
    return qantest::fileContent(path);
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A library object written through the driver by the logged-in administrator.
inline void writeObject(IVyxDmsLibrary* driver, DmObj* object)
{
    DmObj* command = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr), S_OK);
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = kObjCmdWrite;
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant c, objects;
    vyxdmobj_ObjectWriteToVariant(&c, command);
    vyxdmobj_ObjectListWriteToVariant(&objects, &list);
    vyxdmobj_ObjectListFree(&list);
    EXPECT_EQ(driver->ObjectCmd(&c, &objects), S_OK);
    vyxdmobj_ObjectAllocFree(&command);
}

// Defines on a repository the attributes "FileName" and "DcTitle" and the
// document item type "Drawing" (its content in a part) that carries both.
inline void defineDrawings(hf::Connection& repository)
{
    auto defs = repository.definitions();
    defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
    defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
    hf::ItemTypeDef drawing;
    drawing.name = kDocType;
    drawing.classification = 2;   // a document: its content in a part
    drawing.attributes = {{"FileName"}, {"DcTitle"}};
    defs.addItemType(drawing);
}

// The title search (cmdtest::searchTitles) through the driver, its rows read.
inline HRESULT searchTitles(IVyxDmsLibrary* driver, const char* itemType, const char* like, DocSearchResults* rows)
{
    plat::Variant results;
    if (HRESULT hr = cmdtest::searchTitles(driver, itemType, like, &results); FAILED(hr))
        return hr;
    return vyxdmobj_DocSearchResultsCreateFromVariant(rows, &results);
}

// A scratch repository with document item types, reached through a driver
// of the tests (cmdtest::RealDriver or cmdtest::HoldfastDriver), and the
// client's side of a download.
template <class Driver>
class DocumentsWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library and the modules it links stay loaded for the program:
        // several of them keep trace logs for the life of the process, which
        // would show as leaks once the dispatcher unloads them after a call.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned) << plat::moduleErrorText();
        qantest::registerComServer("QanTrans");
        scratch = qantest::freshFolder();
        if constexpr (kBrixom || kVelcor)
            return;   // a Brixom repository has its document class from the start, a document library its types
        setup.connect(driver->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
        defineDrawings(setup);
        hf::ItemTypeDef note;
        note.name = "Note";   // an item: no content
        note.attributes = {{"DcTitle"}};
        setup.definitions().addItemType(note);
    }

    static constexpr bool kBrixom = std::is_same_v<Driver, cmdtest::BrixomDriver>;
    static constexpr bool kVelcor = cmdtest::kIsVelcor<Driver>;
    static constexpr LONG kLibType =
        kBrixom ? vyxLibTypeBrixomDS : kVelcor ? vyxLibTypeVelcorDoc : vyxLibTypeHoldfastMgr;

    // The repository's id of the document an id names.
    static std::string itemOf(const DocId& id)
    {
        if constexpr (kVelcor)
            return id.id.velcor.achDocId;
        return kBrixom ? id.id.brixom.achItemId : id.id.holdfast.achItemId;
    }

    // The id of a document the repository never had.
    static DocId missingDocument()
    {
        DocId id{};
        id.lLibType = kLibType;
        if constexpr (kBrixom) {
            std::strcpy(id.id.brixom.achItemId, "987654");
            std::strcpy(id.id.brixom.achVersionId, "1");
        } else if constexpr (kVelcor) {
            // A cabinet and a document key of 32 characters each, neither made.
            std::strcpy(id.id.velcor.achDocId, "0123456789ABCDEF0123456789ABCDEFFEDCBA9876543210FEDCBA9876543210");
            std::strcpy(id.id.velcor.achVersion, "1");
            std::strcpy(id.id.velcor.achDraft, "0");
        } else {
            std::strcpy(id.id.holdfast.achItemId, "A1001001A20L01B12345F67890");
            std::strcpy(id.id.holdfast.achVersion, "1");
        }
        return id;
    }

    // Adds a document of one file (none without a name) through the object
    // layer; its id.
    DocId addDocument(const std::string& name, const std::string& content, const char* type = "Drawing")
    {
        const std::filesystem::path folder = scratch / ("in-" + name);
        std::filesystem::create_directories(folder);
        if (!name.empty())
            writeFile(folder / name, content);
        if constexpr (kVelcor) {
            // Added into the library's binder, titled after its file; the
            // library's own document types stand for the item types.
            (void)type;
            return driver->addDocument(name.empty() ? std::string() : (folder / name).string(),
                                       name.empty() ? "Untitled" : name);
        }
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, kLibType, vyxDmObjTypeDocCmd, nullptr);
        auto* add = reinterpret_cast<DocCmd*>(object);
        add->docCmd = vyxDmDocCmdAdd;
        // A Brixom document takes the repository's document class.
        if (!kBrixom)
            std::snprintf(add->args.achItemType, sizeof add->args.achItemType, "%s", type);
        std::snprintf(add->achWorkingFolder, sizeof add->achWorkingFolder, "%s", folder.c_str());
        std::snprintf(add->achFileName, sizeof add->achFileName, "%s", name.c_str());
        if (!name.empty())
            std::snprintf(add->achFullFileSpec, sizeof add->achFullFileSpec, "%s", (folder / name).c_str());
        plat::Variant command, second;
        vyxdmobj_ObjectWriteToVariant(&command, object);
        EXPECT_EQ(driver->DocCmd(&command, &second), S_OK) << "add of " << name;
        vyxdmobj_ObjectCreateFromVariant(object, &command);
        DocId id = add->docId;
        vyxdmobj_ObjectAllocFree(&object);
        if constexpr (requires { driver->resetCalls(); })
            driver->resetCalls();
        return id;
    }

    bool checkedOut(const DocId& id)
    {
        if constexpr (kVelcor)
            return driver->isCheckedOut(id.id.velcor.achDocId);
        if constexpr (kBrixom) {
            // Asked of the repository itself: a checked-out document may be cancelled by its administrator.
            brxtest::Logon admin = brxtest::logon(driver->repository(), cmdtest::kAdminUser, cmdtest::kAdminPassword);
            plat::IDispatch* found = nullptr;
            if (admin.result != S_OK ||
                admin->GetObject(brx::kTypeDocument, brxtest::text(id.id.brixom.achItemId), brxtest::missing(),
                                 brxtest::missing(), &found) != S_OK)
                return false;
            plat::ComRef<brx::IBrxDocument> document;
            document.p = brxtest::as<brx::IBrxDocument>(found, brx::IID_IBrxDocument);
            VARIANT_BOOL set = VARIANT_FALSE;
            return document.p && document->GetState(brx::kStateCancelAllowed, &set) == S_OK && set == VARIANT_TRUE;
        }
        return setup.itemFromPid(id.id.holdfast.achItemId)->isCheckedOut();
    }

    // The files of a server transfer as the client downloads them: name → content.
    std::map<std::string, std::string> download(IUnknown* server)
    {
        std::map<std::string, std::string> files;
        if (!server)
            return files;
        IVyxDmsTransferMulti* client = nullptr;
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&client)),
                  S_OK);
        if (!client)
            return files;
        const std::filesystem::path into = qantest::freshFolder("download");
        plat::Bstr folder = plat::Bstr::fromUtf8(into.string());
        EXPECT_EQ(client->DownloadFiles(server, folder.get()), S_OK);
        client->Release();
        for (const auto& entry : std::filesystem::directory_iterator(into))
            files[entry.path().filename().string()] = readFile(entry.path());
        return files;
    }

    cmdtest::Ref<Driver> driver{Driver::create()};
    hf::Connection setup;
    std::filesystem::path scratch;
};

// The client's record of a driver's library, as the client holds it once
// logged in: the driver's session, with the driver lent to it, for the
// client-side layers (the command runner, the loader) run over that driver.
class ClientLibOfDriver {
public:
    ClientLibOfDriver(IVyxDmsLibrary* driver, LONG libType) : lib_(std::make_unique<ClientLib>())
    {
        std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
        plat::Variant session;
        EXPECT_EQ(driver->get_Session(&session), S_OK);
        DmObj* record = reinterpret_cast<DmObj*>(&lib_->session);
        vyxdmobj_ObjectInitialize(record, libType, vyxDmObjTypeSession, nullptr);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(record, &session), S_OK);
        lib_->session.lLoggedIn = 1;
        vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib_->login), record);
        driver->AddRef();
        EXPECT_EQ(vyxdmobj_ClientLibSetDriver(lib_.get(), driver), S_OK);
    }
    ~ClientLibOfDriver()
    {
        vyxdmobj_ClientLibSetDriver(lib_.get(), nullptr);
        vyxdmobj_ClientLibFree(lib_.get());
    }
    ClientLibOfDriver(const ClientLibOfDriver&) = delete;
    ClientLibOfDriver& operator=(const ClientLibOfDriver&) = delete;
    ClientLib* get() const { return lib_.get(); }

private:
    std::unique_ptr<ClientLib> lib_;
};

using Documents = DocumentsWith<cmdtest::HoldfastDriver>;
using RealDocuments = DocumentsWith<cmdtest::RealDriver>;

// A command on one document: its id as the current document.
inline void sendFor(IVyxDmsLibrary* driver, Command& command, const DocId& id, Reply& reply)
{
    command.docId() = id;
    send(driver, command, nullptr, reply);
}

} // namespace cdtwstest
