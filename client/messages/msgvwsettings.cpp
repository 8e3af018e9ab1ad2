// client/messages/msgvwsettings.cpp — the settings file of the message view
// and its options dialog.
//
// The file is the user's own: it lies in the data home, only its owner may
// read it, and its passwords are kept encrypted under the suite's key
// setting. Section, key and word names are strings of the resources.

#include "client/messages/msgvw.h"

#include "core/util/encryption.h"
#include "core/util/langdll.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

namespace fs = std::filesystem;

namespace msgvw {

namespace {

// Names of the file, its sections and keys (string ids).
enum : UINT {
    // These ids never stand in the file; the strings that name() loads for them do. A changed
    // resource string therefore makes values stored under the old one unreachable.
    kFileName = 18236,
    kViewSection = 18237,
    kOnWord = 18238,
    kOnWord2 = 18239,
    kOnWord3 = 18240,
    kOffWord = 18241,
    kLoginSection = 18246,
    kServerSection = 18247,
    kKeyMaxMessages = 18230,
    kKeyShowSendReport = 18231,
    kKeyBeep = 18232,
    kKeyIncludeDocs = 18233,
    kKeyFormat0 = 18234,
    kKeyFormat1 = 18235,
    kKeyReserved = 18242,
    kKeyColumn = 18243,
    kKeyColumnWidth = 18244,
    kKeyLogin = 18248,
    kKeyPassword = 18249,
    kKeyServer = 18250,
    kKeyPort = 18251,
    kKeyProxyType = 18252,
    kKeyProxyHost = 18253,
    kKeyProxyPort = 18254,
    kKeyProxyResolve = 18255,
    kKeyProxyUser = 18256,
    kKeyProxyPassword = 18257,
    kKeyUserList = 18258,
    // Five ids in a row, 18259 to 18263, hold the words for the proxy types 0 to 4, and a word is
    // found as kFirstProxyWord plus the type. The next id, 18264, is already a key, so a sixth
    // type cannot simply be added at the end.
    kFirstProxyWord = 18259,
    kKeyListOfLists = 18264,
    kKeyNameDisplay = 18265,
    kKeyHideOffline = 18266,
    kKeyLookupWait = 18267,
    kKeyTextHeader = 15406,
};

// The sizes here count bytes, not characters. kTextRead bounds one read from the file, while
// limits such as kLoginChars bound what cutText leaves of it.
constexpr std::size_t kTextRead = 2048;
constexpr std::size_t kWordRead = 32;
constexpr std::size_t kUserListChars = 260;
constexpr std::size_t kLoginChars = 256;
constexpr std::size_t kServerChars = 64;
constexpr std::size_t kProxyUserChars = 256;
constexpr std::size_t kPasswordChars = 32;
// One byte more than the longest password, so that even a full 32-byte password ends in a zero.
constexpr std::size_t kPasswordBuffer = kPasswordChars + 1;
constexpr int kProxyTypes = 5;

// A string that cannot be loaded, or is empty, is replaced by a name made from its id, for example
// Setting18248. Reading and writing both come through here, so they still agree on the name.
std::string name(UINT id)
{
    std::string text;
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text) != 0 || text.empty())
        return "Setting" + std::to_string(id);
    return text;
}

} // namespace

// chars counts bytes, and the result can be shorter than that. When the first byte to be cut off
// is a UTF-8 continuation byte, the cut moves back to the start of its character. Cutting the four
// bytes of "abé" to 3 finds 0xA9 at index 3, steps back to 0xC3 at index 2 and leaves "ab".
std::string cutText(std::string text, std::size_t chars)
{
    if (text.size() > chars) {
        std::size_t n = chars;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        text.resize(n);
    }
    return text;
}

