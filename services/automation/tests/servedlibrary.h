// services/automation/tests/servedlibrary.h — the library "Default" that a
// real qanserver serves, made on its first start in the test's data home,
// with the automation service's registry settings and service
// configuration, for the tests that run QanPcSrv beside the server; and
// what those tests add to it and read back.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace servedlibrary {

inline constexpr const char* kService = "ORVDMProcessManager";
inline constexpr const char* kRepository = "Default";
inline constexpr const char* kAdmin = "admin";

template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A configuration command on a record (read 1, add 3, modify 5).
inline HRESULT cfgCommand(DmObj* object, LONG code, ClientLib* lib)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cmd = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(cmd, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr);
    std::memcpy(buffer.data() + kCfgCmdOperation, &code, sizeof code);
    const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd), {}, lib);
    vyxdmobj_ObjectFree(cmd);
    return hr;
}

// The service's sessions on the library, checking every second.
inline void setSessions(DWORD sessions)
{
    HKEY key{};
    const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService + "\\Libraries\\" + kRepository;
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    const DWORD one = 1;
    plat::regSetValue(key, "Sessions", plat::REG_DWORD, &sessions, 4);
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
    // No reader of the status pipe waits for its first texts.
    const DWORD noStartDelay = 0;
    plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
    plat::regCloseKey(key);
}

// Starts qanserver and logs in as its administrator; the service gets the
// same library record with that many sessions checking every second, and
// its configuration lets its queue run.
inline void start(qantest::Child** server, ClientLib** lib, const char* password, DWORD sessions)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLbSpC");
    *server = new qantest::Child({QAN_QANSERVER}, qantest::environmentWith({{"QAN_LISTENER_PORT", "0"},
                                                                           {"QAN_HOLDFAST_ADMIN_PASSWORD", password}}));
    const std::string url = (*server)->waitFor("listening on (\\S+)/ ", 60);
    ASSERT_FALSE(url.empty()) << (*server)->output();
    utlVyxList libs{};
    ASSERT_EQ(vyxcache_clientReadLibList(&libs, kRepository, plat::computerName().c_str(), ""), S_OK);
    ASSERT_EQ(libs.dwNumInList, 1u);
    *lib = new ClientLib();
    ClientLib* l = *lib;
    vyxdmobj_ClientLibCopy(l, vyxutil_utlVyxListItems<ClientLib>(libs));
    vyxdmobj_ClientLibListFree(&libs);
    ASSERT_STREQ(l->login.achSOAPServerURL, url.c_str());
    vyxdmobj_SessionSetUserGroupPassword(&l->login, kAdmin, nullptr, password, 0);
    l->dwFlags |= kClientLibSaveLogin | kClientLibEnableLogging;
    l->dwMaxLogFileSizeK = 1024;
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, l, sizeof(ClientLib));
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    setSessions(sessions);
    ASSERT_EQ(vyxlibmg_libraryLogin(l, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(l, 0, {}), S_OK);
    LONG service = 4;
    std::vector<BYTE> config(kDmObjLargestSize);
    auto* c = reinterpret_cast<DmObj*>(config.data());
    vyxdmobj_ObjectInitialize(c, vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &service);
    const DWORD on = 1;
    std::memcpy(config.data() + 500, &on, sizeof on);
    constexpr LONG kAdd = 3;
    ASSERT_EQ(cfgCommand(c, kAdd, l), S_OK);
    vyxdmobj_ObjectFree(c);
}

inline void stop(qantest::Child* server, ClientLib* lib)
{
    if (lib) {
        vyxlibmg_libraryLogout(lib);
        vyxdmobj_ClientLibFree(lib);
        delete lib;
    }
    if (server)
        server->end(SIGINT);
    delete server;
}

// A document of the class "Document" with that title (and its text as content).
inline DocId addDocument(ClientLib* lib, const std::string& title)
{
    constexpr LONG kAddDocument = 4;
    const std::filesystem::path file = qantest::freshFolder("in") / "doc.txt";
    std::ofstream(file) << title;
    cdtwstest::Command add(kAddDocument);
    vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, "Document");
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.string().c_str());
    cdtwstest::TitleProfile profile(add, title);
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib), S_OK) << title;
    return add.docId();
}

// The service's own account of its sessions, for a failure's message.
inline std::string serviceLog()
{
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(qantest::dataHome() / "logs"))
        if (f.path().filename().string().rfind(kService, 0) == 0) {
            std::ifstream in(f.path());
            text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return text;
}

} // namespace servedlibrary
