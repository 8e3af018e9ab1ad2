// platform/soap/soapmodule.cpp — the toolkit's classes as a COM server:
// their registrations and the module's entry points.
#include "platform/soap/soap.h"

#include "platform/comserver.h"

namespace plat::soap {

namespace {

template <HRESULT (*Create)(REFIID, void**) noexcept>
HRESULT createUnaggregated(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return Create(iid, object);
}

constexpr ComClassRegistration kClient{CLSID_SoapClient, "Qan SOAP client", nullptr, nullptr, "Both", nullptr, false, false};
constexpr ComClassRegistration kSent{CLSID_SoapSentAttachments, "Qan SOAP sent attachments", nullptr, nullptr, "Both",
                                     nullptr, false, false};
constexpr ComClassRegistration kBytes{CLSID_SoapByteArrayAttachment, "Qan SOAP byte-array attachment", nullptr, nullptr,
                                      "Both", nullptr, false, false};
constexpr ComClassRegistration kFile{CLSID_SoapFileAttachment, "Qan SOAP file attachment", nullptr, nullptr, "Both",
                                     nullptr, false, false};

const ComClassEntry kClasses[] = {
    {kClient, createUnaggregated<createSoapClient>},
    {kSent, createUnaggregated<createSentAttachments>},
    {kBytes, createUnaggregated<createByteArrayAttachment>},
    {kFile, createUnaggregated<createFileAttachment>},
};

} // namespace

} // namespace plat::soap

QAN_COM_SERVER_ENTRY_POINTS(plat::soap::kClasses)
QAN_COM_SERVER_REGISTRATION(plat::soap::kClasses)
