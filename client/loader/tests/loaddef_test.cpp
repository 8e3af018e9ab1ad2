// client/loader/tests/loaddef_test.cpp — the load definition file and the
// item list file's fields: what is written, how it reads back (also with
// Python's own INI and CSV readers), and what is refused.

#include "client/loader/loader.h"
#include "client/loader/tests/fuzz/itemlist_input.h"
#include "client/loader/tests/fuzz/loaddef_input.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/vyxlist.h"
#include "core/util/safestring.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace loader;

namespace {

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output of a short Python program run on a file.
std::string python(const std::string& program, const fs::path& file)
{
    const fs::path script = qantest::freshFolder("loader-python") / "check.py";
    std::ofstream(script) << program;
    const std::string command = "python3 '" + script.string() + "' '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

CfgFolderAction folder(const char* path, const char* id, bool yes)
{
    CfgFolderAction a{};
    vyxutil_utlSafeStrcpy(a.achText, sizeof a.achText, path);
    vyxutil_utlSafeStrcpy(a.achFolderId, sizeof a.achFolderId, id);
    a.dwFlags = 1u | (yes ? kCfgFolderActionNative : 0);
    return a;
}

CfgSecurityAction security(const char* name, DWORD type, DWORD level, DWORD actions)
{
    CfgSecurityAction a{};
    vyxutil_utlSafeStrcpy(a.achName, sizeof a.achName, name);
    a.dwFlags = type | (level << kCfgSecurityLevelShift) | (actions << kCfgSecurityKindShift);
    return a;
}

// A definition with a profile of two attributes of a Holdfast library.
struct Definition {
    LoadDefinition d;
    std::vector<PropertyInfo> properties{{"DcTitle", "Title"}, {"Number", "Number"}};
    DefinitionContext context;
    Definition()
    {
        d.profile.create(vyxLibTypeHoldfastMgr);
        for (const PropertyInfo& p : properties) {
            DmObj* def = nullptr;
            vyxdmobj_ObjectAllocInitialize(&def, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
            vyxutil_utlSafeStrcpy(def->hdr.achName, sizeof def->hdr.achName, p.name.c_str());
            reinterpret_cast<DocPropDef*>(def)->lValueSize = 254;
            vyxdmobj_DocProfileAddAttrFromDefinition(d.profile.get(), def);
            vyxdmobj_ObjectAllocFree(&def);
        }
        context.libraryName = "Plant";
        context.libType = vyxLibTypeHoldfastMgr;
        context.author = "admin";
        context.columnOrder = "File,Status";
        context.properties = &properties;
    }
};

} // namespace

TEST(LoadDefinitionFile, WritesRenumberedEntriesThatReadBackAndThatPythonReads)
{
    Definition w;
    w.d.resetToDefaults();
    w.d.numberThreads = 7;
    w.d.generateLogFile = 1;
    w.d.logFile = "/tmp/load.log";
    std::strcpy(w.d.unique.property[0], "DcTitle");
    std::strcpy(w.d.unique.property[2], "Number");   // a gap that the file closes
    w.d.unique.processMode = 3;
    w.d.folders[1] = folder("/Plant/Pumps", "F17", true);
    w.d.folders[4] = folder("/Plant/Valves", "F18", false);
    w.d.folders[8] = folder("/Plant/Misc, old", "F19", false);
    w.d.security[0] = security("designers", 2, 3, 1);
    w.d.security[1] = security("idle", 1, 2, 0);   // no action bits: not written
    w.d.security[5] = security("jo", 1, 1, 0x5);
    w.d.profile.set("DcTitle", "Pump housing");
    w.d.docTemplate = "Drawing";
    w.d.submitTrigger = 1;

    const fs::path file = qantest::freshFolder("loaddef") / "pumps.vld";
    ASSERT_EQ(writeDefinitionFile(file.string(), w.d, w.context), S_OK);
    const std::string text = fileText(file);
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "CRLF lines";

    // Python's INI reader finds the sections and the renumbered keys.
    const std::string seen = python(
        "import configparser, sys\n"
        "c = configparser.RawConfigParser(delimiters=('=',)); c.optionxform = str\n"
        "c.read(sys.argv[1])\n"
        "u = c['Default Uniqueness Checks']; f = c['Default Folders']; s = c['Default Security']\n"
        "print(c['Header']['LibraryName'], c['Default Process Settings']['NumberThreads'])\n"
        "print(u['Property_1'], u['Property_2'], 'Property_3' in u)\n"
        "print('|'.join(f[k] for k in f))\n"
        "print('|'.join(k + '=' + s[k] for k in s))\n"
        "print(c['Default Life-Cycle']['Submit Trigger'], c['Default Document Profile']['DcTitle'],\n"
        "      repr(c['Default Document Profile']['Number']))\n",
        file);
    EXPECT_EQ(seen,
              "Plant 7\n"
              "DcTitle Number False\n"
              "/Plant/Pumps:F17:Yes|/Plant/Valves:F18:No|/Plant/Misc, old:F19:No\n"
              "Security_1=designers:Group:Edit|Security_2=jo:User:Browse\n"
              "1 Pump housing ''\n");

    Definition r;
    DefinitionHeader header;
    ASSERT_EQ(readDefinitionFile(file.string(), &r.d, r.context, &header), S_OK);
    EXPECT_FALSE(header.otherLibrary);
    EXPECT_EQ(header.columnOrder, "File,Status");
    EXPECT_EQ(r.d.numberThreads, 7);
    EXPECT_EQ(r.d.logFile, "/tmp/load.log");
    EXPECT_STREQ(r.d.unique.property[0], "DcTitle");
    EXPECT_STREQ(r.d.unique.property[1], "Number");
    EXPECT_STREQ(r.d.unique.property[2], "");
    EXPECT_EQ(r.d.unique.processMode, 3);
    EXPECT_STREQ(r.d.folders[0].achText, "/Plant/Pumps");
    EXPECT_STREQ(r.d.folders[2].achFolderId, "F19");
    EXPECT_EQ(r.d.folders[0].dwFlags, 1u | kCfgFolderActionNative);
    EXPECT_EQ(r.d.folders[1].dwFlags, 1u);
    EXPECT_FALSE(folderActionInUse(r.d.folders[3]));
    // Entries read from text carry the first action bit alone.
    EXPECT_EQ(r.d.security[1].dwFlags, 1u | (1u << kCfgSecurityLevelShift) | (1u << kCfgSecurityKindShift));
    EXPECT_EQ(r.d.profile.value("DcTitle"), "Pump housing");
    EXPECT_EQ(r.d.profile.value("Number"), "");
    EXPECT_EQ(r.d.docTemplate, "Drawing");
    EXPECT_EQ(r.d.submitTrigger, 1);
    EXPECT_EQ(r.d.dateFormat, kDefaultDateFormat);
}

TEST(LoadDefinitionFile, ADefinitionOfAnotherLibraryKeepsTheFoldersAndASaveRewritesTheWholeFile)
{
    Definition w;
    w.d.folders[0] = folder("/Other/Place", "F1", false);
    w.d.profile.set("Number", "N-1");
    const fs::path folderPath = qantest::freshFolder("loaddef-other");
    const fs::path file = folderPath / "other.vld";
    w.context.libraryName = "Elsewhere";
    ASSERT_EQ(writeDefinitionFile(file.string(), w.d, w.context), S_OK);

    Definition r;
    r.d.folders[3] = folder("/Plant/Kept", "F9", true);
    DefinitionHeader header;
    ASSERT_EQ(readDefinitionFile(file.string(), &r.d, r.context, &header), S_OK);
    EXPECT_TRUE(header.otherLibrary);
    EXPECT_EQ(header.libraryName, "Elsewhere");
    EXPECT_FALSE(folderActionInUse(r.d.folders[0]));
    EXPECT_STREQ(r.d.folders[3].achText, "/Plant/Kept");
    EXPECT_EQ(r.d.profile.value("Number"), "N-1");

    // Saving again under the same name leaves no key of the older file.
    w.properties.pop_back();
    ASSERT_EQ(writeDefinitionFile(file.string(), w.d, w.context), S_OK);
    EXPECT_EQ(fileText(file).find("Number="), std::string::npos);

    // A save that cannot complete reports failure and leaves what was there.
    const fs::path blocked = folderPath / "blocked.vld";
    fs::create_directories(blocked / "inside");
    EXPECT_EQ(writeDefinitionFile(blocked.string(), w.d, w.context), E_FAIL);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(readDefinitionFile((folderPath / "missing.vld").string(), &r.d, r.context, &header), E_FAIL);
}

// A zero byte in a damaged file ends its value: the log file named is the
// one the run opens, and a save of the definition writes the same name.
TEST(LoadDefinitionFile, AZeroByteEndsAValue)
{
    Definition r;
    const fs::path file = qantest::freshFolder("loaddef-zero") / "zero.vld";
    const std::string text = std::string("[Default Process Settings]\nLogFile=/tmp/run") + '\0' + "ning.log\n" +
                             "[Default Rendition]\nCfg=To \t" + '\0' + '\0' + " PDF\n";
    std::ofstream(file, std::ios::binary) << text;
    DefinitionHeader header;
    ASSERT_EQ(readDefinitionFile(file.string(), &r.d, r.context, &header), S_OK);
    EXPECT_EQ(r.d.logFile, "/tmp/run");
    EXPECT_EQ(r.d.renditionCfg, "To");
}

// A definition larger than a settings file may be is refused before any of
// it is read, and the definition the loader holds stays as it was.
TEST(LoadDefinitionFile, AFilePastTheSettingsLimitIsRefusedUnread)
{
    Definition r;
    r.d.logFile = "/tmp/kept.log";
    const fs::path file = qantest::freshFolder("loaddef-huge") / "huge.vld";
    std::ofstream(file, std::ios::binary) << "[Default Process Settings]\r\nLogFile=/tmp/other.log\r\n";
    fs::resize_file(file, plat::kProfileFileLimit + 1);   // a hole: no disk taken
    DefinitionHeader header;
    header.libraryName = "untouched";
    EXPECT_EQ(readDefinitionFile(file.string(), &r.d, r.context, &header), kDefinitionTooLarge);
    EXPECT_EQ(r.d.logFile, "/tmp/kept.log");
    EXPECT_EQ(header.libraryName, "untouched");
}

TEST(ActionTextForms, ParseAndRefuseAsTheListCellsNeed)
{
    struct Case {
        const char* text;
        HRESULT folderResult;
        const char* path;
        const char* id;
        DWORD folderFlags;
    } folders[] = {
        {"/A/B : 12 : Yes", S_OK, "/A/B", "12", 1u | kCfgFolderActionNative},
        {"/A/B:12:no", S_OK, "/A/B", "12", 1u},
        {"/A/B:12:yes:extra", S_OK, "/A/B", "12", 1u | kCfgFolderActionNative},
        {"/A/B:12", E_FAIL, "unchanged", "", 0},
        {"", E_FAIL, "unchanged", "", 0},
    };
    for (const Case& c : folders) {
        CfgFolderAction a = folder("unchanged", "", false);
        a.dwFlags = 0;
        EXPECT_EQ(folderActionFromText(&a, c.text), c.folderResult) << c.text;
        EXPECT_STREQ(a.achText, c.path) << c.text;
        EXPECT_STREQ(a.achFolderId, c.id) << c.text;
        EXPECT_EQ(a.dwFlags, c.folderFlags) << c.text;
    }

    struct SecurityCase {
        const char* text;
        LONG libType;
        DWORD type, level;
        const char* second;
        const char* back;
    } entries[] = {
        {"jo:User:Full", vyxLibTypeHoldfastMgr, 1, 4, "", "jo:User:Full"},
        {"list:Access list:Browse", vyxLibTypeHoldfastMgr, 3, 1, "", "list:Access list:Browse"},
        {"team:anything:Custom level", vyxLibTypeHoldfastMgr, 2, 0, "Custom level", "team:Group:Custom level"},
        {"team:Group:Custom level", vyxLibTypeBrixomDS, 2, 0, "", "team:Group:None"},
        // A Holdfast entry without a level's name is written with the word
        // of level 0, which reads back as no name.
        {"team:Group:", vyxLibTypeHoldfastMgr, 2, 0, "", "team:Group:None"},
        {"team:Group:none", vyxLibTypeHoldfastMgr, 2, 0, "", "team:Group:None"},
    };
    for (const SecurityCase& c : entries) {
        CfgSecurityAction a{};
        ASSERT_EQ(securityActionFromText(&a, c.text, c.libType), S_OK) << c.text;
        EXPECT_EQ(a.dwFlags & kCfgSecurityUserKindMask, c.type) << c.text;
        EXPECT_EQ((a.dwFlags >> kCfgSecurityLevelShift) & kCfgSecurityLevelMask, c.level) << c.text;
        EXPECT_STREQ(a.achName2, c.second) << c.text;
        EXPECT_EQ(securityActionToText(a, c.libType), c.back) << c.text;
    }
    // Texts longer than their fields are cut before a character that would
    // not fit whole: half a character names no user and no folder.
    std::string euros, eAcutes;
    for (int i = 0; i < 22; ++i)
        euros += "\xE2\x82\xAC";
    for (int i = 0; i < 15; ++i)
        eAcutes += "\xC3\xA9";
    CfgFolderAction cutFolder{};
    ASSERT_EQ(folderActionFromText(&cutFolder, "/A:" + euros.substr(0, 12) + ":Yes"), S_OK);
    EXPECT_EQ(std::string(cutFolder.achFolderId), euros.substr(0, 9)) << "an id of 10 bytes at most";
    for (const LONG libType : {vyxLibTypeHoldfastMgr, vyxLibTypeBrixomDS}) {
        CfgSecurityAction cut{};
        ASSERT_EQ(securityActionFromText(&cut, euros + ":User:" + euros, libType), S_OK);
        EXPECT_EQ(std::string(cut.achName), euros.substr(0, 63)) << "a name of 64 bytes at most";
        EXPECT_EQ(std::string(cut.achName2), libType == vyxLibTypeHoldfastMgr ? euros.substr(0, 63) : "");
    }
    // A cut that ends in blanks leaves them out, as the file does at a value's end.
    CfgSecurityAction blankName{};
    ASSERT_EQ(securityActionFromText(&blankName, "c" + std::string(70, ' ') + "lerk:User:Full", vyxLibTypeHoldfastMgr),
              S_OK);
    EXPECT_STREQ(blankName.achName, "c");
    CfgFolderAction blankId{};
    ASSERT_EQ(folderActionFromText(&blankId, "/A:1" + std::string(12, ' ') + "2:Yes"), S_OK);
    EXPECT_STREQ(blankId.achFolderId, "1");
    // The level's name a person typed comes back whole as it is shown, and
    // what is shown reads back the same (it was once shown in 29 bytes, cut
    // there into a name the file then kept without its last blank).
    for (const std::string& level : {"team:Group:" + eAcutes, std::string("team:Group:Reviewers of the pump houses north")}) {
        CfgSecurityAction shown{};
        ASSERT_EQ(securityActionFromText(&shown, level, vyxLibTypeHoldfastMgr), S_OK);
        const std::string text = securityActionToText(shown, vyxLibTypeHoldfastMgr);
        EXPECT_EQ(text, level);
        CfgSecurityAction again{};
        ASSERT_EQ(securityActionFromText(&again, text, vyxLibTypeHoldfastMgr), S_OK);
        EXPECT_STREQ(again.achName2, shown.achName2);
    }

    CfgSecurityAction kept = security("kept", 1, 1, 1);
    EXPECT_EQ(securityActionFromText(&kept, "no colon here", vyxLibTypeHoldfastMgr), E_FAIL);
    EXPECT_STREQ(kept.achName, "kept");
    EXPECT_EQ(securityActionToText(security("", 1, 1, 1), vyxLibTypeHoldfastMgr), "") << "a name is needed";
}

TEST(ItemListFields, QuotedFieldsKeepTheirCommasAndValuesAreQuotedSoThatCsvReadersAgree)
{
    struct Case {
        const char* line;
        std::vector<std::string> fields;
        HRESULT hr;
    } lines[] = {
        {"/f/a.txt,\"Pump, big\",word", {"/f/a.txt", "Pump, big", "word"}, S_OK},
        {"\"/f/with, comma.txt\",x", {"/f/with, comma.txt", "x"}, S_OK},
        {"a,\"say \"\"hi\"\"\",b", {"a", "say \"hi\"", "b"}, S_OK},
        {"a,mid\"quote,b", {}, E_FAIL},   // a quote before a character opens a quoted part
        {"a,,c,", {"a", "", "c", ""}, S_OK},
        {" a , b ", {"a", "b"}, S_OK},
        {"a,\"open", {}, E_FAIL},
    };
    for (const Case& c : lines) {
        std::vector<std::string> fields;
        EXPECT_EQ(parseCsvLine(c.line, &fields), c.hr) << c.line;
        if (c.hr == S_OK) {
            EXPECT_EQ(fields, c.fields) << c.line;
        }
    }

    struct Quote {
        const char* value;
        const char* written;
        const char* readBack;
    } quotes[] = {
        {"plain", "plain", "plain"},
        {"a, b", "\"a, b\"", "a, b"},
        {"two \"quotes\"", "\"two \"\"quotes\"\"\"", "two \"quotes\""},
        {"tab\tand\nline", "tab and line", "tab and line"},
        {"\"lead", "\"\"\"lead\"", "\"lead"},
    };
    for (const Quote& q : quotes)
        EXPECT_EQ(quoteCsvValue(q.value), q.written) << q.value;
    EXPECT_EQ(quoteCsvValue(std::string(3000, 'x')).size(), 2054u);

    // Python's csv module reads the written values back as they were given.
    const fs::path file = qantest::freshFolder("csv-quotes") / "values.csv";
    {
        std::ofstream out(file, std::ios::binary);
        for (const Quote& q : quotes)
            out << "k," << quoteCsvValue(q.value) << ",\r\n";
    }
    EXPECT_EQ(python("import csv, sys\n"
                     "for row in csv.reader(open(sys.argv[1], newline='')): print(row[1])\n",
                     file),
              "plain\na, b\ntwo \"quotes\"\ntab and line\n\"lead\n");
    for (const Quote& q : quotes) {
        std::vector<std::string> fields;
        ASSERT_EQ(parseCsvLine(std::string("k,") + quoteCsvValue(q.value) + ",", &fields), S_OK) << q.value;
        EXPECT_EQ(fields[1], q.readBack) << q.value;
    }
}

// The load definition fuzzer's seeds and finds (tests/fuzz/loaddef_input.h
// aborts on a wrong reading).
TEST(LoadDefinitionFile, EverySeedIsReadAsItsKeysSay)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_LOADDEF_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = fileText(entry.path());
        loaddeffuzz::readDefinition(qantest::freshFolder("loaddef-seed"),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}

// The libFuzzer program's seeds and finds: every line reads back as it was
// written, and the import makes rows only of lines that name a file.
TEST(ItemListFields, EverySeedIsReadWithoutFault)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_ITEMLIST_SEEDS)) {
        const std::string bytes = fileText(entry.path());
        itemlistfuzz::readItemList(qantest::freshFolder("itemlist-seed"),
                                   reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}

namespace {

// One attribute put into a profile's list as it stands: a value buffer of
// bufferBytes holding text, or none with bufferBytes 0.
void addAttr(DmObj* profile, std::size_t listOffset, const char* name, const char* displayName, LONG valueSize,
             std::size_t bufferBytes, const char* text)
{
    ProfileAttr attr{};
    vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name);
    vyxutil_utlSafeStrcpy(attr.achDisplayName, sizeof attr.achDisplayName, displayName);
    attr.lValueSize = valueSize;
    attr.lDefinitionWord = 0x1234;
    attr.dwFlags = kProfileAttrApply;
    attr.dwLibTypeBits = 0x5;
    if (bufferBytes) {
        vyxutil_utlMemAlloc(&attr.pchValue, static_cast<DWORD>(bufferBytes), 1, 1);
        std::memcpy(attr.pchValue.get(), text, std::strlen(text));
    }
    vyxdmobj_ProfileAttrListAddAttr(
        reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(profile) + listOffset), &attr);
}

