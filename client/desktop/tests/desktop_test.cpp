// client/desktop/tests/desktop_test.cpp — the desktop control as its page
// and other programs see it: created through its class, started on a server
// cache with real library lists and menus, its windows looked at through the
// window model, and its interface called by name (in this process and, from
// another program, through the running-object table).

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/desktop.h"
#include "client/desktop/desktophost.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "interfaces/clcmdexports.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxmsgvw.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/imagelist.h"
#include "platform/langlib.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/shellicon.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qandsk;
using namespace desktoptest;

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        // Product errors are shown by the client dialogs' error dialog.
        ui.answer(kErrorDialog, [this](plat::DialogDriver& d) {
            errors.push_back(d.caption() + ": " + d.text(kErrorDialogMessage));
            d.press(kErrorDialogOk);
        });
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents"), submenuEntry("&Tools", "tools")});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
    }
    // The message boxes and error dialogs shown so far, as "caption: text".
    std::vector<std::string> boxes()
    {
        std::vector<std::string> seen;
        for (const plat::SeenMessageBox& box : ui.messageBoxes())
            seen.push_back(box.caption + ": " + box.text);
        seen.insert(seen.end(), errors.begin(), errors.end());
        return seen;
    }

    static constexpr UINT kErrorDialog = 13760;
    static constexpr UINT kLoginDialog = 15200;   // the client commands' login of a Holdfast library
    static constexpr int kErrorDialogMessage = 13764;
    static constexpr int kErrorDialogOk = 13766;
    qantest::UiScript ui;
    std::vector<std::string> errors;
};

// ---- Start-up and close ----------------------------------------------------------------------

TEST_F(DesktopTest, StartsAsTheOneRegisteredDesktopAndReadsItsLibraries)
{
    writeLibraryList("Plant", {{"Pumps"}, {"Archive", vyxLibTypeBrixomDS}, {"Valves", vyxLibTypeHoldfastMgr, 0, "", "cachehost", "http://soap.example:8080"}});
    Desktop first;
    ASSERT_EQ(first.start("Plant"), S_OK);
    EXPECT_TRUE(first.ready());
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    EXPECT_EQ(first.libraryNodes(), (std::vector<std::string>{"Archive", "Pumps", "Valves"})) << "sorted under the root";
    plat::Control* tree = first.control(kTree);
    EXPECT_EQ(tree->treeItemText(tree->treeRoot()), "Libraries");
    EXPECT_TRUE(tree->treeItemExpanded(tree->treeRoot()));
    // The client commands remember the page for the desktop's next start.
    char page[260] = {};
    vyxcache_clientGetDesktopIniValue(page, sizeof page, "Startup", "DefaultPage");
    EXPECT_STREQ(page, "qandesktop:/desk/page.htm");

    // A record without its own cache server and SOAP address takes the page's.
    EXPECT_STREQ(first.record("Pumps")->login.achSOAPServerURL, "");
    EXPECT_STREQ(first.record("Valves")->login.achSOAPServerURL, "http://soap.example:8080");
    EXPECT_STREQ(first.record("Valves")->login.achClientCacheServer, "cachehost");

    // The default menus are on the toolbars, with their accelerators.
    EXPECT_EQ(first.window->itemText(static_cast<int>(menuCommandId(kMenuMain, 0))), "&Documents");
    EXPECT_TRUE(first.control(static_cast<int>(menuCommandId(kMenuLibrary, 1)))->isVisible());
    EXPECT_FALSE(first.control(static_cast<int>(menuCommandId(kMenuLibrary, 2)))->isVisible());

    // A second page finds a desktop registered: it says so and stays without one.
    Desktop second;
    EXPECT_EQ(second.start("Plant"), E_FAIL);
    EXPECT_EQ(second.window, nullptr);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Libraries: The desktop is already running in another window. Please use that window."}));
    IUnknown* running = nullptr;
    ASSERT_EQ(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running), S_OK);
    IVyxDmsDesktop* found = nullptr;
    running->QueryInterface(IID_IVyxDmsDesktop, reinterpret_cast<void**>(&found));
    running->Release();
    EXPECT_EQ(found, first.desktop) << "the first desktop keeps its registration";
    if (found)
        found->Release();

    // Closing revokes the registration.
    first.site->DestroyControlWindow();
    EXPECT_EQ(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running), MK_E_UNAVAILABLE);
}

TEST_F(DesktopTest, CacheServerVersionFailuresLeaveAnEmptyDesktopThatIsNotReady)
{
    writeLibraryList("Versions", {{"Pumps"}});
    char version[64] = {};
    const std::string module = plat::moduleFileName(plat::loadModule("QanDsk"));
    ASSERT_EQ(vyxutil_fileGetVersionStrings(version, sizeof version, nullptr, 0, module.c_str()), S_OK);
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(version, "%u.%u.%u.%u", &a, &b, &c, &d), 4) << version;
    auto text = [](unsigned w, unsigned x, unsigned y, unsigned z) {
        return std::to_string(w) + "." + std::to_string(x) + "." + std::to_string(y) + "." + std::to_string(z);
    };

    struct Case {
        const char* what;
        std::string soapUrl;
        std::optional<std::string> otherBuild;   // the cache server's version, from a module of another build
        bool ready;
        const char* shown;
    } cases[] = {
        {"unreachable cache server", "http://127.0.0.1:1", std::nullopt, false,
         "The version of the cache server %s could not be read."},
        {"another build", "", text(a, b, c + 1, d), false, "The cache server %s is of another version than the desktop."},
        {"another minor version", "", text(a, b + 1, c, d), false,
         "The cache server %s is of another version than the desktop."},
        {"only the fourth number differs", "", text(a, b, c, d + 7), true, nullptr},
    };
    for (const Case& k : cases) {
        ui.takeFailures();
        const std::size_t before = boxes().size();
        std::optional<qantest::ScopedEnvironment> version;
        if (k.otherBuild) {
            version.emplace("QAN_DSK_TEST_CACHE_VERSION", *k.otherBuild);
            ASSERT_EQ(plat::registerComClass(QAN_DSK_TEST_CACHE, {CLSID_VyxDmsCache, "other build", nullptr, nullptr,
                                                                  "Both", nullptr, false, false}),
                      S_OK);
        }
        {
            Desktop desktop;
            ASSERT_EQ(desktop.start("Versions", k.soapUrl), S_OK) << k.what << ": the window is kept";
            EXPECT_EQ(desktop.ready(), k.ready) << k.what;
            const auto shown = boxes();
            if (k.shown) {
                ASSERT_EQ(shown.size(), before + 1) << k.what;
                std::string expected = k.shown;
                expected.replace(expected.find("%s"), 2, plat::computerName());
                EXPECT_NE(shown.back().find(expected), std::string::npos) << k.what << ": " << shown.back();
                EXPECT_TRUE(desktop.libraryNodes().empty()) << k.what << ": no library list";
                // Nothing was posted to the status bar: its history opens nothing.
                ASSERT_TRUE(plat::UserInput(*desktop.window).click(statusPaneId(0)));
                EXPECT_FALSE(desktop.control(kPopupList)->isVisible()) << k.what;
            } else {
                EXPECT_EQ(shown.size(), before) << k.what;
                EXPECT_EQ(desktop.libraryNodes(), std::vector<std::string>{"Pumps"}) << k.what;
            }
            IUnknown* running = nullptr;
            EXPECT_EQ(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running), S_OK) << k.what << ": registered";
            if (running)
                running->Release();
        }
        IUnknown* running = nullptr;
        EXPECT_EQ(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running), MK_E_UNAVAILABLE)
            << k.what << ": closing revokes it";
        if (k.otherBuild) {
            auto registerServer =
                plat::moduleFunction<HRESULT (*)()>(plat::loadModule("QanCaMgr"), "DllRegisterServer");
            ASSERT_EQ(registerServer(), S_OK);
        }
    }
}

TEST_F(DesktopTest, AutomaticLoginsExpandTheirLibrariesUnlessShiftIsHeld)
{
    writeLibraryList("Auto", {{"Pumps", vyxLibTypeHoldfastMgr, kClientLibAutoLogin}, {"Valves"}});
    for (bool shift : {false, true}) {
        plat::holdKey(0x10, shift);
        Desktop desktop;
        ASSERT_EQ(desktop.start("Auto"), S_OK);
        plat::Control* tree = desktop.control(kTree);
        EXPECT_EQ(tree->treeItemExpanded(desktop.libraryNode("Pumps")), !shift) << "shift " << shift;
        EXPECT_FALSE(tree->treeItemExpanded(desktop.libraryNode("Valves"))) << "shift " << shift;
        // Expanding a library that is not logged in makes it current and asks for its login.
        if (!shift) {
            EXPECT_EQ(tree->treeSelection(), desktop.libraryNode("Pumps"));
        }
        plat::holdKey(0x10, false);
    }
}

TEST_F(DesktopTest, ALibraryListThatCannotBeReadLeavesOnlyTheRoot)
{
    Desktop desktop;
    ASSERT_EQ(desktop.start("NoSuchGroup"), S_OK);
    EXPECT_TRUE(desktop.ready()) << "start-up goes on";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("The list of libraries could not be read"), std::string::npos) << boxes()[0];
    EXPECT_EQ(desktop.control(kTree)->treeRoot(), 0u) << "the tree stays empty";

    writeLibraryList("Empty", {});
    Desktop empty;
    empty.site->DestroyControlWindow();
    desktop.site->DestroyControlWindow();
    ASSERT_EQ(empty.start("Empty"), S_OK);
    plat::Control* tree = empty.control(kTree);
    ASSERT_NE(tree->treeRoot(), 0u);
    EXPECT_TRUE(tree->treeChildren(tree->treeRoot()).empty());
}

// ---- Web sign-on --------------------------------------------------------------------------------

