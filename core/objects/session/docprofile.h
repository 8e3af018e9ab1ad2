// core/objects/session/docprofile.h — document profiles (kind 73) and their profile
// attributes.
//
// A profile carries a document's properties as attribute lists: one
// ProfileAttr (records.h) per property with its own value buffer and the
// apply and read-only flags. Which lists a profile uses, and where its id
// fields are, depends on its library type; the three layouts overlap, so the
// record is read through the view of its type. The same attribute lists
// serve as the property list of a user record (kind 31).
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"

#include <cstddef>

struct DocSearchResults;

// The profile as stored: the header and the fields of its library type.
struct DocProfile {
    DmObjHeader hdr;
    BYTE body[436];
};
static_assert(sizeof(DocProfile) == 860);

// Library type 2: the item and version ids and one attribute list per
// property group.
struct DocProfileBrixom {
    DmObjHeader hdr;
    BYTE reserved1[80];
    BYTE reserved2[4];
    char achItemId[10];
    char achVersionId[10];
    BYTE reserved3[8];
    utlVyxList groups[3];
    BYTE reserved4[300];
};
static_assert(sizeof(DocProfileBrixom) == 860);
static_assert(offsetof(DocProfileBrixom, achItemId) == 508);
static_assert(offsetof(DocProfileBrixom, achVersionId) == 518);
static_assert(offsetof(DocProfileBrixom, groups) == 536);

// Library type 1.
struct DocProfileVelcor {
    DmObjHeader hdr;
    BYTE reserved1[80];
    char achDocId[65];
    char achVersion[10];
    char achDraft[10];
    BYTE reserved2[263];
    utlVyxList attributes;
};
static_assert(sizeof(DocProfileVelcor) == 860);
static_assert(offsetof(DocProfileVelcor, achDocId) == 504);
static_assert(offsetof(DocProfileVelcor, achVersion) == 569);
static_assert(offsetof(DocProfileVelcor, achDraft) == 579);
static_assert(offsetof(DocProfileVelcor, attributes) == 852);

// Library type 3.
struct DocProfileHoldfast {
    DmObjHeader hdr;
    BYTE reserved1[76];
    DWORD dwFlags;               // kDocProfile… bits; the others kept
    char achItemType[16];        // the repository item type, 15 characters
    char achItemId[27];
    char achVersion[10];
    char achIdentity[129];       // the item's persistent identifier
    BYTE reserved3[10];
    utlVyxList attributes;
    BYTE reserved4[156];
};
static_assert(sizeof(DocProfileHoldfast) == 860);
static_assert(offsetof(DocProfileHoldfast, achItemId) == 520);
static_assert(offsetof(DocProfileHoldfast, achVersion) == 547);
static_assert(offsetof(DocProfileHoldfast, dwFlags) == 500);
static_assert(offsetof(DocProfileHoldfast, achItemType) == 504);
static_assert(offsetof(DocProfileHoldfast, achIdentity) == 557);

// Bits of a type-3 profile's flag word.
inline constexpr DWORD kDocProfileCheckedOut = 1u << 1;
inline constexpr DWORD kDocProfileNoContent = 1u << 2;   // no content file, as the id's settings word
inline constexpr DWORD kDocProfileAvailableOnline = 1u << 3;
static_assert(offsetof(DocProfileHoldfast, attributes) == 696);

// Offsets and sizes in a property definition record (kind 2) that a profile
// attribute is built from.
inline constexpr std::size_t kPropDefDisplayName = 757;
inline constexpr std::size_t kPropDefValueSize = 1080;
inline constexpr std::size_t kPropDefDefinitionWord = 1084;
inline constexpr std::size_t kPropDefFlags = 1088;
inline constexpr std::size_t kPropDefLibTypeWord = 1096;

// The template values of a document template record (kind 34).
inline constexpr std::size_t kDocTemplateValues = 764;
inline constexpr std::size_t kDocTemplateValueCount = 60;
inline constexpr std::size_t kDocTemplateTextSize = 257;

// Merge modes of vyxdmobj_DocProfileUpdateFromProfile and
// vyxdmobj_DocProfileSetFromDocTemplate.
enum vyxProfileMergeMode : LONG {
    vyxProfileMergeNone = 0,
    vyxProfileMergeAll = 1,            // copy every value
    vyxProfileMergeIntoEmpty = 2,      // only where the destination value is empty
    vyxProfileMergeNonEmpty = 3,       // only source values that are not empty
};

// ---- Attributes ------------------------------------------------------------------

// Sets *value to a new zeroed buffer of size + 1 bytes holding text, trimmed
// of white space and cut to fit (a null text leaves it empty). E_FAIL for a
// null address or a negative size; the allocator's error.
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrAllocAndAssignString(plat::Slot<char>* value, LONG size, const char* text);
// Releases the value buffer and zeroes the attribute.
QAN_EXPORT_C void vyxdmobj_ProfileAttrFree(ProfileAttr* attr);

