// tests/e2e/checkinloop_test.cpp — the client's check-in loop on every
// library type: a file added through the command runner, checked out into a
// working folder, changed and checked in again, and the versions listed;
// through the real driver of each type, the dispatchers, the document
// commands, the object layer and a repository on disk.

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/session/session.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace fs = std::filesystem;
using cdtwstest::Command;
using cdtwstest::readFile;

namespace {

constexpr LONG kAdd = 4, kCheckin = 10, kCheckout = 11;
constexpr int kRounds = 3;
// The check-in's argument word: 1 keeps the current version (its file is replaced).
constexpr std::size_t kCheckinArguments = 3828;

void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    cdtwstest::writeFile(path, content);
}

template <class Driver>
class CheckInLoop : public cdtwstest::DocumentsWith<Driver> {
protected:
    using Base = cdtwstest::DocumentsWith<Driver>;

    void SetUp() override
    {
        Base::SetUp();
        lib_ = std::make_unique<cdtwstest::ClientLibOfDriver>(this->driver.get(), Base::kLibType);
        if constexpr (!Base::kBrixom && !Base::kVelcor) {
            // The class of the added documents keeps them in the item type Drawing.
            DmObj* cls = nullptr;
            ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
            vyxutil_utlSafeStrcpy(cls->hdr.achName, sizeof cls->hdr.achName, kClass);
            vyxutil_utlSafeStrcpy(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast,
                                  sizeof reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, cdtwstest::kDocType);
            reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;   // no lifecycle control
            EXPECT_EQ(this->driver->writeObject(cls), S_OK);
            vyxdmobj_ObjectAllocFree(&cls);
        }
    }
    HRESULT run(Command& command) { return vyxlbcmd_cmdProcessDocumentCmd(nullptr, command.cmd(), nullptr, 0, {}, lib_->get()); }

    // Adds the file through the runner, as the client's add command does.
    DocId add(const fs::path& file)
    {
        Command add(kAdd);
        vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, kClass);
        vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.c_str());
        std::optional<cdtwstest::TitleProfile> title;
        std::optional<cdtwstest::Attached> filing;
        if constexpr (Base::kVelcor) {
            // A document library files a document in a binder and titles it.
            filing.emplace(add, &DmCmd::pProfile, vyxDmObjTypeDocProfile, sizeof(DocProfile));
            auto* profile = filing->template as<DocProfileVelcor>();
            profile->hdr.libType = vyxLibTypeVelcorDoc;
            for (const auto& [name, value] : {std::pair<const char*, std::string>{"BinderId", this->driver->binderId()},
                                              {"Title", file.filename().string()}}) {
                ProfileAttr a{};
                vyxutil_utlSafeStrcpy(a.achName, sizeof a.achName, name);
                a.lValueSize = 257;
                a.dwFlags = kProfileAttrApply;
                vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, 256, value.c_str());
                vyxdmobj_ProfileAttrListAddAttr(&profile->attributes, &a);
            }
        } else if constexpr (!Base::kBrixom) {
            title.emplace(add, "pump layout");
        }
        EXPECT_EQ(run(add), S_OK);
        return add.docId();
    }

    // The versions of the document, as its history lists them.
    DWORD versionCount(const DocId& id)
    {
        DmObj* object = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&object, Base::kLibType, vyxDmObjTypeDocCmd, nullptr), S_OK);
        auto* command = reinterpret_cast<::DocCmd*>(object);
        command->docCmd = vyxDmDocCmdVersionHistory;
        command->docId = id;
        command->args.lCmdFlags = 10;
        plat::Variant c, versions;
        vyxdmobj_ObjectWriteToVariant(&c, object);
        vyxdmobj_ObjectAllocFree(&object);
        EXPECT_EQ(this->driver->DocCmd(&c, &versions), S_OK);
        utlVyxList list{};
        EXPECT_EQ(vyxdmobj_DocIdListCreateFromVariant(&list, &versions), S_OK);
        const DWORD count = list.dwNumInList;
        vyxdmobj_DocIdListFree(&list);
        return count;
    }

private:
    static constexpr const char* kClass = "Spec";

    std::unique_ptr<cdtwstest::ClientLibOfDriver> lib_;
};

TYPED_TEST_SUITE(CheckInLoop, cmdtest::AllRealDrivers, cmdtest::RealDriverNames);

} // namespace

TYPED_TEST(CheckInLoop, AddCheckOutAndCheckInNewFiles)
{
    const fs::path client = qantest::freshFolder("client");
    writeFile(client / "in" / "plan.txt", "version 1");
    DocId id = this->add(client / "in" / "plan.txt");
    ASSERT_FALSE(this->itemOf(id).empty()) << "added";
    const std::string item = this->itemOf(id);
    EXPECT_EQ(this->versionCount(id), 1u);

    for (int round = 2; round < 2 + kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path work = client / ("work" + std::to_string(round));
        Command out(kCheckout);
        out.docId() = id;
        vyxutil_utlSafeStrcpy(out.text(kDmCmdWorkingFolder), 261, work.c_str());
        ASSERT_EQ(this->run(out), S_OK);
        id = out.docId();
        EXPECT_TRUE(this->checkedOut(id));
        EXPECT_EQ(readFile(work / "plan.txt"), "version " + std::to_string(round - 1)) << "the last version's file";

        writeFile(work / "plan.txt", "version " + std::to_string(round));
        Command in(kCheckin);
        in.docId() = id;
        vyxutil_utlSafeStrcpy(in.text(kDmCmdLocalFile), 261, (work / "plan.txt").c_str());
        ASSERT_EQ(this->run(in), S_OK);
        id = in.docId();
        EXPECT_EQ(this->itemOf(id), item) << "the same document";
        EXPECT_FALSE(this->checkedOut(id));
        // The client's check-in adds a version on every library type.
        EXPECT_EQ(this->versionCount(id), static_cast<DWORD>(round));
    }
    // Checked in keeping the version (as a script asks when it makes no new
    // one), the file replaces the current version's. (A document library
    // keeps every check-in, as a new draft at least: not there.)
    std::string lastContent = "version " + std::to_string(1 + kRounds);
    if constexpr (!TestFixture::kVelcor) {
        const fs::path again = client / "again";
        Command out(kCheckout);
        out.docId() = id;
        vyxutil_utlSafeStrcpy(out.text(kDmCmdWorkingFolder), 261, again.c_str());
        ASSERT_EQ(this->run(out), S_OK);
        lastContent += ", corrected";
        writeFile(again / "plan.txt", lastContent);
        Command keep(kCheckin);
        keep.docId() = out.docId();
        keep.at<LONG>(kCheckinArguments) = 1;
        vyxutil_utlSafeStrcpy(keep.text(kDmCmdLocalFile), 261, (again / "plan.txt").c_str());
        ASSERT_EQ(this->run(keep), S_OK);
        id = keep.docId();
        EXPECT_EQ(this->versionCount(id), static_cast<DWORD>(1 + kRounds));
    }

    // The last check-in's file is the document's content now.
    Command copy(kCheckout);
    const fs::path last = client / "last";
    copy.docId() = id;
    vyxutil_utlSafeStrcpy(copy.text(kDmCmdWorkingFolder), 261, last.c_str());
    ASSERT_EQ(this->run(copy), S_OK);
    EXPECT_EQ(readFile(last / "plan.txt"), lastContent);
}
