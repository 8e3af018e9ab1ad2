// client/dialogs/tests/dlgtest.h — what the client dialog tests share:
// profiles, action configurations and a library whose client cache the
// tests fill, and a form window that hosts fields.
#pragma once

#include "client/dialogs/formfield.h"
#include "client/dialogs/profileform.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docprofile.h"
#include "library/cache/vyxcache.h"

#include <memory>
#include <string>
#include <vector>

namespace dlgtest {

// A record of a kind, freed at the end of the scope.
struct Record {
    DmObj* object = nullptr;
    Record(LONG kind, const char* name, LONG libType = vyxLibTypeVelcorDoc);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(object);
    }
};

// A document profile with attributes (library type 1 or 3).
class Profile {
public:
    explicit Profile(LONG libType = vyxLibTypeVelcorDoc);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    // The attribute's value buffer holds size characters.
    void add(const char* name, const char* value, LONG size = 64, DWORD flags = 0, LONG definitionWord = 0,
             const char* displayName = nullptr);
    ProfileAttr* attr(const char* name);
    std::string value(const char* name);
    bool applied(const char* name);
    DmObj* get() { return object_; }

private:
    DmObj* object_ = nullptr;
};

// A field definition.
PropertyEntry fieldDef(LONG kind, const char* name, const char* label, DWORD flags = 0, LONG rows = 1);
void setDefText(PropertyEntry& def, std::size_t offset, const char* text);
void setDefNumber(PropertyEntry& def, std::size_t offset, LONG value);

// A library whose client cache (the local server cache) the test fills.
class Library {
public:
    explicit Library(const char* name, LONG libType = vyxLibTypeVelcorDoc);
    ClientLib* get() { return lib_.get(); }
    const char* name() const { return name_.c_str(); }
    void write(DmObj* object);
    // A value list (kind 16); flags 0x10 adds the none entry.
    void writeValueList(const char* name, const std::vector<std::string>& values, DWORD flags = 0);
    // The value list of a library property.
    void writePropertyValues(const char* property, const std::vector<std::string>& values);
    // Value-list links linked to a parent (mode 1: the action; mode 2: the
    // class for the action).
    void writeLinks(const std::vector<std::pair<LONG, const char*>>& parents, const std::vector<std::string>& names);

private:
    std::string name_;
    std::unique_ptr<ClientLib> lib_;
};

// The session's client configuration ("Default Template") with its views
// (name, display name; listed in the cache's names list) and search
// configurations; the first of each is the default unless named.
void writeSearchClient(Library& lib, const std::vector<std::pair<std::string, std::string>>& views,
                       const std::vector<std::string>& searchConfigs, const char* defaultView = nullptr,
                       const char* defaultSearch = nullptr);

// A value-list link (kind 17): controlled attribute, its own list and
// default, the controlling attribute and entries (value, list, default).
struct LinkEntryDef {
    const char* controllingValue;
    const char* list;
    const char* defaultValue;
};
void fillLink(DmObj* link, const char* controlled, const char* list, const char* defaultValue,
              const char* controlling, const std::vector<LinkEntryDef>& entries);

// A window that hosts fields, as a form does.
class HostForm : public plat::Window, public cldlg::FormHost {
public:
    HostForm(ClientLib* lib, DmObj* profile, int commandId = 30);
    ~HostForm() override;
    cldlg::FormField* add(PropertyEntry& def, int baseId);
    std::vector<std::unique_ptr<cldlg::FormField>> fields;
    cldlg::ClientDisplaySettings settings{};
    bool hasSettings = false;
    int applyAllCalls = 0;

    plat::Window& formWindow() override { return *this; }
    int formCommandId() const override { return commandId_; }
    ClientLib* formLibrary() override { return lib_; }
    DocId* formDocId() override { return nullptr; }
    DmObj* formProfile() override { return profile_; }
    const cldlg::ClientDisplaySettings* formDisplaySettings() const override
    {
        return hasSettings ? &settings : nullptr;
    }
    void fieldChanged(cldlg::FormField& sender, int senderKind) override;
    HRESULT applyAll(bool) override
    {
        ++applyAllCalls;
        return S_OK;
    }
    void reloadFields() override {}
    void focusFieldByName(const char*) override {}

protected:
    void onEvent(const plat::ControlEvent& event) override;

private:
    ClientLib* lib_;
    DmObj* profile_;
    int commandId_;
};

} // namespace dlgtest