// A profile of the type whose attributes show what a copy must keep: a
// display name that is another attribute's name, an empty value, no value
// buffer, a text longer than its value size, a value buffer larger than it.
OwnedProfile sampleProfile(LONG libType)
{
    OwnedProfile p;
    p.create(libType);
    std::vector<std::size_t> lists;
    if (libType == vyxLibTypeBrixomDS)
        lists = {offsetof(DocProfileBrixom, groups[0]), offsetof(DocProfileBrixom, groups[2])};
    else
        lists = {offsetof(DocProfileHoldfast, attributes)};
    vyxutil_utlSafeStrcpy(p.get()->hdr.achName, sizeof p.get()->hdr.achName, "kept in the record");
    addAttr(p.get(), lists.front(), "Ref", "Number", 64, 65, "R-7");
    addAttr(p.get(), lists.front(), "DcTitle", "Title", 254, 255, "Pump housing");
    addAttr(p.get(), lists.back(), "Number", "", 64, 65, "");
    addAttr(p.get(), lists.back(), "Unset", "Unset", 32, 0, "");
    addAttr(p.get(), lists.back(), "Long", "Long", 4, 20, "longer than four");
    addAttr(p.get(), lists.back(), "Roomy", "Roomy", 8, 300, "roomy");
    return p;
}

