// core/objects/errors/errorfile.cpp — the error sets, code display strings and the
// user error message file (.Ver).

#include "core/objects/errors/dmerror.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/records/textbounds.h"
#include "core/util/vyxutil.h"
#include "platform/file.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using qanobj::fieldText;
using qanobj::guarded;
using qanobj::storeText;

namespace {

// Set 9 starts at 0x80045300: the codes 0x80045200 to 0x800452FF belong to no
// set, so the message editor never lists them.
constexpr VyxErrorSet kErrorSets[kVyxErrorSetCount] = {
    {0, 0x80044800, 512}, {1, 0x80044A00, 256}, {2, 0x80044B00, 256}, {3, 0x80044C00, 256},
    {4, 0x80044D00, 256}, {5, 0x80044E00, 256}, {6, 0x80044F00, 256}, {7, 0x80045000, 256},
    {8, 0x80045100, 256}, {9, 0x80045300, 256},
};

constexpr char kDialogSection[] = "Dialog";
constexpr char kMessagesSection[] = "Error Messages";
constexpr char kFileExtension[] = ".Ver";

// A line break inside a stored user text: an INI value is one line.
constexpr char kStoredLineBreak = '\x04';

// Counts the terminator, so the longest path that fits has 260 characters.
constexpr std::size_t kPathSize = 261;
constexpr std::size_t kShowDetailsSize = 257;
// One byte above the text limit, for the terminator.
constexpr std::size_t kUserTextBufferSize = kVyxUserMessageMax + 1;
// Ten characters, as in 0x80044a01, and the terminator.
constexpr std::size_t kCodeTextSize = 11;

// The [Dialog] texts, in the order they are written.
struct DialogText {
    const char* key;
    // Bytes from the start of VyxErrorDialog, so one loop can reach every text field of the
    // record.
    std::size_t offset;
    // Size of the field in bytes, its terminator included.
    std::size_t width;
};
// Reading and writing both walk this table, so a row added here takes effect in both directions.
// Offset and width must describe the same field, or a read would run into its neighbour.
constexpr DialogText kDialogTexts[] = {
    {"DlgTitle", offsetof(VyxErrorDialog, achTitle), kVyxErrorDialogTitleSize},
    {"ErrNumberLabel", offsetof(VyxErrorDialog, achErrNumberLabel), kVyxErrorDialogLabelSize},
    {"ErrMessageLabel", offsetof(VyxErrorDialog, achErrMessageLabel), kVyxErrorDialogLabelSize},
    {"DetailsBtnLabel", offsetof(VyxErrorDialog, achDetailsBtnLabel), kVyxErrorDialogLabelSize},
    {"OKBtnLabel", offsetof(VyxErrorDialog, achOKBtnLabel), kVyxErrorDialogLabelSize},
    {"YESBtnLabel", offsetof(VyxErrorDialog, achYESBtnLabel), kVyxErrorDialogLabelSize},
    {"NOBtnLabel", offsetof(VyxErrorDialog, achNOBtnLabel), kVyxErrorDialogLabelSize},
};
constexpr char kShowDetailsKey[] = "ShowDetails";

// The key of a code in [Error Messages]: "0x" and eight lower-case digits.
void codeKey(char (&key)[kCodeTextSize], HRESULT code)
{
    // A copy, because the display function takes a pointer to a DWORD it could also write to.
    DWORD number = static_cast<DWORD>(code);
    vyxdmerror_numberToDisplayString(key, &number, 1);
}

// Reads one value; a missing file or key reads as an empty text.
void readValue(char* value, std::size_t size, const char* section, const char* key, const char* file)
{
    // The first byte is written without a look at size, so callers pass a buffer of at least one
    // byte.
    if (FAILED(vyxutil_fileGetIniFileSetting(value, static_cast<DWORD>(size), section, key, file)))
        value[0] = '\0';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

bool qanobj::fileExists(const char* path) noexcept
{
    // The failure value has to be ruled out before the directory bit means anything.
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory) == 0;
}

HRESULT vyxdmerror_readErrorSetByType(VyxErrorSet* set, LONG setNumber)
{
    if (!set || setNumber < 0 || setNumber >= kVyxErrorSetCount)
        return E_FAIL;
    const VyxErrorSet& row = kErrorSets[setNumber];
    // Rows are found by position, so each must carry its own index as its set number; a table out
    // of order yields E_FAIL rather than the wrong range.
    if (row.lSetNumber != setNumber)
        return E_FAIL;
    *set = row;
    return S_OK;
}

void vyxdmerror_numberToDisplayString(char* text, DWORD* number, int direction)
{
    if (!text || !number)
        return;
    if (direction == 1) {
        // The width of 10 includes the prefix: 0x80044a01 comes out as "0x80044a01", which with
        // its terminator fills the 11 bytes exactly.
        std::snprintf(text, kCodeTextSize, "%#010x", static_cast<unsigned>(*number));
        return;
    }
    // Parsed into a local first, so a text without digits leaves the caller's number alone.
    unsigned value = 0;
    if (std::sscanf(text, "%x", &value) == 1)
        *number = value;
}

HRESULT vyxdmerror_initializeFile(char* path, const DmObj* errorMsgCfg, const char* folder)
{
    if (!path || !errorMsgCfg)
        return E_FAIL;
    // The scan is bounded: a result of 261 means the buffer holds no terminator, and such contents
    // are not tried as a path.
    const std::size_t given = strnlen(path, kPathSize);
    if (given > 0 && given < kPathSize && qanobj::fileExists(path))
        return S_OK;

    // The object's name becomes a file name in the folder: one that would
    // climb out of it is refused.
    const std::string_view name = fieldText(errorMsgCfg->hdr.achName, sizeof errorMsgCfg->hdr.achName);
    if (name.find_first_of("/\\") != std::string_view::npos)
        return E_FAIL;

    return guarded([&] {
        std::string built = folder && *folder ? std::string(folder) : plat::tempFolder();
        // The empty test comes first because back() needs at least one character. A folder "/tmp"
        // and an object "A" give "/tmp/A.Ver"; "/tmp/" gives the same.
        if (built.empty() || !isSeparator(built.back()))
            built += '/';
        built.append(name).append(kFileExtension);
        // size() leaves out the terminator: 260 characters pass and fill the buffer with it, 261
        // are refused. path is written only after this test, so a refusal leaves it unchanged.
        if (built.size() >= kPathSize)
            return E_FAIL;
        std::memcpy(path, built.c_str(), built.size() + 1);
        return S_OK;
    });
}

HRESULT vyxdmerror_readHeader() { return S_OK; }

HRESULT vyxdmerror_writeHeader() { return S_OK; }

HRESULT vyxdmerror_readDialog(VyxErrorDialog* dialog, const char* file)
{
    if (!dialog || !file)
        return E_FAIL;
    // The flag below is only ever OR-ed in, so the record has to start from zero; this also clears
    // the padding.
    std::memset(dialog, 0, sizeof *dialog);
    char showDetails[kShowDetailsSize];
    readValue(showDetails, sizeof showDetails, kDialogSection, kShowDetailsKey, file);
    // Only the lowest bit counts: "1" and "3" switch the details on, "2" does not. An empty text
    // converts to 0, so a missing key reads as off.
    if (std::strtol(showDetails, nullptr, 10) & 1)
        dialog->dwFlags |= kVyxErrorDialogShowDetails;
    auto* bytes = reinterpret_cast<char*>(dialog);
    for (const DialogText& t : kDialogTexts)
        readValue(bytes + t.offset, t.width, kDialogSection, t.key, file);
    return S_OK;
}

HRESULT vyxdmerror_writeDialog(const VyxErrorDialog* dialog, const char* file)
{
    if (!dialog || !file)
        return E_FAIL;
    const char* showDetails = (dialog->dwFlags & kVyxErrorDialogShowDetails) ? "1" : "0";
    plat::profileWriteString(kDialogSection, kShowDetailsKey, showDetails, file);
    const auto* bytes = reinterpret_cast<const char*>(dialog);
    return guarded([&] {
        for (const DialogText& t : kDialogTexts) {
            // The copy supplies the terminator that c_str() needs, whatever the field itself
            // holds. Running out of memory here ends the loop with the earlier keys already
            // written.
            const std::string value(fieldText(bytes + t.offset, t.width));
            plat::profileWriteString(kDialogSection, t.key, value.c_str(), file);
        }
        return S_OK;
    });
}

// A code without a stored text still returns S_OK, so callers such as vyxdmerror_formatUserMsg
// test the first character as well.
HRESULT vyxdmerror_readErrorByNumber(char* text, DWORD size, HRESULT code, const char* file)
{
    if (!text || size == 0 || !file)
        return E_FAIL;
    char key[kCodeTextSize];
    codeKey(key, code);
    char stored[kUserTextBufferSize];
    readValue(stored, sizeof stored, kMessagesSection, key, file);

    return guarded([&] {
        // Each stored break grows from one byte to two, so the result can be longer than the
        // stored value; it is built in a string and cut to the caller's size only at the end.
        std::string userText;
        for (const char* c = stored; *c; ++c) {
            if (*c == kStoredLineBreak)
                userText += "\r\n";
            else
                userText += *c;
        }
        storeText(text, size, userText);
        return S_OK;
    });
}

HRESULT vyxdmerror_writeError(const char* text, HRESULT code, const char* file)
{
    if (!file)
        return E_FAIL;
    char key[kCodeTextSize];
    codeKey(key, code);
    // CR LF from an edit control, or a lone CR or LF, is one line break; two
    // lone line feeds stay two breaks, so no blank line is lost.
    return guarded([&] {
        std::string stored;
        // A null text is stored as an empty value, which reads back like a code that has none.
        for (const char* c = text ? text : ""; *c; ++c) {
            // Looking one character ahead is within bounds, since the current one is not the
            // terminator. The pair is tested before the lone characters, or CR LF would count as
            // two breaks: "a", CR LF, "b", LF, LF, "c" is stored with one 0x04 after "a" and two
            // after "b".
            if (*c == '\r' && c[1] == '\n') {
                stored += kStoredLineBreak;
                ++c;
            } else if (*c == '\r' || *c == '\n') {
                stored += kStoredLineBreak;
            } else {
                stored += *c;
            }
        }
        plat::profileWriteString(kMessagesSection, key, stored.c_str(), file);
        return S_OK;
    });
}
