// interfaces/vyxmsgvw.h — IMsgVw, the dual interface of the message view
// control that the desktop hosts in its message pane, and the control's
// identity.
//
// The desktop creates the control by its ProgID when a library's client
// configuration asks for the message pane, and starts the control's
// messaging session through this interface.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

inline constexpr GUID LIBID_VYXMSGVWLib = plat::guidLiteral("{51414E60-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_MsgVwCtrl = plat::guidLiteral("{51414E61-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IMsgVw = plat::guidLiteral("{51414E62-524B-11D3-A495-00104BF94A28}");
inline constexpr IID DIID__IMsgVwEvents = plat::guidLiteral("{51414E63-524B-11D3-A495-00104BF94A28}");
inline constexpr const char* kMsgVwProgId = "ORV.TLXQAN.Messaging.ViewCtrl";

using OLE_COLOR = DWORD;

// Stock appearance properties first (setter before getter), then the
// session members (getter before setter). Every member returns an HRESULT.
struct QAN_EXPORT IMsgVw : plat::IDispatch {
    virtual HRESULT put_BackColor(OLE_COLOR value) = 0;
    virtual HRESULT get_BackColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_BackStyle(LONG value) = 0;
    virtual HRESULT get_BackStyle(LONG* value) = 0;
    virtual HRESULT put_BorderColor(OLE_COLOR value) = 0;
    virtual HRESULT get_BorderColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_BorderStyle(LONG value) = 0;
    virtual HRESULT get_BorderStyle(LONG* value) = 0;
    virtual HRESULT put_BorderWidth(LONG value) = 0;
    virtual HRESULT get_BorderWidth(LONG* value) = 0;
    virtual HRESULT put_FillColor(OLE_COLOR value) = 0;
    virtual HRESULT get_FillColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_FillStyle(LONG value) = 0;
    virtual HRESULT get_FillStyle(LONG* value) = 0;
    virtual HRESULT put_ForeColor(OLE_COLOR value) = 0;
    virtual HRESULT get_ForeColor(OLE_COLOR* value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_Caption(BSTR value) = 0;
    virtual HRESULT get_Caption(BSTR* value) = 0;
    virtual HRESULT put_BorderVisible(VARIANT_BOOL value) = 0;
    virtual HRESULT get_BorderVisible(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Login(BSTR* value) = 0;
    virtual HRESULT put_Login(BSTR value) = 0;
    virtual HRESULT get_Password(BSTR* value) = 0;
    virtual HRESULT put_Password(BSTR value) = 0;
    virtual HRESULT get_Server(BSTR* value) = 0;
    virtual HRESULT put_Server(BSTR value) = 0;
    // Starts the control's messaging session. E_INVALIDARG: the settings are
    // incomplete; the control stays usable.
    virtual HRESULT StartSession() = 0;
    virtual HRESULT EndSession() = 0;
    virtual HRESULT get_UserList(BSTR* value) = 0;
    virtual HRESULT put_UserList(BSTR value) = 0;

protected:
    ~IMsgVw() = default;
};

// The control's window inside its container (in-place activation): made
// inside the control hostControlId of the container's window hostWindow (the
// window handle's number), which it then fills, until the control goes.
// E_UNEXPECTED when the control has its window already.
inline constexpr IID IID_IMsgVwInPlace = plat::guidLiteral("{9A3E1C52-6B1F-4E7D-8C21-5F0D3B7A4E19}");
struct QAN_EXPORT IMsgVwInPlace : plat::IUnknown {
    virtual HRESULT CreateInHost(DWORD hostWindow, LONG hostControlId) = 0;

protected:
    ~IMsgVwInPlace() = default;
};