namespace {

// Reads go straight to the file, while writes wait in writes_ until commit(). A read after write()
// still gives the stored value, and an object destroyed without commit() drops what was queued.
class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}

    std::string text(UINT section, UINT key, std::size_t size = kTextRead, const char* fallback = "") const
    {
        // The extra byte is for the terminator, so size is the most bytes a caller gets back.
        std::vector<char> out(size + 1, '\0');
        plat::profileGetString(name(section).c_str(), name(key).c_str(), fallback, out.data(),
                               static_cast<DWORD>(out.size()), path_.c_str());
        return out.data();
    }
    // Reads decimal digits up to the first other character; a missing key or a text without digits
    // gives 0. The cast keeps 16 bits, so 40000 comes back as -25536, which loadSettings turns
    // into 40000 again for a port by casting to USHORT.
    SHORT number(UINT section, UINT key) const
    {
        return static_cast<SHORT>(std::strtol(text(section, key, kWordRead, "0").c_str(), nullptr, 10));
    }
    // A missing key is on; an empty one is off.
    bool onOff(UINT section, UINT key) const
    {
        const std::string on = name(kOnWord);
        // Three words mean on, and case counts in the comparison. The off word gets no test of its
        // own: any other text is off.
        const std::string v = text(section, key, kWordRead, on.c_str());
        return v == on || v == name(kOnWord2) || v == name(kOnWord3);
    }
    void write(UINT section, UINT key, const std::string& value)
    {
        writes_.push_back({name(section), name(key), value});
    }
    void writeNumber(UINT section, UINT key, long value) { write(section, key, std::to_string(value)); }
    void writeOnOff(UINT section, UINT key, bool on) { write(section, key, name(on ? kOnWord : kOffWord)); }
    // For keys numbered at run time, such as the column key followed by its place. key is the
    // finished name and is not looked up in the resources.
    void writeKeyed(UINT section, const std::string& key, long value)
    {
        writes_.push_back({name(section), key, std::to_string(value)});
    }
    // A missing key reads as "0", which loadColumns takes as the end of the list or as no stored
    // width.
    std::string keyedText(UINT section, const std::string& key) const
    {
        char out[kWordRead + 1] = {};
        plat::profileGetString(name(section).c_str(), key.c_str(), "0", out, sizeof out, path_.c_str());
        return out;
    }
    // The writes in one go, into a file only its owner reads.
    void commit()
    {
        // With nothing queued the file is neither created nor touched, so loadSettings can end
        // with commit() every time.
        if (writes_.empty())
            return;
        std::error_code ec;
        // A new file is first created empty, so that the permissions below are set before any
        // value is written into it. Errors of these calls go into ec instead of being thrown.
        if (!fs::exists(path_, ec)) {
            fs::create_directories(fs::path(path_).parent_path(), ec);
            std::ofstream(path_, std::ios::binary | std::ios::app).close();
        }
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        plat::profileWriteStrings(writes_, path_.c_str());
        writes_.clear();
    }

private:
    std::string path_;
    std::vector<plat::ProfileWrite> writes_;
};

// The whole 33-byte buffer is encrypted, zero padding included, so a password of 3 bytes and one
// of 30 give the same amount of input. Bytes after the 32nd are dropped. An empty result means
// that the encryption failed.
std::string encryptPassword(const std::string& password)
{
    char plain[kPasswordBuffer] = {};
    std::memcpy(plain, password.data(), std::min(password.size(), kPasswordChars));
    // Sized for two characters per byte of padded password and salt, plus the terminator.
    char text[2 * (kPasswordBuffer + kEncryptionSaltSize) + 1] = {};
    DWORD size = sizeof text;
    const BOOL ok = vyxutil_utlStringEncrypt(text, &size, plain, kPasswordBuffer, nullptr, 0);
    std::memset(plain, 0, sizeof plain);
    return ok ? std::string(text) : std::string();
}

// The password of a stored text; false when the text is no encrypted form.
bool decryptPassword(const std::string& stored, std::string& password)
{
    char plain[kPasswordBuffer] = {};
    DWORD size = sizeof plain;
    // Cleared first, so that a failed call does not leave an earlier password with the caller.
    password.clear();
    if (stored.empty() || !vyxutil_utlStringDecrypt(plain, &size, stored.c_str(), nullptr, 0))
        return false;
    // Stops at the zero padding that encryptPassword added, and at the end of the buffer if no
    // zero is found.
    password.assign(plain, strnlen(plain, sizeof plain));
    std::memset(plain, 0, sizeof plain);
    return true;
}

// Reads an encrypted password; a stored text that is not one of this
// file's encrypted forms is replaced by the form of what it gave.
std::string loadPassword(SettingsFile& file, UINT section, UINT key)
{
    // A missing or empty text gives an empty password and queues no write. A replacement is only
    // queued here; the caller has to commit it.
    const std::string stored = file.text(section, key, 144);
    std::string password;
    if (!decryptPassword(stored, password) && !stored.empty())
        file.write(section, key, encryptPassword(password));
    return password;
}

