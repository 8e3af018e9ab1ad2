// core/util/config.cpp — the registry and INI configuration classes.

#include "core/util/config.h"

#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "platform/profile.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using vyxutil_internal::isBlank;

namespace {

// Two classes offer the same typed reads and writes over different stores. The registry class
// works on an open key: root and key name are set first, then Open, and changing either closes the
// key again. Its numeric and boolean methods pass through ReadDWORD and WriteDWORD, with narrower
// types cut from or widened to 32 bits. The INI class holds no handle; it passes its file and
// section names with each access and turns numbers into decimal text and back. The methods open a
// Traced object to record entry and exit.
constexpr DWORD kNumberTextSize = 257;
constexpr const char* kYes = "YES";
constexpr const char* kNo = "NO";

// Never destroyed, so a configuration object that is itself destroyed at process exit can still
// trace.
QanTraceLog& configTrace()
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

// Entry and exit traces of one method.
class Traced : public plat::TraceScope {
public:
    explicit Traced(const char* method) noexcept : plat::TraceScope(configTrace(), method) {}
};

// The first 256 characters of text, or the empty text.
void storePath(char (&member)[kVyxConfigPathSize], const char* text)
{
    std::memset(member, 0, sizeof member);
    vyxutil_utlSafeStrcpy(member, text ? text : "");
}


// A decimal long as the C run-time reads one: leading blanks and a sign, the
// digits up to the first other character, 0 without digits, and the nearest
// 32-bit limit when the number is beyond it.
LONG decimalLong(const char* text)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // The clamp keeps n small enough that the next multiplication by ten cannot overflow 64
        // bits, however many digits follow. It stops at 2147483648, one above the positive limit,
        // because that is the magnitude of the lowest negative number.
        n = n * 10 + (*p - '0');
        if (n > 2147483648LL)
            n = 2147483648LL;   // beyond either limit from here on
    }
    if (negative)
        return static_cast<LONG>(-n);
    // "2147483648" gives 2147483647 here, while "-2147483649" was clamped to 2147483648 and
    // returned above as -2147483648.
    return n > 2147483647LL ? 2147483647 : static_cast<LONG>(n);
}

// The same for an unsigned long, so that every value Write gives reads back:
// a minus sign negates modulo 2^32, and a number beyond 32 bits gives the
// largest.
ULONG decimalUnsignedLong(const char* text)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::uint64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<unsigned>(*p - '0');
        // Tested before the sign is applied, so "4294967296" and "-4294967296" both give
        // 4294967295.
        if (n > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    // "-1" becomes 0 - 1 in 64 bits, whose low 32 bits are 4294967295.
    return negative ? static_cast<ULONG>(0 - n) : static_cast<ULONG>(n);
}

} // namespace

CVyxConfig::~CVyxConfig() = default;

// ---- CVyxConfigReg ------------------------------------------------------------

CVyxConfigReg::CVyxConfigReg() : m_szKeyName{}, m_hRootKey{}, m_hKey{}
{
    Traced t("CVyxConfigReg::CVyxConfigReg");
}

// The key is only named here; Open must be called before values are read or written.
CVyxConfigReg::CVyxConfigReg(HKEY root, const char* keyName) : m_szKeyName{}, m_hRootKey{}, m_hKey{}
{
    Traced t("CVyxConfigReg::CVyxConfigReg");
    SetRootKey(root);
    SetConfigKeyName(keyName);
}

// The members are cleared first because the assignment calls Close, which tests the handle of this
// object.
CVyxConfigReg::CVyxConfigReg(const CVyxConfigReg& other) : CVyxConfig(), m_szKeyName{}, m_hRootKey{}, m_hKey{}
{
    Traced t("CVyxConfigReg::CVyxConfigReg");
    *this = other;
}

