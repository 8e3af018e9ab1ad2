// integration/groupware/client/qankesto/main.cpp — qankesto: the groupware
// client stand-in's window on a database of the Velcor store.
//
//     qankesto [<database path>]      (default "mail/<user>.znq")
//
// The server, user and password come from the settings of velcorcall.h; the
// menu add-ins from kesto.ini in the data home ([Kesto] AddInMenus).

#include "integration/groupware/client/qankesto/kestowindow.h"

#include "platform/com.h"
#include "platform/commandline.h"
#include "platform/gui/qtview.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

int main(int argc, char** argv)
{
    // What needs no window is answered before Qt starts, which ends a
    // program without a display before it could say a word of its own.
    const char* usage = "usage: qankesto [<database path>]\n"
                        "The groupware client's window on a database of the groupware server (default\n"
                        "mail/<user>.znq, the user of QAN_KESTO_USER or QAN_VELCOR_SHORT_NAME).\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "qankesto", usage, 2))
        return *code;
    if (!plat::gui::qtCanStart()) {
        std::fprintf(stderr, "qankesto: no display (DISPLAY names none)\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (!plat::gui::useQtView()) {
        std::fprintf(stderr, "qankesto: no display\n");
        return 2;
    }
    plat::CoInitialize(nullptr);
    // What the installer registers: the client's classes and the integration servers.
    for (const char* module : {"kestoclient", "QanKestoI", "QanArvkA"})
        if (auto reg = plat::moduleFunction<HRESULT (*)()>(plat::loadModule(module), "DllRegisterServer"))
            reg();
    try {
        kesto::ConnectionPtr connection = kesto::connectTo("");
        const char* user = std::getenv("QAN_KESTO_USER") ? std::getenv("QAN_KESTO_USER") : std::getenv("QAN_VELCOR_SHORT_NAME");
        const std::string path = argc > 1 ? argv[1] : "mail/" + std::string(user ? user : "user") + ".znq";
        std::vector<kestowin::AddIn> addIns =
            kestowin::loadAddIns(kestowin::addInNames(plat::dataHome() + "/kesto.ini"), kestowin::kFirstAddInCommand);
        kestowin::MailWindow window(connection, path, &addIns);
        window.create();
        window.show();
        std::printf("qankesto: %s on %s, %zu menu add-ins\n", path.c_str(), connection->server.c_str(), addIns.size());
        std::fflush(stdout);
        app.setQuitOnLastWindowClosed(false);
        while (window.exists()) {
            plat::waitForMessages(50);
            plat::pumpMessages();
            QApplication::processEvents();
        }
    } catch (const kesto::Failure& f) {
        std::fprintf(stderr, "qankesto: %s\n", f.what());
        return 1;
    }
    return 0;
}
