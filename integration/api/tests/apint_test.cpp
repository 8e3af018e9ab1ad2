// integration/api/tests/apint_test.cpp — the API's own work on profiles, the
// records an outside caller fills, and what freeing a record takes with it.

#include "integration/api/vyxapint.h"

#include "integration/api/ldrpath.h"
#include "integration/api/attrrefs.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace apinttest {

namespace fs = std::filesystem;

// The size becomes both lValueSize and the size passed when the value buffer is allocated, so it
// also bounds what a later assignment can store. With size 5, "0123456789" is stored as "0123",
// four characters and the terminator.
struct Attr {
    const char* name;
    const char* value;   // null: no value buffer
    LONG size = 20;
};

// A document profile of the library type with the attributes, freed at the end.
class Profile {
public:
    // Failures are reported with EXPECT, because the ASSERT macros return from the function and so
    // cannot be used in a constructor.
    explicit Profile(std::initializer_list<Attr> attrs, LONG libType = vyxLibTypeHoldfastMgr)
    {
        EXPECT_EQ(vyxapint_objectAllocInitialize(&object_, libType, vyxDmObjTypeDocProfile, nullptr), S_OK);
        // A Brixom profile keeps its attributes in groups, a Holdfast profile in one list. The
        // cast must match the type the object was allocated with, or the attributes would be
        // written over unrelated fields.
        utlVyxList* list = libType == vyxLibTypeBrixomDS ? &reinterpret_cast<DocProfileBrixom*>(object_)->groups[0]
                                                         : &reinterpret_cast<DocProfileHoldfast*>(object_)->attributes;
        for (const Attr& a : attrs) {
            // Zeroed for each attribute, so that one with a null value reaches the list with a
            // null pchValue and no flags set, even after one that had a buffer.
            ProfileAttr attr{};
            vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, a.name);
            vyxutil_utlSafeStrcpy(attr.achDisplayName, sizeof attr.achDisplayName, a.name);
            attr.lValueSize = a.size;
            if (a.value) {
                EXPECT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, a.size, a.value), S_OK);
            }
            EXPECT_EQ(vyxdmobj_ProfileAttrListAddAttr(list, &attr), S_OK);
        }
    }
    ~Profile() { vyxapint_objectAllocFree(&object_); }
    // A copy would hold the same object_, and both destructors would free it.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    DmObj* get() const { return object_; }
    // Gives the object up to the caller, who must free it from then on; the destructor then finds
    // a null pointer.
    DmObj* release()
    {
        DmObj* p = object_;
        object_ = nullptr;
        return p;
    }
    // Ignores the status of the read. The zeroed buffer makes the result "" when nothing is
    // written, so "" alone does not tell an empty value from an attribute that is missing or has
    // no buffer.
    std::string value(const char* name) const
    {
        char buffer[4096] = {};
        vyxapint_ProfileGetAttrValue(buffer, sizeof buffer, name, object_);
        return buffer;
    }
    // False both for an attribute that is not found and for one whose flag is clear. The lookup
    // stands first, so that attr is read only after it succeeded.
    bool applied(const char* name) const
    {
        ProfileAttr* attr = nullptr;
        return vyxdmobj_DocProfileGetAttrPtr(&attr, name, object_) == S_OK && (attr->dwFlags & kProfileAttrApply);
    }

private:
    DmObj* object_ = nullptr;
};

TEST(IntegrationRecords, AreTheSuitesRecordsByteForByte)
{
    // The two views of each record are cast to one another below, so a difference in size would
    // already mean that one side reads fields at the wrong place.
    EXPECT_EQ(sizeof(VyxAppIntOperation), 6656u);
    EXPECT_EQ(sizeof(AppIntOperation), 6656u);
    EXPECT_EQ(sizeof(VyxAppIntDoc), 1800u);
    EXPECT_EQ(sizeof(AppIntDoc), 1800u);
    // What the client writes through its own record, the caller reads through its view.
    VyxAppIntOperation op;
    // The list is used without an initialising call; a zero-filled record is what counts as an
    // empty one.
    std::memset(&op, 0, sizeof op);
    auto* same = reinterpret_cast<AppIntOperation*>(&op);
    VyxAppIntDoc entry;
    std::memset(&entry, 0, sizeof entry);
    vyxutil_utlSafeStrcpy(entry.achFileSpec, sizeof entry.achFileSpec, "/home/u/plan.dwg");
    ASSERT_EQ(vyxapint_appIntDocListAddDoc(&op.docList, &entry), S_OK);
    EXPECT_EQ(same->documents.dwNumInList, 1u);
    const auto* held = static_cast<const VyxAppIntDoc*>(same->documents.pArray.get());
    EXPECT_STREQ(held->achFileSpec, "/home/u/plan.dwg");
    vyxapint_appIntOperationFree(&op);
    EXPECT_EQ(op.docList.dwNumInList, 0u);
}