CVyxConfigReg& CVyxConfigReg::operator=(const CVyxConfigReg& other)
{
    Traced t("CVyxConfigReg::operator=");
    // Without this test, Close would release the very handle that is to be duplicated below.
    if (this == &other)
        return *this;
    Close();
    std::memcpy(m_szKeyName, other.m_szKeyName, sizeof m_szKeyName);
    m_hRootKey = other.m_hRootKey;
    // Each object gets a handle of its own, so closing one leaves the other usable. Copying from a
    // closed object leaves this one closed, as Close has already cleared the handle.
    if (other.m_hKey)
        plat::regDuplicateKey(other.m_hKey, &m_hKey);
    return *this;
}

CVyxConfigReg::~CVyxConfigReg()
{
    Traced t("CVyxConfigReg::~CVyxConfigReg");
    Close();
}

// An open handle belongs to the old root, so it is closed, and Open is needed again before the
// next access.
void CVyxConfigReg::SetRootKey(HKEY root)
{
    Traced t("CVyxConfigReg::SetRootKey");
    Close();
    m_hRootKey = root;
}

void CVyxConfigReg::SetConfigKeyName(const char* keyName)
{
    Traced t("CVyxConfigReg::SetConfigKeyName");
    Close();
    storePath(m_szKeyName, keyName);
}

// Read-only opening needs an existing key, while opening for writing creates a missing one.
// Returns 1 with the key open, or 0 after tracing the name of the key that failed.
int CVyxConfigReg::Open(int readOnly)
{
    Traced t("CVyxConfigReg::Open");
    Close();   // a key still open would otherwise stay open for good
    DWORD e;
    if (readOnly)
        e = plat::regOpenKey(m_hRootKey, m_szKeyName, plat::KEY_READ, &m_hKey);
    else
        e = plat::regCreateKey(m_hRootKey, m_szKeyName, plat::KEY_READ | plat::KEY_WRITE, &m_hKey, nullptr);
    if (e != plat::ERROR_SUCCESS) {
        char text[1024];
        vyxutil_utlSafeSNPrintf(text, sizeof text, "%s failed for key: %s", readOnly ? "RegOpenKeyEx" : "RegCreateKeyEx",
                                m_szKeyName);
        QAN_TRACE_ERROR(configTrace(), text);
        // Leaves the object plainly closed after a failure, so that a later Close has nothing to
        // release.
        m_hKey = HKEY{};
        return 0;
    }
    return 1;
}

// Clearing the handle makes a second call harmless. Open, both setters, assignment and the
// destructor rely on this.
int CVyxConfigReg::Close()
{
    Traced t("CVyxConfigReg::Close");
    if (m_hKey)
        plat::regCloseKey(m_hKey);
    m_hKey = HKEY{};
    return 1;
}

// The handle stays owned by this object: the caller must not close it, and it ends with the next
// Close, Open or change of key.
HKEY CVyxConfigReg::GetConfigKey() const
{
    Traced t("CVyxConfigReg::GetConfigKey");
    return m_hKey;
}

void CVyxConfigReg::ReadDWORD(const char* name, DWORD* value, DWORD defaultValue)
{
    Traced t("CVyxConfigReg::ReadDWORD");
    // Starts as the default, so a query that stores nothing hands the default back.
    DWORD data = defaultValue;
    DWORD size = sizeof data;
    plat::regQueryValue(m_hKey, name, nullptr, &data, &size);
    if (value)
        *value = data;
}

void CVyxConfigReg::WriteDWORD(const char* name, DWORD value)
{
    Traced t("CVyxConfigReg::WriteDWORD");
    plat::regSetValue(m_hKey, name, plat::REG_DWORD, &value, sizeof value);
}

int CVyxConfigReg::ReadShort(const char* name, USHORT* value, USHORT defaultValue)
{
    Traced t("CVyxConfigReg::ReadShort");
    DWORD data = 0;
    ReadDWORD(name, &data, defaultValue);
    // Only the low 16 bits are kept: a stored 70000 reads as 70000 - 65536 = 4464.
    if (value)
        *value = static_cast<USHORT>(data & 0xFFFF);
    return 1;
}

