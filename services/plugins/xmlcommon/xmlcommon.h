// services/plugins/xmlcommon/xmlcommon.h — what the XML plug-ins share: the
// status texts they report, the configuration records of the XML item
// document read from the client cache, field texts, and the library reads
// (an item's profile, its compound-document children, a copy of its
// content). Built into each plug-in module; not a module itself.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "library/plugin/vyxxmlplugin.h"
#include "platform/types.h"
#include "platform/window.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QanTraceLog;
struct VyxErrorBlock;

namespace xmlplg {

// ---- Texts ------------------------------------------------------------------------------

inline constexpr std::size_t kStatusTextSize = 2049;
inline constexpr std::size_t kNameSize = 65;
inline constexpr std::size_t kPathChars = 260;
inline constexpr std::size_t kValueSize = 2049;

// Second names of the three value markers, the primary values and the text
// pseudo-attribute (strings of the language resources).
inline constexpr UINT kSequenceMarkerText = 18280;
inline constexpr UINT kPrimaryMarkerText = 18281;
inline constexpr UINT kResourceMarkerText = 18282;
inline constexpr UINT kPrimaryValueText = 18283;
inline constexpr UINT kPrimaryValueText2 = 18284;
inline constexpr UINT kPrimaryValueText3 = 18285;
inline constexpr UINT kElementTextName = 18286;

// A string of the language resources; empty when it is missing.
std::string resourceText(UINT id);

// ASCII letters folded, as the C run-time's compare does.
bool sameText(std::string_view a, std::string_view b);

// A fixed-size text field of a record, up to its terminator.
std::string fieldText(const char* field, std::size_t size);
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}

// The status callback of one call, with the caller's context.
class Status {
public:
    Status(plat::HWND context, VyxXmlStatusCallback callback) : context_(context), callback_(callback) {}
    // Reports the status text with its string inserts; a missing text is
    // reported empty.
    void report(UINT id, std::initializer_list<std::string_view> inserts = {}) const;
    plat::HWND context() const { return context_; }
    VyxXmlStatusCallback callback() const { return callback_; }

private:
    plat::HWND context_;
    VyxXmlStatusCallback callback_;
};

// ---- Records ------------------------------------------------------------------------------

// An object record of a kind for the library's type, freed when it goes.
class Record {
public:
    Record(LONG libType, LONG kind);
    ~Record();
    Record(Record&& other) noexcept;
    Record& operator=(Record&&) = delete;
    Record(const Record&) = delete;
    DmObj* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    template <class T>
    T& as() const
    {
        return *reinterpret_cast<T*>(object_);
    }
    // Gives the record up (for a slot that frees it).
    DmObj* release();

private:
    DmObj* object_ = nullptr;
};

LONG libraryType(const ClientLib* lib);

// Reads the named object of a kind from the library's client cache into the
// record. 0 or the read's failure.
HRESULT readCached(Record& record, const ClientLib* lib, LONG kind, std::string_view name);
// The names the client cache lists for a kind, in its order.
std::vector<std::string> cachedNames(const ClientLib* lib, LONG kind);

// Configuration records read from the client cache once per import or
// export (every item of a class asks for the same few again). A later ask
// gives the first read's record itself, not a copy (the records are large:
// a template is 95,000 bytes), or that read's failure: the caller only reads
// it, and this object outlives its use.
class CachedConfigs {
public:
    CachedConfigs(const ClientLib* lib, LONG libType) : lib_(lib), libType_(libType) {}
    // Null with the read's failure in *hr.
    const Record* find(LONG kind, const std::string& name, HRESULT* hr = nullptr);

private:
    const ClientLib* lib_;
    LONG libType_;
    std::map<std::pair<LONG, std::string>, std::pair<HRESULT, std::unique_ptr<Record>>> read_;
};

// ---- The vocabulary of the XML item document ------------------------------------------------

inline constexpr const char* kLibraryCfgName = "Library Configuration";
inline constexpr LONG kClassObjectType = 9;
inline constexpr DWORD kXmlProfileUpdateType = 11;

// One row of an XML map.
struct MapRow {
    std::string className;
    std::string elementName;
    std::string templateName;
    std::string firstUpdate;
    std::string secondUpdate;
    LONG existingItems = 0;   // 1 leave, 2 new version, 4 always new, else update
    LONG descendantSearch = 0;
};
std::vector<MapRow> mapRows(const Record& map);

