// core/objects/keyed/entryforms.h — entry forms: list elements and structured
// entries inside keyed-text values. Internal to QanObj.
//
// An entry is written as 0x06 followed by its elements, each ended by 0x07;
// numbers are signed decimal unless said otherwise. Element texts holding
// one of the bytes 0x04 to 0x07 are refused (the entry's result), since they
// would shift every later element on reading. Each kind says which tag
// carries which form; the form writers fill an EntryWriter, which the kind
// formatter appends with dataObjEntryAppend.
//
// Reading takes one entry at a time (EntryReader): leading 0x06 bytes are
// skipped, the entry ends at the next 0x06, and its elements are taken up to
// each 0x07; the first element without its 0x07 ends the entry, keeping what
// was read. Entries go into slots of an array (dataObjEntrySlot): the caller
// keeps an index from 0 and advances it after each entry; an index below 0
// means the first free slot; an index past the array ignores the entry.
#pragma once

#include "core/objects/records/entryrecords.h"
#include "core/objects/keyed/keyedtext.h"

#include <string>
#include <string_view>

// ---- Writing and reading entries --------------------------------------------

class EntryWriter {
public:
    EntryWriter& start();                      // 0x06: a new entry
    EntryWriter& text(std::string_view text);  // an element; refused with a control byte
    template <std::size_t N>
    EntryWriter& text(const char (&field)[N])
    {
        return text(dataObjFieldText(field));
    }
    EntryWriter& number(LONG value);           // signed decimal
    EntryWriter& unsignedNumber(DWORD value);  // unsigned decimal
    EntryWriter& bits(DWORD word, unsigned shift, unsigned width = 1)
    {
        return number(static_cast<LONG>(dataObjBits(word, shift, width)));
    }
    // One sub-tag item: the sub-tag, 0x06, then the element.
    EntryWriter& subTag(LONG tag);

    const std::string& value() const { return value_; }
    bool empty() const { return value_.empty(); }
    HRESULT result() const { return result_; }

private:
    std::string value_;
    HRESULT result_ = S_OK;
};

// Appends the entries as one field, or records the entries' refusal.
void dataObjEntryAppend(KeyedTextWriter& out, LONG tag, const EntryWriter& entry);

class EntryReader {
public:
    explicit EntryReader(std::string_view value) : value_(value.substr(0, value.find('\0'))) {}

    // Moves to the next entry; false when the value holds no more.
    bool nextEntry();
    // The next element of the current entry; false when it has no 0x07 (the
    // rest of the entry is then left unread).
    bool element(std::string_view* text);
    bool text(char* field, std::size_t size);
    template <std::size_t N>
    bool text(char (&field)[N])
    {
        return text(field, N);
    }
    bool number(LONG& value);
    bool number(DWORD& value);
    bool bits(DWORD& word, unsigned shift, unsigned width = 1);
    // Elements of the current entry not read yet.
    bool atEntryEnd() const { return elementPos_ >= entry_.size(); }

private:
    std::string_view value_;
    std::size_t pos_ = 0;
    std::string_view entry_;
    std::size_t elementPos_ = 0;
    bool stopped_ = true;
};

// The slot for an entry read with the caller's index (see above), or null.
template <class T, class IsFree>
T* dataObjEntrySlot(T* slots, std::size_t count, LONG index, IsFree isFree)
{
    if (index < 0) {
        for (std::size_t i = 0; i < count; ++i)
            if (isFree(slots[i]))
                return &slots[i];
        return nullptr;
    }
    return static_cast<std::size_t>(index) < count ? &slots[index] : nullptr;
}

// ---- Name lists ----------------------------------------------------------------

inline constexpr std::size_t kEntryNameSize = 65;
using EntryName = char[kEntryNameSize];

// One field per name, bare names, up to the first empty name.
void dataObjNameListAppend(KeyedTextWriter& out, LONG tag, const EntryName* names, std::size_t count);
// The name without 0x06 and 0x07 into the slot of index (below 0: the first
// empty name); false when the entry is ignored.
bool dataObjNameListRead(EntryName* names, std::size_t count, LONG index, std::string_view value);

// ---- Folder id entry -------------------------------------------------------------

// Display name, repository flag, then the repository folder id (library type
// 1 also the folder kind) or the local folder id.
void dataObjFolderIdEntryWrite(EntryWriter& entry, const FolderId& folder, LONG libType);
// Reads the same elements for the library type; the caller sets the folder
// id's repository type. False when an element is missing.
bool dataObjFolderIdEntryRead(FolderId& folder, std::string_view value, LONG libType);

// ---- Steps and groups ----------------------------------------------------------------