// The Python stand-in of the sign-on address, on a free port.
class SignOnServer {
public:
    SignOnServer() : log_(qantest::freshFolder("signon") / "requests.log")
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("python3", "python3", QAN_DSK_SIGNON_SERVER, log_.c_str(), QAN_DSK_CACHE_WSDL,
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        std::size_t n = 0;
        while (n < sizeof line - 1 && read(out[0], line + n, 1) == 1 && line[n] != '\n')
            ++n;
        close(out[0]);
        port_ = std::atoi(line);
    }
    ~SignOnServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int port() const { return port_; }
    // How many bytes of /flood's 64 MiB (or /flood-head's, with "-head")
    // went out before the client closed the connection; -1 when it was not
    // asked.
    long long floodSent(const char* which = "") const
    {
        std::ifstream in(log_.string() + ".flood" + which);
        long long sent = -1;
        in >> sent;
        return sent;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(DesktopTest, WebSignOnNamesTheUserAndMarksTheLibraryForAutomaticLogin)
{
    SignOnServer server;
    ASSERT_GT(server.port(), 0);
    const std::string longName(80, 'u');
    struct Case {
        const char* library;
        LONG type;
        DWORD flags;
        std::string path;
        std::string signOnUser;
        bool autoLogin;
    } cases[] = {
        {"Signed", vyxLibTypeHoldfastMgr, 0, "/user/jsmith", "jsmith", true},
        {"Cookie", vyxLibTypeHoldfastMgr, 0, "/cookie", "SESSION=abc123", true},
        {"Refused", vyxLibTypeHoldfastMgr, 0, "/status/401", "", false},
        {"Broken", vyxLibTypeHoldfastMgr, 0, "/status/500", "", false},
        {"Lowercase", vyxLibTypeHoldfastMgr, 0, "/lowercase", "", false},
        {"NoUser", vyxLibTypeHoldfastMgr, 0, "/nouser", "", false},
        // An answer of 64 MiB, as a server that sends without end: the
        // desktop stops reading at what a credentials document can hold.
        {"Flood", vyxLibTypeHoldfastMgr, 0, "/flood", "", false},
        // A head without end, which the connection library once took in whole.
        {"FloodHead", vyxLibTypeHoldfastMgr, 0, "/flood-head", "", false},
        {"EmptyUser", vyxLibTypeHoldfastMgr, kClientLibAutoLogin, "/user/", "", true},
        {"Long", vyxLibTypeHoldfastMgr, 0, "/user/" + longName, longName.substr(0, 63), true},
        {"Brixom", vyxLibTypeBrixomDS, 0, "/user/brixom", "", false},
        // A port past 65535 is not asked, where it once reached the port
        // 65536 below it: here the sign-on server's own.
        {"PortPast", vyxLibTypeHoldfastMgr, 0, "/user/elsewhere", "", false},
    };
    std::vector<LibrarySpec> specs;
    for (const Case& k : cases)
        specs.push_back({k.library, k.type, k.flags,
                         k.path == "/user/elsewhere"
                             ? "http://127.0.0.1:" + std::to_string(server.port() + 65536) + k.path
                             : server.url(k.path)});
    writeLibraryList("SignOn", specs);
    // The automatic logins would ask for the client commands' login: hold
    // SHIFT, as only the records are looked at here.
    plat::holdKey(0x10, true);
    Desktop desktop;
    ASSERT_EQ(desktop.start("SignOn", "", "SESSION=abc123"), S_OK);
    plat::holdKey(0x10, false);
    EXPECT_TRUE(boxes().empty()) << "sign-on failures are silent: " << ::testing::PrintToString(boxes());
    for (const Case& k : cases) {
        const Record lib = desktop.record(k.library);
        EXPECT_EQ(std::string(lib->login.achSignOnUser), k.signOnUser) << k.library;
        EXPECT_EQ((lib->dwFlags & kClientLibAutoLogin) != 0, k.autoLogin) << k.library;
    }
    const std::vector<std::string> asked = server.requests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/user/brixom"), 0) << "only Holdfast libraries sign on";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/user/elsewhere"), 0) << "no port of the address";
    EXPECT_EQ(asked.size(), std::size(cases) - 2);
    EXPECT_GE(server.floodSent(), 0) << "the flood was asked";
    EXPECT_LT(server.floodSent(), 64 << 20) << "the desktop took the flood whole";
    EXPECT_GE(server.floodSent("-head"), 0) << "the head's flood was asked";
    EXPECT_LT(server.floodSent("-head"), 64 << 20) << "the desktop took the head's flood whole";
}

TEST_F(DesktopTest, ThePageCookieGoesWithTheCacheClientsRequests)
{
    for (const char* module : {"QanTrans", "QanPlatformSoap", "QanCaSpC"})
        qantest::registerComServer(module);
    SignOnServer server;
    ASSERT_GT(server.port(), 0);
    writeLibraryList("Cookie", {});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Cookie", "", "SESSION=abc123\r\nX-Injected: 1"), S_OK);
    ULONG version[4] = {};
    EXPECT_NE(vyxcache_clientGetCacheServerVersion(&version[0], &version[1], &version[2], &version[3], 0,
                                                   plat::computerName().c_str(), server.url("").c_str()),
              S_OK) << "the stand-in answers 500";
    const std::vector<std::string> asked = server.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "POST /QANCache Cookie=SESSION=abc123X-Injected: 1")
        << "the page's cookie, without the line break that would start a header of its own";
}

// ---- The dispatch interface ---------------------------------------------------------------------

