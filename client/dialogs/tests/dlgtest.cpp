// client/dialogs/tests/dlgtest.cpp — the client dialog tests' helpers.

#include "client/dialogs/tests/dlgtest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dlgtest {

namespace {
// Builds the objects, cache entries and host window that the client dialog tests work with. Record
// and Profile each own one allocated object and free it when they go out of scope; Library stands
// for a session by name and type, and its write methods put such objects into the cache under that
// name. writeSearchClient combines these into a client configuration with its views. HostForm is
// the window that owns form fields and passes changes and events on to them. A failed ASSERT_EQ
// ends just the helper it stands in, so the calling test runs on although it is marked as failed.
const ClientCheck kNever{0, 0, 0};
}

// The name is set only if the allocation left an object; a null name keeps what the initialisation
// put there.
Record::Record(LONG kind, const char* name, LONG libType)
{
    vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
    if (object && name)
        std::strcpy(object->hdr.achName, name);
}

Record::~Record()
{
    vyxdmobj_ObjectAllocFree(&object);
}

Profile::Profile(LONG libType)
{
    vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeDocProfile, nullptr);
}

Profile::~Profile()
{
    vyxdmobj_ObjectAllocFree(&object_);
}

// Returns nothing because ASSERT_EQ needs a void function. Without a display name the attribute
// shows its own name.
void Profile::add(const char* name, const char* value, LONG size, DWORD flags, LONG definitionWord,
                  const char* displayName)
{
    ProfileAttr attr{};
    std::strcpy(attr.achName, name);
    std::strcpy(attr.achDisplayName, displayName ? displayName : name);
    attr.lValueSize = size;
    attr.dwFlags = flags;
    attr.lDefinitionWord = definitionWord;
    ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, size, value), S_OK);
    // The attribute list lies in a different structure for each kind of profile, so the library
    // type must decide the cast; other types than vyxLibTypeHoldfastMgr take the Velcor layout.
    utlVyxList* list = object_->hdr.libType == vyxLibTypeHoldfastMgr
                           ? &reinterpret_cast<DocProfileHoldfast*>(object_)->attributes
                           : &reinterpret_cast<DocProfileVelcor*>(object_)->attributes;
    ASSERT_EQ(vyxdmobj_ProfileAttrListAddAttr(list, &attr), S_OK);
}

// The pointer leads to the profile's own attribute, not a copy, so tests can change it in place;
// it starts as null for a lookup that sets nothing.
ProfileAttr* Profile::attr(const char* name)
{
    ProfileAttr* a = nullptr;
    vyxdmobj_DocProfileGetAttrPtr(&a, name, object_);
    return a;
}

// "(none)" covers both a missing attribute and one without a text, and so keeps them apart from an
// empty value.
std::string Profile::value(const char* name)
{
    ProfileAttr* a = attr(name);
    return a && a->pchValue.get() ? a->pchValue.get() : "(none)";
}

// False for a missing attribute as well as for one whose apply flag is off.
bool Profile::applied(const char* name)
{
    ProfileAttr* a = attr(name);
    return a && (a->dwFlags & kProfileAttrApply);
}

// Members not set here are zero; setDefText and setDefNumber fill further ones.
PropertyEntry fieldDef(LONG kind, const char* name, const char* label, DWORD flags, LONG rows)
{
    PropertyEntry def{};
    def.lType = kind;
    def.dwFlags = flags;
    def.lNumber2 = rows;
    std::strcpy(def.achName, name);
    std::strcpy(def.achText, label);
    return def;
}

// The offset counts bytes from the start of the definition, which reaches members that differ by
// field kind; offsetof gives a fitting value.
void setDefText(PropertyEntry& def, std::size_t offset, const char* text)
{
    std::strcpy(reinterpret_cast<char*>(&def) + offset, text);
}

// Copies bytes instead of writing through a LONG pointer, so the offset needs no alignment.
void setDefNumber(PropertyEntry& def, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<char*>(&def) + offset, &value, sizeof value);
}

