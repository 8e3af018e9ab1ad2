// server/soap/tests/soapservices_test.cpp — the WSDL files of the library and
// cache services as the listener and the toolkit's client read them.
#include "server/soap/soapservices.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace plat::soap;

// Serves both WSDL files from a local listener and lets a client load each one over HTTP.
// Resolving an operation's name to a dispatch id shows that the file offers it; no operation is
// called, so nothing behind the services has to run.
TEST(SoapServices, WsdlFilesServeTheOperationsTheClientsCall)
{
    qantest::registerComServer("QanPlatformSoap");
    const std::string folder = std::string(QAN_SOURCE_DIR) + "/resources/soap";
    SoapListener listener(SoapListenerOptions{});
    // Both services are added before the listener starts, and its base URL is read only
    // afterwards, when the clients need it.
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(folder)), S_OK);
    ASSERT_EQ(listener.addService(qansoap::cacheServiceRegistration(folder)), S_OK);
    ASSERT_EQ(listener.start(), S_OK);

    struct Service {
        const char* wsdl;
        const char* name;
        const char* port;
        const char* ns;
        std::vector<const char*> operations;
    } services[] = {
        {qansoap::kLibraryWsdlFile, qansoap::kLibraryService, qansoap::kLibraryPort, qansoap::kLibraryNamespace,
         {"GetVersion", "Login", "Logout", "ObjectCmd", "SearchForObjects", "CfgCmd", "VyxSearch", "CfgArchive",
          "DocIdCmd", "CfgReplicate", "DocCmd", "FolderCmd", "VyxSearchCmd"}},
        {qansoap::kCacheWsdlFile, qansoap::kCacheService, qansoap::kCachePort, qansoap::kCacheNamespace,
         {"IsCacheFileCurrent", "GetCacheFile", "SetCacheFile", "IsSupportFileCurrent", "GetSupportFiles",
          "GetVersion"}},
    };
    // Each service gets a client of its own, since Init ties a client to one WSDL file, service,
    // port and namespace.
    for (const Service& s : services) {
        ISoapClient* client = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_SoapClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapClient,
                                   reinterpret_cast<void**>(&client)),
                  S_OK);
        ASSERT_EQ(client->Init(Variant::ofText(listener.baseUrl() + "/" + s.wsdl), Variant::ofText(""),
                               Variant::ofText(s.name), Variant::ofText(s.port), Variant::ofText(s.ns)),
                  S_OK)
            << s.name;
        for (const char* operation : s.operations) {
            // GetIDsOfNames takes pointers to writable UTF-16 text, so the name is copied into a
            // string that outlives the call.
            std::u16string name = toUtf16(operation);
            LPOLESTR names[] = {name.data()};
            // The id starts as unknown. Only the call's result is checked, and the operation's
            // name goes into the failure message.
            DISPID id = DISPID_UNKNOWN;
            EXPECT_EQ(client->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id), S_OK) << s.name << " " << operation;
        }
        client->Release();
    }
}

} // namespace
