// client/loader/tests/servedlibrary.h — a Holdfast library served by a
// qanserver of the test's own, logged in through the library manager over
// the server's address, with a document class whose items carry a title, a
// number and a file; and a look at the stored items straight from the
// repository, for comparing what a load left there.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/session.h"
#include "interfaces/libmgexports.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace loadtest {

namespace fs = std::filesystem;

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "loader-admin-secret";
inline constexpr const char* kClass = "Loaded";

inline std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What the repository holds of one item.
struct StoredItem {
    std::string title, number, fileName;
    std::size_t contentHash = 0;
    bool hasContent = false;
};

class ServedLibrary {
public:
    // With kExisting, the library is one the data home holds already (the
    // one a server's first start makes), logged in as it is.
    enum Kind { kNew, kExisting };
    explicit ServedLibrary(const std::string& name, Kind kind = kNew)
        : name_(name),
          server_({plat::moduleFolder() + "/qanserver"},
                  qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                            {"QAN_LISTENER_PORT", "0"},
                                            {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                            {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                            {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}))
    {
        url_ = server_.waitFor("listening on (http://[0-9.:]+)/ ", 240);
        EXPECT_FALSE(url_.empty()) << server_.output();
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC", "QanLibHf"})
            qantest::registerComServer(module);
        // Beside a PostgreSQL cluster (scripts/with-postgres.sh) the
        // library's rows lie there, in a schema of its own.
        if (kind == kNew) {
            hf::CreateSettings settings{kAdmin, kPassword};
            if (const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
                settings.database = database;
                settings.databaseSchema = "l" + std::to_string(::getpid()) + "_" + name;
            }
            hf::Connection::createRepository(name, settings);
        }
        if (kind == kNew) {
            hf::Connection repo;
            repo.connect(name, kAdmin, kPassword);
            auto defs = repo.definitions();
            defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
            defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 128});
            defs.addAttribute({"DocClass", "Class", hf::kAttrVarChar, 64});
            defs.addAttribute({"Number", "Number", hf::kAttrVarChar, 64});
            hf::ItemTypeDef drawing;
            drawing.name = "Drawing";
            drawing.classification = 2;   // a document: its content in a part
            drawing.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}, {"Number"}};
            defs.addItemType(drawing);
        }
        lib_ = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
        for (LibSession* s : {&lib_->login, &lib_->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                      nullptr);
            vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, name.c_str());
            vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine,
                                  plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, name.c_str());
            vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url_.c_str());
        }
        vyxdmobj_SessionSetUserGroupPassword(&lib_->login, kAdmin, nullptr, kPassword, 0);
        lib_->dwFlags = kClientLibSaveLogin;
        EXPECT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}), S_OK);

        if (kind == kExisting)
            return;
        // The class property and the class whose documents are drawings.
        DmObj* library = nullptr;
        vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
        std::strcpy(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
        cdtwstest::writeObject(driver(), library);
        vyxdmobj_ObjectAllocFree(&library);
        DmObj* cls = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
        std::strcpy(cls->hdr.achName, kClass);
        std::strcpy(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, "Drawing");
        reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;   // no lifecycle control
        cdtwstest::writeObject(driver(), cls);
        vyxdmobj_ObjectAllocFree(&cls);
    }
    ~ServedLibrary()
    {
        vyxlibmg_libraryObjectRelease(lib_.get());
        vyxlibmg_libraryLogout(lib_.get());
        vyxdmobj_ClientLibFree(lib_.get());
        server_.end(SIGINT);
    }
    ServedLibrary(const ServedLibrary&) = delete;
    ServedLibrary& operator=(const ServedLibrary&) = delete;

    ClientLib* lib() const { return lib_.get(); }
    IVyxDmsLibrary* driver() const { return lib_->pIVyxDmsLibrary.get(); }
    const std::string& name() const { return name_; }
    const std::string& url() const { return url_; }
    pid_t serverPid() const { return server_.pid(); }

    // A session file as a background service writes it for its plug-in
    // programs: the library's login in its "Library" section.
    void writeSessionFile(const fs::path& path) const
    {
        ClientLib copy;
        std::memset(static_cast<void*>(&copy), 0, sizeof copy);
        vyxlibmg_libraryCopy(&copy, lib_.get());
        vyxutil_utlSafeStrcpy(copy.session.holdfast.achPassword, sizeof copy.session.holdfast.achPassword,
                              lib_->login.holdfast.achPassword);
        ASSERT_EQ(vyxlibmg_librarySessionWriteToIni(path.c_str(), &copy), S_OK);
        vyxlibmg_libraryObjectRelease(&copy);
        vyxdmobj_ClientLibFree(&copy);
    }

    // Every stored drawing (the latest version of each item) by its title.
    std::multimap<std::string, StoredItem> stored() const
    {
        std::multimap<std::string, StoredItem> out;
        hf::Connection repo;
        repo.connect(name_, kAdmin, kPassword);
        const fs::path scratch = qantest::freshFolder("loader-stored");
        int n = 0;
        for (const auto& item : repo.evaluate("/Drawing", hf::kQueryLanguage, {})) {
            item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveParts);
            StoredItem s;
            const auto text = [&](const char* attribute) {
                const hf::Value v = item->attribute(attribute);
                return v.isNull() ? std::string() : v.asText();
            };
            s.title = text("DcTitle");
            s.number = text("Number");
            s.fileName = text("FileName");
            // A document's content lies in its part.
            const std::int16_t parts = item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute);
            const auto list = parts ? item->value(parts).asItems() : nullptr;
            for (const hf::ItemPtr& part : list ? list->items() : std::vector<hf::ItemPtr>{}) {
                if (!part->hasContent())
                    continue;
                const fs::path file = scratch / std::to_string(++n);
                part->writeContentToFile(file);
                s.hasContent = true;
                s.contentHash = std::hash<std::string>{}(readAll(file));
            }
            out.emplace(s.title, s);
        }
        return out;
    }

private:
    std::string name_;
    qantest::Child server_;
    std::string url_;
    std::unique_ptr<ClientLib> lib_;
};

} // namespace loadtest
