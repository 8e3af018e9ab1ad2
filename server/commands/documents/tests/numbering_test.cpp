// server/commands/documents/tests/numbering_test.cpp — document numbers
// drawn from a numbering configuration (command 55, and the add that asks
// for a number), two processes and the sessions of one drawing at once,
// revision numbers (command 213) and the key property checks (command 232,
// and the add that asks for the active work-in-progress check), each the
// client's way on a scratch repository.

#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/documents/tests/lnktest.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace cmdtest;
using namespace cdtwstest;
using lnktest::Link;
using lnktest::kLinkManager;
using lnktest::sendLink;

namespace {

constexpr LONG kCmdAdd = 4, kCmdNumbers = 55, kCmdRevision = 213, kCmdUnique = 232;
constexpr HRESULT kOverflow = plat::hresult(0x80045105);
constexpr HRESULT kKeyEmpty = plat::hresult(0x80044802);
constexpr HRESULT kNoKeyCriteria = plat::hresult(0x80044803);
constexpr HRESULT kNotOnlyMatch = plat::hresult(0x80045101);
constexpr HRESULT kTooMany = plat::hresult(0x80045102);
constexpr HRESULT kWipLimit = plat::hresult(0x80045103);

// Command record fields.
constexpr std::size_t kAddOptions = 2248;
constexpr std::size_t kCheckWips = 3768;
constexpr std::size_t kAddSource = 3836;   // add from a library document: the source id
constexpr DWORD kAddDocNumber = 1u << 6;
constexpr std::size_t kNumberCount = 4472, kNumberCfg = 4737;
constexpr std::size_t kRevisionValue = 3828, kRevisionClass = 3893, kRevisionOptions = 3960;
constexpr std::size_t kUniqueOptions = 3828, kUniqueCount = 3832, kUniqueAllowed = 3836, kUniqueClass = 3840;

constexpr const char* kPartItemType = "Part";
constexpr const char* kPartsClass = "Parts";

// Sequence types in a scheme word (bits 0-3), width in bits 4-8.
constexpr DWORD scheme(DWORD type, DWORD width) { return type | (width << 4); }
constexpr DWORD kNumeric = 1, kAlphabetic = 2, kAlphanumeric = 3, kGuid = 5;

// A configuration object of a kind, freed when it goes.
template <class T>
struct Cfg {
    DmObj* object = nullptr;
    Cfg(LONG kind, const std::string& name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        std::snprintf(object->hdr.achName, sizeof object->hdr.achName, "%s", name.c_str());
    }
    ~Cfg() { vyxdmobj_ObjectAllocFree(&object); }
    Cfg(const Cfg&) = delete;
    Cfg& operator=(const Cfg&) = delete;
    T* operator->() const { return reinterpret_cast<T*>(object); }
};

// The operation of a configuration command record in its variant form.
constexpr std::size_t kCfgOperation = 1036;
constexpr LONG kCfgModify = 5;
LONG cfgOperation(const VARIANT* command)
{
    Cfg<CfgCmd> record(vyxDmObjTypeCfgCmd, "");
    if (!command || FAILED(vyxdmobj_ObjectCreateFromVariant(record.object, command)))
        return 0;
    LONG operation = 0;
    std::memcpy(&operation, reinterpret_cast<const BYTE*>(record.object) + kCfgOperation, sizeof operation);
    return operation;
}

struct Draw {
    HRESULT hr = E_FAIL;
    std::vector<std::string> numbers;
};

// Command 55: count numbers of the configuration.
Draw draw(IVyxDmsLibrary* driver, const std::string& cfgName, LONG count)
{
    Command command(kCmdNumbers);
    std::snprintf(command.text(kNumberCfg), 65, "%s", cfgName.c_str());
    command.at<LONG>(kNumberCount) = count;
    DocIds ids;
    Reply reply;
    send(driver, command, &ids, reply);
    Draw result;
    result.hr = reply.hr;
    for (DWORD i = 0; i < ids.size(); ++i)
        result.numbers.push_back(ids[i].achFileName);
    return result;
}

// On the real driver (Numbering), or on the double for the tests that stand
// in for its answers or open a second driver of their own (SharedNumbering).
template <class Base>
class NumberingOn : public Base {
protected:
    using Base::driver;
    using Base::setup;

