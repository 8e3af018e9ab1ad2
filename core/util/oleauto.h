// core/util/oleauto.h — typed values out of automation VARIANTs, and
// properties of automation objects read and set by name.
//
// The value routines take the VARIANT over: each clears it (releasing what
// it held) unless it says otherwise. The property routines ask the object
// for the name's dispatch id and get or put it in the user's default locale;
// their temporary VARIANTs and texts are always freed. Results are 0 (S_OK),
// E_FAIL (0x80004005), E_INVALIDARG (0x80070057) or the automation call's
// own result. Texts are UTF-8, the ANSI code page here.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstddef>

// Releases the object *variable holds and clears it; then, when the VARIANT
// is VT_DISPATCH with an object, moves that reference into *variable and
// empties the VARIANT (0). Otherwise E_FAIL, and the VARIANT is left as it is.
QAN_EXPORT_C HRESULT vyxutil_oleGetDispatchFromVariant(IDispatch** variable, VARIANT* value);
// *out = 1 when the value (converted to VT_BOOL when it is not one) is true,
// else 0. E_FAIL when it does not convert; E_INVALIDARG for a null out. The
// VARIANT is cleared in every case.
QAN_EXPORT_C HRESULT vyxutil_oleGetBoolFromVariant(int* out, VARIANT* value);
// The same with VT_I4 and the 32-bit value (0 when it does not convert).
QAN_EXPORT_C HRESULT vyxutil_oleGetLongFromVariant(LONG* out, VARIANT* value);
// The value as text in the buffer (cleared whole first, the text cut to
// size − 1 bytes at a character boundary): VT_NULL gives "", VT_DATE the
// product time string, anything else its conversion to text. E_FAIL when it
// does not convert; E_INVALIDARG for a null buffer or size 0. The VARIANT is
// cleared in every case.
QAN_EXPORT_C HRESULT vyxutil_oleGetStringFromVariant(char* out, std::size_t size, VARIANT* value);

// Reads the named property and takes the object out of it as
// vyxutil_oleGetDispatchFromVariant does: the read's failure, or the
// extraction's result.
QAN_EXPORT_C HRESULT vyxutil_oleDispatchGetDispatchProperty(IDispatch** variable, const char* name,
                                                           IDispatch* object);
// *out = 0, then the property as vyxutil_oleGetLongFromVariant gives it: the
// read's result (a value that does not convert leaves 0 and still succeeds).
QAN_EXPORT_C HRESULT vyxutil_oleDispatchGetLongProperty(LONG* out, const char* name, IDispatch* object);
// As the long form, but a value that does not convert gives E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_oleDispatchGetBooleanProperty(int* out, const char* name, IDispatch* object);
// The property as vyxutil_oleGetStringFromVariant gives it: the read's
// failure or the extraction's result.
QAN_EXPORT_C HRESULT vyxutil_oleDispatchGetStringProperty(char* out, std::size_t size, const char* name,
                                                         IDispatch* object);
// Sets the property to the text, converted to the property's current type
// (read first): E_FAIL, with nothing set, when the text does not convert.
QAN_EXPORT_C HRESULT vyxutil_oleDispatchSetStringProperty(IDispatch* object, const char* name, const char* value);
