// core/util/cperm.cpp — registration-time security of the server
// components: DCOM launch and access permissions, the run-as identity with
// its password and account rights, and the COM+ application (records in the
// registry store; see core/util/cperm.h).

#include "core/util/cperm.h"

#include "core/util/encryption.h"
#include "core/util/sysutil.h"
#include "platform/asciitext.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/utf16.h"
#include "platform/winerror.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using plat::ERROR_SUCCESS;
using Bytes = std::vector<BYTE>;
using Sid = Bytes;

constexpr const char* kSource = "QanCPerm";
constexpr const char* kEveryone = "Everyone";
constexpr const char* kInteractiveUser = "Interactive User";
constexpr const char* kServiceAccount = "RZ_User";
constexpr const char* kPasswordSetting = "QAN_SERVICE_ACCOUNT_PASSWORD";
constexpr const char* kDefaultComPlusApplication = "{51414EB0-524B-11D3-A495-00104BF94A28}";
constexpr const char* kComPlusApplications = "SOFTWARE\\COMPlus\\Applications\\";
constexpr const char* kAccountRecords = "SAM\\Accounts\\";
constexpr const char* kSecrets = "SECURITY\\Policy\\Secrets\\";
constexpr const char* kAccountRights = "SECURITY\\Policy\\Accounts\\";
constexpr std::size_t kKeyNameBuffer = 256;
constexpr DWORD kNetBiosNameBuffer = 16;
constexpr LONG kStatusNoSuchPrivilege = static_cast<LONG>(0xC0000060u);

// COM execute right, the only right these entries grant.
constexpr DWORD kComExecute = 1;
constexpr BYTE kAccessAllowedAce = 0, kAccessDeniedAce = 1, kSystemAuditAce = 2;
constexpr BYTE kSecurityDescriptorRevision = 1, kAclRevision = 2;
constexpr WORD kDaclPresent = 0x0004, kSaclPresent = 0x0010, kSelfRelative = 0x8000;
constexpr std::size_t kDescriptorHeader = 20, kAclHeader = 8, kAceHeader = 4;

QanTraceLog& cpermTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

#define CPERM_FAILURE(text) plat::traceError(cpermTrace(), kSource, __LINE__, text)

template <class... Args>
void failuref(int line, const char* format, const Args&... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    plat::traceError(cpermTrace(), kSource, line, text);
}

// ---- names ------------------------------------------------------------------

// "APPID\{id}" whether or not the id came with braces; nothing for an id
// that would walk elsewhere in the store or does not fit the key buffer.
std::optional<std::string> bracedId(const char* appId)
{
    if (appId == nullptr || *appId == '\0' || std::strchr(appId, '\\') != nullptr)
        return std::nullopt;
    std::string id = appId[0] == '{' ? std::string(appId) : "{" + std::string(appId) + "}";
    if (id.size() + 16 >= kKeyNameBuffer)
        return std::nullopt;
    return id;
}

std::string localComputerName()
{
    char name[kNetBiosNameBuffer] = {};
    vyxutil_utlGetLocalMachineName(name, sizeof name);
    return name;
}

std::string serviceAccountName() { return localComputerName() + "\\" + kServiceAccount; }

std::string servicePassword() { return plat::environmentVariable(kPasswordSetting).value_or(""); }

// ---- SIDs -------------------------------------------------------------------

Sid makeSid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities)
{
    Sid sid = {1, static_cast<BYTE>(subAuthorities.size())};
    for (int i = 5; i >= 0; --i)
        sid.push_back(static_cast<BYTE>(authority >> (8 * i)));
    for (std::uint32_t sub : subAuthorities)
        for (int i = 0; i < 4; ++i)
            sid.push_back(static_cast<BYTE>(sub >> (8 * i)));
    return sid;
}

// The length of the SID at the start of bytes; 0 when it is not one.
std::size_t sidLength(const BYTE* bytes, std::size_t available)
{
    if (available < 8 || bytes[0] != 1 || bytes[1] > 15)
        return 0;
    const std::size_t length = 8 + 4u * bytes[1];
    return length <= available ? length : 0;
}