    void SetUp() override
    {
        Base::SetUp();
        auto defs = setup.definitions();
        for (const char* name : {"PartNo", "Rev", "DocClass", "State", "DocNumber"})
            defs.addAttribute({name, name, hf::kAttrVarChar, 64});
        hf::ItemTypeDef part;
        part.name = kPartItemType;
        part.classification = 2;
        part.attributes = {{"FileName"}, {"DcTitle"}, {"PartNo"}, {"Rev"}, {"DocClass"}, {"State"}, {"DocNumber"}};
        defs.addItemType(part);
        Cfg<LibCfg> library(vyxDmObjTypeLibCfg, "");
        std::strcpy(library->properties.achClass, "DocClass");
        std::strcpy(library->properties.achState, "State");
        ASSERT_EQ(driver->writeObject(library.object), S_OK);
    }

    // The class Parts: documents of the item type Part, key properties
    // PartNo (required) and Rev (the revision property).
    void writeClass(const std::function<void(ClassCfg*)>& more = {})
    {
        Cfg<ClassCfg> cls(vyxDmObjTypeClassCfg, kPartsClass);
        std::strcpy(cls->lib.achHoldfast, kPartItemType);
        cls->dwMode = 2;
        cls->aKeyProperties[0].dwFlags = 1;
        std::strcpy(cls->aKeyProperties[0].achName, "PartNo");
        cls->aKeyProperties[1].dwFlags = 2;
        std::strcpy(cls->aKeyProperties[1].achName, "Rev");
        if (more)
            more(cls.operator->());
        ASSERT_EQ(driver->writeObject(cls.object), S_OK);
    }

    void writeNumbering(const std::string& name, DWORD schemeWord, const std::string& initial,
                        const std::string& last, const std::function<void(DocNumberCfg*)>& more = {})
    {
        Cfg<DocNumberCfg> cfg(vyxDmObjTypeDocNumberCfg, name);
        cfg->dwFlags = schemeWord;
        std::snprintf(cfg->achText61, 65, "%s", initial.c_str());
        std::snprintf(cfg->achText151, 65, "%s", last.c_str());
        if (more)
            more(cfg.operator->());
        ASSERT_EQ(driver->writeObject(cfg.object), S_OK);
    }

    DocNumberCfg stored(const std::string& name)
    {
        Cfg<DocNumberCfg> cfg(vyxDmObjTypeDocNumberCfg, name);
        EXPECT_EQ(driver->readObject(cfg.object), S_OK);
        return *cfg.operator->();
    }

    // An add from a library document (5) that asks for a document number.
    DocId addNumbered(const DocId& source, const char* partNo)
    {
        Command copy(5);
        std::strcpy(copy.text(kClassField), kPartsClass);
        copy.at<DWORD>(kAddOptions) = kAddDocNumber;
        copy.at<DocId>(kAddSource) = source;
        Profile profile(copy, {{"PartNo", partNo}, {"DocClass", kPartsClass}, {"DocNumber", ""}});
        Reply reply;
        send(driver.get(), copy, nullptr, reply);
        EXPECT_EQ(reply.hr, S_OK) << partNo;
        return copy.docId();
    }

    std::string attribute(const DocId& id, const char* name)
    {
        auto item = setup.itemFromPid(id.id.holdfast.achItemId);
        item->retrieve(hf::kRetrieveAttributes);
        return item->attribute(name).asText();
    }

    // A stored document of the class with its property values.
    DocId part(const std::vector<std::pair<std::string, std::string>>& values)
    {
        auto item = setup.createItem(kPartItemType, hf::kSemanticDocument);
        item->setAttribute("DocClass", hf::Value::text(kPartsClass));
        for (const auto& [name, value] : values)
            item->setAttribute(name, hf::Value::text(value));
        item->add();
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(), "");
        return id;
    }
};

using Numbering = NumberingOn<RealDocuments>;
using SharedNumbering = NumberingOn<Documents>;

} // namespace

