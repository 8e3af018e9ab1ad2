#include "core/objects/errors/dmerror.h"
#include "core/objects/dmobj.h"
#include "platform/file.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr HRESULT kNotFoundIn = plat::hresult(0x80044827);       // "%1!s! not found in %2!s!"
constexpr HRESULT kKeyUnreadable = plat::hresult(0x80044801);    // %2!s! ... (status %1!x!)
constexpr HRESULT kLockedOut = plat::hresult(0x80044820);        // %2!s! ... %1!d! ... %3!d!
constexpr HRESULT kLimitReached = plat::hresult(0x80045103);     // %1!d! ... %2!d! ... 100%%
constexpr HRESULT kFileMissing = plat::hresult(0x80044B01);      // %1!s!
constexpr HRESULT kWithoutText = plat::hresult(0x80044A55);      // no text: the general failure's

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string formatVyxMsg(const VyxErrorBlock& block, DWORD size = 4096)
{
    std::string text(size, '\x7f');
    vyxdmerror_formatVyxMsg(text.data(), size, &block);
    return text.c_str();
}

std::string userForm(HRESULT code)
{
    char text[4096];
    EXPECT_EQ(vyxdmerror_translateVyxMsgFmtToUserMsgFmt(text, sizeof text, code), S_OK);
    return text;
}

// ---------------------------------------------------------------------------

TEST(ErrorSets, TenSetsAndNothingBeyond)
{
    const DWORD first[] = {0x80044800, 0x80044A00, 0x80044B00, 0x80044C00, 0x80044D00,
                           0x80044E00, 0x80044F00, 0x80045000, 0x80045100, 0x80045300};
    for (LONG n = 0; n < kVyxErrorSetCount; ++n) {
        VyxErrorSet set{};
        ASSERT_EQ(vyxdmerror_readErrorSetByType(&set, n), S_OK) << n;
        EXPECT_EQ(set.lSetNumber, n);
        EXPECT_EQ(set.dwFirstCode, first[n]) << n;
        EXPECT_EQ(set.dwCodeCount, n == 0 ? 512u : 256u) << n;
        // The records-management codes 0x800452xx lie in no set.
        EXPECT_FALSE(0x80045250 >= set.dwFirstCode && 0x80045250 < set.dwFirstCode + set.dwCodeCount) << n;
    }
    for (LONG n : {-1, 10, 0x7FFFFFFF}) {
        VyxErrorSet set{77, 1, 2};
        EXPECT_EQ(vyxdmerror_readErrorSetByType(&set, n), E_FAIL) << n;
        EXPECT_EQ(set.lSetNumber, 77) << "record untouched for " << n;
    }
}

TEST(ErrorSets, CodeDisplayStringRoundTrips)
{
    char text[11];
    DWORD number = 0x80044A01;
    vyxdmerror_numberToDisplayString(text, &number, 1);
    EXPECT_STREQ(text, "0x80044a01");
    for (const char* shown : {"80044a01", "0x80044A01"}) {
        DWORD back = 0;
        vyxdmerror_numberToDisplayString(const_cast<char*>(shown), &back, 0);
        EXPECT_EQ(back, 0x80044A01u) << shown;
    }
    DWORD kept = 5;
    vyxdmerror_numberToDisplayString(const_cast<char*>("none"), &kept, 0);
    EXPECT_EQ(kept, 5u);
}

// ---------------------------------------------------------------------------
// Product messages: the arguments are placed by the product message's
// conversions, and the product text, the user form of the message and the
// user text made from that form all agree.

