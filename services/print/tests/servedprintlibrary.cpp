// services/print/tests/servedprintlibrary.cpp — the served library of the
// print service's end-to-end test and benchmark.

#include "services/print/tests/servedprintlibrary.h"

#include "core/objects/lists/typedlists.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/system.h"

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace printtest {

namespace {

constexpr const char* kServedLibrary = "Default";
constexpr const char* kServedAdmin = "admin";
constexpr const char* kDocumentClass = "Document";

void require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}

std::vector<std::string> serverCommand()
{
    // The client's classes, which this process uses to reach the server.
    registerComServer("QanTrans");
    registerComServer("QanLbSpC");
    return {QAN_QANSERVER};
}

} // namespace

ServedPrintLibrary::ServedPrintLibrary(const std::filesystem::path& inputs, const std::string& adminPassword)
    : inputs_(inputs), password_(adminPassword),
      server_(serverCommand(), qantest::environmentWith(qantest::servedLibrarySettings(plat::dataHome(), kServedAdmin,
                                                                                       adminPassword))),
      lib_(std::make_unique<ClientLib>()), listed_(std::make_unique<ClientLib>())
{
    url_ = server_.waitFor("listening on (\\S+)/ ", 120);
    require(!url_.empty(), "qanserver does not listen: " + server_.output());
    // The client's library record, as the desktop group lists it: over SOAP.
    utlVyxList libs{};
    require(vyxcache_clientReadLibList(&libs, kServedLibrary, plat::computerName().c_str(), "") == S_OK && libs.dwNumInList == 1,
          "the served library is not listed");
    std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
    vyxdmobj_ClientLibCopy(lib_.get(), vyxutil_utlVyxListItems<ClientLib>(libs));
    vyxdmobj_ClientLibListFree(&libs);
    require(url_ == lib_->login.achSOAPServerURL, "the listed library is not the one served");
    vyxdmobj_SessionSetUserGroupPassword(&lib_->login, kServedAdmin, nullptr, password_.c_str(), 0);
    std::memset(static_cast<void*>(listed_.get()), 0, sizeof *listed_);
    vyxdmobj_ClientLibCopy(listed_.get(), lib_.get());
    require(vyxlibmg_libraryLogin(lib_.get(), 0, {}) == S_OK, "login to the served library");
    require(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}) == S_OK, "the served library's driver");
}

ServedPrintLibrary::~ServedPrintLibrary()
{
    vyxlibmg_libraryLogout(lib_.get());
    vyxdmobj_ClientLibFree(lib_.get());
    vyxdmobj_ClientLibFree(listed_.get());
    server_.end(SIGINT);
}

DocId ServedPrintLibrary::addDocument(const std::string& name, const std::string& content, const std::string& title)
{
    return addDocumentTo(lib(), inputs_ / name, content, kDocumentClass, title);
}

void ServedPrintLibrary::registerService(DWORD sessions)
{
    // As the in-process library's record: its login kept, logging on.
    auto record = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
    vyxdmobj_ClientLibCopy(record.get(), listed_.get());
    record->dwFlags |= kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    registerServiceLibrary(*record, sessions);
    vyxdmobj_ClientLibFree(record.get());
}

} // namespace printtest