// The key for place k holds the number of a column entry, counted from 1. Stored values 3, 1, 3
// put entry 3 at place 1 and entry 1 at place 2, then stop at the repeated 3. The repeat is
// noticed through visible, so this relies on setDefaultColumns leaving the entries hidden.
void loadColumns(const SettingsFile& file, ViewSettings& s)
{
    setDefaultColumns(s.columns);
    int shown = 0;
    for (int k = 1; k <= kColumnCount; ++k) {
        const long entry = std::strtol(file.keyedText(kViewSection, name(kKeyColumn) + std::to_string(k)).c_str(),
                                       nullptr, 10);
        // A place naming no entry, or one placed already, ends the list.
        if (entry < 1 || entry > kColumnCount || s.columns[entry - 1].visible)
            break;
        ColumnDescription& c = s.columns[entry - 1];
        c.visible = 1;
        c.position = static_cast<SHORT>(k);
        const long width =
            std::strtol(file.keyedText(kViewSection, name(kKeyColumnWidth) + std::to_string(k)).c_str(), nullptr, 10);
        // A width outside 1 to 32767 is ignored, and the column keeps the one from
        // setDefaultColumns.
        if (width > 0 && width <= 0x7FFF)
            c.width = static_cast<SHORT>(width);
        ++shown;
    }
    // Without a single valid place, as with a new file, the first two entries are shown so that
    // the view does not come up without columns.
    if (shown == 0) {
        s.columns[0].visible = 1;
        s.columns[0].position = 1;
        s.columns[1].visible = 1;
        s.columns[1].position = 2;
    }
}

void writeView(SettingsFile& file, const ViewSettings& s)
{
    file.writeOnOff(kViewSection, kKeyShowSendReport, s.showSendReport);
    file.writeNumber(kViewSection, kKeyMaxMessages, s.maxMessages);
    file.writeOnOff(kViewSection, kKeyReserved, s.reservedSwitch);
    file.writeOnOff(kViewSection, kKeyTextHeader, s.textHeader);
    file.writeOnOff(kViewSection, kKeyBeep, s.beepOnMessage);
    file.writeOnOff(kViewSection, kKeyHideOffline, s.hideOffline);
    file.writeNumber(kViewSection, kKeyIncludeDocs, s.includeDocsDefault);
    file.writeOnOff(kViewSection, kKeyFormat0, s.receiveFormat0);
    file.writeOnOff(kViewSection, kKeyFormat1, s.receiveFormat1);
    file.writeNumber(kViewSection, kKeyNameDisplay, s.nameDisplay);
    file.write(kViewSection, kKeyListOfLists, s.listOfLists);
    // Writes the shown columns in the order of their places and then a 0, where loadColumns stops,
    // so higher keys left from a longer list no longer count. With two columns shown, place 3 gets
    // the 0. Positions must run from 1 without a gap, because the first unfilled place ends the
    // loop.
    for (int k = 1; k <= kColumnCount; ++k) {
        int entry = 0;
        for (int i = 0; i < kColumnCount; ++i)
            if (s.columns[i].visible && s.columns[i].position == k)
                entry = i + 1;
        file.writeKeyed(kViewSection, name(kKeyColumn) + std::to_string(k), entry);
        if (entry == 0)
            break;
        file.writeKeyed(kViewSection, name(kKeyColumnWidth) + std::to_string(k), s.columns[entry - 1].width);
    }
}

void writeLoginAndServer(SettingsFile& file, const ViewSettings& s)
{
    file.write(kLoginSection, kKeyLogin, s.login);
    file.write(kLoginSection, kKeyPassword, encryptPassword(s.password));
    file.write(kServerSection, kKeyServer, s.server);
    file.writeNumber(kServerSection, kKeyPort, s.serverPort);
    file.writeNumber(kServerSection, kKeyLookupWait, s.lookupWaitSeconds);
    // A type outside 1 to 4 is written as the word for 0, which keeps the id within the five proxy
    // words.
    file.write(kServerSection, kKeyProxyType,
               name(kFirstProxyWord + static_cast<UINT>(s.proxyType >= 1 && s.proxyType <= 4 ? s.proxyType : 0)));
    file.write(kServerSection, kKeyProxyHost, s.proxyHost);
    file.writeNumber(kServerSection, kKeyProxyPort, s.proxyPort);
    file.writeOnOff(kServerSection, kKeyProxyResolve, s.proxyResolve);
    file.write(kServerSection, kKeyProxyUser, s.proxyUser);
    file.write(kServerSection, kKeyProxyPassword, encryptPassword(s.proxyPassword));
}

} // namespace

