// integration/office/outlook/mailresponse.cpp — the mail client's response
// object: connection, the one login per connection and the table of window
// handlers.

#include "integration/office/outlook/outlook.h"

#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "integration/office/framework/comface.h"
#include "platform/errorinfo.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/msgformat.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <cstdio>

namespace outlook {

namespace {
constexpr int kLoginWaitSeconds = 45;
constexpr UINT kCaption = 13101;
constexpr const char* kSource = "Outlook";

bool waitFailed(int32_t status)
{
    return status == vyxAppIntOpStatusFailed || status == vyxAppIntOpStatusNotRunning ||
           status == vyxAppIntOpStatusTimeOut;
}
} // namespace

MailResponse::MailResponse(const office::ClientApi& api) : api_(api) {}

MailResponse::~MailResponse() { releaseHandlers(); }

std::string MailResponse::text(UINT id) const
{
    std::string out;
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, out) != 0)
        out.clear();
    return out;
}

int MailResponse::ask(UINT textId, UINT type, const std::vector<std::string>& inserts)
{
    std::vector<plat::MessageInsert> args(inserts.begin(), inserts.end());
    std::string message = text(textId), formatted;
    if (!args.empty() && plat::formatMessage(formatted, message.c_str(), args) == 0)
        message = formatted;
    return plat::messageBox({}, message, text(kCaption), type);
}

void MailResponse::reportError(UINT textId, HRESULT hr, bool show)
{
    plat::reportError(office::IID_IAppResponse, kSource, text(textId).c_str(), hr);
    if (show)
        plat::messageBox(plat::activeWindow(), text(textId), text(kCaption), plat::MB_OK);
}

int MailResponse::reportQuestion(UINT textId, HRESULT hr)
{
    plat::reportError(office::IID_IAppResponse, kSource, text(textId).c_str(), hr);
    return plat::messageBox({}, text(textId), text(kCaption), plat::MB_OKCANCEL);
}

void MailResponse::showComError(const HostError& error)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.hr));
    std::vector<plat::MessageInsert> args{code, error.description};
    std::string message = text(13145), formatted;
    if (plat::formatMessage(formatted, message.c_str(), args) == 0)
        message = formatted;
    plat::messageBox(plat::activeWindow(), message, text(13146), plat::MB_OK);
}

HRESULT MailResponse::displayMessage(const std::string& message)
{
    UINT style = plat::MB_SETFOREGROUND;
    if (vyxutil_utilIsCurrentLanguageRTL())
        style |= plat::MB_RIGHT | plat::MB_RTLREADING;
    plat::messageBox({}, message, text(kCaption), style);
    return S_OK;
}

HRESULT MailResponse::doBehavior(mail::Application* application, int eventMap)
{
    try {
        if (eventMap == 0) {
            releaseHandlers();
            if (!application)
                return E_POINTER;
            if (app_)
                app_->advise(nullptr);
            app_ = application;
            loggedIn_ = false;
            loginAttempts_ = 0;
            app_->advise(this);
            // Windows open before the connection get their handlers too.
            if (mail::Explorer* explorer = app_->activeExplorer())
                newExplorer(*explorer);
            if (mail::Inspector* inspector = app_->activeInspector())
                newInspector(*inspector);
        } else if (eventMap == 4) {
            releaseHandlers();
            if (app_)
                app_->advise(nullptr);
            app_ = nullptr;
        }
        return S_OK;
    } catch (const HostError& e) {
        showComError(e);
        return E_UNEXPECTED;
    }
}

void MailResponse::newExplorer(mail::Explorer& explorer)
{
    try {
        if (loggedIn_ || ensureLogin())
            createHandler(&explorer, kContainerExplorer);
    } catch (const HostError& e) {
        showComError(e);
    }
}

void MailResponse::newInspector(mail::Inspector& inspector)
{
    try {
        if (loggedIn_ || ensureLogin())
            createHandler(&inspector, kContainerInspector);
    } catch (const HostError& e) {
        showComError(e);
    }
}

bool MailResponse::ensureLogin()
{
    if (loginAttempts_ != 0)
        return false;
    const auto running = [this] {
        const int32_t r = api_.desktopIsRunning();
        return r != vyxAppIntOpStatusFailed && r != vyxAppIntOpStatusNotRunning;
    };
    bool up = running(), login = false;
    if (up) {
        if (ask(13301, plat::MB_YESNO) == plat::IDYES)
            login = !waitFailed(api_.desktopWaitForLogin(0, 0, 0)) ||
                    !waitFailed(api_.desktopWaitForLogin(0, kLoginWaitSeconds, 1));
    } else {
        api_.desktopStart(0);
        up = running();
        if (up)
            login = !waitFailed(api_.desktopWaitForLogin(0, kLoginWaitSeconds, 1));
    }
    ++loginAttempts_;
    loggedIn_ = up && login;
    return loggedIn_;
}

HRESULT MailResponse::createHandler(void* window, int container)
{
    int slot = 0;
    while (slot < kHandlerSlots && slots_[slot])
        ++slot;
    if (slot == kHandlerSlots) {
        reportError(13310, E_FAIL, true);
        return E_FAIL;
    }
    slots_[slot] = std::make_shared<Handler>(*this, api_);
    if (FAILED(slots_[slot]->init(window, slot, &slots_[slot], container)))
        slots_[slot].reset();
    return S_OK;
}

void MailResponse::releaseHandlers()
{
    for (std::shared_ptr<Handler>& slot : slots_)
        if (slot) {
            std::shared_ptr<Handler> keep = slot;
            keep->releaseHandler();
            slot.reset();
        }
}

int MailResponse::handlerCount() const
{
    int n = 0;
    for (const auto& slot : slots_)
        n += slot ? 1 : 0;
    return n;
}

} // namespace outlook