int CVyxConfigReg::ReadShort(const char* name, SHORT* value, SHORT defaultValue)
{
    Traced t("CVyxConfigReg::ReadShort");
    DWORD data = 0;
    // The sign survives the trip through 32 bits: -5 becomes 0xFFFFFFFB, its low half is 0xFFFB,
    // and that is -5 again as a SHORT.
    ReadDWORD(name, &data, static_cast<DWORD>(defaultValue));
    if (value)
        *value = static_cast<SHORT>(data & 0xFFFF);
    return 1;
}

int CVyxConfigReg::Read(const char* name, char* buffer, DWORD size, const char* defaultText)
{
    Traced t("CVyxConfigReg::Read");
    if (!buffer || size == 0)
        return 1;
    // The default goes in before the query, so it is what remains when the query fails without
    // touching the buffer.
    std::memset(buffer, 0, size);
    if (defaultText)
        vyxutil_utlSafeStrcpy(buffer, size, defaultText);
    plat::tracef(configTrace(), plat::kTraceData, "%s", name ? name : "");
    DWORD length = size;
    if (plat::regQueryValue(m_hKey, name, nullptr, buffer, &length) == plat::ERROR_SUCCESS) {
        // The data need not end in a zero: the text ends where the data
        // does, and never past the buffer.
        buffer[length < size ? length : size - 1] = '\0';
    }
    return 1;
}

int CVyxConfigReg::Read(const char* name, ULONG* value, ULONG defaultValue)
{
    Traced t("CVyxConfigReg::Read");
    ReadDWORD(name, value, defaultValue);
    return 1;
}

int CVyxConfigReg::Read(const char* name, LONG* value, LONG defaultValue)
{
    Traced t("CVyxConfigReg::Read");
    DWORD data = 0;
    ReadDWORD(name, &data, static_cast<DWORD>(defaultValue));
    if (value)
        *value = static_cast<LONG>(data);
    return 1;
}

int CVyxConfigReg::ReadBOOL(const char* name, BOOL* value, BOOL defaultValue)
{
    Traced t("CVyxConfigReg::ReadBOOL");
    DWORD data = 0;
    ReadDWORD(name, &data, static_cast<DWORD>(defaultValue));
    if (value)
        *value = static_cast<BOOL>(data);
    return 1;
}

int CVyxConfigReg::WriteShort(const char* name, USHORT value)
{
    Traced t("CVyxConfigReg::WriteShort");
    WriteDWORD(name, value);
    return 1;
}

int CVyxConfigReg::WriteShort(const char* name, SHORT value)
{
    Traced t("CVyxConfigReg::WriteShort");
    // Sign extension applies: -2 is stored as 0xFFFFFFFE, and ReadShort gets -2 back from its low
    // half.
    WriteDWORD(name, static_cast<DWORD>(value));
    return 1;
}

int CVyxConfigReg::Write(const char* name, ULONG value)
{
    Traced t("CVyxConfigReg::Write");
    WriteDWORD(name, value);
    return 1;
}