// Calls a member by name, as a program of another process would.
HRESULT callByName(IDispatch* object, const char* member, WORD flags, std::vector<plat::VARIANT> lastFirst,
                   plat::VARIANT* result = nullptr)
{
    std::u16string name = plat::toUtf16(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    if (const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr))
        return hr;
    DISPID put = plat::DISPID_PROPERTYPUT;
    DISPPARAMS params{lastFirst.data(), flags == plat::DISPATCH_PROPERTYPUT ? &put : nullptr,
                      static_cast<UINT>(lastFirst.size()), flags == plat::DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO exception{};
    const HRESULT hr = object->Invoke(id, GUID_NULL, 0, flags, &params, result, &exception, nullptr);
    plat::SysFreeString(exception.bstrSource);
    plat::SysFreeString(exception.bstrDescription);
    plat::SysFreeString(exception.bstrHelpFile);
    return hr == plat::DISP_E_EXCEPTION ? exception.scode : hr;
}

std::string getText(IDispatch* object, const char* property)
{
    plat::Variant value;
    EXPECT_EQ(callByName(object, property, plat::DISPATCH_PROPERTYGET, {}, &value), S_OK) << property;
    return value.vt == plat::VT_BSTR ? plat::bstrToUtf8(value.bstrVal) : std::string("<not a text>");
}

TEST_F(DesktopTest, PropertiesAndPointerChecksOfTheInterface)
{
    Desktop desktop;
    IVyxDmsDesktop* d = desktop.desktop;
    // Every pointer a member writes is checked before the page has a window.
    EXPECT_EQ(d->get_CacheServer(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->put_CacheServer(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_LibraryGroup(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->put_SOAPServerURL(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_hWnd(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_BackColor(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_DesktopURL(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_HelpURL(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get__Cookie(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_IsReady(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->get_HideBrowserToolbar(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->put_HideBrowserStatusBar(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->GetDesktopDocList(nullptr, 1, nullptr, 0, nullptr, 0), plat::E_POINTER);
    EXPECT_EQ(d->GetDesktopLibList(nullptr, 0), plat::E_POINTER);
    EXPECT_EQ(d->GetDesktopFolderList(nullptr, 0), plat::E_POINTER);
    EXPECT_EQ(d->GetClientLibrary(nullptr, nullptr), plat::E_POINTER);
    EXPECT_EQ(d->GetSelectedFolderLink(nullptr), plat::E_POINTER);
    EXPECT_EQ(d->LoadSearchAndResults(nullptr, nullptr), plat::E_POINTER);
    EXPECT_EQ(d->HighlightDesktopDocList(nullptr, nullptr), plat::E_POINTER);
    EXPECT_EQ(d->ChangeGroup(nullptr, plat::VARIANT_TRUE, plat::Variant()), plat::E_POINTER);
    EXPECT_EQ(d->SelectDocuments(nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, 0), plat::E_POINTER);
    plat::Variant anything;
    EXPECT_EQ(d->AppIntOperation(&anything), E_FAIL);
    EXPECT_EQ(d->AppIntOperation(nullptr), E_FAIL);

    // Texts are cut to their fields: 256, 256 and 260 characters.
    IDispatch* byName = d;
    for (const auto& [property, chars] : {std::pair{"CacheServer", 256u}, {"LibraryGroup", 256u}, {"SOAPServerURL", 260u}}) {
        plat::Variant value = plat::Variant::ofText(std::string(300, 'x'));
        EXPECT_EQ(callByName(byName, property, plat::DISPATCH_PROPERTYPUT, {value}), S_OK) << property;
        EXPECT_EQ(getText(byName, property).size(), chars) << property;
    }

    // HideBrowserToolbar and HideBrowserStatusBar: yes, true or a number that is not 0.
    EXPECT_EQ(getText(byName, "HideBrowserToolbar"), "yes") << "set at construction";
    for (const auto& [text, on] : {std::pair{"TRUE", true}, {"yes", true}, {"2", true}, {"-1", true}, {"no", false},
                                   {"0", false}, {"abc", false}, {"", false}}) {
        for (const char* property : {"HideBrowserToolbar", "HideBrowserStatusBar"}) {
            plat::Variant value = plat::Variant::ofText(text);
            EXPECT_EQ(callByName(byName, property, plat::DISPATCH_PROPERTYPUT, {value}), S_OK);
            EXPECT_EQ(getText(byName, property), on ? "yes" : "no") << property << " = " << text;
        }
    }

    // No page cookie: a null text.
    BSTR cookie = nullptr;
    ASSERT_EQ(d->get__Cookie(&cookie), S_OK);
    EXPECT_EQ(cookie, nullptr);
}

TEST_F(DesktopTest, HelpAddressIsBesideThePage)
{
    struct Case {
        std::string container;
        std::string help;
    } cases[] = {
        {"c:\\site\\desk\\page.htm", "c:\\site\\desk\\help\\default.htm"},
        {"http://intranet/desk/page.htm", "http://intranet/desk/help/default.htm"},
        {"page.htm", "page.htmhelp/default.htm"},
        {"", ""},
    };
    writeLibraryList("Help", {});
    for (const Case& k : cases) {
        Desktop desktop;
        ASSERT_EQ(desktop.start("Help", "", nullptr, k.container), S_OK);
        EXPECT_EQ(getText(desktop.desktop, "HelpURL"), k.help) << k.container;
        EXPECT_EQ(getText(desktop.desktop, "DesktopURL"), "qandesktop:/desk/page.htm");
    }
}

TEST_F(DesktopTest, StatusMessagesKeepTheLastTwentyAndPaneZeroShowsThem)
{
    writeLibraryList("Status", {});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Status", "", "A=1"), S_OK);
    EXPECT_EQ(getText(desktop.desktop, "_Cookie"), "A=1");

    plat::UserInput user(*desktop.window);
    for (int i = 1; i <= 25; ++i) {
        plat::Variant text = plat::Variant::ofText("message " + std::to_string(i));
        EXPECT_EQ(callByName(desktop.desktop, "PostStatusMsg", plat::DISPATCH_METHOD, {text}), S_OK);
        if (i == 3) {
            EXPECT_EQ(desktop.desktop->PostStatusMsg(nullptr), S_OK) << "an empty text clears the pane only";
        }
    }
    EXPECT_EQ(desktop.window->itemText(statusPaneId(0)), "message 25");

    ASSERT_TRUE(user.click(statusPaneId(0))) << user.error();
    plat::Control* list = desktop.control(kPopupList);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->itemCount(), 20);
    EXPECT_EQ(list->itemText(0), "message 6") << "the 21st and later overwrote the oldest";
    EXPECT_EQ(list->itemText(19), "message 25");
    EXPECT_EQ(list->selection(), 19) << "scrolled to the newest";
    const plat::ControlRect pane = *desktop.control(statusPaneId(0))->placement();
    const plat::ControlRect popup = *list->placement();
    EXPECT_EQ(popup, (plat::ControlRect{pane.left, std::max(0, pane.top - 120), pane.right, pane.top}))
        << "the list opens above its pane";

    // A second click on the pane closes the list; pane 3 without a logged-in library opens nothing.
    ASSERT_TRUE(user.click(statusPaneId(0)));
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(user.click(statusPaneId(3)));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(DesktopTest, LibraryListsAndRecordsForOtherPrograms)
{
    writeLibraryList("Lists", {{"Pumps"}, {"Valves"}});
    Desktop desktop;

    // Before the window exists there is no library in use.
    plat::Variant unchanged = plat::Variant::ofI4(42);
    EXPECT_EQ(desktop.desktop->GetDesktopDocList(&unchanged, 1, nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(unchanged.vt, plat::VT_I4) << "no library in use: the caller's list is left alone";

    ASSERT_EQ(desktop.start("Lists"), S_OK);
    auto names = [&](INT flags) {
        plat::Variant list;
        EXPECT_EQ(desktop.desktop->GetDesktopLibList(&list, flags), S_OK);
        utlVyxList libs{};
        EXPECT_EQ(vyxdmobj_ClientLibListCreateFromVariant(&libs, &list), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < libs.dwNumInList; ++i)
            out.emplace_back(static_cast<const ClientLib*>(libs.pArray.get())[i].login.hdr.achName);
        vyxdmobj_ClientLibListFree(&libs);
        return out;
    };
    EXPECT_EQ(names(0), (std::vector<std::string>{"Pumps", "Valves"}));
    EXPECT_EQ(names(7), (std::vector<std::string>{"Pumps", "Valves"}));
    EXPECT_TRUE(names(2).empty()) << "none is logged in";
    EXPECT_TRUE(names(3).empty()) << "no tree selection";
    ASSERT_TRUE(plat::UserInput(*desktop.window).selectTreeItem(kTree, desktop.libraryNode("Valves")));
    EXPECT_EQ(names(3), std::vector<std::string>{"Valves"});
    EXPECT_EQ(names(4), std::vector<std::string>{"Valves"});

    // The record of a library by name, ignoring case, or of the current one.
    EXPECT_STREQ(desktop.record("pumps")->login.hdr.achName, "Pumps");
    EXPECT_STREQ(desktop.record("")->login.hdr.achName, "Valves");
    plat::Variant none;
    plat::Bstr unknown = plat::Bstr::fromUtf8("Nowhere");
    EXPECT_EQ(desktop.desktop->GetClientLibrary(unknown.get(), &none), E_FAIL);
    EXPECT_EQ(desktop.desktop->GetLibraryCfgData(unknown.get(), nullptr, nullptr), E_FAIL);

    // Configurations of a library that is not logged in are its empty ones.
    plat::Variant libCfg, clientCfg;
    plat::Bstr valves = plat::Bstr::fromUtf8("Valves");
    EXPECT_EQ(desktop.desktop->GetLibraryCfgData(valves.get(), &libCfg, &clientCfg), S_OK);
    DmObj* cfg = nullptr;
    vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg, nullptr);
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(cfg, &clientCfg), S_OK);
    EXPECT_EQ(cfg->hdr.objType, vyxDmObjTypeClientCfg);
    vyxdmobj_ObjectAllocFree(&cfg);

    // Folder links and refreshes need a logged-in current library.
    plat::Variant link;
    EXPECT_EQ(desktop.desktop->GetSelectedFolderLink(&link), E_FAIL);
    EXPECT_EQ(desktop.desktop->RefreshDesktopFolderList(nullptr), E_FAIL);
    plat::Variant folders;
    EXPECT_EQ(desktop.desktop->GetDesktopFolderList(&folders, 0), S_OK);
    INT highlighted = -1;
    plat::Variant ids;
    utlVyxList empty{};
    vyxdmobj_DocIdListWriteToVariant(&ids, &empty);
    EXPECT_EQ(desktop.desktop->HighlightDesktopDocList(&ids, &highlighted), S_OK);
    EXPECT_EQ(highlighted, 0);

    // The document selection without a current library, when it needs one.
    ASSERT_TRUE(plat::UserInput(*desktop.window).selectTreeItem(kTree, desktop.control(kTree)->treeRoot()));
    plat::Variant docs;
    const std::size_t before = boxes().size();
    EXPECT_EQ(desktop.desktop->SelectDocuments(&docs, 0, nullptr, nullptr, nullptr, 0x200, 0, nullptr, 0), E_FAIL);
    ASSERT_EQ(boxes().size(), before + 1);
    EXPECT_EQ(boxes().back(), "Libraries: Please select a library in the desktop first.");
}

TEST_F(DesktopTest, AKeyboardSelectionWaitsForTheUserToRestAClickAppliesAtOnce)
{
    writeLibraryList("Lists", {{"Pumps"}, {"Valves"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Lists"), S_OK);
    plat::UserInput user(*desktop.window);
    // The current library's name; empty when none is current.
    auto current = [&]() -> std::string {
        plat::Variant v;
        plat::Bstr none = plat::Bstr::fromUtf8("");
        return desktop.desktop->GetClientLibrary(none.get(), &v) == S_OK ? desktop.record("")->login.hdr.achName
                                                                          : "";
    };
    const plat::TreeItem root = desktop.control(kTree)->treeRoot();
    const plat::TreeItem pumps = desktop.libraryNode("Pumps");
    const plat::TreeItem valves = desktop.libraryNode("Valves");

    ASSERT_TRUE(user.selectTreeItem(kTree, pumps));
    EXPECT_EQ(current(), "Pumps") << "a click applies at once";
    EXPECT_FALSE(desktop.window->hasTimer(kTreeTimer));

    // The arrow keys move on; the node they rest on is applied after the pause.
    ASSERT_TRUE(user.selectTreeItem(kTree, root, plat::ControlEvent::kByKeyboard));
    EXPECT_EQ(current(), "Pumps") << "nothing applied while the keys move";
    ASSERT_TRUE(desktop.window->hasTimer(kTreeTimer));
    plat::sendMessage(desktop.window->handle(), plat::WM_TIMER, kTreeTimer);
    EXPECT_EQ(current(), "") << "the root has no library";
    EXPECT_FALSE(desktop.window->hasTimer(kTreeTimer)) << "the timer fires once";

    // A click drops a keyboard selection still waiting.
    ASSERT_TRUE(user.selectTreeItem(kTree, valves));
    ASSERT_TRUE(user.selectTreeItem(kTree, root, plat::ControlEvent::kByKeyboard));
    ASSERT_TRUE(user.selectTreeItem(kTree, pumps));
    EXPECT_EQ(current(), "Pumps");
    EXPECT_FALSE(desktop.window->hasTimer(kTreeTimer));
}

TEST_F(DesktopTest, ARightToLeftLanguageMirrorsTheWindow)
{
    writeLibraryList("Lists", {{"Pumps"}});
    for (const char* language : {"ENU", "HEB"}) {
        qantest::ScopedEnvironment setting("QAN_LANGUAGE", std::string(language));
        Desktop desktop;
        ASSERT_EQ(desktop.start("Lists"), S_OK) << language;
        EXPECT_EQ(desktop.window->rightToLeft(), std::string(language) == "HEB");
    }
}

// Runs the peer program; the calls it makes run on this thread's window, so
// the thread keeps pumping until the peer has ended. Its output and exit code.
std::pair<std::string, int> runPeer()
{
    std::string output;
    int status = -1;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (FILE* peer = popen(QAN_DSK_TEST_PEER, "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, peer))
                output += buffer;
            status = WEXITSTATUS(pclose(peer));
        }
        done = true;
    });
    while (!done) {
        plat::pumpMessages();
        plat::waitForMessages(10);
    }
    reader.join();
    return {output, status};
}

TEST_F(DesktopTest, ASecondProgramFindsTheDesktopAndReadsItsLibraries)
{
    writeLibraryList("Peer", {{"Pumps"}, {"Valves"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Peer"), S_OK);
    const auto [output, status] = runPeer();
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ready 1\nlibrary Pumps\nlibrary Valves\n");

    desktop.site->DestroyControlWindow();
    EXPECT_EQ(runPeer().second, 3) << "no desktop after the close";
}

// ---- Library records and groups ---------------------------------------------------------------

// The record of a logged-in session of user jsmith in one of two groups.
plat::Variant loggedInRecord(Record lib, const char* group)
{
    vyxdmobj_SessionLogout(&lib->session);
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, lib->login.hdr.achName);
    setText(s.holdfast.achUser, "jsmith");
    setText(s.holdfast.achGroup, group);
    for (const char* name : {"Design", "Review"}) {
        NameEntry entry{};
        setText(entry.achName, name);
        vyxdmobj_NameListAdd(&s.holdfast.groups, &entry);
    }
    s.lLoggedIn = 1;
    plat::Variant v;
    vyxdmobj_ClientLibWriteToVariant(&v, lib.get());
    return v;
}

TEST_F(DesktopTest, UpdatedRecordsAndGroupChanges)
{
    writeLibraryList("Groups", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Groups"), S_OK);
    IVyxDmsDesktop* d = desktop.desktop;
    auto group = [&] {
        char user[257], g[257];
        const Record lib = desktop.record("Pumps");
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, g, sizeof g, &lib->session);
        return std::string(g);
    };
    plat::Variant pumps = plat::Variant::ofText("Pumps");
    plat::Bstr design = plat::Bstr::fromUtf8("Design");
    EXPECT_EQ(d->ChangeGroup(design.get(), plat::VARIANT_FALSE, pumps), E_FAIL) << "not logged in";

    // A record whose name differs only in case is found but changes nothing;
    // the library it names is made active and, as it is not logged in, its
    // login is asked for. The user cancels: the library stays logged out.
    std::string loginCaption;
    int loginsAsked = 0;
    ui.answerOnce(kLoginDialog, [&](plat::DialogDriver& login) {
        ++loginsAsked;
        loginCaption = login.caption();
        login.press(plat::IDCANCEL);
    });
    Record other = desktop.record("Pumps");
    setText(other->login.hdr.achName, "PUMPS");
    EXPECT_EQ(d->SetClientLibrary(loggedInRecord(std::move(other), "Design"), plat::VARIANT_TRUE), S_OK);
    EXPECT_EQ(desktop.control(kTree)->treeSelection(), desktop.libraryNode("Pumps")) << "made active";
    plat::pumpMessages();
    EXPECT_EQ(loginsAsked, 1);
    EXPECT_EQ(loginCaption, "Log in to Pumps");
    EXPECT_EQ(desktop.record("Pumps")->session.lLoggedIn, 0);
    EXPECT_EQ(desktop.window->itemText(statusPaneId(2)), "");
    EXPECT_TRUE(boxes().empty()) << "a cancelled login is no error: " << ::testing::PrintToString(boxes());

    // The login hands over its record: the desktop takes it and its configuration.
    EXPECT_EQ(d->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"), plat::VARIANT_TRUE), S_OK);
    EXPECT_EQ(desktop.record("Pumps")->session.lLoggedIn, 1);
    EXPECT_EQ(desktop.control(kTree)->treeSelection(), desktop.libraryNode("Pumps")) << "made active";
    EXPECT_EQ(desktop.window->itemText(statusPaneId(2)), "User: jsmith");
    EXPECT_EQ(desktop.window->itemText(statusPaneId(3)), "Group: Design");

    struct Case {
        const char* group;
        const char* library;   // null: the current library
        HRESULT result;
        const char* after;
    } cases[] = {
        {"review", "Pumps", S_OK, "Review"},
        {"Review", nullptr, S_OK, "Review"},
        {"Nobody", "Pumps", E_FAIL, "Review"},
        {"Design", "Elsewhere", plat::E_INVALIDARG, "Review"},
        {"DESIGN", nullptr, S_OK, "Design"},
    };
    auto groupBoxes = [&] {
        const auto all = boxes();
        return std::count_if(all.begin(), all.end(),
                             [](const std::string& box) { return box.find("group could not") != std::string::npos; });
    };
    for (const Case& k : cases) {
        plat::Bstr g = plat::Bstr::fromUtf8(k.group);
        plat::Variant library = k.library ? plat::Variant::ofText(k.library) : plat::Variant();
        EXPECT_EQ(d->ChangeGroup(g.get(), plat::VARIANT_FALSE, library), k.result) << k.group;
        EXPECT_EQ(group(), k.after) << k.group;
    }
    EXPECT_EQ(groupBoxes(), 0) << "without the messages flag nothing is shown";

    // The last group is remembered only when the desktop INI says so.
    char value[64] = {};
    for (const auto& [remember, written] : {std::pair{"no", false}, {"0", false}, {"Yes", true}, {"1", true}}) {
        ASSERT_EQ(vyxcache_clientSetDesktopIniValue(remember, "Library", "RememberLastUser"), S_OK);
        ASSERT_EQ(vyxcache_clientSetDesktopIniValue("", "Library", "LastGroup_Pumps_jsmith"), S_OK);
        const char* next = group() == "Design" ? "Review" : "Design";
        plat::Bstr g = plat::Bstr::fromUtf8(next);
        EXPECT_EQ(d->ChangeGroup(g.get(), plat::VARIANT_TRUE, pumps), S_OK);
        vyxcache_clientGetDesktopIniValue(value, sizeof value, "Library", "LastGroup_Pumps_jsmith");
        EXPECT_EQ(std::string(value), written ? next : "") << remember;
    }
    // The group that is current already changes nothing, not even the INI.
    ASSERT_EQ(vyxcache_clientSetDesktopIniValue("", "Library", "LastGroup_Pumps_jsmith"), S_OK);
    plat::Bstr same = plat::Bstr::fromUtf8(group());
    EXPECT_EQ(d->ChangeGroup(same.get(), plat::VARIANT_TRUE, pumps), S_OK);
    vyxcache_clientGetDesktopIniValue(value, sizeof value, "Library", "LastGroup_Pumps_jsmith");
    EXPECT_STREQ(value, "");

    // A failure with the messages flag is shown.
    plat::Bstr nobody = plat::Bstr::fromUtf8("Nobody");
    const std::size_t shown = boxes().size();
    EXPECT_EQ(d->ChangeGroup(nobody.get(), plat::VARIANT_TRUE, pumps), E_FAIL);
    ASSERT_EQ(boxes().size(), shown + 1);
    EXPECT_NE(boxes().back().find("The group could not be changed to Nobody."), std::string::npos) << boxes().back();

    // The group pane lists the groups; choosing one changes to it.
    plat::UserInput user(*desktop.window);
    ASSERT_TRUE(user.click(statusPaneId(3)));
    plat::Control* list = desktop.control(kPopupList);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->itemCount(), 2);
    const int other2 = list->findItemText(group() == "Design" ? "Review" : "Design");
    const std::string chosen = list->itemText(other2);
    ASSERT_TRUE(user.doubleClick(kPopupList, other2)) << user.error();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(group(), chosen);

    // The logout's record: the library's node closes.
    Record out = desktop.record("Pumps");
    vyxdmobj_SessionLogout(&out->session);
    plat::Variant v;
    vyxdmobj_ClientLibWriteToVariant(&v, out.get());
    EXPECT_EQ(d->SetClientLibrary(v, plat::VARIANT_FALSE), S_OK);
    EXPECT_EQ(desktop.record("Pumps")->session.lLoggedIn, 0);
    EXPECT_FALSE(desktop.control(kTree)->treeItemExpanded(desktop.libraryNode("Pumps")));
    // The library stays the current one; who was logged in goes.
    EXPECT_EQ(desktop.window->itemText(statusPaneId(1)), "Library: Pumps");
    EXPECT_EQ(desktop.window->itemText(statusPaneId(2)), "");
    EXPECT_EQ(desktop.window->itemText(statusPaneId(3)), "");

    // A user in no group is shown no group.
    EXPECT_EQ(d->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), ""), plat::VARIANT_TRUE), S_OK);
    EXPECT_EQ(desktop.window->itemText(statusPaneId(2)), "User: jsmith");
    EXPECT_EQ(desktop.window->itemText(statusPaneId(3)), "");
}

// The client configuration every user of a library gets, with or without
// the message pane.
void writeClientConfiguration(const std::string& library, bool messagePane)
{
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg, nullptr), S_OK);
    auto* cfg = reinterpret_cast<ClientCfg*>(object);
    setText(cfg->hdr.achName, "Default Template");
    cfg->dwFlags2 = messagePane ? 1u : 0u;
    ASSERT_EQ(vyxcache_serverWriteObject(object, library.c_str(), &kEveryRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
}

TEST_F(DesktopTest, TheMessagePaneHoldsTheMessageViewWhileALibraryThatAsksForItIsCurrent)
{
    writeLibraryList("Messages", {{"Pumps"}, {"Valves"}});
    writeClientConfiguration("Pumps", true);
    writeClientConfiguration("Valves", false);
    const std::string log = (qantest::dataHome() / "message-view.log").string();
    qantest::ScopedEnvironment logged("QAN_DSK_TEST_MSGVW_LOG", log);
    auto sessionsStarted = [&] {
        std::ifstream in(log);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        std::remove(log.c_str());
        return lines;
    };
    constexpr const char* kNotCreated = "The message view could not be created; the desktop works without it.";
    struct Case {
        const char* what;
        bool installed;
        const char* withInterface;
        const char* start;   // StartSession's result
        bool pane;
        int sessions;
    } cases[] = {
        {"no control installed", false, "yes", "0", false, 0},
        {"a session started", true, "yes", "0", true, 1},
        {"no session to start now", true, "yes", "0x80070057", true, 1},
        {"a session that fails", true, "yes", "0x80004005", false, 1},
        {"a control without the interface", true, "no", "0", false, 0},
    };
    for (const Case& k : cases) {
        if (k.installed) {
            ASSERT_EQ(plat::registerComClass(QAN_DSK_TEST_MSGVW, {CLSID_MsgVwCtrl, "message view", nullptr,
                                                                  kMsgVwProgId, "Apartment", nullptr, false, false}),
                      S_OK);
        }
        qantest::ScopedEnvironment withInterface("QAN_DSK_TEST_MSGVW_INTERFACE", k.withInterface);
        qantest::ScopedEnvironment start("QAN_DSK_TEST_MSGVW_START", k.start);
        // The libraries here have no server behind them: of what is shown
        // only the pane's message counts.
        auto toldNotCreated = [&] {
            const auto all = boxes();
            return std::count(all.begin(), all.end(), std::string("Libraries: ") + kNotCreated);
        };
        const auto before = toldNotCreated();
        Desktop desktop;
        ASSERT_EQ(desktop.start("Messages"), S_OK) << k.what;
        auto paneShown = [&] {
            plat::Control* host = desktop.control(kMessageHost);
            return host != nullptr && host->isVisible();
        };
        EXPECT_FALSE(paneShown()) << k.what << ": no pane before a library is current";

        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"),
                                                    plat::VARIANT_TRUE),
                  S_OK);
        EXPECT_EQ(paneShown(), k.pane) << k.what;
        EXPECT_EQ(sessionsStarted(), k.sessions) << k.what;
        EXPECT_EQ(toldNotCreated(), before + (k.installed ? 0 : 1)) << k.what;

        // A library without the pane hides it; back on the first library
        // the pane that stayed shows again without a second session.
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Valves"), "Design"),
                                                    plat::VARIANT_TRUE),
                  S_OK);
        EXPECT_FALSE(paneShown()) << k.what;
        EXPECT_EQ(sessionsStarted(), 0) << k.what;
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"),
                                                    plat::VARIANT_TRUE),
                  S_OK);
        EXPECT_EQ(paneShown(), k.pane) << k.what;
        EXPECT_EQ(sessionsStarted(), k.pane ? 0 : k.sessions) << k.what << ": a pane that went is tried again";
    }
}

// ---- Layout ----------------------------------------------------------------------------------

plat::ControlRect placed(Desktop& desktop, int id)
{
    const plat::Control* c = desktop.control(id);
    const plat::ControlRect* r = c ? c->placement() : nullptr;
    EXPECT_NE(r, nullptr) << "control " << id << " is placed";
    return r ? *r : plat::ControlRect{};
}

// The tree, the bar beside it and the list share one row, edge to edge.
void expectTreeAndListRow(Desktop& desktop, const std::string& at)
{
    const plat::ControlRect tree = placed(desktop, kTree);
    const plat::ControlRect list = placed(desktop, kDocList);
    const plat::ControlRect border = placed(desktop, kListBorder);
    EXPECT_EQ(border.top, tree.top) << at;
    EXPECT_EQ(border.bottom, tree.bottom) << at;
    EXPECT_EQ(border.left, tree.right) << at;
    EXPECT_EQ(list.left, border.right) << at;
    EXPECT_EQ(list.bottom, tree.bottom) << at;
    EXPECT_GE(list.height(), 0) << at;
}

const int kMainLast = static_cast<int>(menuCommandId(kMenuMain, 1));
const int kLibraryFirst = static_cast<int>(menuCommandId(kMenuLibrary, 0));
const int kLibraryLast = static_cast<int>(menuCommandId(kMenuLibrary, 1));

// The rows from the top: main toolbar, library toolbar, tree and list,
// status bar, lower toolbar (empty here: no height), four pixels apart.
TEST_F(DesktopTest, TheRowsFollowTheWindowAndTheTreeAndListRowNeverGoesBelowNothing)
{
    writeLibraryList("Layout", {{"Pumps"}, {"Valves"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Layout"), S_OK);
    plat::Window& w = *desktop.window;
    struct Size {
        int width;
        int height;
    } sizes[] = {{900, 640}, {640, 900}, {900, 40}, {120, 300}, {120, 0}};
    for (const Size& size : sizes) {
        const std::string at = std::to_string(size.width) + " x " + std::to_string(size.height);
        w.move({0, 0, size.width, size.height});
        const plat::ControlRect main = placed(desktop, kMainLast);
        const plat::ControlRect library = placed(desktop, kLibraryLast);
        const plat::ControlRect tree = placed(desktop, kTree);
        const plat::ControlRect list = placed(desktop, kDocList);
        const plat::ControlRect pane0 = placed(desktop, statusPaneId(0));

        EXPECT_EQ(placed(desktop, kLibraryFirst).top, main.bottom + 4) << at;
        EXPECT_EQ(tree.top, library.bottom + 4) << at;
        const int libraryHeight = library.bottom - (main.bottom + 4);
        const int rest = size.height - main.bottom - libraryHeight - pane0.height() - 16;
        EXPECT_EQ(tree.height(), std::max(0, rest)) << at;
        expectTreeAndListRow(desktop, at);
        EXPECT_EQ(list.right, size.width) << at;
        EXPECT_EQ(pane0.top, tree.bottom + 4) << at;
        if (rest >= 0)
            EXPECT_EQ(pane0.bottom + 4, size.height) << at << ": the empty lower toolbar takes nothing";
        else
            EXPECT_EQ(list.height(), 0) << at;

        const int edges[] = {size.width / 3, 5 * size.width / 9, 7 * size.width / 9, size.width};
        int left = 0;
        for (int pane = 0; pane < kStatusPaneCount; ++pane) {
            const plat::ControlRect r = placed(desktop, statusPaneId(pane));
            EXPECT_EQ(r.left, left) << at << ", pane " << pane;
            EXPECT_EQ(r.right, edges[pane]) << at << ", pane " << pane;
            EXPECT_EQ(r.top, pane0.top) << at << ", pane " << pane;
            left = r.right;
        }
    }
    w.move({0, 0, 900, 640});
    std::vector<int> rights;
    for (int pane = 0; pane < kStatusPaneCount; ++pane)
        rights.push_back(placed(desktop, statusPaneId(pane)).right);
    EXPECT_EQ(rights, (std::vector<int>{300, 500, 700, 900}));
}

TEST_F(DesktopTest, AToolbarWithoutButtonsTakesNoHeight)
{
    writeMenu("", "mainmenu", {});
    writeLibraryList("Layout", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Layout"), S_OK);
    desktop.window->move({0, 0, 900, 640});
    EXPECT_FALSE(desktop.control(static_cast<int>(menuCommandId(kMenuMain, 0)))->isVisible());
    EXPECT_EQ(placed(desktop, kLibraryFirst).top, 4) << "the main toolbar's row is empty";
}

// Dragging the border between the tree and the list moves it along their
// row; neither changes rows, and neither goes below ten pixels.
TEST_F(DesktopTest, TheBorderBetweenTreeAndListMovesAlongItsRowOnly)
{
    writeLibraryList("Layout", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Layout"), S_OK);
    plat::Window& w = *desktop.window;
    w.move({0, 0, 900, 640});
    const plat::ControlRect before = placed(desktop, kTree);
    EXPECT_EQ(before.width(), 300);
    plat::UserInput in(w);
    const std::pair<int, int> drags[] = {{50, 350}, {-120, 230}, {-5000, 10}, {5000, 886}};
    for (const auto& [offset, treeWidth] : drags) {
        ASSERT_TRUE(in.dragBar(kListBorder, offset)) << in.error();
        const plat::ControlRect tree = placed(desktop, kTree);
        EXPECT_EQ(tree.width(), treeWidth) << offset;
        EXPECT_EQ(tree.top, before.top) << offset;
        EXPECT_EQ(tree.bottom, before.bottom) << offset;
        expectTreeAndListRow(desktop, "dragged " + std::to_string(offset));
        EXPECT_GE(placed(desktop, kDocList).width(), 10) << offset;
    }
    w.move({0, 0, 500, 400});
    EXPECT_EQ(placed(desktop, kTree).width(), 500 - 4 - 10) << "a narrower window keeps room for the list";
    ASSERT_TRUE(in.dragBar(kListBorder, -236)) << in.error();
    w.move({0, 0, 1000, 400});
    EXPECT_EQ(placed(desktop, kTree).width(), 500) << "the tree keeps its half of the width";
}

// The message pane comes in below the tree at the lower third of the
// column and keeps its share when the window changes size, also after the
// user moved the bar between them.
TEST_F(DesktopTest, TheMessagePaneKeepsItsShareOfTheTreeColumn)
{
    writeLibraryList("Messages", {{"Pumps"}});
    writeClientConfiguration("Pumps", true);
    ASSERT_EQ(plat::registerComClass(QAN_DSK_TEST_MSGVW, {CLSID_MsgVwCtrl, "message view", nullptr, kMsgVwProgId,
                                                          "Apartment", nullptr, false, false}),
              S_OK);
    qantest::ScopedEnvironment withInterface("QAN_DSK_TEST_MSGVW_INTERFACE", "yes");
    qantest::ScopedEnvironment start("QAN_DSK_TEST_MSGVW_START", "0");
    Desktop desktop;
    ASSERT_EQ(desktop.start("Messages"), S_OK);
    plat::Window& w = *desktop.window;
    w.move({0, 0, 900, 640});
    const plat::ControlRect column = placed(desktop, kTree);
    EXPECT_FALSE(desktop.control(kSplitter)->isVisible()) << "the tree alone fills its column";

    ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"), plat::VARIANT_TRUE),
              S_OK);
    ASSERT_TRUE(desktop.control(kMessageHost)->isVisible());
    auto share = [&] {
        const plat::ControlRect tree = placed(desktop, kTree);
        const plat::ControlRect bar = placed(desktop, kSplitter);
        const plat::ControlRect host = placed(desktop, kMessageHost);
        EXPECT_EQ(bar.top, tree.bottom);
        EXPECT_EQ(bar.height(), 4);
        EXPECT_EQ(host.top, bar.bottom);
        EXPECT_EQ(host.left, tree.left);
        EXPECT_EQ(host.right, tree.right);
        return std::pair<int, int>{tree.height(), host.bottom - tree.top};
    };
    // The library's toolbars came after the pane: two thirds of the column
    // as it was then, kept as the column changed.
    auto [tree, height] = share();
    EXPECT_EQ(height, column.height() - (placed(desktop, kTree).top - column.top));
    EXPECT_NEAR(static_cast<double>(tree) / height, 2.0 / 3.0, 1.0 / height + 1e-4);
    EXPECT_TRUE(desktop.control(kSplitter)->isVisible());

    double wanted = 2.0 / 3.0;
    int measuredAt = 1 << 20;   // the column's height where the share was seen
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            plat::UserInput in(w);
            ASSERT_TRUE(in.dragBar(kSplitter, -150)) << in.error();
            std::tie(tree, height) = share();
            wanted = static_cast<double>(tree) / height;
            measuredAt = height;
            EXPECT_LT(wanted, 0.4);
        }
        for (int windowHeight : {900, 480, 1200, 640}) {
            w.move({0, 0, 900, windowHeight});
            std::tie(tree, height) = share();
            EXPECT_NEAR(static_cast<double>(tree) / height, wanted, 1.0 / height + 1.0 / measuredAt + 1e-4)
                << windowHeight;
        }
    }

    plat::UserInput in(w);
    ASSERT_TRUE(in.doubleClickBar(kSplitter)) << in.error();
    std::tie(tree, height) = share();
    EXPECT_EQ(tree, height / 2) << "a double click puts the bar in the middle";
}

// The lines of a module's trace log that contain a text.
int traceLines(const char* module, const std::string& text)
{
    std::ifstream log(qantest::dataHome() / "logs" / (std::string(module) + ".log"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

// ---- Commands ----------------------------------------------------------------------------------

// A toolbar button posts its command, which runs once the button is done;
// while the desktop is busy (a command runs, or another caller said so)
// posted commands are dropped, not queued.
// The main toolbar has a drop-down button per submenu entry, its id 256
// plus the entry's index; pressing it opens that submenu under the button.
TEST_F(DesktopTest, TheMainToolbarOpensItsSubmenusUnderTheirButtons)
{
    writeMenuEntries("", "mainmenu",
                     {submenuEntry("&Documents", "documents"), commandEntry("&About", 3), submenuEntry("&Tools", "tools")});
    writeMenu("", "tools", {{"&Options", 3}, {"&Refresh", 43}});
    writeLibraryList("Main", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Main"), S_OK);
    std::vector<int> shown;
    for (int k = 0; k < 4; ++k)
        if (desktop.control(static_cast<int>(menuCommandId(kMenuMain, k)))->isVisible())
            shown.push_back(static_cast<int>(menuCommandId(kMenuMain, k)));
    EXPECT_EQ(shown, (std::vector<int>{256, 258}));
    EXPECT_EQ(desktop.window->itemText(258), "&Tools");
    EXPECT_EQ(desktop.control(258)->toolTip(), "");
    EXPECT_EQ(desktop.control(static_cast<int>(menuCommandId(kMenuLibrary, 1)))->toolTip(), "Log &out");
    EXPECT_EQ(desktop.control(static_cast<int>(menuCommandId(kMenuList, 0)))->toolTip(), "Refresh the document list");

    desktop.window->move({40, 30, 900, 640});
    ui.answerMenuOnce([](const plat::Menu&) { return 0u; });
    plat::UserInput user(*desktop.window);
    ASSERT_TRUE(user.click(258)) << user.error();
    plat::pumpMessages();
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(ui.menus()[0].items, (std::vector<std::string>{"&Options", "&Refresh"}));
    const plat::ControlRect button = *desktop.control(258)->placement();
    EXPECT_EQ(ui.menus()[0].x, 40 + button.left);
    EXPECT_EQ(ui.menus()[0].y, 30 + button.bottom - 1);

    // A main-toolbar entry that is no submenu opens nothing.
    plat::postMessage(desktop.window->handle(), kDropDownMessage, 1);
    plat::postMessage(desktop.window->handle(), kDropDownMessage, 7);
    plat::pumpMessages();
    EXPECT_EQ(ui.menus().size(), 1u);
}

// What the command library gives for a command at 23 pixels: its own
// picture, or its alternate (the disabled form); nothing when it has none.
std::optional<plat::Image> commandPicture(LONG command, BOOL alternate)
{
    DWORD list = 0;
    const int index = vyxDmCmdAddCmdImageToImageListById(&list, command, 23, alternate);
    std::optional<plat::Image> picture = plat::imageListImage(plat::ImageListHandle{list}, index);
    plat::destroyImageList(plat::ImageListHandle{list});
    return picture;
}

std::optional<plat::Image> buttonPicture(plat::Control* button, bool disabled = false)
{
    return plat::imageListImage(disabled ? button->disabledImageList() : button->imageList(), button->image());
}

TEST_F(DesktopTest, ToolbarButtonsShowTheirCommandsPicturesAndTheDefaultOneOtherwise)
{
    MenuEntry separator{};
    separator.lType = 4;
    writeMenuEntries("", "library",
                     {commandEntry("Log &in", kCommandLogin), separator, commandEntry("&Check in", 10),
                      commandEntry("&Unpictured", 999), submenuEntry("&More", "more")});
    writeLibraryList("Pictures", {{"Pumps"}});
    plat::ImageListHandle libraryLists[2];
    plat::ImageListHandle mainLists[2];
    {
        Desktop desktop;
        ASSERT_EQ(desktop.start("Pictures"), S_OK);
        auto libraryButton = [&](int k) { return desktop.control(static_cast<int>(menuCommandId(kMenuLibrary, k))); };
        plat::Control* login = libraryButton(0);
        libraryLists[0] = login->imageList();
        libraryLists[1] = login->disabledImageList();
        int width = 0, height = 0;
        ASSERT_TRUE(plat::imageListSize(libraryLists[0], &width, &height));
        EXPECT_EQ(std::pair(width, height), std::pair(23, 23));
        ASSERT_TRUE(libraryLists[1]);
        EXPECT_NE(libraryLists[0], libraryLists[1]);

        // Picture 0 of both lists is bitmap 103, its 0x808000 ground clear.
        const auto fallback = plat::imageListImage(libraryLists[0], 0);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->pixel(0, 0) >> 24, 0u) << "the mask colour is transparent";
        EXPECT_EQ(plat::imageListImage(libraryLists[1], 0), fallback);

        const struct {
            int index;
            LONG command;
            bool alternateOfItsOwn;
        } commands[] = {{0, kCommandLogin, false}, {2, 10, true}};
        for (const auto& c : commands) {
            plat::Control* button = libraryButton(c.index);
            EXPECT_TRUE(button->isVisible()) << c.command;
            EXPECT_GT(button->image(), 0) << c.command;
            EXPECT_EQ(button->imageList(), libraryLists[0]) << "one list for the whole toolbar";
            EXPECT_EQ(buttonPicture(button), commandPicture(c.command, 0)) << c.command;
            EXPECT_EQ(buttonPicture(button, true), commandPicture(c.command, 1)) << c.command;
            EXPECT_EQ(buttonPicture(button) != buttonPicture(button, true), c.alternateOfItsOwn) << c.command;
        }
        EXPECT_FALSE(commandPicture(999, 0));
        EXPECT_EQ(libraryButton(3)->image(), 0) << "a command without a picture shows the default one";
        EXPECT_FALSE(libraryButton(1)->isVisible()) << "the separator is a gap";
        EXPECT_EQ(libraryButton(3)->hotTextColour(), plat::Control::kNoHotColour);

        // The list toolbar's refresh button shows the refresh command's picture.
        plat::Control* refresh = desktop.control(static_cast<int>(menuCommandId(kMenuList, 0)));
        EXPECT_EQ(buttonPicture(refresh), commandPicture(kCommandRefresh, 0));

        // The main toolbar's drop-down buttons: bitmap 100, and 101 while
        // the mouse is over them, 11 by 16; their text turns green then.
        plat::Control* documents = desktop.control(static_cast<int>(menuCommandId(kMenuMain, 0)));
        mainLists[0] = documents->imageList();
        mainLists[1] = documents->hotImageList();
        ASSERT_TRUE(plat::imageListSize(mainLists[0], &width, &height));
        EXPECT_EQ(std::pair(width, height), std::pair(11, 16));
        EXPECT_EQ(documents->image(), 0);
        const plat::ModuleHandle rscs = plat::openLanguageLibrary("QanRscs", "ENU");
        const auto strip = plat::loadBitmap(rscs, 100);
        plat::unloadModule(rscs);
        ASSERT_TRUE(strip);
        const auto shown = buttonPicture(documents);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixel(5, 8), strip->pixel(5, 8) | 0xFF000000u);
        EXPECT_EQ(shown->pixel(0, 0) >> 24, 0u);
        const auto hot = plat::imageListImage(mainLists[1], 0);
        ASSERT_TRUE(hot);
        EXPECT_NE(hot, shown) << "the hot picture is another";
        EXPECT_EQ(documents->hotTextColour(), 0x00A000u);

        // A library whose client configuration names its own library menu,
        // without the text flag: the toolbar is filled anew, its buttons
        // show their pictures alone and tell their labels as tips, and the
        // lists they had are gone.
        writeMenu("Pumps", "pumps tools", {{"&Search", 38}});
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg, nullptr),
                  S_OK);
        auto* cfg = reinterpret_cast<ClientCfg*>(object);
        setText(cfg->hdr.achName, "Default Template");
        setText(cfg->achText41, "pumps tools");
        ASSERT_EQ(vyxcache_serverWriteObject(object, "Pumps", &kEveryRead, 0), S_OK);
        vyxdmobj_ObjectAllocFree(&object);
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"),
                                                    plat::VARIANT_TRUE),
                  S_OK);
        plat::Control* search = libraryButton(0);
        EXPECT_EQ(desktop.window->itemText(search->id()), "");
        EXPECT_EQ(search->toolTip(), "&Search");
        EXPECT_EQ(buttonPicture(search), commandPicture(38, 0));
        EXPECT_FALSE(libraryButton(2)->isVisible());
        EXPECT_GT(placed(desktop, search->id()).width(), 23) << "the picture has room";
        for (const plat::ImageListHandle old : libraryLists)
            EXPECT_FALSE(plat::isImageList(old)) << "a list replaced is destroyed";
        libraryLists[0] = search->imageList();
        libraryLists[1] = search->disabledImageList();
    }
    for (const plat::ImageListHandle held : {libraryLists[0], libraryLists[1], mainLists[0], mainLists[1]})
        EXPECT_FALSE(plat::isImageList(held)) << "the toolbars' lists go with the desktop";
}

// A library whose client configuration names no library menu of its own
// keeps the default library toolbar after the login, labels and all.
TEST_F(DesktopTest, TheDefaultLibraryToolbarKeepsItsLabelsAfterTheLogin)
{
    writeMenuEntries("", "library", {commandEntry("Log &in", kCommandLogin), commandEntry("Log &out", 24)});
    writeLibraryList("Labels", {{"Pumps"}});
    writeLibrarySettings("Pumps");
    Desktop desktop;
    ASSERT_EQ(desktop.start("Labels"), S_OK);
    const auto labels = [&] {
        return std::vector<std::string>{
            desktop.window->itemText(static_cast<int>(menuCommandId(kMenuLibrary, 0))),
            desktop.window->itemText(static_cast<int>(menuCommandId(kMenuLibrary, 1)))};
    };
    const std::vector<std::string> before = labels();
    EXPECT_EQ(before, (std::vector<std::string>{"Log &in", "Log &out"}));
    ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"), plat::VARIANT_TRUE),
              S_OK);
    EXPECT_EQ(labels(), before);
}

// The library's own menu names plug-ins: each button of a menu plug-in
// shows the picture its kind calls for, and anything that cannot be had
// leaves the default picture (0).
TEST_F(DesktopTest, PluginButtonsShowTheirPlugInsPictures)
{
    writeLibraryList("Plugins", {{"Pumps"}});
    const std::filesystem::path folder = qantest::freshFolder("plugins");
    const std::string tool =
        installTestPlugin(QAN_DSK_TEST_PLUGIN, folder, "PlugTool",
                          {{"PLUGTOOL", squareXpm(23, "#2040C0")}, {"BITMAP_7", squareXpm(4, "#C02040")}})
            .string();
    std::ofstream(folder / "viewer.exe") << "#!/bin/sh\n";
    writePlugin("Pumps", "help", 1, 1);
    writePlugin("Pumps", "tool", 1, 0, tool, "PLUGTOOL");
    writePlugin("Pumps", "numbered", 1, 0, tool, "#7");
    writePlugin("Pumps", "unpictured", 1, 0, tool, "NOSUCHICON");
    writePlugin("Pumps", "gone", 1, 0, (folder / "Gone.dll").string(), "PLUGTOOL");
    writePlugin("Pumps", "viewer", 1, 0, (folder / "viewer.exe").string());
    writePlugin("Pumps", "lost program", 1, 0, (folder / "lost.exe").string());
    writePlugin("Pumps", "no files", 1, 0);
    writePlugin("Pumps", "service", 3, 0, tool, "PLUGTOOL");
    // What each button shows: nothing stands for the default picture.
    plat::Image blue{23, 23, std::vector<std::uint32_t>(23 * 23, 0xFF2040C0u)};
    plat::Image red{23, 23, std::vector<std::uint32_t>(23 * 23, 0xFFC02040u)};
    for (int x = 0; x < 23; ++x)
        blue.pixels[static_cast<std::size_t>(x)] = 0;   // the mask colour's row is clear
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 23; ++x)
            red.pixels[static_cast<std::size_t>(y * 23 + x)] = 0;   // one of four rows, scaled to 23
    const struct {
        const char* label;
        const char* plugin;
        std::optional<plat::Image> picture;
    } buttons[] = {
        {"&Help", "help", plat::shellSmallIcon("*.htm", 23)},   // a link: the desktop's web page
        {"&Tool", "tool", blue},                                // the library's icon, its mask clear
        {"&Numbered", "numbered", red},                         // "#7": the library's bitmap 7
        {"&Unpictured", "unpictured", std::nullopt},            // the library has no such icon
        {"&Gone", "gone", std::nullopt},                        // the library is not there
        // A program: the desktop's picture of it (it carries none of its own).
        {"&Viewer", "viewer", plat::shellSmallIcon((folder / "viewer.exe").string(), 23)},
        {"&Lost", "lost program", std::nullopt},                // the program is not there
        {"No &files", "no files", std::nullopt},                // a file-based plug-in without files
        {"&Service", "service", std::nullopt},                  // not a menu plug-in
        {"&Absent", "absent", std::nullopt},                    // no such configuration
    };
    std::vector<MenuEntry> entries;
    for (const auto& b : buttons)
        entries.push_back(pluginEntry(b.label, b.plugin));
    entries.push_back(commandEntry("&Search", 38));
    writeMenuEntries("Pumps", "pumps tools", entries);
    writeLibrarySettings("Pumps");
    DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
    setText(reinterpret_cast<ClientCfg*>(object)->achText41, "pumps tools");
    storeObject(object, "Pumps");

    Desktop desktop;
    ASSERT_EQ(desktop.start("Plugins"), S_OK);
    ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"), plat::VARIANT_TRUE),
              S_OK);
    auto button = [&](std::size_t k) {
        return desktop.control(static_cast<int>(menuCommandId(kMenuLibrary, static_cast<int>(k))));
    };
    ASSERT_TRUE(plat::imageListImage(button(0)->imageList(), 0)) << "the default picture";
    for (std::size_t k = 0; k < std::size(buttons); ++k) {
        plat::Control* b = button(k);
        ASSERT_NE(b, nullptr) << buttons[k].label;
        EXPECT_TRUE(b->isVisible()) << buttons[k].label;
        if (!buttons[k].picture) {
            EXPECT_EQ(b->image(), 0) << buttons[k].label << " keeps the default picture";
            continue;
        }
        EXPECT_GT(b->image(), 0) << buttons[k].label;
        EXPECT_EQ(buttonPicture(b), buttons[k].picture) << buttons[k].label;
        EXPECT_EQ(buttonPicture(b, true), buttons[k].picture) << buttons[k].label << " disabled";
    }
    // The plug-in's pictures take their places beside the commands' own.
    plat::Control* search = button(std::size(buttons));
    EXPECT_EQ(buttonPicture(search), commandPicture(38, 0));
    EXPECT_EQ(plat::imageListCount(search->imageList()), plat::imageListCount(search->disabledImageList()));
    // The plug-in library was unloaded once its picture was had.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("libPlugTool.so"), std::string::npos);
    EXPECT_TRUE(boxes().empty()) << "a plug-in without a picture is no error: " << boxes().front();
}

// The main toolbar asks to draw each button itself; buttons have no edges,
// and only a button that is hot and nothing else draws its text green.
TEST(DesktopToolbarColours, TheMainToolbarsDrawingAnswers)
{
    constexpr UINT kItemSelected = 0x0001;
    constexpr DWORD kDrawPostPaint = 0x00000002;
    constexpr DWORD kUntouched = 0x00123456;
    const struct {
        DWORD stage;
        UINT state;
        DWORD answer;
        DWORD colour;
    } cases[] = {
        {kDrawPrePaint, 0, kDrawNotifyItems, kUntouched},
        {kDrawItemPrePaint, 0, kDrawNoEdges, kUntouched},
        {kDrawItemPrePaint, kItemHot, kDrawNoEdges, kHotToolbarText},
        {kDrawItemPrePaint, kItemHot | kItemSelected, kDrawNoEdges, kUntouched},
        {kDrawPostPaint, kItemHot, kDrawDefault, kUntouched},
    };
    for (const auto& c : cases) {
        DWORD colour = kUntouched;
        EXPECT_EQ(mainToolbarDraw(c.stage, c.state, &colour), c.answer) << c.stage << "/" << c.state;
        EXPECT_EQ(colour, c.colour) << c.stage << "/" << c.state;
    }
    EXPECT_EQ(kHotToolbarText, 0x0000A000u) << "RGB(0, 160, 0)";
    EXPECT_EQ(mainToolbarDraw(kDrawItemPrePaint, kItemHot, nullptr), kDrawNoEdges);
}

// A right-click on a library node that is not logged in opens the global
// menu "library"; other nodes and empty space open nothing.
TEST_F(DesktopTest, ARightClickOnALibraryOpensTheLibraryMenu)
{
    writeLibraryList("Context", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Context"), S_OK);
    ui.answer(kLoginDialog, [](plat::DialogDriver& login) { login.press(plat::IDCANCEL); });
    ui.answerMenu([](const plat::Menu&) { return 0u; });
    plat::UserInput user(*desktop.window);
    ASSERT_TRUE(user.rightClickTreeItem(kTree, desktop.libraryNode("Pumps"), 20, 30)) << user.error();
    plat::pumpMessages();
    ASSERT_EQ(ui.menus().size(), 1u);
    EXPECT_EQ(ui.menus()[0].items, (std::vector<std::string>{"Log &in", "Log &out"}));
    ASSERT_TRUE(user.rightClickTreeItem(kTree, desktop.control(kTree)->treeRoot(), 5, 5));
    ASSERT_TRUE(user.rightClickTreeItem(kTree, 0, 5, 200));
    plat::pumpMessages();
    EXPECT_EQ(ui.menus().size(), 1u);
}

TEST_F(DesktopTest, CommandsPostedWhileTheDesktopIsBusyAreDropped)
{
    writeLibraryList("Busy", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Busy"), S_OK);
    const HWND window = desktop.window->handle();
    const int logIn = static_cast<int>(menuCommandId(kMenuLibrary, 0));
    ASSERT_EQ(desktop.window->itemText(logIn), "Log &in");
    int logins = 0;
    ui.answer(kLoginDialog, [&](plat::DialogDriver& login) {
        ++logins;
        // Pressed again while this login runs: dropped, not queued.
        plat::postMessage(window, kCommandMessage, static_cast<WPARAM>(kCommandLogin));
        plat::pumpMessages();
        login.press(plat::IDCANCEL);
    });
    // The library made current (selecting it asks for its login once).
    plat::UserInput user(*desktop.window);
    ASSERT_TRUE(user.selectTreeItem(kTree, desktop.libraryNode("Pumps")));
    plat::pumpMessages();
    logins = 0;

    ASSERT_TRUE(user.click(logIn)) << user.error();
    EXPECT_EQ(logins, 0) << "the command waits for the button to finish";
    plat::pumpMessages();
    EXPECT_EQ(logins, 1);
    plat::pumpMessages();
    EXPECT_EQ(logins, 1) << "the press during the login ran nothing";

    plat::sendMessage(window, kSetBusyMessage, 1);
    ASSERT_TRUE(user.click(logIn));
    plat::postMessage(window, kCommandMessage, static_cast<WPARAM>(kCommandLogin));
    plat::pumpMessages();
    EXPECT_EQ(logins, 1) << "nothing runs while the desktop is busy";
    // Other callers' commands have a busy flag of their own.
    plat::postMessage(window, kOtherCommandMessage, static_cast<WPARAM>(kCommandLogin));
    plat::pumpMessages();
    EXPECT_EQ(logins, 2);

    plat::sendMessage(window, kSetBusyMessage, 0);
    ASSERT_TRUE(user.click(logIn));
    plat::pumpMessages();
    EXPECT_EQ(logins, 3);
    plat::postMessage(window, kCommandMessage, 0);
    plat::pumpMessages();
    EXPECT_EQ(logins, 3) << "the pressed entry ran and was cleared";
}

// A command menu opened while a posted command runs would run its item inside
// that command: a person's Documents -> Add during a login that still read
// the library's configuration ran before the list had a folder, and the
// added document never showed. The menus open nothing then; a submenu's
// button clicked meanwhile opens its menu once the command has ended, where
// the click once did nothing and the person had to click again.
TEST_F(DesktopTest, CommandMenusOpenNothingWhileAPostedCommandRunsAndTheClickedOneOpensAfter)
{
    writeMenu("", "documents", {{"&Add", 4}, {"&Refresh", 43}});
    writeLibraryList("Menus", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Menus"), S_OK);
    const HWND window = desktop.window->handle();
    ui.answerMenu([](const plat::Menu&) { return 0u; });
    plat::UserInput user(*desktop.window);
    std::size_t menusDuringTheLogin = 0, before = 0;
    ui.answer(kLoginDialog, [&](plat::DialogDriver& login) {
        before = ui.menus().size();
        plat::postMessage(window, kDropDownMessage, 0);   // Documents, as its button posts it
        plat::pumpMessages();
        menusDuringTheLogin = ui.menus().size() - before;
        login.press(plat::IDCANCEL);
    });
    ASSERT_TRUE(user.selectTreeItem(kTree, desktop.libraryNode("Pumps")));
    plat::pumpMessages();
    ASSERT_TRUE(user.click(static_cast<int>(menuCommandId(kMenuLibrary, 0)))) << user.error();
    plat::pumpMessages();
    EXPECT_EQ(menusDuringTheLogin, 0u) << "the Documents menu opened inside the login";
    ASSERT_EQ(ui.menus().size(), before + 1) << "the Documents menu clicked during the login, once it ended";
    EXPECT_EQ(ui.menus().back().items, (std::vector<std::string>{"&Add", "&Refresh"}));

    // The tree's pop-up menu neither, while the desktop is busy; the
    // submenu clicked then opens once, when it is no longer busy.
    before = ui.menus().size();
    plat::sendMessage(window, kSetBusyMessage, 1);
    ASSERT_TRUE(user.rightClickTreeItem(kTree, desktop.libraryNode("Pumps"), 20, 30)) << user.error();
    ASSERT_TRUE(user.click(static_cast<int>(menuCommandId(kMenuMain, 0)))) << "the button, as the person clicks it";
    plat::postMessage(window, kDropDownMessage, 0);
    plat::pumpMessages();
    EXPECT_EQ(ui.menus().size(), before) << "a menu opened while the desktop was busy";
    plat::sendMessage(window, kSetBusyMessage, 0);
    plat::pumpMessages();
    ASSERT_EQ(ui.menus().size(), before + 1) << "the submenu clicked while busy, once";
    EXPECT_EQ(ui.menus().back().items, (std::vector<std::string>{"&Add", "&Refresh"}));

    before = ui.menus().size();
    plat::postMessage(window, kDropDownMessage, 0);
    ASSERT_TRUE(user.rightClickTreeItem(kTree, desktop.libraryNode("Pumps"), 20, 30)) << user.error();
    plat::pumpMessages();
    ASSERT_EQ(ui.menus().size(), before + 2) << "the menus once nothing runs";
    EXPECT_EQ(ui.menus()[before].items, (std::vector<std::string>{"Log &in", "Log &out"}));
    EXPECT_EQ(ui.menus()[before + 1].items, (std::vector<std::string>{"&Add", "&Refresh"}));
}

// A close that comes while a command runs (Ctrl-C in make run's terminal,
// while the login of a library selected asks for the password) waits for the command to end: the
// desktop closed inside it went on with the libraries the close had freed.
// Once the command has ended, the desktop closes.
TEST_F(DesktopTest, AWindowClosedWhileACommandRunsClosesOnceTheCommandHasEnded)
{
    writeLibraryList("Closing", {{"Pumps"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Closing"), S_OK);
    const HWND window = desktop.window->handle();
    plat::UserInput user(*desktop.window);
    bool asked = false, openDuringTheLogin = false;
    ui.answerOnce(kLoginDialog, [&](plat::DialogDriver& login) {
        asked = true;
        plat::postMessage(window, plat::WM_CLOSE);
        plat::pumpMessages();
        openDuringTheLogin = plat::isWindow(window);
        login.press(plat::IDCANCEL);
    });
    ASSERT_TRUE(user.selectTreeItem(kTree, desktop.libraryNode("Pumps")));   // which logs in
    plat::pumpMessages();
    ASSERT_TRUE(asked) << "the login asked for no password";
    EXPECT_TRUE(openDuringTheLogin) << "the desktop closed inside the login";
    plat::pumpMessages();
    EXPECT_FALSE(plat::isWindow(window)) << "the close, once the login had ended";
}

// Another program (an office add-in that waited for the login) asks for a
// library's configurations while the desktop still reads them after the
// login, its call answered between the reads: the empty records it was
// given named no integration configuration, and the add found no property
// exchange. Until they are read the desktop gives none (the caller reads
// them from the cache); once read, it gives them.
TEST_F(DesktopTest, ALibrarysConfigurationsAreGivenOnlyOnceReadAfterItsLogin)
{
    writeLibraryList("Configured", {{"Pumps"}});
    writeLibrarySettings("Pumps");
    Desktop desktop;
    ASSERT_EQ(desktop.start("Configured"), S_OK);
    const auto clientConfiguration = [&](HRESULT* hr) {
        plat::Variant library, client;
        const plat::Bstr name = plat::Bstr::fromUtf8("Pumps");
        *hr = desktop.desktop->GetLibraryCfgData(name.get(), &library, &client);
        DmObj* cfg = nullptr;
        std::string named;
        if (*hr == S_OK && vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg,
                                                          nullptr) == S_OK) {
            if (vyxdmobj_ObjectCreateFromVariant(cfg, &client) == S_OK)
                named = cfg->hdr.achName;
            vyxdmobj_ObjectAllocFree(&cfg);
        }
        return named;
    };
    // Another program's call, answered between the messages the desktop
    // handles while it reads.
    constexpr UINT kCall = 0x0400 + 900;
    struct Caller : plat::Window {
        std::function<void()> call;
        int calls = 0;
        LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message != kCall)
                return plat::Window::onMessage(message, wParam, lParam);
            ++calls;
            call();
            return 0;
        }
    } caller;
    ASSERT_TRUE(caller.create());
    std::vector<std::pair<HRESULT, std::string>> answers;
    std::string commandsRead;   // what the client commands read, from the desktop or the cache
    caller.call = [&] {
        HRESULT hr = E_FAIL;
        std::string named = clientConfiguration(&hr);
        answers.emplace_back(hr, named);
        const Record lib = desktop.record("Pumps");
        // Where its cache is, as a real login's session names it.
        setText(lib->session.achClientCacheServer, lib->login.achClientCacheServer);
        setText(lib->session.achSOAPServerURL, lib->login.achSOAPServerURL);
        DmObj* cfg = nullptr;
        if (vyxdmobj_ObjectAllocInitialize(&cfg, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg, nullptr) == S_OK) {
            if (vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, cfg, lib.get(), nullptr) == S_OK)
                commandsRead = cfg->hdr.achName;
            vyxdmobj_ObjectAllocFree(&cfg);
        }
    };
    ASSERT_TRUE(plat::postMessage(caller.handle(), kCall));
    ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Pumps"), "Design"), plat::VARIANT_TRUE),
              S_OK);
    ASSERT_EQ(caller.calls, 1) << "the call was not answered during the reads";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].first != S_OK || answers[0].second == "Default Template")
        << "given before it was read: " << answers[0].second;
    EXPECT_EQ(commandsRead, "Default Template") << "the client commands found no client configuration";
    HRESULT hr = E_FAIL;
    EXPECT_EQ(clientConfiguration(&hr), "Default Template");
    EXPECT_EQ(hr, S_OK);
    caller.destroy();
}

// The login of a library whose user the web sign-on named starts with that
// user in its session; once the library is logged in, its login does nothing.
TEST_F(DesktopTest, TheLoginOfASignedOnLibraryCarriesTheSignOnUser)
{
    SignOnServer server;
    ASSERT_GT(server.port(), 0);
    writeLibraryList("SignOn", {{"Signed", vyxLibTypeHoldfastMgr, 0, server.url("/user/jsmith")}});
    plat::holdKey(0x10, true);   // no automatic login at the start
    Desktop desktop;
    ASSERT_EQ(desktop.start("SignOn", "", "SESSION=abc123"), S_OK);
    plat::holdKey(0x10, false);
    ASSERT_STREQ(desktop.record("Signed")->login.achSignOnUser, "jsmith");
    plat::UserInput user(*desktop.window);
    ASSERT_TRUE(user.selectTreeItem(kTree, desktop.libraryNode("Signed")));
    plat::pumpMessages();

    // No server here: the login, asking for no password, fails at once; the
    // session it tried with names the sign-on user.
    const std::size_t failed = errors.size();
    std::string sessionUser;
    ui.answerOnce(kErrorDialog, [&](plat::DialogDriver& error) {
        sessionUser = desktop.record("Signed")->session.holdfast.achUser;
        errors.push_back(error.text(kErrorDialogMessage));
        error.press(kErrorDialogOk);
    });
    const int logIn = static_cast<int>(menuCommandId(kMenuLibrary, 0));
    ASSERT_TRUE(user.click(logIn)) << user.error();
    plat::pumpMessages();
    EXPECT_EQ(errors.size(), failed + 1);
    EXPECT_EQ(sessionUser, "jsmith");

    ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record("Signed"), "Design"), plat::VARIANT_TRUE),
              S_OK);
    plat::pumpMessages();
    const std::size_t before = boxes().size();
    ASSERT_TRUE(user.click(logIn)) << user.error();
    plat::pumpMessages();
    EXPECT_EQ(boxes().size(), before) << "a signed-on library that is logged in skips its login";
    EXPECT_EQ(desktop.record("Signed")->session.lLoggedIn, 1);
}

TEST_F(DesktopTest, ClosingLogsOutEveryLoggedInLibraryBeforeTheRegistrationEnds)
{
    writeLibraryList("Close", {{"Pumps"}, {"Valves"}, {"Archive"}});
    Desktop desktop;
    ASSERT_EQ(desktop.start("Close"), S_OK);
    for (const auto& [name, group] : {std::pair{"Pumps", "Design"}, {"Valves", "Review"}})
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedInRecord(desktop.record(name), group), plat::VARIANT_FALSE),
                  S_OK);
    // The client commands' logout remembers each library's group for the
    // user's next login: that is what a logout leaves behind.
    const auto lastGroup = [](const std::string& library) {
        char value[64] = {};
        vyxcache_clientGetDesktopIniValue(value, sizeof value, "Library", ("LastGroup_" + library + "_jsmith").c_str());
        return std::string(value);
    };
    for (const char* name : {"Pumps", "Valves", "Archive"})
        ASSERT_EQ(vyxcache_clientSetDesktopIniValue("", "Library", ("LastGroup_" + std::string(name) + "_jsmith").c_str()),
                  S_OK);
    const std::string entered = "vyxDmCmdCloseDesktop - entered";
    const int closes = traceLines("QanClCmd", entered);
    {
        qantest::ScopedEnvironment level("QAN_TRACE_LEVEL", "4");
        desktop.site->DestroyControlWindow();
    }
    EXPECT_EQ(traceLines("QanClCmd", entered), closes + 1) << "the client commands learn of the close once";
    EXPECT_EQ(lastGroup("Pumps"), "Design");
    EXPECT_EQ(lastGroup("Valves"), "Review");
    EXPECT_EQ(lastGroup("Archive"), "") << "a library that was not logged in is not logged out";
    IUnknown* running = nullptr;
    EXPECT_EQ(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &running), MK_E_UNAVAILABLE);
}