// ---- Specifiers -------------------------------------------------------------------

TEST(BuildValueFromProfile, ReplacesEachSpecifierByItsPartOfTheValue)
{
    // Positions in a specifier count from 1: [5,4] on "DWG-0042" takes "0042". In "%Title%%Title%"
    // the doubled sign is passed over, so the specifier runs from the first sign to the last. In
    // "100%% and 5% off" the single sign opens a specifier that nothing closes, and the text stays
    // as it was, doubled pair included.
    Profile profile({{"Title", "Report"}, {"Number", "DWG-0042"}, {"Empty", ""}, {"City", "Zürich"},
                     {"Self", "%Self%"}, {"NoBuffer", nullptr}});
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Doc %Title[1,3]% end", "Doc Rep end"},          // start 1, length 3; the text round it kept
        {"%title%", "Report"},                            // names ignore case; no brackets: all of it
        {"100%% and 5% off", "100%% and 5% off"},         // a doubled pair and one more sign: no specifier
        {"[%Missing%]-%Number[5,4]%", "[]-0042"},         // missing: removed, and the next one still done
        {"%Empty%|%NoBuffer%|", "||"},                    // no value: removed
        {"%City[2,3]%", "üri"},                           // counted in whole characters
        {"%Self% %Self%", "%Self% %Self%"},               // a value is never read again for specifiers
        {"%Title%%Title%", ""},                           // a doubled sign inside: one specifier of no attribute
        {"", ""},
        {"no specifier at all", "no specifier at all"},
    };
    for (const auto& c : cases) {
        // The text is replaced in place and the call takes no size, so every buffer handed to it
        // must have the full VYXAPINT_SPEC_TEXT_SIZE bytes, however short the text is.
        char text[VYXAPINT_SPEC_TEXT_SIZE] = {};
        vyxutil_utlSafeStrcpy(text, sizeof text, c.text);
        vyxapint_BuildValueFromProfile(text, profile.get());
        EXPECT_STREQ(text, c.expected) << c.text;
    }
    char untouched[VYXAPINT_SPEC_TEXT_SIZE] = "%Title%";
    vyxapint_BuildValueFromProfile(untouched, nullptr);
    EXPECT_STREQ(untouched, "%Title%") << "no profile: nothing done";
}

TEST(BuildValueFromProfile, KeepsTheResultWithinTheWorkBuffer)
{
    // The first value and the dash fill 2001 bytes, which leaves 47 for the second value. The "ü"
    // after it lies wholly beyond the cut.
    const std::string longValue(2000, 'x');
    Profile profile({{"Long", longValue.c_str(), 2048}});
    char text[VYXAPINT_SPEC_TEXT_SIZE] = {};
    vyxutil_utlSafeStrcpy(text, sizeof text, "%Long%-%Long%ü");
    vyxapint_BuildValueFromProfile(text, profile.get());
    EXPECT_EQ(std::strlen(text), 2048u) << "cut at 2048 bytes";
    EXPECT_EQ(std::string(text), std::string(2000, 'x') + "-" + std::string(47, 'x'));
    // A cut never splits a character.
    EXPECT_EQ(apint::wholeCharacterPrefix("abü", 3), 2u);
    // The text is exactly as long as the limit, so it is returned whole without looking for the
    // start of a character.
    EXPECT_EQ(apint::wholeCharacterPrefix("abü", 4), 4u);
    // The euro sign takes bytes 2 to 4. Byte 4 is a continuation byte and so is byte 3, so the
    // scan goes back to 2 and the whole sign is dropped.
    EXPECT_EQ(apint::wholeCharacterPrefix("ab€", 4), 2u);
}

