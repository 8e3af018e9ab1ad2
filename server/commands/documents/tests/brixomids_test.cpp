// server/commands/documents/tests/brixomids_test.cpp — document ids of a
// Brixom library filled from their profiles (command 53): the file name and
// the version come from the repository's own properties, which its profiles
// carry as system properties and a check-in never writes back.

#include "server/commands/documents/tests/cdtwstest.h"

#include <gtest/gtest.h>

using namespace cdtwstest;

namespace {

using BrixomDocuments = DocumentsWith<cmdtest::BrixomDriver>;

constexpr LONG kBrixomCheckout = 11;
constexpr LONG kBrixomFillIds = 53;
constexpr std::size_t kBrixomFourthOption = 1948;

// A record of the object layer's kinds for a Brixom library; a document
// command is sent through the driver with a profile lent to it for the call.
class BrixomRecord {
public:
    explicit BrixomRecord(LONG kind) { vyxdmobj_ObjectAllocInitialize(&object_, vyxLibTypeBrixomDS, kind, nullptr); }
    ~BrixomRecord() { vyxdmobj_ObjectAllocFree(&object_); }
    BrixomRecord(const BrixomRecord&) = delete;
    BrixomRecord& operator=(const BrixomRecord&) = delete;
    DmObj* get() const { return object_; }
    DocCmd* command() const { return reinterpret_cast<DocCmd*>(object_); }
    template <class T>
    T& at(std::size_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(object_) + offset);
    }
    HRESULT send(IVyxDmsLibrary* driver, const BrixomRecord& profile)
    {
        plat::Variant sent, second;
        command()->pProfile = plat::Slot<DmObj>::adopt(profile.get());
        HRESULT hr = vyxdmobj_ObjectWriteToVariant(&sent, object_);
        command()->pProfile.release();
        if (SUCCEEDED(hr))
            hr = driver->DocCmd(&sent, &second);
        command()->pProfile = plat::Slot<DmObj>::adopt(profile.get());
        vyxdmobj_ObjectCreateFromVariant(object_, &sent);
        command()->pProfile.release();
        return hr;
    }

private:
    DmObj* object_ = nullptr;
};

// The id of the document with its item alone, filled by command 53 with the
// file name, the version and the check-out bit.
DocId brixomFilledId(IVyxDmsLibrary* driver, const DocId& id)
{
    DocId bare{};
    bare.lLibType = vyxLibTypeBrixomDS;
    std::strcpy(bare.id.brixom.achItemId, id.id.brixom.achItemId);
    DocIds ids;
    ids.add(bare);
    Command fill(kBrixomFillIds);
    fill.at<LONG>(kArgs + 140) = 1;   // version
    fill.at<LONG>(kArgs + 144) = 1;   // check-out bit
    fill.at<LONG>(kArgs + 148) = 1;   // file name
    Reply reply;
    send(driver, fill, &ids, reply);
    EXPECT_EQ(reply.hr, S_OK);
    return ids.size() == 1 ? ids[0] : DocId{};
}

} // namespace

TEST_F(BrixomDocuments, IdsTakeTheFileNameAndVersionOfTheRepository)
{
    const DocId id = addDocument("plan.dwg", "first");
    DocId got = brixomFilledId(driver.get(), id);
    EXPECT_STREQ(got.achFileName, "plan.dwg");
    EXPECT_STREQ(got.id.brixom.achVersionId, "1");
    EXPECT_EQ(got.dwRowFlags & 1u, 0u);

    Command out(kBrixomCheckout);
    Reply checkedOut;
    sendFor(driver.get(), out, id, checkedOut);
    ASSERT_EQ(checkedOut.hr, S_OK);
    got = brixomFilledId(driver.get(), id);
    EXPECT_EQ(got.dwRowFlags & 1u, 1u) << "checked out";

    // A check-in under a new file name, with the profile read before it: the
    // version and the file name are the new version's.
    const std::filesystem::path folder = scratch / "new-version";
    std::filesystem::create_directories(folder);
    writeFile(folder / "plan-b.dwg", "second");
    BrixomRecord profile(vyxDmObjTypeDocProfile);
    BrixomRecord read(vyxDmObjTypeDocCmd);
    read.command()->docCmd = vyxDmDocCmdGetProfile;
    read.command()->docId = id;
    read.at<LONG>(kBrixomFourthOption) = 7;   // every list, as a client reads it first
    ASSERT_EQ(read.send(driver.get(), profile), S_OK);
    char before[16] = {};
    EXPECT_EQ(vyxdmobj_DocProfileGetAttrValue(before, sizeof before, "brxDocCurVerNum", profile.get()), S_OK);
    EXPECT_STREQ(before, "1") << "the profile carries the repository's own properties";
    BrixomRecord checkin(vyxDmObjTypeDocCmd);
    checkin.command()->docCmd = vyxDmDocCmdCheckin;
    checkin.command()->lUseIndex = 1;   // a new version, no longer checked out
    checkin.command()->docId = id;
    std::snprintf(checkin.command()->achWorkingFolder, sizeof checkin.command()->achWorkingFolder, "%s",
                  folder.c_str());
    std::snprintf(checkin.command()->achFileName, sizeof checkin.command()->achFileName, "%s", "plan-b.dwg");
    EXPECT_EQ(checkin.send(driver.get(), profile), S_OK) << "the check-in";

    got = brixomFilledId(driver.get(), id);
    EXPECT_STREQ(got.achFileName, "plan-b.dwg");
    EXPECT_STREQ(got.id.brixom.achVersionId, "2");
    EXPECT_EQ(got.dwRowFlags & 1u, 0u);
}
