// Records management in the browser: the page addresses (read back with
// Python's urllib.parse, the declaration XML checked with xmllint), and the
// record view opened in a browser stand-in with the address that the records
// server stand-in gave.

#include "client/commands/recordscmd.h"
#include "client/commands/tests/onscreen.h"
#include "client/commands/tests/requestqueue.h"

#include "core/util/encryption.h"
#include "platform/registry.h"
#include "tests/support/scriptserver.h"
#include "tests/support/ui_script.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace clcmdtest;
using namespace clcmd;
namespace fs = std::filesystem;

namespace {

// The query of an address as Python's urllib.parse reads it: one
// "key=value" line per pair, in order, with line breaks in values as "\n".
std::string pythonQuery(const std::string& url)
{
    const fs::path folder = qantest::freshFolder("rmurl");
    std::ofstream(folder / "url.txt", std::ios::binary) << url;
    std::ofstream(folder / "q.py") << "import sys, urllib.parse\n"
                                      "u = open(sys.argv[1]).read()\n"
                                      "for k, v in urllib.parse.parse_qsl(urllib.parse.urlsplit(u).query,"
                                      " keep_blank_values=True, strict_parsing=True):\n"
                                      "    print(k + '=' + v.replace('\\n', '\\\\n'))\n";
    return commandOutput("python3 '" + (folder / "q.py").string() + "' '" + (folder / "url.txt").string() + "' 2>&1");
}

std::string xmllint(const std::string& xml, const std::string& arguments)
{
    const fs::path file = qantest::freshFolder("rmxml") / "request.xml";
    std::ofstream(file, std::ios::binary) << xml;
    return commandOutput("xmllint " + arguments + " '" + file.string() + "' 2>&1");
}

std::unique_ptr<ClientLib> recordsLibrary(const char* name, const char* password = "rm-secret")
{
    auto lib = libraryRecord(true, "rmuser", "records");
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, name);
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, "RMSYS");
        DWORD size = sizeof s->holdfast.achPassword;
        if (*password)
            vyxutil_utlStringEncrypt(s->holdfast.achPassword, &size, password, std::strlen(password), nullptr, 0);
    }
    return lib;
}

DocId recordDoc(const char* item, const char* recordItem)
{
    DocId id = docId(item);
    setFieldText(&id, kDocRecordsItemId, 129, recordItem);
    return id;
}

struct TokenMask {
    TokenMask() { setenv("QAN_OSTRA_TOKEN_MASK", "1A2B3C", 1); }
    ~TokenMask() { unsetenv("QAN_OSTRA_TOKEN_MASK"); }
};

} // namespace

TEST(RecordsAddresses, KeysFollowTheBaseInOrderAndValuesStayWhole)
{
    const std::string awkward = "a&b=c?d#e \"q\"\nnext+%";
    // No query yet: the first key after "?".
    EXPECT_EQ(pythonQuery(recordsPageUrl("http://rm/declare.jsp", {{"Host", "SYS"}, {"UserID", awkward}})),
              "Host=SYS\nUserID=a&b=c?d#e \"q\"\\nnext+%\n");
    // A query already: after "&", the base's own key first.
    const std::string url = recordsPageUrl("http://rm/declare.jsp?site=7", {{"Host", "SYS"}, {"ItemIDs", "1,2,3"}});
    EXPECT_EQ(url.rfind("http://rm/declare.jsp?site=7&Host=SYS&ItemIDs=", 0), 0u) << url;
    EXPECT_EQ(pythonQuery(url), "site=7\nHost=SYS\nItemIDs=1,2,3\n");
    // Never more than 2048 characters.
    EXPECT_EQ(recordsPageUrl("http://rm/x", {{"XML", std::string(3000, 'x')}}).size(), 2048u);
}

