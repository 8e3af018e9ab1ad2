// server/soap/listener/listener.cpp — qanlistener: the program hosting the
// library and cache SOAP services. It serves until it gets SIGINT or SIGTERM, then
// finishes the requests in progress and stops.
//
// Settings (HKEY_LOCAL_MACHINE, "SOFTWARE\ORV\TLXQAN\SOAP"):
//   "ListenerAddress"  address to bind (default 127.0.0.1)
//   "ListenerPort"     port, DWORD (default 8080; 0 picks a free one)
//   "CertificateFile", "PrivateKeyFile"   PEM files: HTTPS when both are set
// Plain HTTP is served to this machine only. The WSDL files are read from the
// modules' folder. Prints the address it serves on one line.
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/soap/soap.h"
#include "server/soap/soapservices.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
constexpr DWORD kDefaultPort = 8080;

std::string text(const char* name, const std::string& fallback)
{
    return plat::regReadText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, name).value_or(fallback);
}

DWORD number(const char* name, DWORD fallback)
{
    DWORD value = fallback, type = 0, size = sizeof value;
    plat::RegistryKey key;
    if (plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, kSettingsKey, plat::KEY_READ, &key) == 0) {
        if (plat::regQueryValue(key, name, &type, &value, &size) != 0 || type != plat::REG_DWORD)
            value = fallback;
        plat::regCloseKey(key);
    }
    return value;
}

}  // namespace

int main()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so that only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    plat::CoInitializeEx(nullptr, 0);
    plat::soap::SoapListenerOptions options;
    options.address = text("ListenerAddress", options.address);
    options.port = static_cast<int>(number("ListenerPort", kDefaultPort));
    options.certificateFile = text("CertificateFile", "");
    options.privateKeyFile = text("PrivateKeyFile", "");
    if (options.certificateFile.empty() != options.privateKeyFile.empty()) {
        std::fprintf(stderr, "qanlistener: CertificateFile and PrivateKeyFile go together\n");
        return 1;
    }
    int result = 0;
    {
        plat::soap::SoapListener listener(options);
        if (FAILED(listener.addService(qansoap::libraryServiceRegistration(plat::moduleFolder())))) {
            std::fprintf(stderr, "qanlistener: the library service's WSDL cannot be read\n");
            return 1;
        }
        if (FAILED(listener.addService(qansoap::cacheServiceRegistration(plat::moduleFolder())))) {
            std::fprintf(stderr, "qanlistener: the cache service's WSDL cannot be read\n");
            return 1;
        }
        if (FAILED(listener.start())) {
            std::fprintf(stderr, "qanlistener: cannot serve on %s port %d\n", options.address.c_str(), options.port);
            return 1;
        }
        std::printf("%s/%s\n", listener.baseUrl().c_str(), qansoap::kLibraryService);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        listener.stop();
    }
    plat::CoUninitialize();
    return result;
}
