// client/loader/tests/librarydates_test.cpp — the dates a load sends to a
// Brixom library and to a document library: their property definitions say
// which properties hold dates, and a row's local date and time goes to the
// library as UTC, as it does on a Holdfast library; text stays as written.

#include "client/loader/loader.h"

#include "server/commands/documents/tests/cdtwstest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Five hours behind UTC all year: 08:30 local is 13:30 UTC.
constexpr const char* kZone = "EST5";
constexpr const char* kLocalTime = "2026-06-01-08.30.00.000000";
constexpr const char* kUtcTime = "2026-06-01-13.30.00";
constexpr const char* kBrixomDate = "brxInspected";

class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        if (const char* was = std::getenv("TZ"))
            before_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (before_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", before_.c_str(), 1);
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::string before_;
};

template <class Driver>
class LibraryDates : public cdtwstest::DocumentsWith<Driver> {
protected:
    using Base = cdtwstest::DocumentsWith<Driver>;

    void SetUp() override
    {
        Base::SetUp();
        if constexpr (Base::kBrixom) {
            // A date property of the library's documents, as its administrator describes it.
            brxtest::Logon admin = brxtest::logon(this->driver->repository(), cmdtest::kAdminUser,
                                                  cmdtest::kAdminPassword);
            ASSERT_EQ(admin.result, S_OK);
            plat::IDispatch* made = nullptr;
            ASSERT_EQ(admin->CreateObject(brx::kTypePropertyDescription, brxtest::text(kBrixomDate),
                                          brxtest::missing(), &made),
                      S_OK);
            plat::ComRef<brx::IBrxPropertyDescription> d;
            d.p = brxtest::as<brx::IBrxPropertyDescription>(made, brx::IID_IBrxPropertyDescription);
            ASSERT_TRUE(d.p);
            BSTR label = brxtest::bstr("Inspected");
            EXPECT_EQ(d->put_Label(label), S_OK);
            plat::SysFreeString(label);
            ASSERT_EQ(d->put_Type(brx::kPropertyDate), S_OK);
            ASSERT_EQ(d->put_Size(32), S_OK);
            ASSERT_EQ(d->Save(), S_OK) << brxtest::lastError();
        }
        lib_ = std::make_unique<cdtwstest::ClientLibOfDriver>(this->driver.get(), Base::kLibType);
    }

    // The library's date property and one of its text properties.
    static constexpr const char* kDateProperty = Base::kBrixom ? kBrixomDate : "Issue_Date";
    static constexpr const char* kTextProperty = Base::kBrixom ? "brxName" : "Project";

    std::unique_ptr<cdtwstest::ClientLibOfDriver> lib_;
};

using DatedLibraries = ::testing::Types<cmdtest::BrixomDriver, cmdtest::VelcorDriver>;
TYPED_TEST_SUITE(LibraryDates, DatedLibraries, cmdtest::RealDriverNames);

} // namespace

TYPED_TEST(LibraryDates, ALocalDateAndTimeOfARowIsSentAsUtc)
{
    const LocalZone zone(kZone);
    loader::Loader e;
    e.useSession(*this->lib_->get());
    e.afterLogin();
    ASSERT_TRUE(e.loggedIn());
    const loader::PropertyInfo* date = e.propertyByName(TestFixture::kDateProperty);
    const loader::PropertyInfo* text = e.propertyByName(TestFixture::kTextProperty);
    ASSERT_TRUE(date && text) << "the library's definitions";
    EXPECT_TRUE(date->dated);
    EXPECT_FALSE(text->dated);

    const int r = e.addItemRow("/tmp/none/dated.txt");
    // Every required property has a value, so that the check reaches the dates.
    for (const loader::PropertyInfo& p : e.properties())
        if (p.required)
            e.setCellByTitle(r, p.displayName, p.dated ? kLocalTime : "x");
    e.setCellByTitle(r, date->displayName, kLocalTime);
    e.setCellByTitle(r, text->displayName, kLocalTime);
    loader::LoaderItem* item = e.table.item(r);
    ASSERT_TRUE(e.assembleItemSettings(item, r));
    item->noFile = true;
    e.validateItem(item, e.session());   // a document library then asks for a template: not this test's
    EXPECT_EQ(item->profile.value(date->name).substr(0, 19), kUtcTime);
    EXPECT_EQ(item->profile.value(text->name), kLocalTime) << "text is sent as written";
    item->freeSettings();
}