// Everything of a profile but the numbers of its memory blocks: the record
// with its lists' block numbers cleared, then each list's entries, each
// with whether it has a value buffer, the buffer's size and its bytes.
std::string contents(const DmObj* profile, LONG libType)
{
    std::vector<std::size_t> lists;
    if (libType == vyxLibTypeBrixomDS)
        lists = {offsetof(DocProfileBrixom, groups[0]), offsetof(DocProfileBrixom, groups[1]),
                 offsetof(DocProfileBrixom, groups[2])};
    else
        lists = {offsetof(DocProfileHoldfast, attributes)};
    std::string record(reinterpret_cast<const char*>(profile), sizeof(DocProfile));
    std::string out;
    for (const std::size_t offset : lists) {
        const auto* list = reinterpret_cast<const utlVyxList*>(reinterpret_cast<const BYTE*>(profile) + offset);
        std::memset(&record[offset + offsetof(utlVyxList, pArray)], 0, sizeof list->pArray);
        out += "|list " + std::to_string(list->dwNumInList);
        for (DWORD i = 0; i < list->dwNumInList; ++i) {
            ProfileAttr attr;
            std::memcpy(static_cast<void*>(&attr), vyxutil_utlVyxListItem(list, i, sizeof attr), sizeof attr);
            const char* value = attr.pchValue.get();
            attr.pchValue = {};
            out += "|" + std::string(reinterpret_cast<const char*>(&attr), sizeof attr);
            if (value)
                out += "|value " + std::string(value, vyxutil_utlMemSize(value));
            else
                out += "|no value";
        }
    }
    return record + out;
}

} // namespace