// ---- Assignments -------------------------------------------------------------------

// A property-exchange entry: flags word with the assignment mode in bits
// 3 to 5, the add setting, then the library attribute, by name or as a reference.
std::vector<BYTE> exchangeEntry(const char* libraryAttr, DWORD mode)
{
    // The zero fill leaves the add setting at 0 and the two later 65-byte fields as empty strings.
    std::vector<BYTE> entry(8 + 65 * 3, 0);
    // Mode 1 gives 0x0B and mode 2 gives 0x13; the two low bits are set in every entry.
    const DWORD flags = 0x3 | (mode << 3);
    std::memcpy(entry.data(), &flags, sizeof flags);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry.data() + 8), 65, libraryAttr);
    return entry;
}

TEST(AssignValueToProfile, StoresTheValueByTheEntrysMode)
{
    // A reference gives only its name: the range [1,2] and the text round it do not limit what is
    // stored. In the append case with size 8, seven bytes can hold text; "abcd" and one "ü" take
    // six, and the second "ü" would be split, so it is left out whole.
    const struct {
        const char* what;
        const char* attr;
        DWORD mode;
        const char* value;
        LONG size;
        const char* present;
        HRESULT result;
        int changed;
        const char* stored;
    } cases[] = {
        {"replace", "Title", 0, "Pump", 20, "Valve", S_OK, 1, "Pump"},
        {"the name of the first specifier", "x %Title[1,2]% y", 0, "Pump", 20, "Valve", S_OK, 1, "Pump"},
        {"append", "Title", 1, " B", 20, "Valve", S_OK, 1, "Valve B"},
        {"empty", "Title", 2, "ignored", 20, "Valve", S_OK, 1, ""},
        {"a case-only change is no change", "Title", 0, "VALVE", 20, "Valve", S_OK, 0, "Valve"},
        {"append cut at a whole character", "Title", 1, "üü", 8, "abcd", S_OK, 1, "abcdü"},
        {"replace cut to the buffer", "Title", 0, "0123456789", 5, "", S_OK, 1, "0123"},
        {"an unknown attribute", "Missing", 0, "x", 20, "Valve", E_FAIL, 0, "Valve"},
        {"an empty name", "", 0, "x", 20, "Valve", E_FAIL, 0, "Valve"},
    };
    for (const auto& c : cases) {
        Profile profile({{"Title", c.present, c.size}});
        const auto entry = exchangeEntry(c.attr, c.mode);
        // Starts at a value the call never reports, so that the expected 0 proves the flag is
        // written on failure too.
        int32_t changed = -1;
        EXPECT_EQ(vyxapint_AssignValueToProfile(&changed, profile.get(), entry.data(), 4, c.value), c.result) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(profile.value("Title"), c.stored) << c.what;
        // Title is the attribute checked even where the entry names another one, so a failed
        // assignment must leave its mark clear as well.
        EXPECT_EQ(profile.applied("Title"), c.changed == 1) << c.what << ": marked to be applied when changed";
    }
}

TEST(AssignValueToProfile, AnswersOnlyTheApplicationTypesThatHaveEntries)
{
    const auto entry = exchangeEntry("Title", 0);
    for (int32_t appType = 0; appType <= 11; ++appType) {
        // A new profile for each type: after one successful assignment the value is already
        // "Pump", and the next would report no change.
        Profile profile({{"Title", "Valve"}});
        const bool answered = (appType >= 2 && appType <= 7) || appType == 10;
        int32_t changed = -1;
        EXPECT_EQ(vyxapint_AssignValueToProfile(&changed, profile.get(), entry.data(), appType, "Pump"),
                  answered ? S_OK : E_FAIL)
            << appType;
        EXPECT_EQ(changed, answered ? 1 : 0) << appType;
        EXPECT_EQ(profile.value("Title"), answered ? "Pump" : "Valve") << appType;
    }
    Profile profile({{"Title", "Valve"}});
    // The null flag pointer is tried first with valid arguments, so that the two failures below
    // come from the missing entry and the missing profile.
    EXPECT_EQ(vyxapint_AssignValueToProfile(nullptr, profile.get(), entry.data(), 4, "Pump"), S_OK)
        << "the changed flag may be left out";
    EXPECT_EQ(vyxapint_AssignValueToProfile(nullptr, profile.get(), nullptr, 4, "Pump"), E_FAIL);
    EXPECT_EQ(vyxapint_AssignValueToProfile(nullptr, nullptr, entry.data(), 4, "Pump"), E_FAIL);
}

