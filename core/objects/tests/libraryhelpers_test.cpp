// The cache server of a library, date-time texts and the settings records
// that travel as byte arrays.

#include "core/objects/session/session.h"
#include "core/objects/variants/purgecfg.h"
#include "platform/bytearray.h"
#include "platform/registry.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

// The steps run from no key, to an empty key, to a name already in the buffer, and each step
// relies on the registry state and buffer content left by the one before. The key is deleted at
// both ends so that neither an earlier run nor this one leaves a server behind.
TEST(LibraryHelpers, CacheServerFromTheServiceKeyOrTheDefault)
{
    const char* keyName = "SYSTEM\\CurrentControlSet\\Services\\ORVDMCacheManager";
    plat::regDeleteKey(plat::HKEY_LOCAL_MACHINE, keyName);
    char server[64] = "unchanged";
    // Without the key, the local lookup returns Win32 error 2 (file not found) as an HRESULT and
    // must not write to the buffer.
    EXPECT_EQ(vyxdmobj_LibraryGetLocalCacheServer(server, sizeof server), plat::hresultFromWin32(2));
    EXPECT_STREQ(server, "unchanged");
    // The buffer has to be emptied first: a name already in it counts as the answer, as "given"
    // shows below, and the default would not be tried.
    server[0] = '\0';
    EXPECT_EQ(vyxdmobj_LibraryGetCacheServer(server, sizeof server, "cachehost"), S_OK);
    EXPECT_STREQ(server, "cachehost");

    plat::RegistryKey key;
    ASSERT_EQ(plat::regCreateKey(plat::HKEY_LOCAL_MACHINE, keyName, plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    plat::regCloseKey(key);
    server[0] = '\0';
    EXPECT_EQ(vyxdmobj_LibraryGetCacheServer(server, sizeof server, "cachehost"), S_OK);
    // The key was created without any values, so its mere presence selects "localhost" over the
    // default "cachehost".
    EXPECT_STREQ(server, "localhost");
    std::strcpy(server, "given");
    EXPECT_EQ(vyxdmobj_LibraryGetCacheServer(server, sizeof server, "cachehost"), S_OK);
    EXPECT_STREQ(server, "given");
    EXPECT_EQ(vyxdmobj_LibraryGetCacheServer(nullptr, 0, "cachehost"), E_FAIL);
    plat::regDeleteKey(plat::HKEY_LOCAL_MACHINE, keyName);
}

TEST(LibraryHelpers, TimeStrings)
{
    // The expected seconds are UTC, so the zone is fixed before any text is converted; tzset makes
    // the C library take up the new TZ.
    qantest::ScopedEnvironment zone("TZ", "UTC0");
    tzset();
    struct Case {
        const char* text;
        LONG format;
        HRESULT hr;
        LONG seconds;
    } cases[] = {
        {"7/4/2001 10:05:00 pm", 1, S_OK, 994284300},
        {"7/4/2001 10:05:00 PM", 1, S_OK, 994284300},
        {"7/4/2001 12:00:00 am", 1, S_OK, 994204800},
        {"7/4/2001 12:00:00 pm", 1, S_OK, 994248000},
        {"7/4/2001 10:05:00 xm", 1, E_FAIL, 0},
        {"7/4/2001 10:05", 1, E_FAIL, 0},
        {"994284300", 2, S_OK, 994284300},
        {"994284300", 3, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        // The 77 shows that failure also writes the result: refused texts must leave 0, not the
        // old value. Format 1 is a 12-hour clock text: 10:05:00 pm is 22:05:00, so 994204800 for
        // midnight plus 79500 gives 994284300. Format 2 is the seconds in decimal.
        LONG seconds = 77;
        EXPECT_EQ(vyxdmobj_TimeStringToLong(&seconds, c.text, c.format), c.hr) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
    LONG seconds = 0;
    EXPECT_EQ(vyxdmobj_TimeStringToLong(&seconds, std::string(70, '1').c_str(), 1), E_FAIL);
}

template <class Record, HRESULT (*Write)(VARIANT*, const Record*), HRESULT (*Read)(Record*, const VARIANT*)>
void roundTrips()
{
    auto record = std::make_unique<Record>();
    // Multiplying by 7 gives 256 different byte values before the pattern repeats, so a lost or
    // shifted byte shows up in the memcmp. Padding is filled and compared too, which means the
    // record must travel as one block of bytes.
    for (std::size_t i = 0; i < sizeof(Record); ++i)
        reinterpret_cast<BYTE*>(record.get())[i] = static_cast<BYTE>(i * 7);
    plat::Variant v;
    ASSERT_EQ(Write(&v, record.get()), S_OK);
    auto back = std::make_unique<Record>();
    ASSERT_EQ(Read(back.get(), &v), S_OK);
    EXPECT_EQ(std::memcmp(back.get(), record.get(), sizeof(Record)), 0) << sizeof(Record);
    plat::Variant text = plat::Variant::ofText("x");
    EXPECT_EQ(Read(back.get(), &text), E_INVALIDARG);
}

TEST(SettingsRecords, TravelAsByteArrays)
{
    roundTrips<SearchDocumentsViewSettings, vyxdmobj_SearchDocumentsViewWriteToVariant,
               vyxdmobj_SearchDocumentsViewCreateFromVariant>();
    roundTrips<DocListViewUserSort, vyxdmobj_DocListViewUserSortWriteToVariant,
               vyxdmobj_DocListViewUserSortCreateFromVariant>();
    roundTrips<ViewDisplayProperties, vyxdmobj_ViewDisplayPropertiesWriteToVariant,
               vyxdmobj_ViewDisplayPropertiesCreateFromVariant>();
    // A shorter record's bytes do not make a longer record.
    DocListViewUserSort sort{};
    plat::Variant v;
    ASSERT_EQ(vyxdmobj_DocListViewUserSortWriteToVariant(&v, &sort), S_OK);
    auto view = std::make_unique<ViewDisplayProperties>();
    // The type is right here and only the length is wrong, hence E_FAIL; a VARIANT that holds text
    // gets E_INVALIDARG.
    EXPECT_EQ(vyxdmobj_ViewDisplayPropertiesCreateFromVariant(view.get(), &v), E_FAIL);
}

} // namespace
