// designer/areas/library/export/tests/cfgexportfile_test.cpp — the
// configuration export file: what a writer puts into it, byte for byte
// against golden files, read back by the reader and by Python's
// configparser; values the profile functions would change; lists with
// holes, repeats and counters a file cannot back.

#include "designer/areas/library/export/cfgexportfile.h"
#include "designer/areas/library/export/tests/fuzz/cfgexport_input.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/util/safestring.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cfglb::ExportEntry;
using cfglb::ExportFile;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Record {
    Record(LONG kind, const char* name, LONG libType = vyxLibTypeHoldfastMgr)
    {
        vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    DmObj* object = nullptr;
    CfgLink* link() { return reinterpret_cast<CfgLink*>(object); }
};

void addElement(CfgLink* link, LONG kind, const char* name)
{
    DmObjHeader& node = link->aNodes[link->lNodeCount++];
    node.objType = kind;
    node.libType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
}

// Sections, keys and values of a file as Python's configparser reads them
// (no interpolation, keys as written), one "section\tkey\tvalue" a line.
std::string configparserView(const fs::path& file)
{
    const fs::path script = file.parent_path() / "view.py";
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None, delimiters=('=',),\n"
                             "                              comment_prefixes=(';',), strict=True)\n"
                             "p.optionxform = str\n"
                             "with open(sys.argv[1], encoding='latin-1', newline='') as f:\n"
                             "    p.read_file(f)\n"
                             "out = sys.stdout.buffer\n"
                             "for s in p.sections():\n"
                             "    for k, v in p.items(s):\n"
                             "        out.write(('%s\\t%s\\t%s\\n' % (s, k, v)).encode('latin-1'))\n";
    const fs::path out = file.parent_path() / "view.txt";
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + script.string() + "' '" + file.string() + "' > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return fileText(out);
}

// The same view from the export file's own reader.
std::string readerView(const fs::path& file)
{
    std::string view;
    std::ifstream in(file, std::ios::binary);
    std::string line, section;
    const ExportFile reader(file.string());
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line.substr(1, line.rfind(']') - 1);
            continue;
        }
        const std::string key = line.substr(0, line.find('='));
        const auto value = key == "Data" ? reader.readData(section) : reader.readValue(section, key);
        view += section + "\t" + key + "\t" + (value ? cfglb::exportFileValue(*value) : "<absent>") + "\n";
    }
    return view;
}

class ExportFileTest : public ::testing::Test {
protected:
    fs::path folder = qantest::freshFolder();
};