int CVyxConfigReg::Write(const char* name, const char* text)
{
    Traced t("CVyxConfigReg::Write");
    // The length counts the terminating zero, as REG_SZ data should. A null text writes nothing
    // and leaves the stored value as it was.
    if (text)
        plat::regSetValue(m_hKey, name, plat::REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
    return 1;
}

int CVyxConfigReg::Write(const char* name, LONG value)
{
    Traced t("CVyxConfigReg::Write");
    WriteDWORD(name, static_cast<DWORD>(value));
    return 1;
}

int CVyxConfigReg::WriteBOOL(const char* name, BOOL value)
{
    Traced t("CVyxConfigReg::WriteBOOL");
    WriteDWORD(name, static_cast<DWORD>(value));
    return 1;
}

// ---- CVyxConfigIni ------------------------------------------------------------

CVyxConfigIni::CVyxConfigIni() : m_szIniFile{}, m_szSection{}
{
    Traced t("CVyxConfigIni::CVyxConfigIni");
    SetIniFile("");
    SetSection("");
}

CVyxConfigIni::CVyxConfigIni(const char* iniFile) : CVyxConfigIni()
{
    Traced t("CVyxConfigIni::CVyxConfigIni");
    SetIniFile(iniFile);
}

CVyxConfigIni::CVyxConfigIni(const CVyxConfigIni& other) : CVyxConfig(), m_szIniFile{}, m_szSection{}
{
    Traced t("CVyxConfigIni::CVyxConfigIni");
    std::memcpy(m_szIniFile, other.m_szIniFile, sizeof m_szIniFile);
    std::memcpy(m_szSection, other.m_szSection, sizeof m_szSection);
}

CVyxConfigIni& CVyxConfigIni::operator=(const CVyxConfigIni& other)
{
    Traced t("CVyxConfigIni::operator=");
    // memmove permits overlapping memory, so assigning an object to itself needs no separate test.
    std::memmove(m_szIniFile, other.m_szIniFile, sizeof m_szIniFile);
    std::memmove(m_szSection, other.m_szSection, sizeof m_szSection);
    return *this;
}

CVyxConfigIni::~CVyxConfigIni() { Traced t("CVyxConfigIni::~CVyxConfigIni"); }

void CVyxConfigIni::SetIniFile(const char* iniFile)
{
    Traced t("CVyxConfigIni::SetIniFile");
    storePath(m_szIniFile, iniFile);
}

void CVyxConfigIni::SetSection(const char* section)
{
    Traced t("CVyxConfigIni::SetSection");
    storePath(m_szSection, section);
}

// The text must be writable, because it is cut in place at its first line feed. This keeps one
// call to one line: "a\nb" appends "a", and the caller's buffer then holds "a" too.
int CVyxConfigIni::WriteComment(char* text)
{
    Traced t("CVyxConfigIni::WriteComment");
    if (!text)
        return 1;
    if (char* lineFeed = std::strchr(text, '\n'))
        *lineFeed = '\0';
    // Waits for another writer of the file as the other writes do; a comment
    // that cannot be written is reported, not dropped.
    if (const DWORD e = plat::profileAppendLine(m_szIniFile, text)) {
        char message[1024];
        vyxutil_utlSafeSNPrintf(message, sizeof message, "Unable to write a comment to %s: error %u", m_szIniFile,
                                static_cast<unsigned>(e));
        QAN_TRACE_ERROR(configTrace(), message);
        return 0;
    }
    return 1;
}

int CVyxConfigIni::Read(const char* name, char* buffer, DWORD size, const char* defaultText)
{
    Traced t("CVyxConfigIni::Read");
    if (!buffer || size == 0)
        return 1;
    // Cleared before the lookup, so the buffer is an empty text even if nothing is stored in it.
    std::memset(buffer, 0, size);
    plat::profileGetString(m_szSection, name, defaultText ? defaultText : "", buffer, size, m_szIniFile);
    return 1;
}

int CVyxConfigIni::Write(const char* name, const char* text)
{
    Traced t("CVyxConfigIni::Write");
    // A value that cannot be written (the file a folder, the disk full, no
    // right to it) is reported, so that a caller does not take it as saved.
    if (const DWORD e = plat::profileWriteString(m_szSection, name, text, m_szIniFile)) {
        char message[1024];
        vyxutil_utlSafeSNPrintf(message, sizeof message, "Unable to write %s of [%s] to %s: error %u", name ? name : "",
                                m_szSection, m_szIniFile, static_cast<unsigned>(e));
        QAN_TRACE_ERROR(configTrace(), message);
        return 0;
    }
    return 1;
}

// The default travels as text through the same lookup and conversion as a stored value, so the
// numeric readers need no separate path for a missing entry. Text without leading digits, such as
// "abc", gives 0 and not the default.
LONG CVyxConfigIni::ReadNumber(const char* name, const char* defaultText)
{
    char text[kNumberTextSize];
    Read(name, text, sizeof text, defaultText);
    return decimalLong(text);
}

// Separate from ReadNumber because values above 2147483647 would be clamped there: 3000000000 must
// come back whole.
ULONG CVyxConfigIni::ReadUnsignedNumber(const char* name, const char* defaultText)
{
    char text[kNumberTextSize];
    Read(name, text, sizeof text, defaultText);
    return decimalUnsignedLong(text);
}

int CVyxConfigIni::ReadShort(const char* name, USHORT* value, USHORT defaultValue)
{
    Traced t("CVyxConfigIni::ReadShort");
    // The longest default written by these methods, "-2147483648", takes 11 characters and a zero,
    // so 16 bytes suffice.
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%hu", defaultValue);
    const LONG n = ReadNumber(name, defaultText);
    if (value)
        *value = static_cast<USHORT>(static_cast<DWORD>(n) & 0xFFFF);
    return 1;
}

int CVyxConfigIni::ReadShort(const char* name, SHORT* value, SHORT defaultValue)
{
    Traced t("CVyxConfigIni::ReadShort");
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%hd", defaultValue);
    const LONG n = ReadNumber(name, defaultText);
    if (value)
        *value = static_cast<SHORT>(static_cast<DWORD>(n) & 0xFFFF);
    return 1;
}

int CVyxConfigIni::Read(const char* name, ULONG* value, ULONG defaultValue)
{
    Traced t("CVyxConfigIni::Read");
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%u", defaultValue);
    const ULONG n = ReadUnsignedNumber(name, defaultText);
    if (value)
        *value = n;
    return 1;
}

int CVyxConfigIni::Read(const char* name, LONG* value, LONG defaultValue)
{
    Traced t("CVyxConfigIni::Read");
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    const LONG n = ReadNumber(name, defaultText);
    if (value)
        *value = n;
    return 1;
}

int CVyxConfigIni::ReadBOOL(const char* name, BOOL* value, BOOL defaultValue)
{
    Traced t("CVyxConfigIni::ReadBOOL");
    char text[kNumberTextSize];
    Read(name, text, sizeof text, defaultValue ? kYes : kNo);
    // Kept only when the text is none of the four words. A default of 5 is looked up as YES and so
    // comes back as 1, but beside an entry such as "maybe" it comes back as 5.
    BOOL result = defaultValue;
    if (vyxutil_utlStricmp(text, "TRUE") == 0 || vyxutil_utlStricmp(text, kYes) == 0)
        result = 1;
    else if (vyxutil_utlStricmp(text, "FALSE") == 0 || vyxutil_utlStricmp(text, kNo) == 0)
        result = 0;
    else
        plat::traceData(configTrace(), "Using default boolean value");
    if (value)
        *value = result;
    return 1;
}

int CVyxConfigIni::WriteShort(const char* name, USHORT value)
{
    Traced t("CVyxConfigIni::WriteShort");
    char text[16];
    std::snprintf(text, sizeof text, "%hu", value);
    return Write(name, text);
}

// Writes signed decimal text, so -2 is stored as "-2" and not as its 16-bit pattern. The result is
// that of the text Write, 0 when the file could not be written.
int CVyxConfigIni::WriteShort(const char* name, SHORT value)
{
    Traced t("CVyxConfigIni::WriteShort");
    char text[16];
    std::snprintf(text, sizeof text, "%hd", value);
    return Write(name, text);
}

int CVyxConfigIni::Write(const char* name, ULONG value)
{
    Traced t("CVyxConfigIni::Write");
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return Write(name, text);
}

int CVyxConfigIni::Write(const char* name, LONG value)
{
    Traced t("CVyxConfigIni::Write");
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return Write(name, text);
}

// Only zero or nonzero is kept: 5 is written as Yes, and the number itself is lost.
int CVyxConfigIni::WriteBOOL(const char* name, BOOL value)
{
    Traced t("CVyxConfigIni::WriteBOOL");
    return Write(name, value ? "Yes" : "No");
}