// ---- Duplicates --------------------------------------------------------------------

TEST(ProfileDuplicate, CopiesEveryValueButTheRecordsAttributes)
{
    // The source is a Holdfast profile each time, so the second round copies between two different
    // layouts. Both profiles are built anew, as the copy also marks attributes in the source.
    for (LONG to : {vyxLibTypeHoldfastMgr, vyxLibTypeBrixomDS}) {
        Profile source({{"Title", "Pump"}, {"Number", ""}, {"eKastel", "R1"}, {"eKastelID", "7"},
                        {"OstraAclOri", "acl"}, {"NoBuffer", nullptr}});
        Profile destination({{"Title", "Valve"}, {"Number", "N-1"}, {"eKastel", "keep"}, {"eKastelID", "keep"},
                             {"OstraAclOri", "keep"}},
                            to);
        EXPECT_EQ(vyxapint_ProfileDuplicate(destination.get(), source.get()), S_OK) << to;
        EXPECT_EQ(destination.value("Title"), "Pump") << to;
        EXPECT_EQ(destination.value("Number"), "") << to << ": always copied, an empty value too";
        // The source has a value for each of these three, so "keep" shows that they were passed
        // over and not merely missing.
        for (const char* kept : {"eKastel", "eKastelID", "OstraAclOri"})
            EXPECT_EQ(destination.value(kept), "keep") << to << ": " << kept;
        EXPECT_TRUE(source.applied("Title")) << "the source's values are marked to be applied";
        EXPECT_TRUE(source.applied("Number"));
        EXPECT_FALSE(source.applied("NoBuffer")) << "an attribute without a value is not";
    }
    Profile one({{"Title", "Pump"}});
    // The destination is the first argument, the source the second.
    EXPECT_EQ(vyxapint_ProfileDuplicate(nullptr, one.get()), E_FAIL);
    EXPECT_EQ(vyxapint_ProfileDuplicate(one.get(), nullptr), E_FAIL);
}

// ---- What a record owns --------------------------------------------------------------

TEST(OperationFree, FreesALentProfileUnlessTheCallerTookItBack)
{
    for (bool clearedByCaller : {false, true}) {
        Profile lent({{"Title", "Pump"}});
        VyxAppIntOperation op;
        std::memset(&op, 0, sizeof op);
        op.opCmd = vyxAppIntOpCmdGetProfile;
        VyxAppIntDoc entry;
        std::memset(&entry, 0, sizeof entry);
        // From here the entry and lent both point to one object. Which of them gives up its
        // contents is what the two rounds compare.
        reinterpret_cast<AppIntDoc*>(&entry)->profile = plat::Slot<DmObj>::adopt(lent.get());
        VyxAppIntDoc child;
        std::memset(&child, 0, sizeof child);
        // The child gives the entry a list of its own, so that freeing the operation has to go
        // down a level.
        ASSERT_EQ(vyxapint_appIntDocListAddDoc(&entry.children, &child), S_OK);
        ASSERT_EQ(vyxapint_appIntDocListAddDoc(&op.docList, &entry), S_OK);
        if (clearedByCaller) {
            // The pointer is cleared in the element the operation's list holds, since that is what
            // the free walks through; the local entry is no longer consulted.
            auto* held = static_cast<VyxAppIntDoc*>(reinterpret_cast<AppIntOperation*>(&op)->documents.pArray.get());
            held->pProfile = 0;
        }
        vyxapint_appIntOperationFree(&op);
        // Under AddressSanitizer: no leak of the attribute lists, no double free
        // when the caller frees its own record afterwards.
        EXPECT_EQ(lent.value("Title"), clearedByCaller ? "Pump" : "") << clearedByCaller;
        // Reading the header after the free relies on the free clearing the object's contents but
        // leaving its memory block, which the destructor of lent still releases.
        EXPECT_EQ(lent.get()->hdr.objType, clearedByCaller ? vyxDmObjTypeDocProfile : 0) << clearedByCaller;
        const std::vector<BYTE> zero(sizeof op, 0);
        EXPECT_EQ(std::memcmp(&op, zero.data(), sizeof op), 0) << "the record is zero-filled";
    }
}