TEST(ProductMessages, FormatWithArguments)
{
    const LONG status = static_cast<LONG>(0x80070005);
    const LONG limit = 3, minutes = 12, count = 10;
    const std::string longPath(100, 'p');
    struct Case {
        const char* what;
        HRESULT code;
        const void* args[3];
        const char* formatted;
        const char* userForm;
    } cases[] = {
        {"texts in order", kNotFoundIn, {"a", "b"}, "a not found in b", "%1 not found in %2"},
        {"second argument first", kKeyUnreadable, {&status, "Title"},
         "The key property Title could not be read from the profile (status 80070005).",
         "The key property %2 could not be read from the profile (status %1)."},
        {"numbers and a text", kLockedOut, {&limit, "jsmith", &minutes},
         "The user jsmith is locked out after 3 failed logins. Try again in 12 minutes.",
         "The user %2 is locked out after %1 failed logins. Try again in %3 minutes."},
        {"a doubled percent sign", kLimitReached, {&count, &count},
         "The class allows 10 active work-in-progress documents and 10 are active: 100% of the limit is in use.",
         "The class allows %1 active work-in-progress documents and %2 are active: 100%% of the limit is in use."},
        // A name that came empty says it is missing instead of leaving a gap.
        {"a null argument", kNotFoundIn, {"a", nullptr}, "a not found in (none given)", "%1 not found in %2"},
        {"an empty argument", kNotFoundIn, {"", "b"}, "(none given) not found in b", "%1 not found in %2"},
        {"an argument cut to 64 characters", kFileMissing, {longPath.c_str()},
         "The file pppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp could not be found.",
         "The file %1 could not be found."},
        {"a code without a text", kWithoutText, {"a"}, "The operation failed.", "The operation failed."},
    };
    const fs::path file = qantest::freshFolder() / "product.Ver";
    for (const Case& c : cases) {
        VyxErrorBlock block{};
        ASSERT_EQ(vyxdmerror_formatArgs(&block, c.code, c.args[0], c.args[1], c.args[2]), S_OK) << c.what;
        EXPECT_EQ(block.hrCode, c.code) << c.what;
        EXPECT_EQ(formatVyxMsg(block), c.formatted) << c.what;
        EXPECT_EQ(userForm(c.code), c.userForm) << c.what;

        // The administrator keeps the product wording: same text.
        ASSERT_EQ(vyxdmerror_writeError(c.userForm, c.code, file.c_str()), S_OK) << c.what;
        char user[4096];
        ASSERT_EQ(vyxdmerror_formatUserMsg(user, sizeof user, file.c_str(), &block), S_OK) << c.what;
        EXPECT_STREQ(user, c.formatted) << c.what;
    }
}