TEST_F(Numbering, SequencesStepAsTheirSchemesSay)
{
    struct Case {
        const char* what;
        DWORD scheme;
        const char* initial;
        const char* last;
        LONG count;
        std::vector<std::string> numbers;
        HRESULT hr;
    };
    const Case cases[] = {
        {"numeric, width 3", scheme(kNumeric, 3), "", "008", 2, {"009", "010"}, S_OK},
        {"numeric, padded to the width", scheme(kNumeric, 5), "", "7", 1, {"00008"}, S_OK},
        {"alphanumeric: 9 then A", scheme(kAlphanumeric, 0), "", "0Z8", 2, {"0Z9", "0ZA"}, S_OK},
        {"alphanumeric: ZZ carries", scheme(kAlphanumeric, 0), "", "0zy", 2, {"0ZZ", "100"}, S_OK},
        {"alphabetic: 0 is below A", scheme(kAlphabetic, 0), "", "0Y", 3, {"0Z", "A0", "AA"}, S_OK},
        {"alphabetic: AZ carries", scheme(kAlphabetic, 0), "", "AY", 2, {"AZ", "B0"}, S_OK},
        {"numeric overflow at 999", scheme(kNumeric, 3), "", "998", 3, {"999"}, kOverflow},
        {"initial value first, width 0", scheme(kNumeric, 0), "A-100", "", 2, {"A-100", "A-101"}, S_OK},
        {"initial value first, width 3", scheme(kNumeric, 3), "A-100", "", 2, {"A-100", "101"}, S_OK},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Seq" + std::to_string(++n);
        writeNumbering(name, c.scheme, c.initial, c.last);
        const Draw d = draw(driver.get(), name, c.count);
        EXPECT_EQ(d.hr, c.hr) << c.what;
        EXPECT_EQ(d.numbers, c.numbers) << c.what;
        const DocNumberCfg after = stored(name);
        EXPECT_STREQ(after.achText151, c.numbers.back().c_str()) << c.what << ": the last number stored";
        EXPECT_EQ(after.lValue154, static_cast<LONG>(c.numbers.size())) << c.what << ": running total";
        EXPECT_EQ(after.dwFlags160 & 1u, 0u) << c.what << ": unlocked again";
    }

    // A GUID number between prefix and suffix, without dashes at width 0.
    writeNumbering("Guid", scheme(kGuid, 0), "", "", [](DocNumberCfg* c) {
        std::strcpy(c->achText70, "P-");
        std::strcpy(c->achText71, "-S");
    });
    const Draw guid = draw(driver.get(), "Guid", 1);
    ASSERT_EQ(guid.numbers.size(), 1u);
    EXPECT_TRUE(qantest::matchesPattern(guid.numbers[0], "P-[0-9a-f]{32}-S")) << guid.numbers[0];
}

TEST_F(SharedNumbering, TwoProcessesDrawingAtOnceNeverShareANumber)
{
    // This process draws first, as a test before this one in the same
    // program may: its children inherit what it made for its own locks.
    writeNumbering("Before", scheme(kNumeric, 3), "001", "");
    ASSERT_EQ(draw(driver.get(), "Before", 1).hr, S_OK);
    writeNumbering("Shared", scheme(kNumeric, 3), "001", "");
    constexpr int kDraws = 2;
    constexpr LONG kCount = 3;
    int out[2][2];
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(pipe(out[p]), 0);
        children[p] = fork();
        if (children[p] == 0) {
            close(go[1]);
            close(out[p][0]);
            std::string drawn;
            {
                DriverRef own(HoldfastDriver::open(driver->repository()));
                // The second server is slow to write: its write of the lock
                // lands well after it saw the configuration free.
                if (p == 1)
                    own->intercept = [](Call call, VARIANT* command, VARIANT*) -> std::optional<HRESULT> {
                        if (call == Call::CfgCmd && cfgOperation(command) == kCfgModify)
                            std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        return std::nullopt;
                    };
                char start;
                if (read(go[0], &start, 1) != 1)
                    _exit(1);
                for (int i = 0; i < kDraws; ++i) {
                    const Draw d = draw(own.get(), "Shared", kCount);
                    if (d.hr != S_OK)
                        _exit(2);
                    for (const std::string& number : d.numbers)
                        drawn += number + "\n";
                }
            }
            const bool written = write(out[p][1], drawn.data(), drawn.size()) == static_cast<ssize_t>(drawn.size());
            _exit(written ? 0 : 3);
        }
        close(out[p][1]);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    std::vector<std::string> all;
    for (int p = 0; p < 2; ++p) {
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = read(out[p][0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        close(out[p][0]);
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << p;
        std::size_t lines = 0;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
            all.push_back(text.substr(at, end - at));
        EXPECT_EQ(lines, static_cast<std::size_t>(kDraws * kCount)) << "process " << p;
    }
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 2 * kDraws * kCount; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i);
        expected.push_back(number);
    }
    EXPECT_EQ(all, expected) << "every number once, none skipped";
    EXPECT_STREQ(stored("Shared").achText151, expected.back().c_str());
}

