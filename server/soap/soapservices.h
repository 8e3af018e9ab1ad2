// server/soap/soapservices.h — the two SOAP services of the suite as their
// clients and the listener that hosts them see them: service, port, WSDL
// file, namespace, service class, and the order in which the service
// methods take their parameters where it differs from the callers'.
//
// The WSDL files (resources/soap/, copied beside the modules) describe the
// operations with the callers' argument order (parameterOrder). A client
// initialises the toolkit's client object with
//     <server URL>/ + kLibraryWsdlFile, "", kLibraryService, kLibraryPort, kLibraryNamespace
// and a program hosting the services adds libraryServiceRegistration(folder)
// and cacheServiceRegistration(folder) to its plat::soap::SoapListener.
#pragma once

#include "platform/guid.h"
#include "platform/soap/soap.h"

#include <string>

namespace qansoap {

// The namespace host must match the one in the WSDL files.
inline constexpr const char* kLibraryService = "QANLibrary";
inline constexpr const char* kLibraryPort = "QanLibrarySoapServerSoapPort";
inline constexpr const char* kLibraryWsdlFile = "QANLibrary.wsdl";
inline constexpr const char* kLibraryNamespace = "http://orv.example/QANLibrary/wsdl/";
inline constexpr CLSID CLSID_QanLibrarySoapServer = plat::guidLiteral("{51414E7B-524B-11D3-A495-00104BF94A28}");

inline constexpr const char* kCacheService = "QANCache";
inline constexpr const char* kCachePort = "QanCacheSoapServerSoapPort";
inline constexpr const char* kCacheWsdlFile = "QANCache.wsdl";
inline constexpr const char* kCacheNamespace = "http://orv.example/QANCache/wsdl/";
inline constexpr CLSID CLSID_QanCacheSoapServer = plat::guidLiteral("{51414E91-524B-11D3-A495-00104BF94A28}");

// folder: where the WSDL files are (the modules' folder).
inline plat::soap::SoapServiceRegistration libraryServiceRegistration(const std::string& folder)
{
    plat::soap::SoapServiceRegistration r;
    r.name = kLibraryService;
    r.wsdlFile = folder + "/" + kLibraryWsdlFile;
    r.port = kLibraryPort;
    r.serviceClass = CLSID_QanLibrarySoapServer;
    // The callers send the request attachments first; the methods take the
    // answer's collection first.
    r.methodOrder["CfgCmd"] = {"Downloads", "Uploads"};
    r.methodOrder["DocIdCmd"] = {"Downloads", "Uploads"};
    r.openOperations = {"Login", "GetVersion"};
    return r;
}

inline plat::soap::SoapServiceRegistration cacheServiceRegistration(const std::string& folder)
{
    plat::soap::SoapServiceRegistration r;
    r.name = kCacheService;
    r.wsdlFile = folder + "/" + kCacheWsdlFile;
    r.port = kCachePort;
    r.serviceClass = CLSID_QanCacheSoapServer;
    r.methodOrder["GetSupportFiles"] = {"CacheServerMachine", "Hr", "SentAttachments", "ReceivedAttachments"};
    r.openOperations = {"GetVersion"};
    return r;
}

} // namespace qansoap