// All count steps, one entry each (one field holds them all).
void dataObjStepEntriesWrite(EntryWriter& entry, const StepEntry* steps, std::size_t count);
// The next entries of the reader into steps, at most count.
void dataObjStepEntriesRead(StepEntry* steps, std::size_t count, EntryReader& reader);
inline void dataObjStepEntriesRead(StepEntry* steps, std::size_t count, std::string_view value)
{
    EntryReader reader(value);
    dataObjStepEntriesRead(steps, count, reader);
}

// All count groups, each followed by its steps when its type is 2.
void dataObjGroupEntriesWrite(EntryWriter& entry, const GroupEntry* groups, std::size_t count);
void dataObjGroupEntriesRead(GroupEntry* groups, std::size_t count, std::string_view value);

// ---- Property entry --------------------------------------------------------------------

// The entry by property type; another type gives an empty value.
void dataObjPropertyEntryWrite(EntryWriter& entry, const PropertyEntry& property);
// One field per property, up to the first with an empty name that is not of type 9.
void dataObjPropertyEntriesAppend(KeyedTextWriter& out, LONG tag, const PropertyEntry* properties,
                                  std::size_t count);
void dataObjPropertyEntryRead(PropertyEntry& property, std::string_view value);

// ---- Sub-tag forms (application integration) -------------------------------------------------

// Every sub-tag of the record in the order of its table, one item each.
void dataObjSubTagsWriteA(EntryWriter& entry, const AppIntSettingsA& settings);
void dataObjSubTagsWriteB(EntryWriter& entry, const AppIntSettingsB& settings);
void dataObjSubTagsWriteC(EntryWriter& entry, const AppIntSettingsC& settings);
void dataObjSubTagsWriteD(EntryWriter& entry, const AppIntSettingsD& settings);
// Clears the record, then stores every known sub-tag of the value.
void dataObjSubTagsReadA(AppIntSettingsA& settings, std::string_view value);
void dataObjSubTagsReadB(AppIntSettingsB& settings, std::string_view value);
void dataObjSubTagsReadC(AppIntSettingsC& settings, std::string_view value);
void dataObjSubTagsReadD(AppIntSettingsD& settings, std::string_view value);

// ---- Application link, profile update and client entries ---------------------------------

// False (nothing written) when the first text is empty.
// The value at 12 goes with link types 4 to 7, and with every entry when
// withContext is set (the mail client's menu entries, whose first word is
// always 0, keep their window or item context there).
bool dataObjAppLinkEntryWrite(EntryWriter& entry, const AppLinkEntry& link, bool withContext = false);
void dataObjAppLinkEntryRead(AppLinkEntry& link, std::string_view value, bool withContext = false);

// By update type 2 to 7, 10 and 11; false (nothing written) for another type.
bool dataObjProfileUpdateEntryWrite(EntryWriter& entry, const ProfileUpdateEntry& update, LONG type);
// False, and the entry left as it was, for another type or a missing element.
bool dataObjProfileUpdateEntryRead(ProfileUpdateEntry& update, std::string_view value, LONG type);

// False (nothing written) when the name is empty.
bool dataObjClientNameEntryWrite(EntryWriter& entry, const ClientNameEntry& name);
void dataObjClientNameEntryRead(ClientNameEntry& name, std::string_view value);
void dataObjClientToolEntryWrite(EntryWriter& entry, const ClientToolEntry& tool);
void dataObjClientToolEntryRead(ClientToolEntry& tool, std::string_view value);
// The free slot of a tool list: bit 0 clear and no name.
bool dataObjClientToolIsFree(const ClientToolEntry& tool);

// ---- Workflow states and routes ------------------------------------------------------------

void dataObjWorkflowStateWrite(EntryWriter& entry, const WorkflowState& state);
// Appends the state to a list of WorkflowState when all five elements are
// there; S_OK also when the entry is incomplete (nothing appended).
HRESULT dataObjWorkflowStateRead(utlVyxList* states, std::string_view value);
// Transitions (type 0) and votes (type 1), then the roles; false (nothing
// written) for another route type.
bool dataObjWorkflowRouteWrite(EntryWriter& entry, const WorkflowRoute& route);
// Appends the route read to a list of WorkflowRoute; nothing for a value
// without a route type.
HRESULT dataObjWorkflowRouteRead(utlVyxList* routes, std::string_view value);

// ---- Publish settings (tags 390 to 402) ------------------------------------------------------

void dataObjPublishSettingsAppend(KeyedTextWriter& out, const PublishSettings& settings);
// S_OK when the tag is one of the form's; E_FAIL otherwise.
HRESULT dataObjPublishSettingsFieldSet(PublishSettings& settings, LONG tag, std::string_view value);
