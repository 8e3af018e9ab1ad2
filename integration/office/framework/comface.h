// integration/office/framework/comface.h — the COM face between the office
// add-in, the host and the response objects: IAppResponse, the add-in
// interface the host calls, and the host's application object, which
// answers Name and Version by name and hands out its object model.
#pragma once

#include "integration/office/framework/hostmodel.h"
#include "platform/guid.h"
#include "platform/safearray.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <memory>

namespace office {

inline constexpr IID IID_IAppResponse = plat::guidLiteral("{51414ED1-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IDTExtensibility2 = plat::guidLiteral("{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}");
// The hosts' application interfaces, by which a response object takes the
// application object it is given.
inline constexpr IID IID_WordApplication = plat::guidLiteral("{00020970-0000-0000-C000-000000000046}");
inline constexpr IID IID_ExcelApplication = plat::guidLiteral("{000208D5-0000-0000-C000-000000000046}");
inline constexpr IID IID_PowerPointApplication = plat::guidLiteral("{91493442-5A91-11CF-8700-00AA0060263B}");

struct QAN_EXPORT IAppResponse : IDispatch {
    virtual HRESULT DisplayMessage(BSTR message) = 0;
    virtual HRESULT DoBehavior(IDispatch* object, VARIANT* eventMap) = 0;

protected:
    ~IAppResponse() = default;
};

// The add-in interface a host calls, in slot order.
struct QAN_EXPORT IDTExtensibility2 : IDispatch {
    virtual HRESULT OnConnection(IDispatch* application, int connectMode, IDispatch* addInInst,
                                 SAFEARRAY** custom) = 0;
    virtual HRESULT OnDisconnection(int removeMode, SAFEARRAY** custom) = 0;
    virtual HRESULT OnAddInsUpdate(SAFEARRAY** custom) = 0;
    virtual HRESULT OnStartupComplete(SAFEARRAY** custom) = 0;
    virtual HRESULT OnBeginShutdown(SAFEARRAY** custom) = 0;

protected:
    ~IDTExtensibility2() = default;
};

// What the host's application object answers under its host's interface id.
struct QAN_EXPORT IHostApplication : IDispatch {
    virtual Application& model() = 0;   // a document host's
    virtual HostIdentity& identity() = 0;

protected:
    ~IHostApplication() = default;
};

// The application object of a host: IDispatch with the properties Name and
// Version, and IHostApplication under hostIid. It keeps the model alive.
IDispatch* newHostApplicationObject(std::shared_ptr<Application> model, const IID& hostIid);
// The same for a host of another object model (the mail host), which its
// response object takes from identity().
IDispatch* newOtherHostObject(std::shared_ptr<HostIdentity> model, const IID& hostIid);

// The custom array a host passes: element 1 holds the start method (1 a
// start by the user, 2 one without windows).
SAFEARRAY* newCustomArray(int startMethod);

} // namespace office