TEST_F(SharedNumbering, SessionsOfOneProcessDrawingAtOnceNeverShareANumber)
{
    // The sessions of one service, each with its own driver on the library,
    // draw at once: each waits for the others' unlocks within the process.
    writeNumbering("Sessions", scheme(kNumeric, 3), "001", "");
    constexpr int kSessions = 6, kDraws = 3;
    constexpr LONG kCount = 2;
    std::vector<std::vector<std::string>> drawn(kSessions);
    std::vector<HRESULT> failed(kSessions, S_OK);
    std::vector<std::thread> sessions;
    for (int s = 0; s < kSessions; ++s)
        sessions.emplace_back([&, s] {
            DriverRef own(HoldfastDriver::open(driver->repository()));
            for (int i = 0; i < kDraws; ++i) {
                const Draw d = draw(own.get(), "Sessions", kCount);
                if (d.hr != S_OK)
                    failed[s] = d.hr;
                drawn[s].insert(drawn[s].end(), d.numbers.begin(), d.numbers.end());
            }
        });
    for (std::thread& t : sessions)
        t.join();
    std::vector<std::string> all;
    for (int s = 0; s < kSessions; ++s) {
        EXPECT_EQ(failed[s], S_OK) << "session " << s;
        all.insert(all.end(), drawn[s].begin(), drawn[s].end());
    }
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= kSessions * kDraws * kCount; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", i);
        expected.push_back(number);
    }
    EXPECT_EQ(all, expected) << "every number once, none skipped";
    EXPECT_STREQ(stored("Sessions").achText151, expected.back().c_str());
    EXPECT_EQ(stored("Sessions").dwFlags160 & 1u, 0u) << "unlocked again";
}

TEST_F(SharedNumbering, UnlockStoresOnlyTheCounterAndAStaleLockIsBroken)
{
    writeNumbering("Edited", scheme(kNumeric, 3), "", "041");
    // While the numbers are drawn (between taking the lock and giving it
    // back), an administrator changes the configuration's description.
    int cfgCalls = 0;
    driver->intercept = [&](Call call, VARIANT*, VARIANT*) -> std::optional<HRESULT> {
        if (call == Call::CfgCmd && ++cfgCalls == 4) {
            Cfg<DocNumberCfg> now(vyxDmObjTypeDocNumberCfg, "Edited");
            EXPECT_EQ(driver->readObject(now.object), S_OK);
            EXPECT_EQ(now->dwFlags160 & 1u, 1u) << "locked while drawing";
            std::strcpy(now->achDescription, "edited meanwhile");
            EXPECT_EQ(driver->writeObject(now.object), S_OK);
        }
        return std::nullopt;
    };
    const Draw d = draw(driver.get(), "Edited", 2);
    driver->intercept = nullptr;
    EXPECT_EQ(d.numbers, (std::vector<std::string>{"042", "043"}));
    const DocNumberCfg after = stored("Edited");
    EXPECT_STREQ(after.achText151, "043");
    EXPECT_STREQ(after.achDescription, "edited meanwhile") << "the edit survives the unlock";
    EXPECT_EQ(after.dwFlags160 & 1u, 0u);
    EXPECT_EQ(after.achText161[0], '\0') << "no owner left";

    // A lock left behind by a server that ended long ago is broken.
    writeNumbering("Stale", scheme(kNumeric, 3), "", "009", [](DocNumberCfg* c) {
        c->dwFlags160 = 1;
        std::strcpy(c->achText161, "ghost-1234");
        c->lValue152 = static_cast<LONG>(std::time(nullptr)) - 200;
    });
    EXPECT_EQ(draw(driver.get(), "Stale", 1).numbers, std::vector<std::string>{"010"});
}