TEST(RecordsAddresses, TheDeclarationCarriesTheItemsAsWellFormedXml)
{
    TokenMask mask;
    auto lib = recordsLibrary("RecordsAddr");
    DocList items({recordDoc("D1", "REC-1"), recordDoc("D2", "<R&2 \"x\">"), recordDoc("D3", "R3\nnext")});
    char url[2049] = {};
    vyxdeclareDORcmd_buildManualDeclareURL("http://rm/manual.jsp?a=1", url, sizeof url, &items.list, lib.get());
    const std::string query = pythonQuery(url);
    std::istringstream lines(query);
    std::vector<std::string> keys;
    std::string xml;
    for (std::string line; std::getline(lines, line);) {
        keys.push_back(line.substr(0, line.find('=')));
        if (keys.back() == "XML")
            xml = line.substr(4);
        if (keys.back() == "TokenP") {
            EXPECT_GT(line.size(), 7u) << "a token was made";
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "Host", "UserID", "TokenP", "XML"}));
    EXPECT_NE(query.find("Host=RMSYS\nUserID=rmuser\n"), std::string::npos) << query;
    // The line break inside the third id came back as "\n" text; put it back.
    for (std::size_t at; (at = xml.find("\\n")) != std::string::npos;)
        xml.replace(at, 2, "\n");
    EXPECT_EQ(xmllint(xml, "--noout"), "") << xml;
    EXPECT_EQ(xmllint(xml, "--xpath 'count(/Request/Record/Items/Item)'"), "3\n");
    EXPECT_EQ(xmllint(xml, "--xpath 'string(//Item[2])'"), "<R&2 \"x\">\n");
    EXPECT_EQ(xmllint(xml, "--xpath 'string(//Item[1])'"), "REC-1\n");

    // Without a password no token can be made: the key stays, empty.
    auto bare = recordsLibrary("RecordsAddr", "");
    vyxdeclareDORcmd_buildManualDeclareURL("http://rm/manual.jsp", url, sizeof url, &items.list, bare.get());
    EXPECT_NE(pythonQuery(url).find("TokenP=\n"), std::string::npos) << url;
}

TEST(RecordsAddresses, ChildrenFollowTheDocumentDepthFirst)
{
    // The tree the library returns: A with A1 and A2 below it, then B.
    const auto node = [](const char* item) {
        auto* n = static_cast<CpDoc*>(std::calloc(1, sizeof(CpDoc)));
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(n), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        n->child = docId(item);
        return n;
    };
    CpDoc* a = node("A");
    for (const char* item : {"A1", "A2"}) {
        CpDoc* leaf = node(item);
        vyxdmobj_CpDocListAddObject(&a->children, reinterpret_cast<DmObj*>(leaf));
        std::free(leaf);
    }
    CpDoc* root = node("ROOT");
    vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<DmObj*>(a));
    std::free(a);
    CpDoc* b = node("B");
    vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<DmObj*>(b));
    std::free(b);

    std::vector<CpDoc*> items;
    recordsTreeItems(root, items);
    std::vector<std::string> order{"DOC"};
    for (CpDoc* n : items)
        order.emplace_back(n->child.id.holdfast.achItemId);
    order.emplace_back("RELATED");
    EXPECT_EQ(order, (std::vector<std::string>{"DOC", "A", "A1", "A2", "B", "RELATED"}));
    const std::string xml = recordsItemsXml(order);
    EXPECT_EQ(xmllint(xml, "--xpath 'string(//Item[1])'"), "DOC\n");
    EXPECT_EQ(xmllint(xml, "--xpath 'string(//Item[4])'"), "A2\n");
    EXPECT_EQ(xmllint(xml, "--xpath 'string(//Item[6])'"), "RELATED\n");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(root));
    std::free(root);
}