Library::Library(const char* name, LONG libType) : name_(name), lib_(std::make_unique<ClientLib>())
{
    // Clears the whole structure after its construction, so a test starts with a session that has
    // nothing but the type and name set below.
    std::memset(static_cast<void*>(lib_.get()), 0, sizeof(ClientLib));
    lib_->session.hdr.libType = libType;
    std::strcpy(lib_->session.hdr.achName, name);
}

void Library::write(DmObj* object)
{
    ASSERT_EQ(vyxcache_serverWriteObject(object, name_.c_str(), &kNever, 0), S_OK) << object->hdr.achName;
}

namespace {
// Sizes the list to the number of values first and then fills the slots directly, so the
// configuration must come with an empty list.
void setValueTexts(CvlListCfg& cfg, const std::vector<std::string>& values)
{
    ASSERT_EQ(vyxutil_utlVyxListCreate(&cfg.values, static_cast<DWORD>(values.size()), sizeof(plat::Slot<char>)),
              S_OK);
    auto* valueSlots = static_cast<plat::Slot<char>*>(cfg.values.pArray.get());
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* copy = nullptr;
        ASSERT_EQ(vyxutil_utlStrdup(&copy, values[i].c_str()), S_OK);
        // The slot takes the duplicated text itself, so the list does not depend on the caller's
        // strings.
        valueSlots[i] = plat::Slot<char>::adopt(copy);
    }
}
} // namespace

// Writes each view as a record of its own, then the list of view names, and last the client
// configuration that refers to them. The search configurations are just entered by name; their
// records are not written here.
void writeSearchClient(Library& lib, const std::vector<std::pair<std::string, std::string>>& views,
                       const std::vector<std::string>& searchConfigs, const char* defaultView,
                       const char* defaultSearch)
{
    const LONG type = lib.get()->session.hdr.libType;
    utlVyxList names{};
    Record client(vyxDmObjTypeClientCfg, "Default Template", type);
    ClientCfg& c = *client.as<ClientCfg>();
    for (std::size_t i = 0; i < views.size(); ++i) {
        Record view(vyxDmObjTypeViewCfg, views[i].first.c_str(), type);
        std::strcpy(view.object->hdr.achName2, views[i].second.c_str());
        lib.write(view.object);
        // The names list needs headers only, so a partial object with type and both names stands
        // for the view.
        PartialObject entry{};
        entry.hdr.objType = vyxDmObjTypeViewCfg;
        std::strcpy(entry.hdr.achName, views[i].first.c_str());
        std::strcpy(entry.hdr.achName2, views[i].second.c_str());
        vyxdmobj_PartialObjectListAddObject(&names, &entry);
        std::strcpy(c.texts81[i].achText, views[i].first.c_str());
    }
    ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, lib.name(), vyxDmObjTypeViewCfg, &kNever, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&names);
    c.lText81Count = static_cast<LONG>(views.size());
    // Null picks the first view, or an empty name when there are none; an empty string passed in
    // is kept and leaves the default blank. The default search works the same way.
    std::strcpy(c.achText80, defaultView ? defaultView : (views.empty() ? "" : views[0].first.c_str()));
    for (std::size_t i = 0; i < searchConfigs.size(); ++i)
        std::strcpy(c.texts91[i].achText, searchConfigs[i].c_str());
    std::strcpy(c.achText90, defaultSearch ? defaultSearch : (searchConfigs.empty() ? "" : searchConfigs[0].c_str()));
    std::strcpy(c.mainTool.achName, "Main");
    lib.write(client.object);
}

void Library::writeValueList(const char* name, const std::vector<std::string>& values, DWORD flags)
{
    Record list(vyxDmObjTypeCvlListCfg, name, lib_->session.hdr.libType);
    list.as<CvlListCfg>()->dwFlags = flags;
    setValueTexts(*list.as<CvlListCfg>(), values);
    write(list.object);
}

