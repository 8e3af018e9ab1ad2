// core/objects/lists/listcore.h — the one implementation behind every typed list.
// Internal to QanObj.
//
// A typed list is a counted list whose entries all have one size; what
// differs between the families is that size and the work done on an entry
// before it leaves the list (entries that own memory or nested lists).
// The exported families are thin calls into the functions here.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/lists/typedlists.h"

#include <cstddef>

namespace typedlists {

struct ListFamily {
    DWORD entrySize;
    // Releases what one entry owns; run by free on every entry, and by delete
    // on the entry removed when releaseOnDelete is set.
    utlVyxListFreeRoutine releaseEntry = nullptr;
    bool releaseOnDelete = false;
};

// Entries that own nothing.
inline constexpr ListFamily kSecurity{136};
inline constexpr ListFamily kFolderAction{2996};
inline constexpr ListFamily kPluginFile{920};
inline constexpr ListFamily kIndex{sizeof(DWORD)};
inline constexpr ListFamily kPartialObject{sizeof(PartialObject)};
inline constexpr ListFamily kPrintRequest{980};
inline constexpr ListFamily kRendRequest{912};
inline constexpr ListFamily kAlarmRequest{288};
inline constexpr ListFamily kApprovalRequest{480};
inline constexpr ListFamily kProcessRequest{484};
inline constexpr ListFamily kHoldRequest{920};
inline constexpr ListFamily kNotificationRequest{912};
inline constexpr ListFamily kWipRequest{912};
inline constexpr ListFamily kLifeCycle{644};
inline constexpr ListFamily kPublishRequest{912};
inline constexpr ListFamily kPublishCfg{80};
inline constexpr ListFamily kTxtFltRequest{912};
inline constexpr ListFamily kValue{sizeof(ValueEntry)};
inline constexpr ListFamily kName{sizeof(NameEntry)};
inline constexpr ListFamily kServiceBlackout{16};
inline constexpr ListFamily kServiceProcess{136};
inline constexpr ListFamily kServiceLib{6940};
inline constexpr ListFamily kSmartFolder{8380};
inline constexpr ListFamily kDocId{sizeof(DocId)};
inline constexpr ListFamily kFolderId{sizeof(FolderId)};
inline constexpr ListFamily kFolderMember{sizeof(FolderMemberEntry)};
inline constexpr ListFamily kDesktopFolder{828};
inline constexpr ListFamily kCacheFolder{6276};
inline constexpr ListFamily kFolderAccess{428};

// Creates count zeroed entries in a zeroed head; every failure is E_OUTOFMEMORY.
HRESULT create(utlVyxList* list, DWORD count, const ListFamily& family) noexcept;
// The list helper's extend and add, their results as they are.
HRESULT extend(utlVyxList* list, DWORD n, const ListFamily& family) noexcept;
HRESULT add(utlVyxList* list, const void* entry, const ListFamily& family) noexcept;
// The list helper's delete (E_FAIL for a null head, an empty list or an index
// at or beyond the count), releasing the entry first where the family says.
HRESULT remove(utlVyxList* list, DWORD index, const ListFamily& family) noexcept;
// Releases every entry's belongings, then the array; zeroes the head.
// E_FAIL for a null head, else the result of releasing the array.
HRESULT release(utlVyxList* list, const ListFamily& family) noexcept;
// Byte copy of the source's entries into destination, which is freed first
// when freeDestination is set (otherwise its old array is simply replaced).
HRESULT copy(utlVyxList* destination, const utlVyxList* source, const ListFamily& family,
             bool freeDestination) noexcept;

// Stable ascending sort of the entries the array holds.
using EntryOrder = int (*)(const void* a, const void* b);
void sort(utlVyxList* list, DWORD entrySize, EntryOrder order) noexcept;

// Whether a fixed text field (not necessarily terminated within its size)
// holds exactly text, ignoring the case of ASCII letters.
bool fieldEqualsIgnoringCase(const char* field, std::size_t fieldSize, const char* text) noexcept;
// The length of a fixed text field: up to its first NUL, at most its size.
std::size_t fieldLength(const char* field, std::size_t fieldSize) noexcept;

} // namespace typedlists