// One DTD component with what the plug-ins read of it.
struct Component {
    std::string name;
    std::string className;
    LONG objectType = 0;
    LONG minimum = 0;
    LONG maximum = 0;
};
Component componentOf(const Record& record);
// The component names of a DTD configuration, in order.
std::vector<std::string> dtdComponents(const Record& dtd);

// Value markers: the first field of a mapping row's value text.
enum class Marker { kNone, kResource, kPrimary, kSequence };
Marker markerOf(std::string_view fieldName);

// A mapping row of a profile update configuration.
struct MappingRow {
    DWORD direction = 0;   // 1 import, 2 export, 3 both
    DWORD valueMode = 0;
    std::string valueSpec;
    std::string nameSpec;
    bool forImport() const { return direction == 1 || direction == 3; }
    bool forExport() const { return direction == 2 || direction == 3; }
};
// Whether the configuration serves the XML plug-ins (type 11, a second
// selection other than 0).
bool usableForXml(const Record& update);
std::vector<MappingRow> mappingRows(const Record& update);

// ---- Field texts ---------------------------------------------------------------------------

inline constexpr int kNoRange = 0xFFFF;

// A field of a field text: %Name% or %Name[first,last]%.
struct Field {
    std::string name;
    int first = kNoRange;
    int last = kNoRange;
    std::size_t begin = 0;   // of the opening percent sign
    std::size_t end = 0;     // past the closing one
};
// The fields in order. Two percent signs in a row start no field.
std::vector<Field> fieldsOf(std::string_view text);
// The characters first to last (1-based, counted as characters) of the value.
std::string cutToRange(std::string_view value, int first, int last);
// The text with every field replaced once, left to right, by what lookup
// gives for its name, cut to the field's range; a name that lookup does not
// know gives the empty text. Replacements are not scanned again. At most
// 2,048 characters.
template <class Lookup>
std::string expandFields(std::string_view text, Lookup lookup)
{
    std::string out;
    std::size_t at = 0;
    for (const Field& f : fieldsOf(text)) {
        out.append(text.substr(at, f.begin - at));
        const std::optional<std::string> value = lookup(f.name);
        out += cutToRange(value.value_or(std::string()), f.first, f.last);
        at = f.end;
    }
    out.append(text.substr(at));
    if (out.size() > kValueSize - 1)
        out.resize(kValueSize - 1);
    return out;
}

// ---- Library reads ----------------------------------------------------------------------------

// The document id as text, parts joined by the separator.
std::string docIdText(const DocId& id, char separator);
// Clears the version part, keeping the repository type and the item id.
void clearVersion(DocId& id);

// Reads the item's profile into the record (kind 73). 0 or the command's error.
HRESULT fetchProfile(Record& profile, ClientLib* lib, const DocId& id, plat::HWND window);
// A profile value; nullopt when the profile has no such attribute.
std::optional<std::string> profileValue(const Record& profile, std::string_view name);

// One direct child link of an item.
struct ChildLink {
    DocId child{};
    DWORD linkFlags = 0;
    LONG sequence = 0;
    LONG relation = 0;
};
inline constexpr DWORD kLinkFollowsCurrent = 1u << 3;
inline constexpr DWORD kLinkPrimary = 1u << 7;
// Reads the item's direct children into the tree record (kind 4), one
// compound-document node each, with their link data. With ui 1 a failure is
// shown. 0 or the command's error, whose error block goes to error when one
// is given.
HRESULT fetchChildTree(Record& tree, ClientLib* lib, const DocId& id, plat::HWND window, LONG ui,
                       VyxErrorBlock* error = nullptr);
// Reads the item's direct children with their link data. 0 or the command's
// error; the list holds whatever came back.
HRESULT fetchChildren(std::vector<ChildLink>& children, ClientLib* lib, const DocId& id, plat::HWND window);
// Copies the item's content into the folder (copy command); the copied
// file's full path. 0 or the command's error.
HRESULT copyContent(std::string& path, ClientLib* lib, const DocId& id, const std::string& folder);

// A folder and a file name joined with one separator.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace xmlplg

namespace xmlplg {

// The relation of the links the XML plug-ins make and follow.
inline constexpr LONG kXmlRelation = 6;

// Links the child under the parent (link command, a set of one new child):
// relation 6, the sequence number, and a primary link when asked. 0 or the
// command's error.
HRESULT linkChild(ClientLib* lib, const DocId& parent, const DocId& child, LONG sequence, bool primary,
                  LONG ui, plat::HWND window);

} // namespace xmlplg
