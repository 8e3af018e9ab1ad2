// designer/areas/process/editorbase.h — what the process area's editor
// dialogs share: the record they edit, the mode, the library, the store,
// the texts of the record, the lists of configuration names their combos
// offer, and the page of plug-ins run before and after a task.
#pragma once

#include "designer/areas/process/cfgpcarea.h"

#include "core/objects/dmobj.h"
#include "platform/control.h"
#include "platform/window.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct ClientLib;

namespace cfgpc {

inline constexpr int kDescriptionLimit = 256;
inline constexpr int kNameListLimit = 500;
inline constexpr int kSetEntryLimit = 10;
// The type bits of a property definition's flags, and the date type.
inline constexpr DWORD kPropertyTypeMask = 0x1C;
inline constexpr DWORD kPropertyTypeDate = 0x08;

// The row that stands for a stored property the library no longer defines:
// shown first, with the "missing" suffix, and kept unless another is picked.
inline constexpr DWORD kMissingProperty = 0xFFFFFFFFu;
void listMissingProperty(plat::Control* list, const std::string& property);

using cfgarea::equalNoCase;
using cfgarea::fieldText;
using cfgarea::putField;
using cfgarea::trimmed;
// Words and texts of a record by offset.
template <class T> T wordAt(const void* record, std::size_t at)
{
    T v{};
    std::memcpy(&v, static_cast<const BYTE*>(record) + at, sizeof v);
    return v;
}
template <class T> void setWordAt(void* record, std::size_t at, T v)
{
    std::memcpy(static_cast<BYTE*>(record) + at, &v, sizeof v);
}
inline std::string textAt(const void* record, std::size_t at, std::size_t size)
{
    return fieldText(static_cast<const char*>(record) + at, size);
}
inline void setTextAt(void* record, std::size_t at, std::size_t size, const std::string& text)
{
    putField(static_cast<char*>(record) + at, size, text);
}

// A text of the area's resources, or the fallback where it has none.
std::string textOr(UINT id, const char* fallback);
// The local date and time now.
SYSTEMTIME localNow();

// The names of the library's configurations of a kind in an administration
// area (all areas when empty), in the library's order, empty names left out.
std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea);
// Plug-in configurations of plug-in type 3; one that cannot be read stays.
std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea);

// A record of a kind for the library's type, in a buffer of the largest size.
class RecordBuffer {
public:
    RecordBuffer(LONG libType, LONG kind);
    ~RecordBuffer();
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    template <class T> T* as() { return reinterpret_cast<T*>(bytes_.data()); }

private:
    std::vector<BYTE> bytes_;
};

// Reads a configuration object by name without showing errors.
bool readConfiguration(ClientLib* lib, LONG kind, const std::string& name, RecordBuffer* record);

// The controls and texts that tell one editor from another.
struct EditorSpec {
    UINT templateId;
    UINT titleBase;      // New, Copy, Modify, View follow
    int nameEdit;
    int descriptionEdit;
    int tabs;
    int applyId;
    int closeId;
    int viewFirst;       // the controls View disables
    int viewLast;
    std::size_t descriptionOffset;   // char[257] in the record
};

class EditorDialog : public plat::Dialog {
public:
    EditorDialog(const plat::DialogTemplate& tpl, const EditorSpec& spec, ClientLib* lib, DmObj* record, LONG mode,
                 std::string oldName);
    bool stored() const { return stored_; }
    LONG mode() const { return mode_; }
    // Reads the pages into the record and stores it; false (the dialog stays
    // open) when a page refuses or the store fails. Nothing in View.
    bool save();

protected:
    // The common opening: the library's session, the title, the name and
    // description limits, the read of the stored object; false when that
    // read failed (the dialog has then ended).
    bool openCommon();
    // The end of the opening: the chosen page, View's disabling, the session released.
    void finishOpen();
    // The record's own fields into the controls after the read, and back.
    virtual void loadRecord() = 0;
    // Name and description of the record into their edits.
    void loadNameAndDescription();
    virtual bool readPages() = 0;
    // The chosen page's controls are shown.
    virtual void showPage() {}
    void onCommand(UINT id) override;
    void onOK() override;
    void onEvent(const plat::ControlEvent& event) override;
    void disableForView();
    void showRange(int first, int last, bool on);
    int selectedTab() const;
    std::string selectedText(int combo) const;
    int selectByText(int combo, std::string_view text);
    int selectByPrefix(int combo, std::string_view prefix);
    int selectByData(int combo, DWORD data);
    DWORD selectedData(int combo, DWORD otherwise) const;
    void fillCombo(int combo, const std::vector<std::string>& names);
    // The replication texts of a replicated record into two read-only edits.
    void showReplication(int sourceEdit, int timeEdit);
    bool replicated() const { return (record_->hdr.dwFlags & kDmObjFlagStored) != 0; }
    std::string adminArea() const { return fieldText(record_->hdr.achName2); }
    // A refusal the user is told of (strings of the area's resources).
    void refuse(UINT textId);

    const EditorSpec& spec_;
    ClientLib* lib_;
    DmObj* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
    bool activated_ = false;
};

// The plug-in page: three lists before the task and three after it, each
// starting with the no-plug-in entry. Saving packs the chosen plug-ins from
// the first slot; the no-plug-in entry is never stored.
struct PluginLists {
    int before[3];
    int after[3];
    UINT noneTextId;
};
void fillPluginLists(plat::Window& dialog, const PluginLists& lists, const std::vector<std::string>& plugins);
void loadPluginLists(plat::Window& dialog, const PluginLists& lists, const char (*before)[65], const char (*after)[65]);
void savePluginLists(const plat::Window& dialog, const PluginLists& lists, char (*before)[65], char (*after)[65]);

// Whether adding a set to the set being edited would make it part of
// itself: the set's entries of that kind are followed through the library
// (names compared ignoring case). readEntries gives a set's entries of the
// nesting kind, false when it cannot be read.
using SetReader = bool (*)(ClientLib* lib, const std::string& set, std::vector<std::string>* nested);
bool wouldNestInItself(ClientLib* lib, const std::string& edited, const std::string& added, SetReader readEntries);

} // namespace cfgpc
