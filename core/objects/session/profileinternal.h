// core/objects/session/profileinternal.h — what the profile units share. Internal to
// QanObj.
#pragma once

#include "core/objects/records/records.h"

#include <string_view>

namespace profileattr {

// The value text, bounded by its buffer; empty without a buffer.
std::string_view valueOf(const ProfileAttr* attr) noexcept;
bool hasValueBuffer(const ProfileAttr* attr) noexcept;
// Whether the display name, or else the name, equals name ignoring case.
bool matches(const ProfileAttr* attr, const char* name) noexcept;
void setApply(ProfileAttr* attr, bool on) noexcept;
// Copies the value, cut to the value size; E_FAIL without a value buffer.
HRESULT storeValue(ProfileAttr* attr, std::string_view value) noexcept;
DWORD heldCount(const utlVyxList* list) noexcept;
ProfileAttr* at(const utlVyxList* list, DWORD index) noexcept;

} // namespace profileattr
