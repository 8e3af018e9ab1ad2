// server/repository/velcor/setup/velcorsetup.cpp — makes a document library of
// type 1 on a groupware server folder of the data home, with its first user.
//
//     velcorsetup <server> [<database base name>]
//
// The user comes from the environment (never from the command line, which
// other users of the machine can read):
//     QAN_VELCOR_USER       the user's full name, e.g. "Ann Lee/Acme"
//     QAN_VELCOR_SHORT_NAME the short name he logs in with
//     QAN_VELCOR_PASSWORD   his web password (stored only as its hash)

#include "server/repository/velcor/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

constexpr const char* kUsage =
    "usage: velcorsetup <server> [<database base name>]\n"
    "Makes a document library on the groupware server folder <server> of the data home\n"
    "(QAN_HOME), and its first user from QAN_VELCOR_USER, QAN_VELCOR_SHORT_NAME and\n"
    "QAN_VELCOR_PASSWORD. A library already there is left as it is.\n";

}  // namespace

int main(int argc, char** argv)
{
    // An option is never taken for a server's or a database's name: a
    // person asking for help would otherwise get a server of that name.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    bool option = false;
    for (int i = 1; i < argc; ++i)
        option = option || argv[i][0] == '-';
    if (argc < 2 || argc > 3 || option) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string user = environmentText("QAN_VELCOR_USER");
    const std::string shortName = environmentText("QAN_VELCOR_SHORT_NAME");
    const std::string password = environmentText("QAN_VELCOR_PASSWORD");
    try {
        velcor::Server server(argv[1]);
        velcor::LibrarySetup setup;
        if (argc == 3)
            setup.baseName = argv[2];
        const velcor::LibraryLayout layout = velcor::createTypeOneLibrary(server, setup);
        if (!user.empty() && !shortName.empty() && !password.empty()) {
            // A person already in the address book keeps his password: a
            // second run (every start of a server) changes nothing.
            try {
                velcor::addPerson(server, {velcor::canonicalName(user), velcor::abbreviatedName(user)}, shortName,
                                  password);
                std::printf("velcorsetup: the user \"%s\" (%s) logs in to the server\n", user.c_str(), shortName.c_str());
            } catch (const velcor::Error& e) {
                if (e.code() != velcor::kErrBadArgument)
                    throw;
                std::printf("velcorsetup: %s; left as it is\n", e.what());
            }
        } else if (!user.empty() || !shortName.empty() || !password.empty()) {
            std::fprintf(stderr, "velcorsetup: a user needs QAN_VELCOR_USER, QAN_VELCOR_SHORT_NAME and QAN_VELCOR_PASSWORD\n");
            return 1;
        }
        std::printf("velcorsetup: the server \"%s\" (%s) holds the library: room \"%s\", cabinet \"%s\" (%s), binder "
                    "\"%s\" (%s), product databases %s\n",
                    argv[1], server.folder().c_str(), layout.roomTitle.c_str(), layout.cabinet.title.c_str(),
                    layout.cabinet.id.c_str(), layout.binder.title.c_str(), layout.binder.id.c_str(),
                    velcor::productDatabasePath("<word>", setup.baseName).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velcorsetup: %s\n", e.what());
        return 1;
    }
}