std::optional<Sid> sidFromText(std::string_view text)
{
    if (text.size() < 4 || !plat::equalsIgnoringCase(text.substr(0, 4), "S-1-"))
        return std::nullopt;
    text.remove_prefix(4);
    std::vector<std::uint64_t> numbers;
    while (!text.empty()) {
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end == text.data())
            return std::nullopt;
        numbers.push_back(n);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.empty()) {
            if (text[0] != '-' || text.size() == 1)
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (numbers.empty() || numbers.size() > 16 || numbers[0] >= (1ull << 48))
        return std::nullopt;
    Sid sid = makeSid(numbers[0], {});
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] > 0xFFFFFFFFu)
            return std::nullopt;
        for (int b = 0; b < 4; ++b)
            sid.push_back(static_cast<BYTE>(numbers[i] >> (8 * b)));
    }
    sid[1] = static_cast<BYTE>(numbers.size() - 1);
    return sid;
}

std::string sidToText(const Sid& sid)
{
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (std::size_t at = 8; at + 4 <= sid.size(); at += 4) {
        std::uint32_t sub = 0;
        for (int b = 3; b >= 0; --b)
            sub = (sub << 8) | sid[at + b];
        text += "-" + std::to_string(sub);
    }
    return text;
}

// This machine's users, as the SIDs that name Unix users.
Sid unixUserSid(uid_t uid) { return makeSid(22, {1, static_cast<std::uint32_t>(uid)}); }

Sid currentUserSid() { return unixUserSid(geteuid()); }

// The account's SID (LookupAccountName on this machine); ERROR_NONE_MAPPED
// when no account has that name.
std::optional<Sid> lookupAccount(const std::string& name, DWORD* error)
{
    *error = plat::ERROR_NONE_MAPPED;
    std::string user = name;
    if (const auto slash = name.rfind('\\'); slash != std::string::npos) {
        const std::string domain = name.substr(0, slash);
        user = name.substr(slash + 1);
        if (!(domain == "." || plat::equalsIgnoringCase(domain, localComputerName()) ||
              plat::equalsIgnoringCase(domain, plat::computerName()) ||
              plat::equalsIgnoringCase(domain, "NT AUTHORITY") || plat::equalsIgnoringCase(domain, "BUILTIN")))
            return std::nullopt;
    }
    if (user.empty())
        return std::nullopt;
    struct WellKnown {
        const char* name;
        std::uint64_t authority;
        std::uint32_t sub;
    };
    static constexpr WellKnown kWellKnown[] = {{"Everyone", 1, 0}, {"SYSTEM", 5, 18}, {"INTERACTIVE", 5, 4}};
    for (const WellKnown& w : kWellKnown)
        if (plat::equalsIgnoringCase(user, w.name))
            return makeSid(w.authority, {w.sub});
    if (const auto recorded = plat::regReadText(HKEY_LOCAL_MACHINE, (kAccountRecords + user).c_str(), "SID")) {
        if (auto sid = sidFromText(*recorded))
            return sid;
        *error = plat::ERROR_INVALID_DATA;
        return std::nullopt;
    }
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return unixUserSid(found->pw_uid);
    return std::nullopt;
}

// ---- security descriptors ---------------------------------------------------

struct Ace {
    BYTE type;
    BYTE flags;
    Bytes body;   // after the four header bytes: mask and SID for the three kinds used here
};

struct SecurityDescriptor {
    WORD control = 0;
    Sid owner, group;
    std::vector<Ace> dacl;
};