TEST_F(Numbering, NewDocumentsTakeTheirClassesNumbers)
{
    writeClass([](ClassCfg* c) {
        std::strcpy(c->achText2692, "PartNumbers");
        std::strcpy(c->achText2757, "DocNumber");
    });
    writeNumbering("PartNumbers", scheme(kNumeric, 4), "0100", "", [](DocNumberCfg* c) { c->dwBits = 1u << 4; });

    // An add that asks for a number: the number property gets it.
    Command add(kCmdAdd);
    std::strcpy(add.text(kClassField), kPartsClass);
    add.at<DWORD>(kAddOptions) = kAddDocNumber;
    Profile profile(add, {{"PartNo", "N1"}, {"DocClass", kPartsClass}, {"DocNumber", ""}});
    Reply reply;
    send(driver.get(), add, nullptr, reply);
    ASSERT_EQ(reply.hr, S_OK);
    EXPECT_EQ(attribute(add.docId(), "DocNumber"), "0100");

    // An add from a library document: its file is renamed to the number.
    const DocId templ = addDocument("template.txt", "the template", kPartItemType);
    const DocId renamed = addNumbered(templ, "N2");
    EXPECT_STREQ(renamed.achFileName, "0101.txt");
    EXPECT_EQ(attribute(renamed, "DocNumber"), "0101");
    EXPECT_EQ(attribute(renamed, "FileName"), "0101.txt");

    // Command 55 making two documents from a template, each file named
    // after its number with the template's extension.
    Command numbers(kCmdNumbers);
    std::strcpy(numbers.text(kNumberCfg), "PartNumbers");
    numbers.at<LONG>(kNumberCount) = 2;
    numbers.at<BYTE>(3828) = 0x3;   // a document per number, named after it
    numbers.at<DocId>(3832) = templ;
    std::strcpy(numbers.text(4867), "DocNumber");
    Profile classOnly(numbers, {{"DocClass", kPartsClass}, {"DocNumber", ""}});
    DocIds made;
    Reply madeReply;
    send(driver.get(), numbers, &made, madeReply);
    ASSERT_EQ(madeReply.hr, S_OK);
    ASSERT_EQ(made.size(), 2u);
    for (DWORD i = 0; i < made.size(); ++i) {
        const std::string number = i == 0 ? "0102" : "0103";
        EXPECT_EQ(std::string(made[i].achFileName), number + ".txt");
        ASSERT_NE(made[i].id.holdfast.achItemId[0], '\0') << number;
        EXPECT_EQ(attribute(made[i], "DocNumber"), number);
        EXPECT_EQ(attribute(made[i], "FileName"), number + ".txt");
    }
    EXPECT_STREQ(stored("PartNumbers").achText151, "0103");

    // A number that is not a plain file name never moves the file elsewhere.
    writeNumbering("PartNumbers", scheme(kGuid, 0), "", "", [](DocNumberCfg* c) {
        c->dwBits = 1u << 4;
        std::strcpy(c->achText70, "../");
    });
    const DocId kept = addNumbered(templ, "N3");
    EXPECT_STREQ(kept.achFileName, "template.txt") << "the file keeps its name";
    EXPECT_EQ(attribute(kept, "DocNumber").substr(0, 3), "../") << "the property still gets the number";
}

TEST_F(Numbering, RevisionsSkipThoseOfDocumentsWithTheSameKeys)
{
    writeClass([](ClassCfg* c) {
        c->dwMajorRevision = scheme(kAlphabetic, 0);
        std::strcpy(c->achText744, "A");
        std::strcpy(c->achText1330, ".");
        c->dwMinorRevision = scheme(kNumeric, 0);
        std::strcpy(c->achText1073, "1");
    });
    const DocId first = part({{"PartNo", "P1"}, {"Rev", "A"}});
    part({{"PartNo", "P1"}, {"Rev", "B"}});
    const DocId dotted = part({{"PartNo", "P2"}, {"Rev", "A.3"}});
    struct Case {
        const char* what;
        DocId id;
        const char* partNo;
        DWORD options;   // bit 1 major, bit 2 minor
        HRESULT hr;
        const char* revision;
    };
    const Case cases[] = {
        {"B is taken by another P1: C", first, "P1", 0x2, S_OK, "C"},
        {"major of A.3", dotted, "P2", 0x2, S_OK, "B"},
        {"major and minor of A.3", dotted, "P2", 0x6, S_OK, "B.4"},
        {"minor of A.3", dotted, "P2", 0x4, S_OK, "A.4"},
        {"a new document starts at the initial values", DocId{}, "P3", 0x6, S_OK, "A.1"},
        {"the required key property is empty", first, "", 0x2, kKeyEmpty, ""},
    };
    for (const Case& c : cases) {
        Command command(kCmdRevision);
        command.docId() = c.id;
        std::strcpy(command.text(kRevisionClass), kPartsClass);
        command.at<DWORD>(kRevisionOptions) = c.options;
        Profile profile(command, {{"PartNo", c.partNo}, {"Rev", ""}});
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, c.hr) << c.what;
        EXPECT_STREQ(command.text(kRevisionValue), c.revision) << c.what;
    }
}

