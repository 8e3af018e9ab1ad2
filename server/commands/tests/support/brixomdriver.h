// server/commands/tests/support/brixomdriver.h — the real Brixom driver
// (QanLibP, made through the COM stand-in by its class id) on a scratch
// Brixom repository made for it, logged in as its administrator, for the
// tests of the server command libraries that both library types serve
// alike.
//
// It is a RealDriver: every driver call goes unchanged to the driver
// object, and the session is handed over (put_Session) so that the
// connection stays open between calls. Only making the repository, its
// users and the log-in session differ.
//
//     cmdtest::Ref<cmdtest::BrixomDriver> driver(cmdtest::BrixomDriver::create("MyLib"));
#pragma once

#include "server/commands/tests/support/holdfastdriver.h"

#include "core/objects/session/docid.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace cmdtest {

class BrixomDriver final : public RealDriver {
public:
    static constexpr const char* kTypeName = "Brixom";

    // A fresh Brixom repository named after the running test, the driver
    // logged in as its administrator. Starts with one reference, the caller's.
    static BrixomDriver* create(const std::string& library = kLibraryName);
    // A driver on an existing scratch repository, logged in as its
    // administrator unless `logIn` is false.
    static BrixomDriver* open(const std::string& repository, const std::string& library = kLibraryName,
                              bool logIn = true);

    // A user of the repository in its general group.
    void addUser(const std::string& user, const std::string& password) override;
    // A group of the repository: access entries and permissions may only
    // name groups it has.
    void addGroup(const std::string& group);
    // Names the repository's administrator in the library configuration as
    // the log-in the server may use: the files that stored objects carry
    // (a document's history, say) are then kept under it and every user
    // finds them, not only the one who stored them first.
    void allowAdministratorConnection();
    // A document of the repository's own class without content, added
    // through the driver; its id.
    DocId addDocument();

private:
    BrixomDriver(std::string library, std::string repository);
    ~BrixomDriver() override = default;
    HRESULT loginSession(VARIANT* session, const std::string& user, const std::string& password) override;
};

// The real drivers of both library types, for the typed tests that both
// serve alike, named after their library type.
using RealDrivers = ::testing::Types<RealDriver, BrixomDriver>;
template <class Driver>
inline constexpr bool kIsBrixom = std::is_same_v<Driver, BrixomDriver>;
struct RealDriverNames {
    template <class Driver>
    static std::string GetName(int)
    {
        return Driver::kTypeName;
    }
};

} // namespace cmdtest