TEST_F(DesktopTest, RegistrationNamesTheControlAndItsFileTypes)
{
    using plat::regReadText;
    const char* clsid = "CLSID\\{51414E01-524B-11D3-A495-00104BF94A28}";
    EXPECT_EQ(regReadText(plat::HKEY_CLASSES_ROOT, "ORV.TLXQAN.Desktop\\CurVer", nullptr),
              std::optional<std::string>("ORV.TLXQAN.Desktop.1"));
    EXPECT_EQ(regReadText(plat::HKEY_CLASSES_ROOT, (std::string(clsid) + "\\MiscStatus\\1").c_str(), nullptr),
              std::optional<std::string>("131473"));
    EXPECT_EQ(regReadText(plat::HKEY_CLASSES_ROOT, (std::string(clsid) + "\\Version").c_str(), nullptr),
              std::optional<std::string>("1.0"));
    for (const auto& [type, file] : {std::pair{".vxl", "vxlfile"}, {".vx1", "vx1file"}, {".vx4", "vx4file"}}) {
        EXPECT_EQ(regReadText(plat::HKEY_CLASSES_ROOT, type, nullptr), std::optional<std::string>(file)) << type;
        EXPECT_TRUE(regReadText(plat::HKEY_CLASSES_ROOT, (std::string(file) + "\\DefaultIcon").c_str(), nullptr))
            << file;
    }
    EXPECT_EQ(regReadText(plat::HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BrowseNewProcess",
                          "BrowseNewProcess"),
              std::optional<std::string>("yes"));
}

TEST(DesktopAccelerators, TheLetterAfterTheFirstSingleAmpersand)
{
    struct Case {
        const char* label;
        UINT key;
    } cases[] = {
        {"&File", 'F'},   {"Sa&ve", 'V'},       {"Fish && Chips", 0}, {"Fish && &Mustard", 'M'},
        {"None", 0},      {"Trailing &", 0},    {"&&&x", 'X'},        {"\xC3\xA9t&\xC3\xA9", 0xE9},
        {"", 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(acceleratorKey(k.label), k.key) << k.label;
    EXPECT_EQ(acceleratorKey(nullptr), 0u);
}

} // namespace