DWORD readDword(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}
WORD readWord(const Bytes& b, std::size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
void putDword(Bytes& b, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void putWord(Bytes& b, WORD v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

// Reads a self-relative descriptor, trusting none of its offsets or sizes.
std::optional<SecurityDescriptor> parseDescriptor(const Bytes& b)
{
    if (b.size() < kDescriptorHeader || b[0] != kSecurityDescriptorRevision)
        return std::nullopt;
    SecurityDescriptor sd;
    sd.control = readWord(b, 2);
    if (!(sd.control & kSelfRelative))
        return std::nullopt;
    auto readSid = [&](DWORD offset, Sid& out) {
        if (offset == 0)
            return true;
        if (offset >= b.size())
            return false;
        const std::size_t length = sidLength(b.data() + offset, b.size() - offset);
        out.assign(b.begin() + offset, b.begin() + offset + static_cast<std::ptrdiff_t>(length));
        return length != 0;
    };
    if (!readSid(readDword(b, 4), sd.owner) || !readSid(readDword(b, 8), sd.group))
        return std::nullopt;
    const DWORD daclAt = readDword(b, 16);
    if (!(sd.control & kDaclPresent) || daclAt == 0)
        return sd;
    if (daclAt > b.size() || b.size() - daclAt < kAclHeader)
        return std::nullopt;
    const std::size_t aclSize = readWord(b, daclAt + 2), aceCount = readWord(b, daclAt + 4);
    if (aclSize < kAclHeader || aclSize > b.size() - daclAt)
        return std::nullopt;
    std::size_t at = daclAt + kAclHeader;
    const std::size_t end = daclAt + aclSize;
    for (std::size_t i = 0; i < aceCount; ++i) {
        if (end - at < kAceHeader)
            return std::nullopt;
        const std::size_t size = readWord(b, at + 2);
        if (size < kAceHeader || size > end - at)
            return std::nullopt;
        Ace ace{b[at], b[at + 1], Bytes(b.begin() + static_cast<std::ptrdiff_t>(at + kAceHeader),
                                        b.begin() + static_cast<std::ptrdiff_t>(at + size))};
        const bool usesSid = ace.type == kAccessAllowedAce || ace.type == kAccessDeniedAce || ace.type == kSystemAuditAce;
        if (usesSid && (ace.body.size() < 4 || sidLength(ace.body.data() + 4, ace.body.size() - 4) == 0))
            return std::nullopt;
        sd.dacl.push_back(std::move(ace));
        at += size;
    }
    return sd;
}

Bytes writeDescriptor(const SecurityDescriptor& sd)
{
    Bytes acl;
    acl.push_back(kAclRevision);
    acl.push_back(0);
    std::size_t aclSize = kAclHeader;
    for (const Ace& ace : sd.dacl)
        aclSize += kAceHeader + ace.body.size();
    putWord(acl, static_cast<WORD>(aclSize));
    putWord(acl, static_cast<WORD>(sd.dacl.size()));
    putWord(acl, 0);
    for (const Ace& ace : sd.dacl) {
        acl.push_back(ace.type);
        acl.push_back(ace.flags);
        putWord(acl, static_cast<WORD>(kAceHeader + ace.body.size()));
        acl.insert(acl.end(), ace.body.begin(), ace.body.end());
    }
    const DWORD daclAt = kDescriptorHeader;
    const DWORD ownerAt = sd.owner.empty() ? 0 : static_cast<DWORD>(daclAt + acl.size());
    const DWORD groupAt = sd.group.empty() ? 0 : static_cast<DWORD>(daclAt + acl.size() + sd.owner.size());
    Bytes b = {kSecurityDescriptorRevision, 0};
    putWord(b, static_cast<WORD>((sd.control & ~kSaclPresent) | kSelfRelative | kDaclPresent));
    putDword(b, ownerAt);
    putDword(b, groupAt);
    putDword(b, 0);
    putDword(b, daclAt);
    b.insert(b.end(), acl.begin(), acl.end());
    b.insert(b.end(), sd.owner.begin(), sd.owner.end());
    b.insert(b.end(), sd.group.begin(), sd.group.end());
    return b;
}

Ace allowEntry(const Sid& sid)
{
    Ace ace{kAccessAllowedAce, 0, {}};
    ace.body.reserve(4 + sid.size());
    putDword(ace.body, kComExecute);
    ace.body.insert(ace.body.end(), sid.begin(), sid.end());
    return ace;
}

bool aceNames(const Ace& ace, const Sid& sid)
{
    if (ace.type != kAccessAllowedAce && ace.type != kAccessDeniedAce && ace.type != kSystemAuditAce)
        return false;
    return ace.body.size() >= 4 + sid.size() && std::equal(sid.begin(), sid.end(), ace.body.begin() + 4) &&
           sidLength(ace.body.data() + 4, ace.body.size() - 4) == sid.size();
}

// A new descriptor: owned by the user the process runs as, who may execute,
// then SYSTEM and INTERACTIVE.
SecurityDescriptor newDescriptor()
{
    SecurityDescriptor sd;
    sd.control = kSelfRelative | kDaclPresent;
    sd.owner = sd.group = currentUserSid();
    sd.dacl.push_back(allowEntry(sd.owner));
    sd.dacl.push_back(allowEntry(makeSid(5, {18})));
    sd.dacl.push_back(allowEntry(makeSid(5, {4})));
    return sd;
}

// Reads a descriptor value; a missing key or value (or one that cannot be
// read) gives a new descriptor.
DWORD getNamedValueDescriptor(const std::string& keyName, const char* valueName, SecurityDescriptor* sd)
{
    HKEY key{};
    DWORD result = plat::regOpenKey(HKEY_CLASSES_ROOT, keyName.c_str(), plat::KEY_READ | plat::KEY_WRITE, &key);
    if (result == plat::ERROR_FILE_NOT_FOUND) {
        *sd = newDescriptor();
        return ERROR_SUCCESS;
    }
    if (result != ERROR_SUCCESS) {
        failuref(__LINE__, "Failed to open registry key: %s", keyName.c_str());
        return result;
    }
    DWORD type = 0, size = 0;
    Bytes value;
    result = plat::regQueryValue(key, valueName, &type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        value.resize(size);
        result = plat::regQueryValue(key, valueName, &type, value.data(), &size);
    }
    plat::regCloseKey(key);
    if (result != ERROR_SUCCESS) {
        *sd = newDescriptor();
        return ERROR_SUCCESS;
    }
    auto parsed = parseDescriptor(value);
    if (!parsed) {
        CPERM_FAILURE("Failed to MakeAbsoluteSD");
        return plat::ERROR_INVALID_SECURITY_DESCR;
    }
    *sd = std::move(*parsed);
    return ERROR_SUCCESS;
}

DWORD setNamedValueDescriptor(const std::string& keyName, const char* valueName, const SecurityDescriptor& sd)
{
    HKEY key{};
    DWORD result = plat::regCreateKey(HKEY_CLASSES_ROOT, keyName.c_str(), plat::KEY_WRITE, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        failuref(__LINE__, "Failed to create reg key: %s", keyName.c_str());
        return result;
    }
    const Bytes bytes = writeDescriptor(sd);
    result = plat::regSetValue(key, valueName, plat::REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    plat::regCloseKey(key);
    if (result != ERROR_SUCCESS)
        failuref(__LINE__, "Failed to set reg value: %s", valueName);
    return result;
}

enum class Change { Remove, Add };

// Removes the principal's first entry from, or appends an allow entry for
// it to, one descriptor value.
DWORD changePrincipal(const std::string& keyName, const char* valueName, const char* principal, Change change)
{
    DWORD result = ERROR_SUCCESS;
    const auto sid = lookupAccount(principal, &result);
    if (!sid) {
        CPERM_FAILURE("Failed to get Principal SID");
        return result;
    }
    SecurityDescriptor sd;
    result = getNamedValueDescriptor(keyName, valueName, &sd);
    if (result != ERROR_SUCCESS) {
        CPERM_FAILURE("Failed to get named value Security Descriptor");
        return result;
    }
    if (change == Change::Remove) {
        auto found = std::find_if(sd.dacl.begin(), sd.dacl.end(), [&](const Ace& ace) { return aceNames(ace, *sid); });
        if (found != sd.dacl.end())
            sd.dacl.erase(found);
    } else {
        sd.dacl.push_back(allowEntry(*sid));
    }
    return setNamedValueDescriptor(keyName, valueName, sd);
}

// Gives the principal the right of one permission value, once.
DWORD permit(const std::string& keyName, const char* valueName, const char* principal)
{
    DWORD result = changePrincipal(keyName, valueName, principal, Change::Remove);
    if (result == ERROR_SUCCESS)
        result = changePrincipal(keyName, valueName, principal, Change::Add);
    return result;
}

// ---- secrets and rights -----------------------------------------------------

// The password in the string encryption's text form: UTF-16 with its zero.
std::optional<std::string> encryptedPassword(const std::string& password)
{
    std::u16string text = plat::toUtf16(password);
    text.push_back(u'\0');
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
    std::string out(2 * (bytes + kEncryptionSaltSize) + 1, '\0');
    DWORD size = static_cast<DWORD>(out.size());
    const BOOL ok = vyxutil_utlStringEncrypt(out.data(), &size, text.data(), bytes, nullptr, 0);
    std::fill(text.begin(), text.end(), u'\0');
    if (!ok)
        return std::nullopt;
    out.resize(std::strlen(out.c_str()));
    return out;
}

DWORD storePrivateData(const std::string& keyName, const std::string& password)
{
    const auto encrypted = encryptedPassword(password);
    if (!encrypted)
        return plat::ERROR_INVALID_DATA;
    return plat::regWriteText(HKEY_LOCAL_MACHINE, (kSecrets + keyName).c_str(), "CurrVal", *encrypted);
}

bool isRightName(std::string_view right)
{
    if (right.size() < 3 || right.substr(0, 2) != "Se" ||
        !(right.ends_with("Right") || right.ends_with("Privilege")))
        return false;
    return std::all_of(right.begin(), right.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Adds the right to the account's list of rights, once.
DWORD addAccountRight(const Sid& sid, const std::string& right)
{
    const std::string keyName = kAccountRights + sidToText(sid);
    HKEY key{};
    DWORD result = plat::regCreateKey(HKEY_LOCAL_MACHINE, keyName.c_str(), plat::KEY_READ | plat::KEY_WRITE, &key,
                                      nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<std::string> rights;
    DWORD type = 0, size = 0;
    if (plat::regQueryValue(key, "Rights", &type, nullptr, &size) == ERROR_SUCCESS && type == plat::REG_MULTI_SZ) {
        std::string data(size, '\0');
        if (plat::regQueryValue(key, "Rights", &type, data.data(), &size) == ERROR_SUCCESS)
            for (std::size_t at = 0; at < data.size();) {
                const std::size_t end = std::min(data.find('\0', at), data.size());
                if (end > at)
                    rights.push_back(data.substr(at, end - at));
                at = end + 1;
            }
    }
    if (std::none_of(rights.begin(), rights.end(), [&](const std::string& r) { return plat::equalsIgnoringCase(r, right); })) {
        rights.push_back(right);
        std::string data;
        for (const std::string& r : rights)
            data += r + '\0';
        data += '\0';
        result = plat::regSetValue(key, "Rights", plat::REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
    }
    plat::regCloseKey(key);
    return result;
}

LONG setRunAsPassword(const std::string& appId, const std::string& account, const std::string& password)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermSetRunAsPassword");
    const LONG stored = static_cast<LONG>(storePrivateData("SCM:" + appId, password));
    if (stored != 0) {
        CPERM_FAILURE("LsaStorePrivateData failed");
        return stored;
    }
    for (const char* right : {"SeBatchLogonRight", "SeTakeOwnershipPrivilege"}) {
        const LONG result = vyxutil_cpermSetAccountRights(account.c_str(), right);
        if (result != 0) {
            failuref(__LINE__, "Failed to set account right: %s", right);
            return result;
        }
    }
    return 0;
}

void setRunAs(const std::string& appId, const std::string& account, const std::string* password)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermSetRunAs");
    const std::string keyName = "APPID\\" + appId;
    HKEY key{};
    if (plat::regOpenKey(HKEY_CLASSES_ROOT, keyName.c_str(), plat::KEY_READ | plat::KEY_WRITE, &key) != ERROR_SUCCESS) {
        failuref(__LINE__, "RegOpenKeyEx failed for key name: %s", keyName.c_str());
        return;
    }
    const DWORD result =
        plat::regSetValue(key, "RunAs", plat::REG_SZ, account.c_str(), static_cast<DWORD>(account.size() + 1));
    plat::regCloseKey(key);
    if (result != ERROR_SUCCESS) {
        CPERM_FAILURE("RegSetValueEx failed");
        return;
    }
    if (password && setRunAsPassword(appId, account, *password) != 0)
        CPERM_FAILURE("Set RunAs password failed");
}

// ---- the COM+ application ---------------------------------------------------

std::optional<std::string> guidText(const char* text)
{
    GUID guid{};
    if (text == nullptr || !plat::guidParse(text, &guid))
        return std::nullopt;
    return plat::guidToString(guid);
}

std::optional<std::string> applicationKey(const char* appId)
{
    const auto id = guidText(appId && *appId ? appId : kDefaultComPlusApplication);
    if (!id)
        return std::nullopt;
    return kComPlusApplications + *id;
}

DWORD setDword(HKEY key, const char* name, DWORD value)
{
    return plat::regSetValue(key, name, plat::REG_DWORD, &value, sizeof value);
}
DWORD setText(HKEY key, const char* name, const std::string& value)
{
    return plat::regSetValue(key, name, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// Sets the application's properties in their order; the first failure.
DWORD setApplicationProperties(HKEY app, const std::string& id, bool created)
{
    DWORD accountError = 0;
    const std::string account = serviceAccountName();
    const bool accountExists = lookupAccount(account, &accountError).has_value();
    struct Property {
        const char* name;
        bool text;
        DWORD number;
        std::string value;
        bool set;
    };
    std::optional<std::string> password;
    if (accountExists && !(password = encryptedPassword(servicePassword())))
        return plat::ERROR_INVALID_DATA;
    const Property properties[] = {
        {"ApplicationAccessChecksEnabled", false, 0, {}, true},
        {"AccessChecksLevel", false, 1, {}, true},
        {"Activation", false, 1, {}, true},
        {"Authentication", false, 1, {}, true},
        {"Changeable", false, 1, {}, true},
        {"Deleteable", false, 1, {}, true},
        {"ID", true, 0, id, created},
        {"Identity", true, 0, accountExists ? account : kInteractiveUser, true},
        {"ImpersonationLevel", false, 3, {}, true},
        {"Name", true, 0, "Orv Tq5 Corvane", true},
        {"Password", true, 0, password.value_or(""), accountExists},
        {"ShutdownAfter", false, 0, {}, true},
    };
    for (const Property& p : properties) {
        if (!p.set)
            continue;
        const DWORD result = p.text ? setText(app, p.name, p.value) : setDword(app, p.name, p.number);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return ERROR_SUCCESS;
}

std::vector<std::string> subKeys(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (plat::regEnumKey(key, i, name, &size) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

HRESULT fromWin32(DWORD error) { return plat::hresultFromWin32(error); }

} // namespace

void vyxutil_cpermSetDefaultTARROWSecurity(const char* appId)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermSetDefaultTARROWSecurity");
    try {
        const auto id = bracedId(appId);
        if (!id) {
            CPERM_FAILURE("Invalid application id");
            return;
        }
        const std::string account = serviceAccountName();
        const std::string keyName = "APPID\\" + *id;
        {
            plat::TraceScope permit_(cpermTrace(), "vyxutil_cpermAppIdPermitAnonymous");
            if (permit(keyName, "LaunchPermission", kEveryone) != ERROR_SUCCESS)
                CPERM_FAILURE("Failed to permit launch");
            if (permit(keyName, "AccessPermission", kEveryone) != ERROR_SUCCESS)
                CPERM_FAILURE("Failed to permit access");
        }
        {
            plat::TraceScope remove(cpermTrace(), "vyxutil_cpermRemoveRemoteServerNameFromAppIDRegistry");
            HKEY key{};
            if (plat::regOpenKey(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\AppID\\" + *id).c_str(),
                                 plat::KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                plat::regDeleteValue(key, "RemoteServerName");
                plat::regCloseKey(key);
            }
        }
        DWORD error = 0;
        if (lookupAccount(account, &error)) {
            const std::string password = servicePassword();
            setRunAs(*id, account, &password);
        } else {
            setRunAs(*id, kInteractiveUser, nullptr);
        }
    } catch (...) {
        CPERM_FAILURE("Out of memory");
    }
}

LONG vyxutil_cpermSetAccountRights(const char* account, const char* right)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermSetAccountRights");
    if (account == nullptr || right == nullptr || std::strlen(right) >= kKeyNameBuffer)
        return static_cast<LONG>(plat::ERROR_INVALID_PARAMETER);
    try {
        DWORD error = 0;
        const auto sid = lookupAccount(account, &error);
        if (!sid) {
            failuref(__LINE__, "Failed to lookup accountname: %s", account);
            return static_cast<LONG>(error);
        }
        const LONG result = isRightName(right) ? static_cast<LONG>(addAccountRight(*sid, right)) : kStatusNoSuchPrivilege;
        if (result != 0)
            failuref(__LINE__, "LsaAddAccountRights failed with rc: %d", static_cast<int>(result));
        return result;
    } catch (...) {
        return static_cast<LONG>(plat::ERROR_NOT_ENOUGH_MEMORY);
    }
}

HRESULT vyxutil_cpermCOMPlusRegister(const char* appId, const char* clsid)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermCOMPlusRegister");
    try {
        const auto appKey = applicationKey(appId);
        const auto classId = guidText(clsid);
        if (!appKey || !classId)
            return E_INVALIDARG;
        if (!plat::regReadText(HKEY_CLASSES_ROOT, ("CLSID\\" + *classId + "\\InprocServer32").c_str(), nullptr))
            return plat::REGDB_E_CLASSNOTREG;

        HKEY app{};
        DWORD disposition = 0;
        DWORD result = plat::regCreateKey(HKEY_LOCAL_MACHINE, appKey->c_str(), plat::KEY_ALL_ACCESS, &app, &disposition);
        if (result != ERROR_SUCCESS)
            return fromWin32(result);
        const std::string id = appKey->substr(std::strlen(kComPlusApplications));
        result = setApplicationProperties(app, id, disposition == plat::REG_CREATED_NEW_KEY);
        plat::regCloseKey(app);
        if (result != ERROR_SUCCESS)
            return fromWin32(result);

        // The component, imported when the application lacks it.
        const std::string components = *appKey + "\\Components";
        result = plat::regWriteText(HKEY_LOCAL_MACHINE, (components + "\\" + *classId).c_str(), "CLSID", *classId);
        if (result != ERROR_SUCCESS)
            return fromWin32(result);
        HKEY list{};
        result = plat::regOpenKey(HKEY_LOCAL_MACHINE, components.c_str(), plat::KEY_READ, &list);
        if (result != ERROR_SUCCESS)
            return fromWin32(result);
        const std::vector<std::string> names = subKeys(list);
        plat::regCloseKey(list);
        for (const std::string& name : names) {
            HKEY component{};
            result = plat::regOpenKey(HKEY_LOCAL_MACHINE, (components + "\\" + name).c_str(), plat::KEY_WRITE, &component);
            if (result == ERROR_SUCCESS) {
                result = setDword(component, "JustInTimeActivation", 0);
                plat::regCloseKey(component);
            }
            if (result != ERROR_SUCCESS)
                return fromWin32(result);
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxutil_cpermCOMPlusUnregister(const char* appId, const char* clsid)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermCOMPlusUnregister");
    try {
        const auto appKey = applicationKey(appId);
        const auto classId = guidText(clsid);
        if (!appKey || !classId)
            return E_INVALIDARG;
        HKEY app{};
        if (plat::regOpenKey(HKEY_LOCAL_MACHINE, appKey->c_str(), plat::KEY_READ, &app) != ERROR_SUCCESS)
            return E_FAIL;
        plat::regCloseKey(app);
        const std::string components = *appKey + "\\Components";
        DWORD result = plat::regDeleteTree(HKEY_LOCAL_MACHINE, (components + "\\" + *classId).c_str());
        if (result == plat::ERROR_FILE_NOT_FOUND)
            return S_OK;
        if (result != ERROR_SUCCESS)
            return fromWin32(result);
        HKEY list{};
        std::vector<std::string> left;
        if (plat::regOpenKey(HKEY_LOCAL_MACHINE, components.c_str(), plat::KEY_READ, &list) == ERROR_SUCCESS) {
            left = subKeys(list);
            plat::regCloseKey(list);
        }
        return left.empty() ? vyxutil_cpermCOMPlusApplicationUnregister(appId) : S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxutil_cpermCOMPlusApplicationUnregister(const char* appId)
{
    plat::TraceScope scope(cpermTrace(), "vyxutil_cpermCOMPlusApplicationUnregister");
    try {
        const auto appKey = applicationKey(appId);
        if (!appKey)
            return E_INVALIDARG;
        const DWORD result = plat::regDeleteTree(HKEY_LOCAL_MACHINE, appKey->c_str());
        return result == ERROR_SUCCESS || result == plat::ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(result);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
