// server/repository/velcor/setup.h — a new document library of type 1 on a
// groupware server: the address book, the product databases with the views
// the object layer searches, and a first room, cabinet, binder and types.
#pragma once

#include "server/repository/velcor/library.h"

#include <string>

namespace velcor {

struct LibrarySetup {
    std::string baseName = "Eng";   // the product databases' base name
    std::string room = "Library";
    std::string cabinet = "Documents";
    std::string binder = "General";
};

struct LibraryLayout {
    std::string roomTitle;
    CabinetRecord cabinet;
    BinderRecord binder;
};

// The product database words and the path "quorldoc/<word><base>.znq".
std::string productDatabasePath(const std::string& word, const std::string& baseName);
inline constexpr const char* kAddressBookPath = "names.znq";
inline constexpr const char* kProductDatabaseWords[] = {"QuorlCfg", "QuorlCpDoc", "QuorlQueue",
                                                        "QuorlFolder", "QuorlLCycle", "QuorlRend"};

// Makes what is missing; a library that exists already is left as it is.
LibraryLayout createTypeOneLibrary(Server& server, const LibrarySetup& setup);

// "CN=Ann Lee/OU=Sales/O=Acme" from "Ann Lee/Sales/Acme", and back.
std::string canonicalName(const std::string& name);
std::string abbreviatedName(const std::string& name);

// A person of the address book: full names (canonical first), short name and
// web password (kept only as its salted hash).
void addPerson(Server& server, const std::vector<std::string>& fullNames, const std::string& shortName,
               const std::string& webPassword);
void addGroup(Server& server, const std::string& name, const std::vector<std::string>& members);

}  // namespace velcor