namespace {

const qantest::ScriptServer& recordsServer()
{
    static qantest::ScriptServer instance{QAN_CLCMD_RECORDS_SERVER};
    return instance;
}

// A browser stand-in registered for web pages: the address it is given goes to its record.
struct Browser {
    fs::path record;
    Browser()
    {
        const fs::path folder = qantest::freshFolder("rmbrowser");
        const fs::path script = folder / "browser.sh";
        record = folder / "opened";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part' && mv '"
                              << record.string() << ".part' '" << record.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        set(".htm", "QanRecordsPage");
        set("QanRecordsPage\\shell\\open\\command", "\"" + script.string() + "\" %1");
    }
    static void set(const std::string& key, const std::string& value)
    {
        plat::RegistryKey k;
        ASSERT_EQ(plat::regCreateKey(plat::HKEY_CLASSES_ROOT, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
        ASSERT_EQ(plat::regSetValue(k, nullptr, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)),
                  0u);
        plat::regCloseKey(k);
    }
    std::string opened() const
    {
        for (int i = 0; i < 100 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(record, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The library's configuration and its client configuration in the server cache.
void storeRecordsLibrary(const std::string& library, DWORD recordsFlags, const std::string& servlet)
{
    Object client(vyxDmObjTypeClientCfg, "Records Pages");
    storeIn(library, client);
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                              nullptr);
    link->aNodes[0].objType = vyxDmObjTypeClientCfg;
    link->lNodeCount = 1;
    utlVyxList entries{};
    const PartialObject entry = partial(vyxDmObjTypeClientCfg, "Records Pages");
    vyxdmobj_PartialObjectListAddObject(&entries, &entry);
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &entries, library.c_str(), reinterpret_cast<DmObj*>(link.get()),
                                               vyxDmObjTypeGroupCfg, "records", &kNeverCheck, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&entries);
    Object cfg(vyxDmObjTypeLibCfg, "Library Configuration");
    cfg.setWord(kLibRecordsFlags, recordsFlags);
    cfg.setText(884, 261, servlet);
    cfg.setText(508, 33, "RecordsClass");
    storeIn(library, cfg);
}

} // namespace

TEST(RecordsView, TheRecordViewOpensWithTheItemIdsOfTheDocuments)
{
    ASSERT_NE(recordsServer().port(), 0) << "the records server stand-in did not start";
    qantest::UiScript ui;
    answerErrors(ui);
    TokenMask mask;
    Browser browser;
    const std::string library = "RecordsView";
    auto lib = recordsLibrary(library.c_str());
    DocList docs({recordDoc("D1", "R1"), recordDoc("D2", "R&2"), recordDoc("D3", "R 3")});

    // Records management off: a message, no page.
    storeRecordsLibrary(library, 0, recordsServer().base() + "/rm/servlet");
    EXPECT_EQ(vyxdeclareDORcmd_cmdViewRecord(nullptr, &docs.list, nullptr, {}, lib.get()), S_OK);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Records management is not turned on for this library.");
    EXPECT_EQ(vyxdeclareDORcmd_cmdManualDeclare(nullptr, &docs.list, nullptr, {}, lib.get()), E_FAIL);
    EXPECT_EQ(ui.messageBoxes().size(), 2u);

    storeRecordsLibrary(library, 1, recordsServer().base() + "/rm/servlet");
    const std::string page = "http://rm.example/view.jsp?site=7";
    recordsServer().request("/__answer", &page, {"X-Status: 200"});
    EXPECT_EQ(vyxdeclareDORcmd_cmdViewRecord(nullptr, &docs.list, nullptr, {}, lib.get()), S_OK);
    const std::string opened = browser.opened();
    EXPECT_EQ(opened.rfind("http://rm.example/view.jsp?site=7&Host=RMSYS&UserID=rmuser&TokenP=", 0), 0u) << opened;
    const std::string query = pythonQuery(opened);
    EXPECT_NE(query.find("\nItemIDs=R1,R&2,R 3\n"), std::string::npos) << query;
    EXPECT_EQ(vyxdeclareDORcmd_cmdViewRecord(nullptr, &docs.list, nullptr, {}, nullptr), E_FAIL);

    // The declaration page: this library cannot read the documents' records
    // classes, so the first document stops the loop and no page opens.
    std::filesystem::remove(browser.record);
    const std::string manual = "http://rm.example/declare.jsp";
    recordsServer().request("/__answer", &manual, {"X-Status: 200"});
    EXPECT_EQ(vyxdeclareDORcmd_cmdManualDeclare(nullptr, &docs.list, nullptr, {}, lib.get()), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(browser.record));
    ui.takeFailures();
}