TEST(OwnedProfile, ACopyHoldsWhatTheProfilesFormGivesBackAndOwnsItsValues)
{
    for (const LONG libType : {vyxLibTypeHoldfastMgr, vyxLibTypeBrixomDS}) {
        const OwnedProfile source = sampleProfile(libType);
        OwnedProfile copy;
        ASSERT_TRUE(copy.copyOf(source.get())) << libType;
        EXPECT_EQ(copy.copiedFrom(), source.get());
        OwnedProfile throughForm;
        ASSERT_TRUE(throughForm.create(libType));
        ASSERT_EQ(vyxdmobj_ObjectCopy(throughForm.get(), source.get()), S_OK);
        EXPECT_EQ(contents(copy.get(), libType), contents(throughForm.get(), libType)) << libType;
        OwnedProfile blank;
        ASSERT_TRUE(blank.create(libType));
        EXPECT_NE(contents(copy.get(), libType), contents(blank.get(), libType));

        EXPECT_TRUE(copy.set("DcTitle", "Valve"));
        EXPECT_EQ(copy.value("DcTitle"), "Valve");
        EXPECT_EQ(source.value("DcTitle"), "Pump housing") << "the copy's values are its own";
    }
}

TEST(ProfilePlaces, FindsWhatTheLookUpByNameFindsAndServesOnlyCopiesOfItsSource)
{
    const OwnedProfile source = sampleProfile(vyxLibTypeBrixomDS);
    ProfilePlaces places;
    const std::vector<std::string> names{"Number", "dctitle", "Title", "Long", "Unset", "File", ""};
    places.build(source, names);
    OwnedProfile copy;
    ASSERT_TRUE(copy.copyOf(source.get()));
    for (const std::string& name : names) {
        ProfileAttr* byName = nullptr;
        vyxdmobj_DocProfileGetAttrPtr(&byName, name.c_str(), copy.get());
        const ProfileAttr* placed = nullptr;
        ASSERT_TRUE(places.find(copy, name, &placed)) << name;
        EXPECT_EQ(placed, byName) << name;   // "Number" is the display name of the first: that one
    }
    const ProfileAttr* attr = nullptr;
    EXPECT_FALSE(places.find(copy, "Roomy", &attr)) << "a name not resolved is left to the look-up";
    const OwnedProfile other = sampleProfile(vyxLibTypeBrixomDS);
    EXPECT_FALSE(places.find(other, "Number", &attr)) << "no copy of the source";
    addAttr(copy.get(), offsetof(DocProfileBrixom, groups[1]), "Added", "Added", 8, 9, "");
    EXPECT_FALSE(places.find(copy, "Number", &attr)) << "its lists are no longer the source's";
    places.clear();
    OwnedProfile again;
    ASSERT_TRUE(again.copyOf(source.get()));
    EXPECT_FALSE(places.find(again, "Number", &attr)) << "cleared";
}
