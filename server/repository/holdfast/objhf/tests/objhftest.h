// server/repository/holdfast/objhf/tests/objhftest.h — a fresh repository on
// disk with its administrator and a clerk, and the driver's two connection
// records linked as the driver links them.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"
#include "server/repository/holdfast/objhf/tests/connectionpair.h"
#include "server/repository/holdfast/tests/hftest.h"

#include "core/util/encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace objhftest {

inline constexpr const char* kClerk = "clerk";
inline constexpr const char* kClerkPassword = "clerk-secret-1";

class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = hftest::freshRepositoryName();
        hf::Connection::createRepository(name, hftest::createSettings());
        setup.connect(name, hftest::kAdmin, hftest::kAdminPassword);
        setup.users().addUser({kClerk, "The clerk", "", "", "ClientUserEdit"}, kClerkPassword);
        user = std::make_unique<HfConnection>();
        admin = std::make_unique<HfConnection>();
        linkConnectionRecords(user.get(), admin.get());
    }

    void TearDown() override { releaseConnectionRecords(user.get(), admin.get()); }

    void setLogin(HfConnection* c, const char* userId, const char* password, const std::string& repository = {})
    {
        setText(c->session.holdfast.achLibrarySystem, repository.empty() ? name : repository);
        setText(c->session.holdfast.achUser, userId);
        std::memset(c->achClearPassword, 0, sizeof c->achClearPassword);
        std::strncpy(c->achClearPassword, password, sizeof c->achClearPassword - 1);
    }

    // Logs the user record in as the repository's administrator.
    void loginAsAdministrator()
    {
        setLogin(user.get(), hftest::kAdmin, hftest::kAdminPassword);
        ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    }

    template <std::size_t N>
    static void setText(char (&field)[N], const std::string& text)
    {
        objhf::setText(field, text);
    }

    VyxErrorBlock& errorOf(HfConnection* c) { return objhf::sessionError(c); }

    std::string name;
    hf::Connection setup;
    std::unique_ptr<HfConnection> user;
    std::unique_ptr<HfConnection> admin;
};

// The layer logged in as the administrator on an initially configured
// repository, with an object command for reads, writes and deletes.
class ObjectLayer : public Layer {
public:
    HRESULT write(DmObj* obj) { return vyxobjhf_ObjectWrite(&command, obj, user.get()); }
    HRESULT read(DmObj* obj) { return vyxobjhf_ObjectRead(&command, obj, user.get()); }
    HRESULT remove(DmObj* obj) { return vyxobjhf_ObjectDelete(&command, obj, user.get()); }

protected:
    void SetUp() override
    {
        Layer::SetUp();
        loginAsAdministrator();
        ASSERT_EQ(vyxobjhf_VyxCreateInitialConfiguration(user.get()), S_OK);
        vyxdmobj_ObjectInitialize(asDmObj(&command), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    }

    ObjectCmd command{};
};

// A record of one kind for library type 3, seen as T, freed when it goes.
template <class T>
struct KindRecord {
    explicit KindRecord(LONG kind) : bytes(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, kind, nullptr);
    }
    ~KindRecord() { vyxdmobj_ObjectFree(obj()); }
    KindRecord(const KindRecord&) = delete;
    KindRecord& operator=(const KindRecord&) = delete;
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    T* operator->() { return reinterpret_cast<T*>(bytes.data()); }
    std::vector<char> bytes;
};

}  // namespace objhftest
