// server/repository/velcordoc/tests/objdtest.h — what the object layer's
// tests share: a fresh server and library with the context the driver would
// hand the layer, document command records, profiles and adding a document.
#pragma once

#include "server/repository/velcordoc/objdinternal.h"

#include "server/repository/velcor/tests/vctest.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"

#include <cstring>
#include <memory>

namespace objdtest {

using vctest::Fixture;

// A fresh server and library, and the connection context the driver would
// hand the layer after its login.
struct Layer : Fixture {
    // Hides the fixture's own member of the same name, which is why the constructor reaches that
    // one as vctest::Fixture::session. The context keeps the address of this record, so a Layer
    // has to stay where it was built: a copy's context would still point into the first.
    LibSession session;
    ObjdContext context{};

    explicit Layer(const std::string& machine = {})
    {
        std::strncpy(session.velcorDoc.achLibraryMachine, machine.empty() ? server.c_str() : machine.c_str(), 64);
        std::strncpy(session.velcorDoc.achLibrarySystem, "Eng", 64);
        session.hdr.libType = vyxLibTypeVelcorDoc;
        context.session = &session;
        context.bridge = bridge.get();
        context.api = api.get();
        context.library = library.get();
        context.gwSession = vctest::Fixture::session.get();
    }
    // Runs before the members and the Fixture base are destroyed, so the session, bridge and
    // library the context points to still exist during the release.
    ~Layer() { vyxobjd_ContextRelease(&context); }
};

inline std::unique_ptr<DocCmd> docCmd(LONG code)
{
    auto cmd = std::make_unique<DocCmd>();
    std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
    cmd->hdr.objType = vyxDmObjTypeDocCmd;
    cmd->hdr.libType = vyxLibTypeVelcorDoc;
    cmd->docCmd = code;
    return cmd;
}

struct Profile {
    DocProfile record{};
    Profile() { vyxdmobj_ObjectInitialize(asDmObj(&record), vyxLibTypeVelcorDoc, vyxDmObjTypeDocProfile, nullptr); }
    ~Profile() { vyxdmobj_DocProfileFree(asDmObj(&record)); }
    DmObj* get() { return asDmObj(&record); }
    void set(const char* name, const std::string& value)
    {
        ProfileAttr a{};
        std::strncpy(a.achName, name, 64);
        a.lValueSize = 257;
        // An attribute the profile already has is overwritten in place; only when that fails is a
        // new one appended, marked to be applied.
        if (FAILED(vyxdmobj_DocProfileSetAttrValue(value.c_str(), name, get()))) {
            vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, 256, value.c_str());
            a.dwFlags = kProfileAttrApply;
            vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileVelcor*>(&record)->attributes, &a);
        }
    }
    std::string value(const char* name)
    {
        char out[300] = {};
        vyxdmobj_DocProfileGetAttrValue(out, sizeof out, name, get());
        return out;
    }
};

inline std::string binderIdOf(Fixture& f) { return f.layout.binder.id; }

inline std::string idOf(const DocCmd& cmd) { return cmd.docId.id.velcor.achDocId; }

inline HRESULT run(Layer& l, DocCmd& cmd, VARIANT* result = nullptr)
{
    // Takes the result when the caller wants none, so the layer is handed a variant either way.
    plat::Variant ignored;
    return vyxobjd_DocCmd(reinterpret_cast<DmObj*>(&cmd), result ? result : &ignored, &l.context);
}

// Adds a document with content through the layer; gives its id.
inline std::string addDocument(Layer& l, const std::filesystem::path& file, const std::string& title)
{
    Profile profile;
    profile.set("BinderId", binderIdOf(l));
    profile.set("Title", title);
    auto cmd = docCmd(vyxDmDocCmdAdd);
    // The slot only borrows the record, which lives inside the local profile. The release after
    // the run takes it back, because cmd is destroyed before profile and profile frees the record
    // itself.
    cmd->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    std::strncpy(cmd->achFullFileSpec, file.c_str(), 260);
    // A failed expectation does not end the function: the id returned is then whatever the zeroed
    // command holds, empty if the layer wrote none.
    EXPECT_EQ(run(l, *cmd), S_OK);
    cmd->pProfile.release();
    return idOf(*cmd);
}

}  // namespace objdtest