// Stores the same kind of record as writeValueList, but through the call for a library property's
// values, with the property's name as the record's name.
void Library::writePropertyValues(const char* property, const std::vector<std::string>& values)
{
    Record list(vyxDmObjTypeCvlListCfg, property, lib_->session.hdr.libType);
    setValueTexts(*list.as<CvlListCfg>(), values);
    ASSERT_EQ(vyxcache_serverWriteLibPropCvlList(list.object, name_.c_str(), &kNever, 0), S_OK);
}

// The parents, in the order given, form the node path under which the list of link names is
// stored.
void Library::writeLinks(const std::vector<std::pair<LONG, const char*>>& parents,
                         const std::vector<std::string>& names)
{
    auto link = std::make_unique<CfgLink>();
    std::memset(static_cast<void*>(link.get()), 0, sizeof *link);
    link->hdr.objType = vyxDmObjTypeCfgLink;
    for (const auto& [kind, name] : parents) {
        link->aNodes[link->lNodeCount].objType = kind;
        // The count goes up only here, after both members of the node were addressed with the old
        // value: two parents fill nodes 0 and 1 and leave the count at 2.
        std::strcpy(link->aNodes[link->lNodeCount++].achName, name);
    }
    utlVyxList entries{};
    for (const std::string& n : names) {
        PartialObject entry{};
        entry.hdr.objType = vyxDmObjTypeCvlLinkCfg;
        std::strcpy(entry.hdr.achName, n.c_str());
        vyxdmobj_PartialObjectListAddObject(&entries, &entry);
    }
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &entries, name_.c_str(), reinterpret_cast<DmObj*>(link.get()),
                                               vyxDmObjTypeCvlLinkCfg, nullptr, &kNever, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&entries);
}

// The object must be a CvlLinkCfg, as the cast is not checked. Entries are appended, so a second
// call adds to those of the first.
void fillLink(DmObj* object, const char* controlled, const char* list, const char* defaultValue,
              const char* controlling, const std::vector<LinkEntryDef>& entries)
{
    auto* link = reinterpret_cast<CvlLinkCfg*>(object);
    std::strcpy(link->achText1, controlled);
    std::strcpy(link->achName, list);
    std::strcpy(link->achText2, defaultValue);
    std::strcpy(link->achText3, controlling);
    for (const LinkEntryDef& e : entries) {
        CvlLinkEntry entry{};
        std::strcpy(entry.achText1, e.controllingValue);
        std::strcpy(entry.achName, e.list);
        std::strcpy(entry.achText2, e.defaultValue);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&link->links, &entry, sizeof entry), S_OK);
    }
}

// The window is created before a field can be added, since add passes this form as the host.
HostForm::HostForm(ClientLib* lib, DmObj* profile, int commandId) : lib_(lib), profile_(profile), commandId_(commandId)
{
    create();
    show();
}

HostForm::~HostForm()
{
    // Fields go first, while the window they were created on still exists; left to the member's
    // own destruction they would outlive it.
    fields.clear();
    destroy();
}

// The form keeps ownership; the returned pointer stays valid when more fields are added, and null
// means no field was created.
cldlg::FormField* HostForm::add(PropertyEntry& def, int baseId)
{
    auto field = cldlg::FormField::create(*this, def, baseId, profile_);
    if (!field)
        return nullptr;
    fields.push_back(std::move(field));
    return fields.back().get();
}

void HostForm::fieldChanged(cldlg::FormField& sender, int senderKind)
{
    // The sender is told as well. Indexing rereads the size at each step, so the loop stays valid
    // if a handler adds a field.
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->onFieldChanged(sender, senderKind);
}

void HostForm::onEvent(const plat::ControlEvent& event)
{
    // Does not stop at the first match: each field that claims the control gets the event.
    for (auto& f : fields)
        if (f->ownsControl(event.controlId))
            f->onEvent(event);
}

} // namespace dlgtest