// What the writer makes of the edge cases: a new file's counters, a kind
// below ten, a name with a comma, a stamp above 2^31, a three-element link,
// and an object written twice.
TEST_F(ExportFileTest, WritesTheGoldenFileAndReadsItBackAsConfigparserDoes)
{
    const fs::path path = folder / "golden.ini";
    const ExportFile file(path.string());
    ASSERT_EQ(file.prepare(), S_OK);
    EXPECT_EQ(fileText(path), "[Object List]\r\nNext Object Number=1\r\n[Link List]\r\nNext Link Number=1\r\n");

    Record spec(vyxDmObjTypeClassCfg, "Spec");
    Record comma(vyxDmObjTypeDocNumberCfg, "A,B");
    ASSERT_EQ(file.writeObject(spec.object, 3000000000u, vyxLibTypeHoldfastMgr), S_OK);
    EXPECT_EQ(*file.readValue("Object List", "Next Object Number"), "2");
    ASSERT_EQ(file.writeObject(comma.object, 3000000000u, vyxLibTypeHoldfastMgr), S_OK);
    ASSERT_EQ(file.writeObject(spec.object, 7u, vyxLibTypeHoldfastMgr), S_OK);

    Record link(vyxDmObjTypeCfgLink, "");
    addElement(link.link(), vyxDmObjTypeClassCfg, "Report");
    addElement(link.link(), vyxDmObjTypeStateCfg, "Draft");
    addElement(link.link(), vyxDmObjTypeRole, "Spec");
    EXPECT_EQ(cfglb::exportLinkPath(link.object), "Document Class_Report->Lifecycle State_Draft->Role_Spec");
    ASSERT_EQ(file.writeLink(link.object, vyxLibTypeHoldfastMgr), S_OK);

    // QAN_UPDATE_GOLDEN=1 writes the file made here as the new golden file.
    const fs::path golden = fs::path(QAN_CFGLB_TEST_DATA) / "golden.ini";
    if (std::getenv("QAN_UPDATE_GOLDEN"))
        fs::copy_file(path, golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(fileText(path), fileText(golden));

    EXPECT_EQ(file.objectList(), (std::vector<ExportEntry>{{9, "Spec"}, {60, "A,B"}, {9, "Spec"}}));
    EXPECT_EQ(file.linkList(),
              (std::vector<ExportEntry>{{3, "Document Class_Report->Lifecycle State_Draft->Role_Spec"}}));
    EXPECT_EQ(file.runStamp(vyxDmObjTypeClassCfg, "spec"), 7u);
    EXPECT_EQ(file.runStamp(vyxDmObjTypeDocNumberCfg, "A,B"), 3000000000u);
    EXPECT_EQ(file.runStamp(vyxDmObjTypeRole, "Other"), std::nullopt);

    const std::string python = configparserView(path);
    ASSERT_FALSE(python.empty()) << "python3 gave nothing";
    EXPECT_EQ(python, readerView(path));

    Record back(vyxDmObjTypeDocNumberCfg, "A,B");
    ASSERT_EQ(file.readObject(back.object, vyxLibTypeHoldfastMgr), S_OK);
    EXPECT_STREQ(back.object->hdr.achName, "A,B");

    Record linkBack(vyxDmObjTypeCfgLink, "");
    ASSERT_EQ(file.readLink(linkBack.object, "Document Class_Report->Lifecycle State_Draft->Role_Spec",
                            vyxLibTypeHoldfastMgr),
              S_OK);
    ASSERT_EQ(linkBack.link()->lNodeCount, 3);
    EXPECT_STREQ(linkBack.link()->aNodes[0].achName, "Report");
    EXPECT_EQ(linkBack.link()->aNodes[1].objType, vyxDmObjTypeStateCfg);
    EXPECT_STREQ(linkBack.link()->aNodes[2].achName, "Spec");
}

// Values the profile functions would trim, unquote or break over lines come
// back as written; names with the INI file's own characters find their
// sections; a section without "Data" does not take the next one's.
TEST_F(ExportFileTest, ValuesAndNamesTheProfileRulesCannotHoldRoundTrip)
{
    const fs::path path = folder / "values.ini";
    const ExportFile file(path.string());
    std::string longData(50000, 'x');
    for (std::size_t i = 0; i < longData.size(); i += 97)
        longData[i] = ' ';
    longData.front() = ' ';
    longData.back() = ' ';
    const std::string cases[] = {
        longData, "  both ends  ", "line one\r\nline two", "\"quoted\"", "'single'", "back\\slash \\r kept",
        "tab\tinside", "plain", "",
    };
    int n = 0;
    for (const std::string& value : cases) {
        const std::string section = "S" + std::to_string(++n);
        ASSERT_EQ(plat::profileWriteStrings({{section, "Data", cfglb::exportFileValue(value)},
                                             {section, "Name", cfglb::exportFileValue(value)}},
                                            path.c_str()),
                  0u);
    }
    n = 0;
    for (const std::string& value : cases) {
        const std::string section = "S" + std::to_string(++n);
        EXPECT_EQ(file.readData(section), value) << section;
        EXPECT_EQ(file.readValue(section, "Name"), value) << section;
    }
    // An unquoted value of a file written elsewhere is read as it stands.
    std::ofstream(folder / "old.ini", std::ios::binary) << "[A]\r\nData=1\x05x\\ny\x04\r\n[B]\r\nName=b\r\n";
    const ExportFile old((folder / "old.ini").string());
    EXPECT_EQ(old.readData("a"), "1\x05x\\ny\x04");
    EXPECT_EQ(old.readData("B"), std::nullopt);

    // Names holding a line break find their sections (and links through
    // such names theirs) as the other names do; a name with white space at
    // an end, which the stored text would not give back, fails its object
    // and leaves the file as it was, while a link through it still carries it.
    struct Name {
        const char* name;
        bool exported;
    } names[] = {{"a]b", true},  {"[x]", true}, {"c;d", true}, {"e=f", true}, {"two\nlines", true},
                 {"cr\r\nlf", true}, {"ends in a blank ", false}, {" starts", false}, {"tab at end\t", false}};
    std::vector<std::string> exported;
    for (const auto& [name, expected] : names) {
        Record role(vyxDmObjTypeRole, name);
        const std::string before = fileText(path);
        if (!expected) {
            EXPECT_EQ(file.writeObject(role.object, 1, vyxLibTypeHoldfastMgr), E_INVALIDARG) << name;
            EXPECT_EQ(fileText(path), before) << name;
        } else {
            ASSERT_EQ(file.writeObject(role.object, 1, vyxLibTypeHoldfastMgr), S_OK) << name;
            exported.push_back(name);
            Record back(vyxDmObjTypeRole, name);
            ASSERT_EQ(file.readObject(back.object, vyxLibTypeHoldfastMgr), S_OK) << name;
            EXPECT_STREQ(back.object->hdr.achName, name);
            EXPECT_EQ(file.runStamp(vyxDmObjTypeRole, name), 1u) << name;
        }

        Record link(vyxDmObjTypeCfgLink, "");
        addElement(link.link(), vyxDmObjTypeClassCfg, "Report");
        addElement(link.link(), vyxDmObjTypeRole, name);
        ASSERT_EQ(file.writeLink(link.object, vyxLibTypeHoldfastMgr), S_OK) << name;
        const std::string linkPath = cfglb::exportLinkPath(link.object);
        Record linkBack(vyxDmObjTypeCfgLink, "");
        ASSERT_EQ(file.readLink(linkBack.object, linkPath, vyxLibTypeHoldfastMgr), S_OK) << name;
        ASSERT_EQ(linkBack.link()->lNodeCount, 2) << name;
        EXPECT_STREQ(linkBack.link()->aNodes[1].achName, name);
    }
    const auto listed = file.objectList();
    ASSERT_EQ(listed.size(), exported.size());
    for (std::size_t i = 0; i < exported.size(); ++i)
        EXPECT_EQ(listed[i].name, exported[i]);
    EXPECT_EQ(file.linkList().size(), std::size(names));
    // The file stays one that configparser reads: no section breaks a line.
    EXPECT_FALSE(configparserView(path).empty());
}

TEST_F(ExportFileTest, ListsSkipWhatTheFileCannotBack)
{
    const fs::path path = folder / "lists.ini";
    std::ofstream(path, std::ios::binary) << "[Object List]\r\nNext Object Number=2000000000\r\n"
                                             "Object 0=08,Zero\r\nObject 3=no comma\r\nObject 2=09,Two\r\n"
                                             "Object 1=x9,Bad kind\r\nObject 7=10,Seven\r\nobject 7=10,Again\r\n"
                                             "[Link List]\r\nNext Link Number=3\r\nLink 1=\r\nLink 2=Role_R\r\n"
                                             "Link 3=Role_Past\r\n";
    const ExportFile file(path.string());
    EXPECT_EQ(file.objectList(), (std::vector<ExportEntry>{{8, "Zero"}, {9, "Two"}, {10, "Seven"}}));
    EXPECT_EQ(file.linkList(), (std::vector<ExportEntry>{{3, "Role_R"}}));

    for (const char* counter : {"", "0", "-4", "x"}) {
        std::ofstream(path, std::ios::binary) << "[Object List]\r\nNext Object Number=" << counter
                                                 << "\r\nObject 1=08,A\r\n";
        EXPECT_TRUE(ExportFile(path.string()).objectList().empty()) << counter;
    }
    // A list entry without its section is a failure of the item, not an
    // object with an empty name.
    Record missing(vyxDmObjTypeRole, "A");
    EXPECT_EQ(file.readObject(missing.object, vyxLibTypeHoldfastMgr), E_FAIL);
    std::ofstream(path, std::ios::binary) << "[08_A]\r\nTimeStamp=1\r\nName=\r\n";
    EXPECT_EQ(ExportFile(path.string()).readObject(missing.object, vyxLibTypeHoldfastMgr), E_FAIL);
}

// The header fields and the stored text come from the file; a record read
// into a library of another type takes that library's type.
TEST_F(ExportFileTest, AnObjectReadsBackWithItsHeaderAndTextIntoAnotherLibraryType)
{
    const fs::path path = folder / "object.ini";
    const ExportFile file(path.string());
    Record view(vyxDmObjTypeViewCfg, "Documents");
    vyxutil_utlSafeStrcpy(view.object->hdr.achName2, sizeof view.object->hdr.achName2, "Plant");
    view.object->hdr.dwFlags = 0x80000001u;
    view.object->hdr.lStoreTime = 1700000000;
    ASSERT_EQ(file.writeObject(view.object, 5, vyxLibTypeHoldfastMgr), S_OK);
    EXPECT_EQ(file.readValue("19_Documents", "HeaderSettings"), "-2147483647");

    Record back(vyxDmObjTypeViewCfg, "Documents", vyxLibTypeBrixomDS);
    ASSERT_EQ(file.readObject(back.object, vyxLibTypeBrixomDS), S_OK);
    EXPECT_EQ(back.object->hdr.libType, vyxLibTypeBrixomDS);
    EXPECT_STREQ(back.object->hdr.achName2, "Plant");
    EXPECT_EQ(back.object->hdr.dwFlags, 0x80000001u);
    EXPECT_EQ(back.object->hdr.lStoreTime, 1700000000);
}

TEST_F(ExportFileTest, AnOutputIntoAnotherLibraryIsWrittenWithoutItsLoginPassword)
{
    const fs::path path = folder / "output.ini";
    const ExportFile file(path.string());
    Record output(vyxDmObjTypeRenditionOutputCfg, "Elsewhere");
    auto& r = *reinterpret_cast<RenditionOutputCfg*>(output.object);
    r.dwFlags = 1;
    r.output.type1.lDestinationKind = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(r.output.type1.achName, sizeof r.output.type1.achName, "Other Library");
    vyxutil_utlSafeStrcpy(r.output.type1.destination.kind3.achText1, 33, "clerk");
    vyxutil_utlSafeStrcpy(r.output.type1.destination.kind3.achText2, 145, "ProtectedPasswordText");
    ASSERT_EQ(file.writeObject(output.object, 5, vyxLibTypeHoldfastMgr), S_OK);
    const std::string text = fileText(path);
    EXPECT_EQ(text.find("ProtectedPasswordText"), std::string::npos);
    EXPECT_NE(text.find("clerk"), std::string::npos) << "the rest of the login is kept";
    EXPECT_STREQ(r.output.type1.destination.kind3.achText2, "ProtectedPasswordText") << "the record itself is untouched";

    Record back(vyxDmObjTypeRenditionOutputCfg, "Elsewhere");
    ASSERT_EQ(file.readObject(back.object, vyxLibTypeHoldfastMgr), S_OK);
    const auto& b = *reinterpret_cast<const RenditionOutputCfg*>(back.object);
    EXPECT_STREQ(b.output.type1.achName, "Other Library");
    EXPECT_STREQ(b.output.type1.destination.kind3.achText2, "");
}

// The fuzzer's seeds and finds, through every reader of the file as an
// import reads it (tests/fuzz/cfgexport_input.h aborts on a wrong answer).
TEST_F(ExportFileTest, EverySeedIsReadOrRefused)
{
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_CFGLB_TEST_DATA) / "cfgexport-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = fileText(entry.path());
        cfgexportfuzz::readExportFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 14u);
}

} // namespace
