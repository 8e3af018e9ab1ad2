// client/desktop/tests/fake_message_view.cpp — a message view control for
// the desktop's message pane, registered in a test's registry store under
// the control's ProgID. QAN_DSK_TEST_MSGVW_START gives the result of its
// StartSession ("0x…", S_OK when unset); QAN_DSK_TEST_MSGVW_INTERFACE=no
// makes it a control without the message view's interface. Each
// StartSession adds a line to the file QAN_DSK_TEST_MSGVW_LOG names.

#include "interfaces/vyxmsgvw.h"
#include "platform/comserver.h"
#include "platform/environment.h"
#include "platform/variant.h"

#include <cstdlib>
#include <fstream>

namespace {

class MessageView : public IMsgVw {
public:
    void* findInterface(REFIID iid) noexcept
    {
        if (plat::environmentVariable("QAN_DSK_TEST_MSGVW_INTERFACE").value_or("") == "no")
            return nullptr;
        return plat::interfaceOf(iid, {{&IID_IMsgVw, static_cast<IMsgVw*>(this)}});
    }
    HRESULT StartSession() override
    {
        if (const auto log = plat::environmentVariable("QAN_DSK_TEST_MSGVW_LOG"))
            std::ofstream(*log, std::ios::app) << "StartSession\n";
        const std::string result = plat::environmentVariable("QAN_DSK_TEST_MSGVW_START").value_or("0");
        return static_cast<HRESULT>(std::strtoul(result.c_str(), nullptr, 0));
    }
    // The rest of the interface, which the desktop never calls.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
#define QAN_FAKE_PROPERTY(Name, Type)                         \
    HRESULT put_##Name(Type) override { return E_NOTIMPL; }   \
    HRESULT get_##Name(Type*) override { return E_NOTIMPL; }
    QAN_FAKE_PROPERTY(BackColor, OLE_COLOR)
    QAN_FAKE_PROPERTY(BackStyle, LONG)
    QAN_FAKE_PROPERTY(BorderColor, OLE_COLOR)
    QAN_FAKE_PROPERTY(BorderStyle, LONG)
    QAN_FAKE_PROPERTY(BorderWidth, LONG)
    QAN_FAKE_PROPERTY(FillColor, OLE_COLOR)
    QAN_FAKE_PROPERTY(FillStyle, LONG)
    QAN_FAKE_PROPERTY(ForeColor, OLE_COLOR)
    QAN_FAKE_PROPERTY(Enabled, VARIANT_BOOL)
    QAN_FAKE_PROPERTY(Caption, BSTR)
    QAN_FAKE_PROPERTY(BorderVisible, VARIANT_BOOL)
    QAN_FAKE_PROPERTY(Login, BSTR)
    QAN_FAKE_PROPERTY(Password, BSTR)
    QAN_FAKE_PROPERTY(Server, BSTR)
    QAN_FAKE_PROPERTY(UserList, BSTR)
#undef QAN_FAKE_PROPERTY
    HRESULT EndSession() override { return E_NOTIMPL; }
};

const plat::ComClassRegistration kMessageViewClass{
    CLSID_MsgVwCtrl, "Message view of the tests", "ORV.TLXQAN.Messaging.ViewCtrl.1", kMsgVwProgId, "Apartment",
    nullptr, false, false};
const plat::ComClassEntry kClasses[] = {{kMessageViewClass, plat::createComObject<MessageView>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
