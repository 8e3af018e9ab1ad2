// client/messages/docref.h — the document reference a message carries, and
// the array form in which references travel with a message: a 9 × n array of
// VARIANTs (both dimensions from 1), element (k, j) the text of field k of
// reference j.
//
// Readers take whatever array a peer sent: texts are cut to their fields,
// and at most kMostReferences references are read of one array.
#pragma once

#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

namespace msgvw {

// Nine texts in fields of fixed width, each ended by a zero byte; sent and
// received byte for byte, so the layout is fixed.
struct DocumentReference {
    char achLibraryName[257];
    char achLibraryType[257];   // "Brixom", "VelcorDoc" or "HoldfastMgr"
    char achServer[257];
    char achSystem[257];
    char achItemId[65];
    char achVersionId[65];
    char achDraft[65];
    char achFileName[261];
    char achTitle[257];
};
static_assert(sizeof(DocumentReference) == 1741);
static_assert(offsetof(DocumentReference, achLibraryType) == 257);
static_assert(offsetof(DocumentReference, achServer) == 514);
static_assert(offsetof(DocumentReference, achSystem) == 771);
static_assert(offsetof(DocumentReference, achItemId) == 1028);
static_assert(offsetof(DocumentReference, achVersionId) == 1093);
static_assert(offsetof(DocumentReference, achDraft) == 1158);
static_assert(offsetof(DocumentReference, achFileName) == 1223);
static_assert(offsetof(DocumentReference, achTitle) == 1484);

inline constexpr int kReferenceFields = 9;
// More references than a message window could list are not read.
inline constexpr LONG kMostReferences = 256;

inline constexpr const char* kLibraryTypeBrixom = "Brixom";
inline constexpr const char* kLibraryTypeVelcorDoc = "VelcorDoc";
inline constexpr const char* kLibraryTypeHoldfast = "HoldfastMgr";

// Field k (1 to 9) of a reference and its width; null for another k.
char* referenceField(DocumentReference& ref, int k, std::size_t* width) noexcept;
// Copies text into field k, cut to the field's width less its terminator
// without splitting a character.
void setReferenceField(DocumentReference& ref, int k, const char* text) noexcept;

// The references as the array form, in a VARIANT of VT_ARRAY | VT_VARIANT;
// with no reference the array has no columns (bounds 1..9 × 1..0).
HRESULT referenceArrayCreate(VARIANT* out, const DocumentReference* refs, std::size_t count) noexcept;
// The number of references an array form holds: the upper bound of its
// second dimension, 0 for a VARIANT that is no two-dimensional array of
// VARIANTs, capped at kMostReferences.
LONG referenceArrayCount(const VARIANT& array) noexcept;
// Reads up to capacity references of an array form into refs (zeroed
// first); an element that is no text leaves its field empty. The number read.
LONG referenceArrayRead(const VARIANT& array, DocumentReference* refs, LONG capacity) noexcept;

} // namespace msgvw