TEST_F(Numbering, UniquenessOfKeyPropertyValues)
{
    writeClass();
    Cfg<ClassCfg> bare(vyxDmObjTypeClassCfg, "Bare");
    ASSERT_EQ(driver->writeObject(bare.object), S_OK);
    const DocId unique = part({{"PartNo", "U1"}, {"Rev", "A"}});
    struct Case {
        const char* what;
        const char* cls;
        const char* partNo;
        const char* rev;
        BYTE onlyItself;
        DocId id;
        LONG allowed;
        HRESULT hr;
        LONG count;
    };
    const Case cases[] = {
        {"none allowed, one there", kPartsClass, "U1", "A", 0, DocId{}, 0, kTooMany, 1},
        {"one allowed, one there", kPartsClass, "U1", "A", 0, DocId{}, 1, S_OK, 1},
        {"another revision is another document", kPartsClass, "U1", "B", 0, DocId{}, 0, S_OK, 0},
        {"an empty optional key: the required ones alone", kPartsClass, "U1", "", 0, DocId{}, 0, kTooMany, 1},
        {"the document itself is the only one", kPartsClass, "U1", "A", 1, unique, 0, S_OK, 1},
        {"a document not stored yet is not the match", kPartsClass, "U9", "A", 1, DocId{}, 0, kNotOnlyMatch, 0},
        {"the required key property is empty", kPartsClass, "", "A", 0, DocId{}, 0, kKeyEmpty, 0},
        {"a class without key properties", "Bare", "U1", "A", 0, DocId{}, 0, kNoKeyCriteria, 0},
    };
    for (const Case& c : cases) {
        Command command(kCmdUnique);
        command.docId() = c.id;
        command.at<BYTE>(kUniqueOptions) = c.onlyItself;
        command.at<LONG>(kUniqueAllowed) = c.allowed;
        std::strcpy(command.text(kUniqueClass), c.cls);
        Profile profile(command, {{"PartNo", c.partNo}, {"Rev", c.rev}});
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        EXPECT_EQ(reply.hr, c.hr) << c.what;
        EXPECT_EQ(command.at<LONG>(kUniqueCount), c.count) << c.what;
        if (c.count == 1) {
            EXPECT_STREQ(command.docId().id.holdfast.achItemId, unique.id.holdfast.achItemId) << c.what;
        }
    }
}

TEST_F(Numbering, AnAddRespectsTheLimitOfActiveWorkInProgress)
{
    for (auto [name, kind] : {std::pair<const char*, DWORD>{"Draft", 0}, {"Released", 1}}) {
        Cfg<StateCfg> state(vyxDmObjTypeStateCfg, name);
        state->dwFlags3800 = kind;
        ASSERT_EQ(driver->writeObject(state.object), S_OK);
    }
    const DocId firstDraft = part({{"PartNo", "W1"}, {"State", "Draft"}});
    part({{"PartNo", "W1"}, {"State", "Draft"}});
    part({{"PartNo", "W1"}, {"State", "Released"}});
    part({{"PartNo", "W2"}, {"State", "Draft"}});
    const DocId assembly = part({{"PartNo", "A1"}, {"State", "Released"}});
    struct Case {
        const char* what;
        DWORD limit;
        bool firstIsAChild;
        HRESULT hr;
    };
    const Case cases[] = {
        {"two of three are active, limit 2", 2, false, kWipLimit},
        {"two of three are active, limit 3", 3, false, S_OK},
        {"one of them is a compound child, limit 2", 2, true, S_OK},
    };
    for (const Case& c : cases) {
        if (c.firstIsAChild) {
            Link link(assembly, firstDraft);
            ASSERT_EQ(sendLink(driver.get(), kLinkManager, 1, link), S_OK) << "the link";
        }
        writeClass([limit = c.limit](ClassCfg* cls) { cls->dwMode = 2 | (limit << 3); });
        Command add(kCmdAdd);
        std::strcpy(add.text(kClassField), kPartsClass);
        add.at<LONG>(kCheckWips) = 1;
        Profile profile(add, {{"PartNo", "W1"}, {"DocClass", kPartsClass}});
        Reply reply;
        send(driver.get(), add, nullptr, reply);
        EXPECT_EQ(reply.hr, c.hr) << c.what;
        EXPECT_EQ(add.docId().id.holdfast.achItemId[0] != '\0', c.hr == S_OK) << c.what;
    }
}