// ---- The loader's path helper ------------------------------------------------------------

TEST(LoaderPath, TheFolderPartEndsWithABackslash)
{
    const fs::path folder = qantest::freshFolder("ldrpath");
    // The folder must really exist, because folderOfPath asks the file system about a last part
    // without a ".". "sub" is therefore a folder and "none" a file name, while "bin" is never
    // looked up.
    fs::create_directories(folder / "sub");
    const std::string f = folder.string();
    std::string native = f;
    for (char& c : native)
        if (c == '/')
            c = '\\';
    // "C:QanApLdr.dll" is cut just after the colon and gets no backslash; one is added only where
    // the whole path is taken as the folder.
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {f + "/bin/libQanApLdr.so", native + "\\bin\\"},
        {"  " + f + "//sub/QanApLdr.dll  ", native + "\\sub\\"},   // blanks, a doubled separator
        {f + "/sub", native + "\\sub\\"},                         // an existing folder is the folder
        {f + "/sub/", native + "\\sub\\"},
        {f + "/none", native + "\\"},                             // not a folder: a file name
        {f + "/sub.d", native + "\\"},                            // a "." makes it a file name
        {"C:QanApLdr.dll", "C:"},
        {"[dir]file", "[dir]"},
        {"QanApLdr.dll", ""},                                     // no separator: no folder
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apldr::folderOfPath(c.path), c.expected) << c.path;
}

// ---- Mutations of the seeds --------------------------------------------------------------

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    // The iterator promises no order, so the seed a given round starts from may differ between
    // file systems.
    for (const auto& entry : fs::directory_iterator(QAN_APINT_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(SpecifierReader, ThousandsOfMutatedTextsStayWithinTheirBuffers)
{
    const std::vector<std::string> texts = seeds();
    // Must stop the test: the rounds below take a remainder by texts.size(), which may not be
    // zero.
    ASSERT_FALSE(texts.empty());
    Profile profile({{"Title", "Report"}, {"City", "Zürich"}, {"Self", "%Self%"}});
    // A fixed seed, so that the same seeds in the same order give the same mutations on each run.
    std::mt19937 random(105);
    // The percent sign stands twice to be drawn more often. The bytes of "ü" and "€" are drawn one
    // at a time, so broken UTF-8 sequences come up too.
    const char alphabet[] = "%%[],-0123456789TitleCity \xC3\xBC\xE2\x82\xAC/\\:.";
    for (int round = 0; round < 4000; ++round) {
        std::string text = texts[round % texts.size()];
        for (int edits = 1 + random() % 6; edits > 0; --edits) {
            // The position may be the end of the text, where an insertion still works but there is
            // nothing to erase.
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
            case 0: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 3);
                break;
            // Repeats a prefix of the text inside itself, which can double its length and puts
            // specifiers within specifiers.
            default: text.insert(at, text.substr(0, random() % (text.size() + 1))); break;
            }
        }
        // Six doublings could make a text 64 times as long; the cap keeps each round small.
        if (text.size() > 4096)
            text.resize(4096);
        // Allocated on the heap at exactly the promised size, so that AddressSanitizer can report
        // a write just past its end.
        std::vector<char> buffer(VYXAPINT_SPEC_TEXT_SIZE, '\0');
        vyxutil_utlSafeStrcpy(buffer.data(), buffer.size(), text.c_str());
        vyxapint_BuildValueFromProfile(buffer.data(), profile.get());
        // strnlen returns the full size when it finds no terminator, so a smaller result proves
        // that the text still ends inside the buffer.
        ASSERT_LT(strnlen(buffer.data(), buffer.size()), buffer.size()) << text;
        const std::string folder = apldr::folderOfPath(text);
        // A folder is either cut just after one of these three characters or has a backslash
        // added, so no other ending is possible whatever the text holds.
        ASSERT_TRUE(folder.empty() || folder.back() == '\\' || folder.back() == ':' || folder.back() == ']') << text;
    }
}

} // namespace apinttest
