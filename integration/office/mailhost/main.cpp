// integration/office/mailhost/main.cpp — qanmailhost: the stand-in mail host.
//
//     qanmailhost <mail store folder> [--smtp smtp://host:port] [--open <folder>/<n>]
//
// The store is a folder of Maildir folders. At start the host loads the
// office add-in when the registry store's add-in key for the mail host says
// so (LoadBehavior 3), as an office host does, and hands it its application
// object; the add-in finds the response object for "Outlook.Application.11".

#include "integration/office/framework/comface.h"
#include "integration/office/mailhost/mailwindows.h"

#include "platform/com.h"
#include "platform/commandline.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/window.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kAddinKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\ORV.TLXQAN.Office.Addin";
constexpr IID kMailApplicationIid = plat::guidLiteral("{00063001-0000-0000-C000-000000000046}");
constexpr DWORD kLoadAtStart = 3;

} // namespace

int main(int argc, char** argv)
{
    // The command line is answered before Qt starts, which ends a program
    // without a display before it could say a word of its own.
    const char* usage = "usage: qanmailhost <mail store folder> [--smtp <url>] [--open <folder>/<n>]\n"
                        "The stand-in mail host the office add-in is tried in: its windows on a store of\n"
                        "Maildir folders, sending through the SMTP server given.\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "qanmailhost", usage, 2))
        return *code;
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string smtp, open;
    for (int i = 2; i < argc; i += 2) {
        const bool known = std::strcmp(argv[i], "--smtp") == 0 || std::strcmp(argv[i], "--open") == 0;
        if (!known || i + 1 == argc) {
            std::fprintf(stderr, known ? "qanmailhost: %s needs a value\n" : "qanmailhost: unknown option %s\n",
                         argv[i]);
            std::fputs(usage, stderr);
            return 2;
        }
        (std::strcmp(argv[i], "--smtp") == 0 ? smtp : open) = argv[i + 1];
    }
    if (!plat::gui::qtCanStart()) {
        std::fprintf(stderr, "qanmailhost: no display\n");
        return 2;
    }
    QApplication qt(argc, argv);
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "qanmailhost: no display\n");
        return 2;
    }
    plat::CoInitialize(nullptr);
    // What the installer registers: the add-in and the mail client's library.
    for (const char* module : {"QanAddin", "QanOutl9"})
        if (auto reg = plat::moduleFunction<HRESULT (*)()>(plat::loadModule(module), "DllRegisterServer"))
            reg();
    mailhost::Store store(argv[1]);
    store.setSmtp(smtp);
    auto app = std::make_shared<mailhost::HostApplication>(store);
    mailhost::ExplorerWindow& explorer = app->openExplorer();
    if (!open.empty()) {
        const std::size_t slash = open.find('/');
        if (mailhost::Store::Folder* f = store.folder(open.substr(0, slash)); f && slash != std::string::npos) {
            const std::size_t n = std::stoul(open.substr(slash + 1));
            if (n < f->items.size())
                app->openInspector(f->items[n]);
        }
    }

    office::IDTExtensibility2* addin = nullptr;
    IDispatch* appObject = nullptr;
    if (plat::regReadDword(plat::HKEY_CURRENT_USER, kAddinKey, "LoadBehavior").value_or(0) == kLoadAtStart) {
        CLSID clsid{};
        if (SUCCEEDED(plat::clsidFromProgId("ORV.TLXQAN.Office.Addin", &clsid)) &&
            SUCCEEDED(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, office::IID_IDTExtensibility2,
                                             reinterpret_cast<void**>(&addin)))) {
            appObject = office::newOtherHostObject(app, kMailApplicationIid);
            SAFEARRAY* custom = office::newCustomArray(1);
            addin->OnConnection(appObject, 1, nullptr, &custom);
            addin->OnStartupComplete(&custom);
            plat::SafeArrayDestroy(custom);
        }
    }
    std::printf("qanmailhost: %s, %zu folders, add-in %s\n", argv[1], store.folders().size(),
                addin ? "loaded" : "not loaded");
    std::fflush(stdout);

    qt.setQuitOnLastWindowClosed(false);
    while (app->explorer()) {
        plat::waitForMessages(50);
        plat::pumpMessages();
        QApplication::processEvents();
    }
    (void)explorer;
    if (addin) {
        SAFEARRAY* custom = office::newCustomArray(1);
        addin->OnBeginShutdown(&custom);
        addin->OnDisconnection(0, &custom);
        plat::SafeArrayDestroy(custom);
        addin->Release();
        appObject->Release();
    }
    return 0;
}
