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

struct DmObj;

inline constexpr IID IID_IVyxDmsPlainCmd = plat::guidLiteral("{3E7B9C24-6A1D-4F58-B0E2-9D4C61A7F35B}");

struct QAN_EXPORT IVyxDmsPlainCmd : plat::IUnknown {
    virtual HRESULT DocIdCmdPlain(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                                  BSTR uploadFiles) = 0;
    virtual HRESULT DocCmdPlain(VARIANT* command, VARIANT* results) = 0;
};

// What the same driver offers a caller that holds the document command's
// record itself: the command run on that record, answered in it. Writing
// the record (and the profile of every attribute it carries) into a form
// only for the driver to read it back, and the answer the other way, costs
// four passes over the profile and buys nothing within one process. The
// caller keeps owning the record and the objects it lends in it (the
// profile, the security list); the driver neither frees nor replaces them.
inline constexpr IID IID_IVyxDmsRecordCmd = plat::guidLiteral("{D577158D-1F47-488D-BC9A-ACB53DA44900}");

struct QAN_EXPORT IVyxDmsRecordCmd : plat::IUnknown {
    virtual HRESULT DocCmdRecord(DmObj* command, VARIANT* results) = 0;
};
