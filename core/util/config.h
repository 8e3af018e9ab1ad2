// core/util/config.h — configuration classes: typed settings in a registry
// key (CVyxConfigReg) or in a section of an INI file (CVyxConfigIni), behind
// one virtual interface (CVyxConfig).
//
// Every read returns 1 whatever the store did: a read that finds nothing
// leaves the default in its out argument. A registry write returns 1 too (a
// refused one changes nothing); a write to an INI file that cannot be made
// returns 0 after a level-1 trace, so that it is not taken as saved. Besides
// those, only CVyxConfigReg::Open reports failure.
//
// Numbers: "long" and "int" are the same 32-bit type here (LONG), so their
// overloads are one; ULONG is "unsigned long". Every method traces its entry
// and exit at level 4.
#pragma once

#include "platform/export.h"
#include "platform/registry.h"
#include "platform/types.h"

inline constexpr std::size_t kVyxConfigPathSize = 257;   // 256 characters and the terminator

class QAN_EXPORT CVyxConfig {
public:
    virtual int ReadShort(const char* name, USHORT* value, USHORT defaultValue) = 0;
    virtual int ReadShort(const char* name, SHORT* value, SHORT defaultValue) = 0;
    // Clears the whole buffer, then reads the text (default: defaultText, or
    // nothing when it is null).
    virtual int Read(const char* name, char* buffer, DWORD size, const char* defaultText) = 0;
    virtual int Read(const char* name, ULONG* value, ULONG defaultValue) = 0;
    virtual int Read(const char* name, LONG* value, LONG defaultValue) = 0;
    virtual int ReadBOOL(const char* name, BOOL* value, BOOL defaultValue) = 0;
    virtual int WriteShort(const char* name, USHORT value) = 0;
    virtual int WriteShort(const char* name, SHORT value) = 0;
    virtual int Write(const char* name, ULONG value) = 0;
    virtual int Write(const char* name, const char* text) = 0;
    virtual int Write(const char* name, LONG value) = 0;
    virtual int WriteBOOL(const char* name, BOOL value) = 0;
    virtual ~CVyxConfig();
};

// A registry key: the sub-key named by the key name below the root key.
// Values are REG_DWORD (every number and boolean) and REG_SZ (text). Reads and
// writes act on the open key; on a closed object they change nothing.
//
// A copy opens its own handle to the same key with the same rights, so each
// object closes only its own.
class QAN_EXPORT CVyxConfigReg : public CVyxConfig {
public:
    CVyxConfigReg();
    CVyxConfigReg(HKEY root, const char* keyName);
    CVyxConfigReg(const CVyxConfigReg& other);
    CVyxConfigReg& operator=(const CVyxConfigReg& other);
    ~CVyxConfigReg() override;

    // Close the open key, if any, first.
    void SetRootKey(HKEY root);
    void SetConfigKeyName(const char* keyName);   // the first 256 characters

    // Read-only: opens the existing key with KEY_READ; otherwise opens or
    // makes it with KEY_READ and KEY_WRITE. A key that is open is closed
    // first. 1, or 0 after a level-1 trace.
    int Open(int readOnly);
    int Close();
    HKEY GetConfigKey() const;

    int ReadShort(const char* name, USHORT* value, USHORT defaultValue) override;
    int ReadShort(const char* name, SHORT* value, SHORT defaultValue) override;
    int Read(const char* name, char* buffer, DWORD size, const char* defaultText) override;
    int Read(const char* name, ULONG* value, ULONG defaultValue) override;
    int Read(const char* name, LONG* value, LONG defaultValue) override;
    int ReadBOOL(const char* name, BOOL* value, BOOL defaultValue) override;
    int WriteShort(const char* name, USHORT value) override;
    int WriteShort(const char* name, SHORT value) override;
    int Write(const char* name, ULONG value) override;
    int Write(const char* name, const char* text) override;
    int Write(const char* name, LONG value) override;
    int WriteBOOL(const char* name, BOOL value) override;

private:
    // The value's first four bytes over the default, whatever its type.
    void ReadDWORD(const char* name, DWORD* value, DWORD defaultValue);
    void WriteDWORD(const char* name, DWORD value);

    char m_szKeyName[kVyxConfigPathSize];
    HKEY m_hRootKey;
    HKEY m_hKey;
};

// A section of an INI file (the private-profile functions, platform/profile.h).
// Every typed read and write goes through the virtual text Read and Write, so
// a class that overrides those two changes them all.
class QAN_EXPORT CVyxConfigIni : public CVyxConfig {
public:
    CVyxConfigIni();
    explicit CVyxConfigIni(const char* iniFile);
    CVyxConfigIni(const CVyxConfigIni& other);
    CVyxConfigIni& operator=(const CVyxConfigIni& other);
    ~CVyxConfigIni() override;

    void SetIniFile(const char* iniFile);   // the first 256 characters
    void SetSection(const char* section);   // the first 256 characters
    const char* IniFile() const { return m_szIniFile; }

    // Appends the text up to its first line feed as one line at the end of
    // the file (the text is cut there), waiting for another writer of the
    // file as the other writes do. 1, or 0 after a level-1 trace when the
    // line could not be written.
    int WriteComment(char* text);

    int ReadShort(const char* name, USHORT* value, USHORT defaultValue) override;
    int ReadShort(const char* name, SHORT* value, SHORT defaultValue) override;
    int Read(const char* name, char* buffer, DWORD size, const char* defaultText) override;
    int Read(const char* name, ULONG* value, ULONG defaultValue) override;
    int Read(const char* name, LONG* value, LONG defaultValue) override;
    int ReadBOOL(const char* name, BOOL* value, BOOL defaultValue) override;
    int WriteShort(const char* name, USHORT value) override;
    int WriteShort(const char* name, SHORT value) override;
    int Write(const char* name, ULONG value) override;
    int Write(const char* name, const char* text) override;
    int Write(const char* name, LONG value) override;
    int WriteBOOL(const char* name, BOOL value) override;

private:
    // The text read with the default printed in the type's format, as a
    // decimal long.
    // The text read with the default printed in the type's format, as a
    // decimal number (leading blanks and a sign, up to the first non-digit).
    LONG ReadNumber(const char* name, const char* defaultText);
    ULONG ReadUnsignedNumber(const char* name, const char* defaultText);

    char m_szIniFile[kVyxConfigPathSize];
    char m_szSection[kVyxConfigPathSize];
};
