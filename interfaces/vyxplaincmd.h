// interfaces/vyxplaincmd.h — what a library driver may offer besides
// IVyxDmsLibrary to a caller in its own process: the document command calls
// with the command record answered in its uncompressed form. Such a caller
// reads the record straight back, so compressing it only to expand it again
// at once buys nothing. Everything else about the calls is that of
// IVyxDmsLibrary's DocIdCmd and DocCmd (the record may come in either form).
#pragma once

#include "interfaces/vyxdms.h"
#include "platform/guid.h"
#include "platform/unknown.h"

inline constexpr IID IID_IVyxDmsPlainCmd = plat::guidLiteral("{3E7B9C24-6A1D-4F58-B0E2-9D4C61A7F35B}");

struct QAN_EXPORT IVyxDmsPlainCmd : plat::IUnknown {
    virtual HRESULT DocIdCmdPlain(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                                  BSTR uploadFiles) = 0;
    virtual HRESULT DocCmdPlain(VARIANT* command, VARIANT* results) = 0;
};
