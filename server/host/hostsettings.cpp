// server/host/hostsettings.cpp — qanserver's settings from the environment.

#include "server/host/hostsettings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace qanhost {
namespace {

// The variable's value; nullopt when it is unset or empty.
std::optional<std::string> setting(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset here, so callers using this helper fall back to their
    // default for both.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Opening alone does not prove there is content: peek must find a first byte, so an empty file
// counts as unreadable too.
bool readable(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return file.good() && file.peek() != std::ifstream::traits_type::eof();
}

// A whole number from low to high, when the variable is set; false with a
// message when it holds anything else.
bool readNumber(const char* name, int low, int high, const char* unit, int* value, std::string* error)
{
    const auto text = setting(name);
    // Leaves *value alone, so the default already in the field stands.
    if (!text)
        return true;
    int number = 0;
    const char* end = text->data() + text->size();
    const auto [at, ec] = std::from_chars(text->data(), end, number);
    // The whole text must be the number: "30s" parses as 30 but stops at the "s", so at != end
    // refuses it. Leading spaces are not skipped by from_chars, and a number too big for int comes
    // back through ec.
    if (ec != std::errc() || at != end || number < low || number > high) {
        *error = std::string(name) + " \"" + *text + "\" is no number of " + unit + " from " + std::to_string(low) +
                 " to " + std::to_string(high);
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

// Fills a local copy and hands it over only at the end, so a failure leaves *settings as it was.
// main calls this before it prepares the data home, so a bad setting ends the start with nothing
// created.
bool readHostSettings(HostSettings* settings, std::string* error)
{
    HostSettings s;
    // Read with getenv rather than setting(), because here an empty value must be refused and not
    // taken as unset.
    if (const char* address = std::getenv("QAN_LISTENER_ADDRESS")) {
        s.address = address;
        if (s.address.empty()) {
            *error = "QAN_LISTENER_ADDRESS is empty: give the address to serve on, such as 127.0.0.1";
            return false;
        }
    }
    if (auto port = setting("QAN_LISTENER_PORT")) {
        int value = -1;
        const char* end = port->data() + port->size();
        const auto [at, ec] = std::from_chars(port->data(), end, value);
        if (ec != std::errc() || at != end || value < 0 || value > 65535) {
            *error = "QAN_LISTENER_PORT \"" + *port + "\" is no port number from 0 to 65535";
            return false;
        }
        s.port = value;
    }
    // The chain stops at the first failure, so *error holds that setting's message. The upper
    // limits keep main's int arithmetic in range: 3600 seconds become 3600000 ms.
    if (!readNumber("QAN_LISTENER_HEADER_TIMEOUT", 1, 3600, "seconds", &s.headerTimeoutSeconds, error) ||
        !readNumber("QAN_LISTENER_BODY_TIMEOUT", 1, 3600, "seconds", &s.bodyTimeoutSeconds, error) ||
        !readNumber("QAN_LISTENER_MIN_BODY_RATE", 0, 1 << 30, "bytes a second", &s.minBodyBytesPerSecond, error) ||
        !readNumber("QAN_LISTENER_IDLE_TIMEOUT", 1, 3600, "seconds", &s.idleTimeoutSeconds, error) ||
        !readNumber("QAN_LISTENER_MAX_CONNECTIONS", 1, 65536, "connections", &s.maxConnections, error) ||
        !readNumber("QAN_LISTENER_SPOOL_THRESHOLD", 0, 1 << 30, "bytes", &s.spoolThresholdBytes, error) ||
        !readNumber("QAN_LISTENER_REQUEST_MEMORY_MB", 1, 1 << 20, "megabytes", &s.requestMemoryMegabytes, error))
        return false;
    s.certificateFile = setting("QAN_LISTENER_CERTIFICATE").value_or("");
    // Falls back to the certificate file, so the key is non-empty without a certificate only when
    // it was set itself, which the next check refuses. With neither set, both stay empty and no
    // file is read.
    s.privateKeyFile = setting("QAN_LISTENER_PRIVATE_KEY").value_or(s.certificateFile);
    if (s.certificateFile.empty() && !s.privateKeyFile.empty()) {
        *error = "QAN_LISTENER_PRIVATE_KEY is set without QAN_LISTENER_CERTIFICATE";
        return false;
    }
    if (!s.certificateFile.empty() && !readable(s.certificateFile)) {
        *error = "the certificate file " + s.certificateFile + " (QAN_LISTENER_CERTIFICATE) cannot be read";
        return false;
    }
    if (!s.privateKeyFile.empty() && !readable(s.privateKeyFile)) {
        *error = "the private key file " + s.privateKeyFile + " (QAN_LISTENER_PRIVATE_KEY) cannot be read";
        return false;
    }
    s.adminUser = setting("QAN_HOLDFAST_ADMIN_USER").value_or(kDefaultAdminUser);
    // Left empty, it makes openLibrary make up a password.
    s.adminPassword = setting("QAN_HOLDFAST_ADMIN_PASSWORD").value_or("");
    s.velcorServer = setting("QAN_VELCOR_SERVER").value_or("");
    if (!s.velcorServer.empty() &&
        (s.velcorServer == "." || s.velcorServer == ".." || s.velcorServer.find_first_of("/\\") != std::string::npos)) {
        *error = "the groupware server " + s.velcorServer + " (QAN_VELCOR_SERVER) is no plain folder name";
        return false;
    }
    s.brixomLibrary = setting("QAN_BRIXOM_LIBRARY").value_or("");
    // Needs adminUser settled above: with that set to "bob" and no user given here, this is "bob"
    // too.
    s.brixomAdminUser = setting("QAN_BRIXOM_ADMIN_USER").value_or(s.adminUser);
    // Stays empty when unset; openBrixomLibrary then takes adminPassword, or makes one up if that
    // is empty as well.
    s.brixomAdminPassword = setting("QAN_BRIXOM_ADMIN_PASSWORD").value_or("");
    if (!s.brixomLibrary.empty() && !validBrixomLibraryName(s.brixomLibrary)) {
        *error = "QAN_BRIXOM_LIBRARY \"" + s.brixomLibrary +
                 "\" is no library name (letters, digits, \"_\", \"-\" and \".\" not first) or is \"Default\"";
        return false;
    }
    *settings = std::move(s);
    return true;
}

// The name becomes a folder under repositories/ in openBrixomLibrary. Refusing a leading dot rules
// out "." and "..", and the character set leaves no path separator: "team-2.a" passes, ".a" and
// "a/b" do not.
bool validBrixomLibraryName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.' || name == "Default")
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

}  // namespace qanhost