TEST(ProductMessages, TextBySourceNeverReadsPastTheRecord)
{
    // Each block is a heap record of its exact size, its text area filled to
    // the record's end without a terminator.
    auto filled = [](DWORD source, char fill) {
        auto block = std::make_unique<VyxErrorBlock>();
        std::memset(block.get(), 0, sizeof *block);
        block->dwSource = source;
        block->hrCode = kNotFoundIn;
        const std::size_t textAt = source == kVyxErrorSourceSystem ? 344 : 340;
        std::memset(reinterpret_cast<char*>(block.get()) + textAt, fill, sizeof *block - textAt);
        return block;
    };
    struct Case {
        const char* what;
        DWORD source;
        HRESULT result;
        std::string text;
    } cases[] = {
        {"component text", kVyxErrorSourceComponent1, E_FAIL, std::string(519, 'x')},
        {"component text, hexadecimal number", kVyxErrorSourceComponent2, E_FAIL, std::string(519, 'x')},
        {"component text, decimal number", kVyxErrorSourceComponent3, E_FAIL, std::string(519, 'x')},
        {"system text", kVyxErrorSourceSystem, E_FAIL, std::string(512, 'x')},
        {"unknown source", 7, E_FAIL, ""},
    };
    for (const Case& c : cases) {
        const auto block = filled(c.source, 'x');
        char text[1024];
        EXPECT_EQ(vyxdmerror_formatVyxMsg(text, sizeof text, block.get()), c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(vyxdmerror_formatVyxMsg(text, 5, block.get()), c.result) << c.what;
        EXPECT_EQ(text, c.text.substr(0, 4)) << c.what << ", cut to the buffer";
    }

    VyxErrorBlock noFailure{};
    noFailure.hrCode = 1;
    char text[64] = "stale";
    EXPECT_EQ(vyxdmerror_formatVyxMsg(text, sizeof text, &noFailure), S_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(vyxdmerror_formatVyxMsg(nullptr, 10, &noFailure), E_FAIL);
}

// ---------------------------------------------------------------------------
// User texts of the .Ver file.

TEST(UserMessages, PlaceholdersTakeTheArgumentTexts)
{
    VyxErrorBlock block{};
    block.hrCode = kFileMissing;
    const char* args[] = {"x", "y", "", "", "fifth"};
    for (int i = 0; i < 5; ++i)
        std::strcpy(block.achArgs[i], args[i]);
    struct Case {
        const char* userText;
        const char* shown;
    } cases[] = {
        {"%1 and %7", "x and "},        // a number above 5 vanishes
        {"%2 before %1", "y before x"},
        {"100%% of %1", "100% of x"},
        {"%0%1%", "x"},                 // %0 and a lone % vanish
        {"%05 and %5", "fifth and fifth"},
        {"Größe %1 ✓", "Größe x ✓"},
        {"one\ntwo %2", "one\r\ntwo y"},
    };
    const fs::path file = qantest::freshFolder() / "user.Ver";
    for (const Case& c : cases) {
        ASSERT_EQ(vyxdmerror_writeError(c.userText, kFileMissing, file.c_str()), S_OK) << c.userText;
        char shown[256];
        ASSERT_EQ(vyxdmerror_formatUserMsg(shown, sizeof shown, file.c_str(), &block), S_OK) << c.userText;
        EXPECT_STREQ(shown, c.shown) << c.userText;
    }

    // Argument texts that fill their fields are taken to their 64th character.
    std::memset(block.achArgs, 'a', sizeof block.achArgs);
    char shown[256];
    ASSERT_EQ(vyxdmerror_formatUserMsg(shown, sizeof shown, file.c_str(), &block), S_OK);
    EXPECT_EQ(std::string(shown), "one\r\ntwo " + std::string(64, 'a'));
    ASSERT_EQ(vyxdmerror_formatUserMsg(shown, 8, file.c_str(), &block), S_OK);
    EXPECT_STREQ(shown, "one\r\ntw") << "cut to the buffer";

    block.hrCode = kNotFoundIn;   // no text for this code
    EXPECT_EQ(vyxdmerror_formatUserMsg(shown, sizeof shown, file.c_str(), &block), E_FAIL);
    EXPECT_STREQ(shown, "");
}

TEST(ErrorMessageFile, UserTextsRoundTripWithLineBreaks)
{
    const fs::path file = qantest::freshFolder() / "texts.Ver";
    ASSERT_EQ(vyxdmerror_writeError("a\r\nb\nc\rd\n\ne", plat::hresult(0x80044A01), file.c_str()), S_OK);
    ASSERT_EQ(vyxdmerror_writeError("second", kFileMissing, file.c_str()), S_OK);
    EXPECT_EQ(readBytes(file), "[Error Messages]\r\n0x80044a01=a\x04" "b\x04" "c\x04" "d\x04\x04" "e\r\n"
                               "0x80044b01=second\r\n");

    char text[64];
    ASSERT_EQ(vyxdmerror_readErrorByNumber(text, sizeof text, plat::hresult(0x80044A01), file.c_str()), S_OK);
    EXPECT_STREQ(text, "a\r\nb\r\nc\r\nd\r\n\r\ne");
    ASSERT_EQ(vyxdmerror_readErrorByNumber(text, 5, plat::hresult(0x80044A01), file.c_str()), S_OK);
    EXPECT_STREQ(text, "a\r\nb");
    for (const char* path : {file.c_str(), "/no/such/folder/x.Ver"}) {
        ASSERT_EQ(vyxdmerror_readErrorByNumber(text, sizeof text, kNotFoundIn, path), S_OK) << path;
        EXPECT_STREQ(text, "") << path;
    }

    // A text longer than a user text may be is read to its limit.
    ASSERT_EQ(vyxdmerror_writeError(std::string(5000, 'L').c_str(), kFileMissing, file.c_str()), S_OK);
    std::string big(8000, '\0');
    ASSERT_EQ(vyxdmerror_readErrorByNumber(big.data(), 8000, kFileMissing, file.c_str()), S_OK);
    EXPECT_EQ(std::strlen(big.c_str()), kVyxUserMessageMax);
}

TEST(ErrorMessageFile, DialogSettingsRoundTrip)
{
    const fs::path file = qantest::freshFolder() / "dialog.Ver";
    VyxErrorDialog dialog{};
    dialog.dwFlags = kVyxErrorDialogShowDetails;
    std::memset(dialog.achTitle, 'T', sizeof dialog.achTitle - 1);   // every field at its full width
    char* labels[] = {dialog.achErrNumberLabel, dialog.achErrMessageLabel, dialog.achDetailsBtnLabel,
                      dialog.achOKBtnLabel,     dialog.achYESBtnLabel,     dialog.achNOBtnLabel};
    for (int i = 0; i < 6; ++i)
        std::memset(labels[i], 'a' + i, kVyxErrorDialogLabelSize - 1);
    ASSERT_EQ(vyxdmerror_writeDialog(&dialog, file.c_str()), S_OK);

    const std::string written = readBytes(file);
    std::size_t at = 0;
    for (const char* key : {"[Dialog]\r\nShowDetails=1\r\nDlgTitle=", "\r\nErrNumberLabel=", "\r\nErrMessageLabel=",
                            "\r\nDetailsBtnLabel=", "\r\nOKBtnLabel=", "\r\nYESBtnLabel=", "\r\nNOBtnLabel="}) {
        const std::size_t found = written.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order";
        at = found;
    }

    VyxErrorDialog back;
    std::memset(&back, 0x55, sizeof back);
    ASSERT_EQ(vyxdmerror_readDialog(&back, file.c_str()), S_OK);
    EXPECT_EQ(std::memcmp(&back, &dialog, sizeof back), 0);

    // ShowDetails is a number whose bit 0 counts; a missing file reads as an empty record.
    struct {
        const char* value;
        DWORD flags;
    } showDetails[] = {{"3", 1}, {"2", 0}, {"yes", 0}, {"", 0}};
    for (const auto& c : showDetails) {
        writeBytes(file, std::string("[Dialog]\r\nShowDetails=") + c.value + "\r\n");
        ASSERT_EQ(vyxdmerror_readDialog(&back, file.c_str()), S_OK);
        EXPECT_EQ(back.dwFlags, c.flags) << c.value;
    }
    const VyxErrorDialog empty{};
    std::memset(&back, 0x55, sizeof back);
    ASSERT_EQ(vyxdmerror_readDialog(&back, "/no/such/folder/x.Ver"), S_OK);
    EXPECT_EQ(std::memcmp(&back, &empty, sizeof back), 0);
}

TEST(ErrorMessageFile, InitializeFileBuildsTheNameOnly)
{
    const fs::path folder = qantest::freshFolder();
    const std::string existing = (folder / "kept.Ver").string();
    writeBytes(existing, "");
    DmObj cfg{};
    std::strcpy(cfg.hdr.achName, "Errors");
    DmObj climbing{};
    std::strcpy(climbing.hdr.achName, "../Errors");
    const std::string longFolder = "/" + std::string(252, 'f');

    struct Case {
        const char* what;
        std::string path;
        const DmObj* obj;
        const char* folder;
        HRESULT result;
        std::string expected;
    } cases[] = {
        {"an existing file stays", existing, &cfg, "/elsewhere", S_OK, existing},
        {"folder without separator", "", &cfg, "/msgs", S_OK, "/msgs/Errors.Ver"},
        {"folder with a separator", "/gone.Ver", &cfg, "C:\\msgs\\", S_OK, "C:\\msgs\\Errors.Ver"},
        {"a folder is no file", folder.string(), &cfg, "/msgs", S_OK, "/msgs/Errors.Ver"},
        {"no folder: temporary folder", "", &cfg, nullptr, S_OK, plat::tempFolder() + "Errors.Ver"},
        {"empty folder: temporary folder", "", &cfg, "", S_OK, plat::tempFolder() + "Errors.Ver"},
        {"a name that climbs out", "old", &climbing, "/msgs", E_FAIL, "old"},
        {"too long for a path", "old", &cfg, longFolder.c_str(), E_FAIL, "old"},
    };
    for (const Case& c : cases) {
        char path[261] = {};
        std::strcpy(path, c.path.c_str());
        EXPECT_EQ(vyxdmerror_initializeFile(path, c.obj, c.folder), c.result) << c.what;
        EXPECT_EQ(path, c.expected) << c.what;
    }
    EXPECT_EQ(vyxdmerror_initializeFile(nullptr, &cfg, "/msgs"), E_FAIL);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "nothing written";
}

// A damaged or cut file never yields more than what it still holds: the text
// is refused (E_FAIL, so the caller shows the product text) or is a part of
// the text that was written.
TEST(ErrorMessageFile, DamagedFilesAreRefused)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path good = folder / "good.Ver";
    VyxErrorDialog dialog{};
    std::strcpy(dialog.achTitle, "Errors");
    ASSERT_EQ(vyxdmerror_writeDialog(&dialog, good.c_str()), S_OK);
    ASSERT_EQ(vyxdmerror_writeError("Missing: %1\nAsk the administrator.", kFileMissing, good.c_str()), S_OK);
    const std::string intact = readBytes(good);
    const std::string shownIntact = "Missing: /data/a.txt\r\nAsk the administrator.";

    VyxErrorBlock block{};
    const char* path = "/data/a.txt";
    ASSERT_EQ(vyxdmerror_formatArgs(&block, kFileMissing, path), S_OK);
    const fs::path damaged = folder / "damaged.Ver";
    auto show = [&](std::string& shown) {
        char text[256];
        std::memset(text, 0x7f, sizeof text);
        const HRESULT hr = vyxdmerror_formatUserMsg(text, sizeof text, damaged.c_str(), &block);
        shown = text;
        return hr;
    };

    const std::size_t key = intact.find("0x80044b01");
    const std::size_t section = intact.find("[Error Messages]");
    ASSERT_NE(key, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"empty file", ""},
        {"cut inside the section name", intact.substr(0, section + 7)},
        {"cut inside the key", intact.substr(0, key + 5)},
        {"cut after the equals sign", intact.substr(0, key + 11)},
        {"key overwritten with NULs", intact.substr(0, key) + std::string(4, '\0') + intact.substr(key + 4)},
        {"noise", [] { auto b = qantest::randomBytes(600, 7); return std::string(b.begin(), b.end()); }()},
    };
    for (const Case& c : refused) {
        writeBytes(damaged, c.bytes);
        std::string shown;
        EXPECT_EQ(show(shown), E_FAIL) << c.what;
        EXPECT_EQ(shown, "") << c.what;
    }
    fs::remove(damaged);
    std::string shown;
    EXPECT_EQ(show(shown), E_FAIL) << "missing file";

    // Every cut from the messages section on: refused, or a beginning of the
    // full text (earlier cuts leave no message at all, as above).
    for (std::size_t n = section; n <= intact.size(); ++n) {
        writeBytes(damaged, intact.substr(0, n));
        const HRESULT hr = show(shown);
        if (hr == S_OK) {
            EXPECT_EQ(shownIntact.compare(0, shown.size(), shown), 0) << "cut at " << n << ": " << shown;
        } else {
            EXPECT_EQ(shown, "") << "cut at " << n;
        }
    }
    EXPECT_EQ(shown, shownIntact) << "the whole file";

    // A value that ends inside a multi-byte character stops there.
    writeBytes(damaged, "[Error Messages]\r\n0x80044b01=Größe %1 \xE2\x9C");
    ASSERT_EQ(show(shown), S_OK);
    EXPECT_EQ(shown, "Größe /data/a.txt \xE2\x9C");
}

} // namespace
