// platform/errorinfo.h — rich error information: the error object of the
// calling thread.
//
// A method that fails may leave an error object (source, description, help
// file and context, the id of the interface that failed) for its caller with
// SetErrorInfo; the caller takes it with GetErrorInfo, which hands the object
// over and leaves the thread with none. An object says which of its
// interfaces leave such information through ISupportErrorInfo: callers look
// at the error object only when InterfaceSupportsErrorInfo answers S_OK for
// the interface they called.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <string>

namespace plat {

struct QAN_EXPORT IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct QAN_EXPORT ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct QAN_EXPORT ISupportErrorInfo : IUnknown {
    // S_OK when the interface leaves an error object on failure, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr IID IID_IErrorInfo = guidLiteral("{1CF2B120-547D-101B-8E65-08002B2BD119}");
inline constexpr IID IID_ICreateErrorInfo = guidLiteral("{22F03340-547D-101B-8E65-08002B2BD119}");
inline constexpr IID IID_ISupportErrorInfo = guidLiteral("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

// A new, empty error object (one reference), to be filled and then passed to
// SetErrorInfo after a QueryInterface for IErrorInfo.
QAN_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** out) noexcept;
// Makes info (which may be null) the thread's error object, releasing the
// one it had; the thread keeps one reference. reserved must be 0.
QAN_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) noexcept;
// Hands the thread's error object to the caller and leaves the thread with
// none: S_OK with the object, S_FALSE with a null *out when there is none.
QAN_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out) noexcept;

// For a failing method: sets a new error object for the interface with the
// source and description (UTF-8) and returns failure, so that a method may end
// with `return plat::reportError(IID_IThing, "Thing", "what went wrong", E_FAIL);`.
QAN_EXPORT HRESULT reportError(REFIID iid, const char* source, const char* description, HRESULT failure) noexcept;

// The description of the thread's error object, which is taken (the thread
// is left with none): what a failure said in words, for whoever shows it;
// empty when there is no object or it says nothing.
QAN_EXPORT std::string takeErrorDescription() noexcept;

// Fills an exception record for failure: scode and, from the error object
// when one is given, the source, description, help file and context. The
// texts are new BSTRs the caller frees.
QAN_EXPORT void fillExceptionInfo(EXCEPINFO* exception, HRESULT failure, IErrorInfo* info) noexcept;

} // namespace plat

using plat::GetErrorInfo;
using plat::ICreateErrorInfo;
using plat::IErrorInfo;
using plat::ISupportErrorInfo;
using plat::SetErrorInfo;
