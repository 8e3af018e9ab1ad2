// server/commands/tests/support/velcordriver.h — the real document-library
// driver (QanLibD, made through the COM stand-in by its class id) on a
// scratch groupware server with a type-1 library made for it, logged in as
// its first user (named by the library server's setting as an administrator
// of the library), for the tests of the server command libraries that the
// document library serves as the other library types do.
//
// Like the Brixom driver of the tests it is a RealDriver: every driver call
// goes unchanged to the driver object, and the session is handed over
// (put_Session) so that the connection stays open between calls.
//
//     cmdtest::Ref<cmdtest::VelcorDriver> driver(cmdtest::VelcorDriver::create("MyLib"));
#pragma once

#include "server/commands/tests/support/brixomdriver.h"

#include "core/objects/session/docid.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace cmdtest {

class VelcorDriver final : public RealDriver {
public:
    static constexpr const char* kTypeName = "Velcor";

    // A fresh groupware server named after the running test with a type-1
    // library, the driver logged in as its first user. Starts with one
    // reference, the caller's.
    static VelcorDriver* create(const std::string& library = kLibraryName);
    // A driver on an existing scratch server, logged in unless `logIn` is false.
    static VelcorDriver* open(const std::string& server, const std::string& library = kLibraryName,
                              bool logIn = true);

    // The name the server's address book and a session know a user by.
    static std::string personName(const std::string& user);

    // A person of the server's address book.
    void addUser(const std::string& user, const std::string& password) override;

    // The binder of the library's first cabinet, where documents are added.
    const std::string& binderId() const { return binderId_; }
    // A document added through the driver (document command add) into the
    // binder, titled, with the file of the path as its content (none when
    // the path is empty); its id with version and draft.
    DocId addDocument(const std::string& path = "", const std::string& title = "Untitled");
    // Whether the library holds the document checked out, asked of the
    // server itself.
    bool isCheckedOut(const std::string& itemId);
    // Whether the library holds the document at all.
    bool holdsDocument(const std::string& itemId);

private:
    VelcorDriver(std::string library, std::string server);
    ~VelcorDriver() override = default;
    HRESULT loginSession(VARIANT* session, const std::string& user, const std::string& password) override;

    std::string binderId_;
};

template <class Driver>
inline constexpr bool kIsVelcor = std::is_same_v<Driver, VelcorDriver>;

// The real drivers of all three library types, for the typed tests that the
// document library serves alike too.
using AllRealDrivers = ::testing::Types<RealDriver, BrixomDriver, VelcorDriver>;

// The name a library of the driver's type knows a user by: the people of a
// document library have hierarchical names.
template <class Driver>
std::string userNameOn(const std::string& user)
{
    if constexpr (std::is_same_v<Driver, VelcorDriver>)
        return VelcorDriver::personName(user);
    else
        return user;
}

} // namespace cmdtest
