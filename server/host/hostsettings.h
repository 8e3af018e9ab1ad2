// server/host/hostsettings.h — the settings of qanserver, read from the
// environment as the suite's other machine settings are:
//
//   QAN_LISTENER_ADDRESS      address to serve on; default 127.0.0.1
//   QAN_LISTENER_PORT         port, 0 to 65535 (0: a free one); default 8080
//   QAN_LISTENER_CERTIFICATE  PEM certificate (chain): HTTPS when set
//   QAN_LISTENER_PRIVATE_KEY  PEM key of the certificate; default: the
//                             certificate file (one file holding both)
//   QAN_LISTENER_HEADER_TIMEOUT   seconds a request's head may take; default 10
//   QAN_LISTENER_BODY_TIMEOUT     seconds a body (or an answer) may pause; default 30
//   QAN_LISTENER_MIN_BODY_RATE    bytes a second a body must average once a body
//                                 time-out has passed since it began (0: any);
//                                 default 1024
//   QAN_LISTENER_IDLE_TIMEOUT     seconds a kept connection may wait for its next
//                                 request; default 5
//   QAN_LISTENER_MAX_CONNECTIONS  open connections; more are answered 503; default 256
//   QAN_LISTENER_SPOOL_THRESHOLD  bytes of a request body held in memory; a larger
//                                 body goes to a file; default 1048576
//   QAN_LISTENER_REQUEST_MEMORY_MB  megabytes the server may make of one request's
//                                 records and lists as it reads them after the
//                                 login (a request needing more is refused);
//                                 default 256
//   QAN_HOLDFAST_ADMIN_USER   administrator of a library made at first start;
//                             default "admin"
//   QAN_HOLDFAST_ADMIN_PASSWORD  his password; unset: a random one, shown once
//   QAN_VELCOR_SERVER         a groupware server folder of the data home on
//                             which a type-1 library is made when missing
//                             (velcorsetup, with its QAN_VELCOR_USER, _SHORT_NAME
//                             and _PASSWORD); unset: none
//   QAN_BRIXOM_LIBRARY        name of a Brixom library (library type 2) made
//                             beside "Default" at a start that finds none of
//                             that name; unset: none
//   QAN_BRIXOM_ADMIN_USER, QAN_BRIXOM_ADMIN_PASSWORD  its administrator; default
//                             the Holdfast library's
#pragma once

#include <string>

namespace qanhost {

inline constexpr int kDefaultPort = 8080;
inline constexpr int kDefaultRequestMemoryMegabytes = 128;
inline constexpr const char* kDefaultAdminUser = "admin";

struct HostSettings {
    std::string address = "127.0.0.1";
    int port = kDefaultPort;
    int headerTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 30;
    int minBodyBytesPerSecond = 1024;
    int idleTimeoutSeconds = 5;
    int maxConnections = 256;
    int spoolThresholdBytes = 1 << 20;
    int requestMemoryMegabytes = kDefaultRequestMemoryMegabytes;
    std::string certificateFile;
    std::string privateKeyFile;
    std::string adminUser = kDefaultAdminUser;
    std::string adminPassword;   // empty: none set
    std::string velcorServer;    // empty: no type-1 library is made
    std::string brixomLibrary;   // empty: no Brixom library
    std::string brixomAdminUser;
    std::string brixomAdminPassword;   // empty: the Holdfast library's
};

// The settings of the environment. False with a message naming the setting
// when one is unusable: a port that is no number from 0 to 65535, a limit
// that is no number in its range, an empty address, a certificate or key file that cannot be read, a key without a
// certificate.
bool readHostSettings(HostSettings* settings, std::string* error);
// A Brixom library's name: a repository name other than the Holdfast library's.
bool validBrixomLibraryName(const std::string& name);

}  // namespace qanhost
