// interfaces/vyxcfgstamp.h — what a library driver may offer besides
// IVyxDmsLibrary: a stamp of its library's configuration objects, so that a
// caller may keep what it read while nothing changed.
#pragma once

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/unknown.h"

inline constexpr IID IID_IVyxDmsConfigStamp = plat::guidLiteral("{8D3C5A61-2F4E-4B7A-9C13-5E0D7B2A4F90}");

struct QAN_EXPORT IVyxDmsConfigStamp : plat::IUnknown {
    // A text that differs whenever a configuration object of the kind may
    // have changed in the library since another stamp was given, in this
    // process or any other (and between libraries); S_FALSE and a null
    // stamp when the driver cannot tell, or is not logged in: the caller
    // then reads afresh.
    virtual HRESULT GetConfigStamp(LONG kind, BSTR* stamp) = 0;
};
