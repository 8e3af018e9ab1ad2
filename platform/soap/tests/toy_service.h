// platform/soap/tests/toy_service.h — the service class the listener's tests
// call: its interface, served by the module QanSoapToyService.
#pragma once

#include "platform/soap/soap.h"

namespace soaptest {

inline constexpr CLSID CLSID_ToyService = plat::guidLiteral("{0C954CE2-E0F7-49D7-92CF-1207DC1DBB07}");
inline constexpr IID IID_IToyService = plat::guidLiteral("{0C954CE3-E0F7-49D7-92CF-1207DC1DBB07}");

struct IToyService : plat::IDispatch {
    // bytes come back reversed, number + 1, echoed = text followed by "!".
    virtual HRESULT Exchange(VARIANT* bytes, LONG* number, BSTR text, BSTR* echoed) = 0;
    // Sends back the received attachments in order (those above 1 MiB saved
    // to a file of the data home and sent from it), then the file
    // "toy-sent.bin" of the data home as a file attachment removed after
    // sending; count = the number received. The parameters are in another
    // order than the WSDL's.
    virtual HRESULT Attach(VARIANT* downloads, plat::soap::ISoapReceivedAttachments* uploads, LONG* count) = 0;
    virtual HRESULT Slow(LONG milliseconds) = 0;
    virtual HRESULT Fail(LONG code) = 0;
    virtual HRESULT IsPositive(LONG value, VARIANT_BOOL* positive) = 0;

protected:
    ~IToyService() = default;
};

} // namespace soaptest

// Ends the slow calls running now, as though their time had passed; the
// module QanSoapToyService exports it for the tests that are done with a
// listener whose worker still runs one.
QAN_EXPORT_C void soaptoy_endSlowCalls();
// The slow calls running now.
QAN_EXPORT_C unsigned soaptoy_slowCallsRunning();
