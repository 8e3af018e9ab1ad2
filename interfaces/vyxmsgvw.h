// interfaces/vyxmsgvw.h — IMsgVw, the interface of the message view control
// that the desktop hosts in its message pane, and the control's identity.
//
// The desktop creates the control by its ProgID when a library's client
// configuration asks for the message pane, and starts the control's
// messaging session through this interface.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

inline constexpr CLSID CLSID_MsgVwCtrl = plat::guidLiteral("{51414E61-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IMsgVw = plat::guidLiteral("{51414E62-524B-11D3-A495-00104BF94A28}");
inline constexpr const char* kMsgVwProgId = "ORV.TLXQAN.Messaging.ViewCtrl";

struct QAN_EXPORT IMsgVw : plat::IUnknown {
    // Starts the control's messaging session. E_INVALIDARG: the control has
    // no session to start now, and stays usable.
    virtual HRESULT StartSession() = 0;
};