std::string settingsFilePath()
{
    return plat::dataHome() + "/" + name(kFileName);
}

// Works without a file too: missing texts are empty, missing switches are on, and missing numbers
// are 0, which becomes a default for the message limit, the port and the lookup wait.
void loadSettings(ViewSettings& s)
{
    SettingsFile file(settingsFilePath());
    s.showSendReport = file.onOff(kViewSection, kKeyShowSendReport);
    s.maxMessages = file.number(kViewSection, kKeyMaxMessages);
    if (s.maxMessages <= 0)
        s.maxMessages = kDefaultMaxMessages;
    s.reservedSwitch = file.onOff(kViewSection, kKeyReserved);
    s.textHeader = file.onOff(kViewSection, kKeyTextHeader);
    s.beepOnMessage = file.onOff(kViewSection, kKeyBeep);
    s.hideOffline = file.onOff(kViewSection, kKeyHideOffline);
    s.includeDocsDefault = file.number(kViewSection, kKeyIncludeDocs) != 0 ? 1 : 0;
    s.receiveFormat0 = file.onOff(kViewSection, kKeyFormat0);
    s.receiveFormat1 = file.onOff(kViewSection, kKeyFormat1);
    s.userList = cutText(file.text(kViewSection, kKeyUserList), kUserListChars);
    s.nameDisplay = file.number(kViewSection, kKeyNameDisplay);
    // Every list's item, its name of any length the view keeps.
    s.listOfLists = file.text(kViewSection, kKeyListOfLists, kContactListSlots * (kContactTextChars + 16));
    loadColumns(file, s);

    s.login = cutText(file.text(kLoginSection, kKeyLogin), kLoginChars);
    s.password = loadPassword(file, kLoginSection, kKeyPassword);

    s.server = cutText(file.text(kServerSection, kKeyServer), kServerChars);
    // 0 means no stored port and gives the default. Ports above 32767 come out of number()
    // negative, so the test is for 0 alone and not for <= 0 as with the wait below.
    const SHORT port = file.number(kServerSection, kKeyPort);
    s.serverPort = port == 0 ? kDefaultServerPort : static_cast<USHORT>(port);
    const SHORT wait = file.number(kServerSection, kKeyLookupWait);
    s.lookupWaitSeconds = wait <= 0 ? kDefaultLookupWaitSeconds : wait;
    const std::string word = file.text(kServerSection, kKeyProxyType, kWordRead);
    s.proxyType = 0;
    // Case does not matter here, and an unknown word leaves type 0.
    for (int t = 0; t < kProxyTypes; ++t)
        if (strcasecmp(word.c_str(), name(kFirstProxyWord + static_cast<UINT>(t)).c_str()) == 0)
            s.proxyType = t;
    s.proxyHost = cutText(file.text(kServerSection, kKeyProxyHost), kServerChars);
    s.proxyPort = static_cast<USHORT>(file.number(kServerSection, kKeyProxyPort));
    s.proxyResolve = file.onOff(kServerSection, kKeyProxyResolve);
    s.proxyUser = cutText(file.text(kServerSection, kKeyProxyUser), kProxyUserChars);
    s.proxyPassword = loadPassword(file, kServerSection, kKeyProxyPassword);
    // The only writes that can be waiting here are passwords that loadPassword queued again.
    file.commit();
}

// Queues keys of the view section only, so neither the login nor the server settings in s reach
// the file.
void saveViewSettings(const ViewSettings& s)
{
    SettingsFile file(settingsFilePath());
    writeView(file, s);
    file.commit();
}

// Both groups are queued before the one commit, so they go to the file in a single call.
void saveSettings(const ViewSettings& s)
{
    SettingsFile file(settingsFilePath());
    writeView(file, s);
    writeLoginAndServer(file, s);
    file.commit();
}

} // namespace msgvw