// ---- Attribute lists -------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListFree(utlVyxList* list);
// Adds a byte copy: the value buffer now belongs to the list entry.
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListAddAttr(utlVyxList* list, const ProfileAttr* attr);
// 0 when an entry of that name (ignoring case) is there, else adds it: 1.
QAN_EXPORT_C int vyxdmobj_ProfileAttrListAddUnique(utlVyxList* list, const ProfileAttr* attr);
// Zeroes every value and clears every apply flag.
QAN_EXPORT_C void vyxdmobj_ProfileAttrListClearValues(utlVyxList* list);
// 1 when the lists differ, 0 when they are the same.
QAN_EXPORT_C int vyxdmobj_ProfileAttrListCompare(const utlVyxList* a, const utlVyxList* b);
// For each attribute with a value buffer (and, with onlyNonEmpty, a value
// that is not empty) the apply flag becomes value.
QAN_EXPORT_C void vyxdmobj_ProfileAttrListSetApplyFlag(utlVyxList* list, LONG onlyNonEmpty, LONG value);
QAN_EXPORT_C void vyxdmobj_ProfileAttrListSetReadOnlyFlag(utlVyxList* list, LONG value);
QAN_EXPORT_C int vyxdmobj_ProfileAttrListIsApplyFlagSetForAnyAttr(const utlVyxList* list);
// The first attribute whose display name, or else name, equals name ignoring
// case. E_FAIL (and *attr null) when there is none, an argument is null or
// the name is empty.
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListGetAttrPtr(ProfileAttr** attr, const char* name, const utlVyxList* list);
// The value of the attribute found, cut to size; the buffer is emptied first.
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListGetAttrValue(char* buffer, std::size_t size, const char* name,
                                                          const utlVyxList* list);
// Stores the value (cut to the value size) in the attribute found; with
// setApply the apply flag becomes applyValue, also when the attribute has no
// value buffer (E_FAIL).
QAN_EXPORT_C HRESULT vyxdmobj_ProfileAttrListSetAttrValue(const char* value, const char* name, utlVyxList* list,
                                                          LONG setApply, LONG applyValue);

// ---- Profiles --------------------------------------------------------------------

// Adds an attribute built from a property definition (kind 2) to the list of
// the definition's library type and property group. E_FAIL for a null
// argument, a definition of another library type than the profile's, or
// group 3.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileAddAttrFromDefinition(DmObj* profile, const DmObj* definition);
// Frees the attribute lists of its type and zeroes the 860 bytes.
QAN_EXPORT_C void vyxdmobj_DocProfileFree(DmObj* profile);
QAN_EXPORT_C void vyxdmobj_DocProfileClearValues(DmObj* profile);
// 1 when any list of a's type differs from b's, else 0.
QAN_EXPORT_C int vyxdmobj_DocProfileCompare(const DmObj* a, const DmObj* b);
QAN_EXPORT_C void vyxdmobj_DocProfileSetApplyFlag(DmObj* profile, LONG onlyNonEmpty, LONG value);
QAN_EXPORT_C void vyxdmobj_DocProfileSetReadOnlyFlag(DmObj* profile, LONG value);
QAN_EXPORT_C void vyxdmobj_DocProfileSetAttrApplyFlag(DmObj* profile, LONG value, const char* name);
// E_FAIL for null, else 1 or 0.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileIsApplyFlagSetForAnyAttr(const DmObj* profile);
// First found: the lists of the profile's type, type 2 in group order.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileGetAttrPtr(ProfileAttr** attr, const char* name, const DmObj* profile);
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileGetAttrValue(char* buffer, std::size_t size, const char* name,
                                                     const DmObj* profile);
// Stores the value (cut to the value size) and sets the apply flag.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileSetAttrValue(const char* value, const char* name, DmObj* profile);
// Replaces each %NAME% (or %NAME[start,length]%) naming an attribute with a
// value by that value; the text changes only when one was replaced.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileModifyString(char* text, std::size_t size, const DmObj* profile);
// Copies values from source by mode (vyxProfileMergeMode), each with its
// apply flag set. E_FAIL for a null profile.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileUpdateFromProfile(DmObj* destination, const DmObj* source, LONG mode);
// Sets values from a document template (kind 34) by mode.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileSetFromDocTemplate(DmObj* profile, const DmObj* docTemplate, LONG mode);
// Clears the values, then fills the id fields and the values from one
// result row; the apply flags end cleared. E_FAIL for a null argument, a row
// out of range, or a profile whose library type is set and differs from the
// result set's.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileFillFromSearchResultDoc(DmObj* profile, const DocSearchResults* results,
                                                                DWORD row);

// ---- Profile lists (860-byte entries) ------------------------------------------

QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListExtend(utlVyxList* list, DWORD n);
// Moves the profile in: its lists now belong to the entry, and its kind
// becomes 0 so that freeing it does nothing.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListAddDocProfile(utlVyxList* list, DmObj* profile);
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListWriteToVariant(VARIANT* variant, const utlVyxList* list);
// Entries of another kind than 73 (or 0) are refused.
QAN_EXPORT_C HRESULT vyxdmobj_DocProfileListCreateFromVariant(utlVyxList* list, const VARIANT* variant);
