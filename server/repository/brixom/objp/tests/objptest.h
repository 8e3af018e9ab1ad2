// server/repository/brixom/objp/tests/objptest.h — the object layer's test
// fixture: a fresh repository with a clerk, a session context, records of
// any kind, and the custom objects behind stored objects.
#pragma once

#include "server/repository/brixom/objp/objpinternal.h"
#include "server/repository/brixom/tests/brxtest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace objptest {

using namespace brxtest;

inline constexpr const char* kClerk = "clerk";
inline constexpr const char* kClerkPassword = "clerk-secret-1";

// The buffer starts zeroed and is returned as a C string, in the form login() hands to
// vyxobjp_SessionLogin. A failed encryption is recorded as a test failure but does not stop the
// test, which then goes on with whatever the buffer holds.
inline std::string encrypted(const std::string& password)
{
    char out[145] = {};
    DWORD size = sizeof out;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(out, &size, password.data(), static_cast<DWORD>(password.size()), nullptr, 0));
    return out;
}

// A record of any kind, initialised for library type 2.
class Record {
public:
    // The zero-filled buffer has the size of the largest object, so as<T>() can view it as the
    // record type that belongs to the kind given here.
    explicit Record(LONG kind, const std::string& name = {}) : bytes_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeBrixomDS, kind, nullptr);
        vyxutil_utlSafeStrcpy(obj()->hdr.achName, sizeof obj()->hdr.achName, name.c_str());
    }
    // Frees what the object holds while its bytes still exist; the vector releases the bytes
    // themselves afterwards, as members are destroyed after this body has run.
    ~Record() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    template <class T>
    T* as() { return reinterpret_cast<T*>(bytes_.data()); }

private:
    std::vector<char> bytes_;
};

// The keyed text form of an object, and its type name and key.
struct Stored {
    std::string text, type, key;
};
// A conversion that fails gives three empty strings instead of a test failure, so a test should
// check that the text or key is not empty before it relies on them.
inline Stored stored(DmObj* obj)
{
    objp::DataObjPtr data = objp::newDataObj();
    Stored s;
    if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(data.get(), obj, vyxLibTypeBrixomDS))) {
        s.text = data->pchText.get() ? data->pchText.get() : "";
        s.type = data->achTypeName;
        s.key = data->achKey;
    }
    return s;
}

// Both texts depend on the index and the letter, so fills with different letters differ in each
// entry. For i = 3 and letter 'x' the name is "Field3" followed by 20 x's, and the text is 60 x's
// followed by "3".
inline void fillEntry(PropertyEntry& f, int i, char letter)
{
    f.lType = 1;
    f.lNumber = i;
    const std::string name = "Field" + std::to_string(i) + std::string(20, letter);
    const std::string text = std::string(60, letter) + std::to_string(i);
    vyxutil_utlSafeStrcpy(f.achName, sizeof f.achName, name.c_str());
    vyxutil_utlSafeStrcpy(f.achText, sizeof f.achText, text.c_str());
}

// An action configuration whose form has `fields` fields filled with letter.
inline void fillAction(ActionCfg* action, int fields, char letter)
{
    // The index runs on from the header fields into the body fields: i equal to
    // kFormHeaderFieldCount lands in aBodyFields[0] but keeps i as its number. `fields` must not
    // exceed the two arrays together, as nothing here checks it.
    for (int i = 0; i < fields; ++i)
        fillEntry(i < kFormHeaderFieldCount ? action->form.aHeaderFields[i]
                                            : action->form.aBodyFields[i - kFormHeaderFieldCount],
                  i, letter);
}

// SetUp leaves the context initialised but not logged in, so a test calls login() before the
// operations that need a session. run() then works through that context, while chunk() looks at
// the repository through the admin connection and so does not depend on the session under test.
class ObjectLayerP : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        addUser(kClerk, kClerkPassword);
        context = std::make_unique<ObjpContext>();
        // The whole context is zeroed before the session inside it is initialised; the other way
        // round the memset would wipe the session's header again.
        std::memset(static_cast<void*>(context.get()), 0, sizeof *context);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&context->session), vyxLibTypeBrixomDS,
                                  vyxDmObjTypeSession, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has failed, and the context may not exist then. Logout
        // comes before the session object is freed because it still works on the context that
        // contains it.
        if (context) {
            vyxobjp_SessionLogout(context.get());
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&context->session));
        }
    }

    // Takes the password in plain text and encrypts it here. The user name that the login reports
    // is written into the context itself, and `own` takes the error details when the test passes
    // no block.
    HRESULT login(const std::string& user, const std::string& password, const std::string& group = {},
                  VyxErrorBlock* error = nullptr)
    {
        VyxErrorBlock own{};
        return vyxobjp_SessionLogin(context.get(), user.c_str(), encrypted(password).c_str(), group.c_str(),
                                    name.c_str(), 0, context->achUserName, sizeof context->achUserName,
                                    error ? error : &own);
    }

    // Sends one object through the list functions: 1 writes, 2 reads, and any other number
    // deletes, so a mistyped operation ends up as a delete.
    HRESULT run(LONG operation, DmObj* obj)
    {
        ObjectCmd request{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeBrixomDS, 80, nullptr);
        request.lOperation = operation;
        utlVyxList list{};
        // The object itself serves as an array of one element. The slot holds it only for the
        // call; it must be released before the list goes out of scope, so that obj stays with the
        // caller.
        list.pArray = plat::Slot<void>::adopt(obj);
        list.dwNumInList = 1;
        HRESULT hr = operation == 1   ? vyxobjp_ObjectListWrite(&request, &list, context.get())
                     : operation == 2 ? vyxobjp_ObjectListRead(&request, &list, context.get())
                                      : vyxobjp_ObjectListDelete(&request, &list, context.get());
        list.pArray.release();
        return hr;
    }

    // The properties of the custom object of a chunk, or none when it is missing.
    std::optional<std::vector<std::string>> chunk(const Stored& s, long number)
    {
        // The chunk's key is derived from the object's key and the chunk number, and the
        // repository id from the type name and that chunk key. Any result other than S_OK counts
        // as missing, including a real error.
        std::string key;
        EXPECT_EQ(objp::vyxobjp_ChunkKey(&key, s.key, number), S_OK);
        plat::ComRef<plat::IDispatch> got;
        if (admin->GetObject(brx::kTypeCustomObject, text(objp::customRepositoryId(s.type, key)), missing(), missing(),
                             &got.p) != S_OK)
            return std::nullopt;
        plat::ComRef<brx::IBrxCustomObject> object;
        object.p = as<brx::IBrxCustomObject>(got.release(), brx::IID_IBrxCustomObject);
        plat::ComRef<brx::IBrxProperties> props;
        object->get_Properties(&props.p);
        std::vector<std::string> values;
        // The order of these names fixes the positions tests rely on: index 0 is the text
        // property, 1 to 3 are the long strings and 4 is the integer.
        for (const char* p : {"brxCustObjText1", "brxCustObjLongString3", "brxCustObjLongString4",
                              "brxCustObjLongString5", "brxCustObjInteger10"})
            values.push_back(propertyText(props.p, p));
        return values;
    }

    std::unique_ptr<ObjpContext> context;
};

}  // namespace objptest
