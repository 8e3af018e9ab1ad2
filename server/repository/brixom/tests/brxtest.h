// server/repository/brixom/tests/brxtest.h — a fresh repository per test,
// and libraries logged on to it through the module's COM classes.
#pragma once

#include "server/repository/brixom/brixom.h"

#include "platform/com.h"
#include "platform/comref.h"
#include "platform/errorinfo.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

namespace brxtest {

// Repository::SetUp creates the repository with this name and password and logs on with the same
// pair. Tests use both again wherever a child process or a second library has to log on for
// itself, so a change here reaches both sides.
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kAdminPassword = "first-admin-secret";

inline std::string freshRepositoryName()
{
    // The counter runs on over the whole process and isn't reset between tests. A test named Foo
    // that runs first gets Foo_0, and whichever call comes next gets the suffix _1, so two
    // repositories of one process never share a name.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->name() : "repo") + "_" + std::to_string(counter++);
    // The name becomes a folder under repositories and a part of the connection string that the
    // search tests split by semicolons, so only letters, digits and underscores are kept. The cast
    // matters because isalnum is undefined for a negative char.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name;
}

inline plat::Variant text(const std::string& t) { return plat::Variant::ofText(t); }

// An optional argument left out, by COM's convention of VT_ERROR with DISP_E_PARAMNOTFOUND. It
// differs from an empty text, which would count as a given value.
inline plat::Variant missing()
{
    plat::Variant v;
    v.vt = plat::VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// Takes ownership of b and frees it once converted, so the caller must neither use nor free it
// afterwards. For a BSTR that a Variant still owns, call bstrToUtf8 directly as propertyText does.
inline std::string str(BSTR b)
{
    std::string out = plat::bstrToUtf8(b);
    plat::SysFreeString(b);
    return out;
}

// The caller owns the result and frees it with SysFreeString after the call it was made for.
inline plat::BSTR bstr(const std::string& t) { return plat::bstrFromUtf8(t); }

// The description of the thread's error object (and clears it).
inline std::string lastError()
{
    plat::IErrorInfo* info = nullptr;
    if (plat::GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    return str(d);
}

// A new library object named for the repository.
inline plat::ComRef<brx::IBrxLibrary>* newLibrary(const std::string& repository)
{
    // The server is registered before CoCreateInstance has to find its class. The holder made
    // below belongs to the caller; logon puts it into a unique_ptr.
    qantest::registerComServer("brixom");
    auto* lib = new plat::ComRef<brx::IBrxLibrary>;
    EXPECT_EQ(plat::CoCreateInstance(brx::CLSID_BrxLibrary, nullptr, plat::CLSCTX_INPROC_SERVER, brx::IID_IBrxLibrary,
                                     lib->out()),
              S_OK);
    BSTR name = bstr(repository);
    EXPECT_EQ((*lib)->put_Name(name), S_OK);
    plat::SysFreeString(name);
    return lib;
}

// A library logged on as user (or the logon's HRESULT in *result).
struct Logon {
    // Set even when the logon is refused, so result and not this pointer tells whether the user is
    // logged on. As a unique_ptr it lets a Logon be moved, as SetUp does, but not copied.
    std::unique_ptr<plat::ComRef<brx::IBrxLibrary>> lib;
    HRESULT result = E_FAIL;
    brx::IBrxLibrary* operator->() const { return lib->p; }
    brx::IBrxLibrary* get() const { return lib->p; }
};

// A refused logon is no test failure here: its HRESULT is kept in result for the caller to check.
// An empty group goes out as a missing argument.
inline Logon logon(const std::string& repository, const std::string& user, const std::string& password,
                   const std::string& group = {})
{
    Logon l;
    l.lib.reset(newLibrary(repository));
    VARIANT_BOOL on = VARIANT_FALSE;
    l.result = (*l.lib)->Logon(text(user), text(password), group.empty() ? missing() : text(group),
                              brx::kLogonWithPassword, &on);
    return l;
}

template <class I>
I* as(plat::IDispatch* object, const plat::IID& iid)
{
    I* out = nullptr;
    if (object) {
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
        object->Release();
    }
    return out;
}

inline std::string propertyText(brx::IBrxProperties* props, const std::string& name)
{
    plat::ComRef<brx::IBrxProperty> p;
    if (props->get_Item(text(name), &p.p) != S_OK)
        return "<none>";
    plat::Variant v;
    p->get_Value(&v);
    plat::Variant t;
    if (v.vt == plat::VT_NULL || v.vt == plat::VT_EMPTY)
        return "";
    if (plat::VariantChangeType(&t, &v, 0, plat::VT_BSTR) != S_OK)
        return "<not text>";
    return plat::bstrToUtf8(t.bstrVal);
}

inline HRESULT setProperty(brx::IBrxProperties* props, const std::string& name, const VARIANT& value)
{
    plat::ComRef<brx::IBrxProperty> p;
    HRESULT hr = props->get_Item(text(name), &p.p);
    return FAILED(hr) ? hr : p->put_Value(value);
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    // Binary mode keeps newlines as they are, so the file holds exactly content.size() bytes. The
    // stream closes on return, before anything else opens the file.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::filesystem::path& path)
{
    return qantest::fileContent(path);
}

// A fresh repository with its administrator logged on.
class Repository : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: the logon needs the repository, which needs its name. A failed
        // ASSERT here makes googletest skip the test's body, so tests may rely on admin being
        // logged on.
        name = freshRepositoryName();
        brx::CreateSettings settings{kAdmin, kAdminPassword};
        ASSERT_EQ(brx::createRepository(name, settings), S_OK);
        admin = logon(name, kAdmin, kAdminPassword);
        ASSERT_EQ(admin.result, S_OK);
    }

    // A new user with a password, member of the general group.
    void addUser(const std::string& user, const std::string& password)
    {
        plat::IDispatch* made = nullptr;
        ASSERT_EQ(admin->CreateObject(brx::kTypeUser, text(user), missing(), &made), S_OK);
        plat::ComRef<brx::IBrxUser> u;
        u.p = as<brx::IBrxUser>(made, brx::IID_IBrxUser);
        BSTR p = bstr(password);
        EXPECT_EQ(u->SetPassword(p), S_OK);
        plat::SysFreeString(p);
        EXPECT_EQ(u->Save(), S_OK);
    }

    // The caller owns the returned reference. The title also names the source file, so it must be
    // valid as a file name: "doc6" is stored from doc6.txt, which the paging test reads back as
    // brxVerFileName.
    brx::IBrxDocument* newDocument(brx::IBrxLibrary* lib, const std::string& title, const std::string& content,
                                   LONG flags = brx::kSaveWithContent)
    {
        plat::IDispatch* made = nullptr;
        EXPECT_EQ(lib->CreateObject(brx::kTypeDocument, text("Document"), missing(), &made), S_OK);
        auto* doc = as<brx::IBrxDocument>(made, brx::IID_IBrxDocument);
        if (!doc)
            return nullptr;
        plat::ComRef<brx::IBrxProperties> props;
        doc->get_Properties(&props.p);
        EXPECT_EQ(setProperty(props.p, "brxName", text(title)), S_OK);
        const auto file = qantest::freshFolder() / (title + ".txt");
        writeFile(file, content);
        EXPECT_EQ(doc->SaveWithContent(text(file.string()), flags), S_OK) << lastError();
        return doc;
    }

    std::string name;
    Logon admin;
};

}  // namespace brxtest
