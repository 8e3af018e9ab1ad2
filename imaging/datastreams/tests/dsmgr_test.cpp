// The data-stream manager: its formats and modules, opening a source and
// asking for a generator, module libraries (a real one that lacks an entry
// point, and further modules through a stand-in loader), and the module
// pipe's load counts.

#include "imaging/api/vexaapi.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/codecs/tests/memcoded.h"

#include <fstream>
#include <map>

namespace {

using namespace vexa;
using namespace vexa::test;

constexpr const char* kNames[] = {"MO:DCA_P_IS2", "IOCA_FS11", "MO:DCA_P_RES", "PPDS_LVL3", "ASCII",
                                  "TIFF_V6",      "TIFF_V6_FF", "TIFF_V6_FS",  "TIFF_V6_SS", "KW7_BMP",
                                  "JPG",          "GIF",        "PCX",         "DCX"};

const Bytes kTiffHeader = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0};

DSModule& builtinModule() { return *DSMgr::modules()->at(0); }

TEST(DataStreamManager, ListsTheFourteenFormatsInOrderAsCopiesBoundToTheirModule)
{
    FreshTables fresh;
    ASSERT_EQ(fresh.status, 0u);
    DSMgr manager;
    ASSERT_EQ(manager.pendingError(), 0u);
    DSFmtList listed(true);
    ASSERT_EQ(manager.copyFormats(listed), 0u);
    ASSERT_EQ(listed.count(), 14u);
    for (std::uint32_t i = 0; i < 14; ++i) {
        const DSFormat& f = *listed.at(i);
        EXPECT_EQ(f.name(), Str(kNames[i])) << i;
        EXPECT_EQ(f.moduleName().length(), 0u) << kNames[i];
        EXPECT_EQ(f.attribute(), 0x10000u) << kNames[i];
        EXPECT_TRUE(f.canParse()) << kNames[i];
        const bool writes = std::string(kNames[i]) != "PPDS_LVL3" && std::string(kNames[i]) != "GIF" &&
                            std::string(kNames[i]) != "PCX" && std::string(kNames[i]) != "DCX";
        EXPECT_EQ(f.canGenerate(), writes) << kNames[i];
        EXPECT_EQ(f.module(), &builtinModule()) << "a copy names the same module";
        EXPECT_NE(&f, DSMgr::formats()->at(i)) << "the API's list holds copies";
    }
    listed.clear();   // destroys its copies; the registered formats live on (ASan watches)
    EXPECT_EQ(DSMgr::formats()->at(13)->name(), Str("DCX"));

    DSFormat first(Str("X"), Str(), 0, 1, 0);
    EXPECT_EQ(codeOf(listed.first(first)), kErrListEmpty);
    EXPECT_FALSE(isError(listed.first(first))) << "an empty list is a warning";
    DSFormat neither(Str("Y"), Str(), 0, 0, 0);
    EXPECT_EQ(codeOf(neither.pendingError()), kErrBadValue) << "a format must read or write";
    EXPECT_EQ(codeOf(neither.setModule(nullptr)), kErrBadValue);
}

TEST(DataStreamManager, NamesAreComparedExactlyAndAnUnknownOneDestroysTheSource)
{
    FreshTables fresh;
    DSMgr manager;
    // Without the TIFF reader's maker the module cannot start one.
    struct WithoutTiffReader {
        ParserMaker saved = setParserMaker(ParserKind::tiff, nullptr);
        ~WithoutTiffReader() { setParserMaker(ParserKind::tiff, saved); }
    } withoutTiffReader;
    struct Case {
        const char* name;
        bool determine;
        std::uint16_t code;
    } cases[] = {
        {"tiff_v6", false, kErrNoFormat},
        {"TIFF_V6 ", false, kErrNoFormat},
        {"NO_SUCH", false, kErrNoFormat},
        // Determined from the bytes: TIFF, whose reader is not installed.
        {"NO_SUCH", true, kErrFormatNotSupported},
        {nullptr, false, kErrFormatNotSupported},
    };
    for (const Case& c : cases) {
        bool gone = false;
        MOPipe* pipe = reinterpret_cast<MOPipe*>(1);
        const Str name(c.name);
        const Error e = manager.createDocFromSource(c.name ? &name : nullptr, new TrackedSrc(kTiffHeader, &gone),
                                                    nullptr, pipe, c.determine, 0);
        EXPECT_EQ(codeOf(e), c.code) << (c.name ? c.name : "(none)");
        EXPECT_TRUE(isError(e));
        EXPECT_EQ(pipe, nullptr);
        EXPECT_TRUE(gone) << "the source is destroyed: " << (c.name ? c.name : "(none)");
    }
    MOPipe* pipe = nullptr;
    EXPECT_EQ(codeOf(manager.createDocFromSource(nullptr, nullptr, nullptr, pipe, false, 0)), kErrBadArgument);
    EXPECT_EQ(detailOf(manager.createDocFromSource(nullptr, nullptr, nullptr, pipe, false, 0), kErrBadArgument), 2u);
}

// Records which maker the module called, with what.
struct Seen {
    ParserKind parser = ParserKind::count;
    GeneratorKind generator = GeneratorKind::count;
    TextFormatOptions block{};
    bool hadBlock = false;
    std::uint32_t mode = 99, rotate = 99;
} gSeen;

template <ParserKind K>
MOPipe* recordingParser(ByteSrc* source, std::uint32_t, const TextFormatOptions* options, std::uint32_t)
{
    gSeen.parser = K;
    gSeen.hadBlock = options != nullptr;
    if (options)
        gSeen.block = *options;
    return new OwningPipe(source);
}

template <GeneratorKind K>
ByteSrc* recordingGenerator(MOPipe* document, FaxOptions* fax, std::uint32_t mode)
{
    gSeen.generator = K;
    gSeen.mode = mode;
    gSeen.rotate = fax ? fax->rotate : 99;
    vexamem_Release(fax);
    delete document;
    return new BuffSrc(nullptr, 0, false);
}

// Installs recording makers for a test, and puts back the ones it found.
struct RecordingMakers {
    RecordingMakers()
    {
        for (int i = 0; i < 4; ++i)
            saved[i] = setParserMaker(kKinds[i], kRecorders[i]);
        savedGenerator = setGeneratorMaker(GeneratorKind::tiff, recordingGenerator<GeneratorKind::tiff>);
    }
    ~RecordingMakers()
    {
        for (int i = 0; i < 4; ++i)
            setParserMaker(kKinds[i], saved[i]);
        setGeneratorMaker(GeneratorKind::tiff, savedGenerator);
    }
    static constexpr ParserKind kKinds[4] = {ParserKind::tiff, ParserKind::gif, ParserKind::ppds, ParserKind::ptoca};
    static constexpr ParserMaker kRecorders[4] = {recordingParser<ParserKind::tiff>, recordingParser<ParserKind::gif>,
                                                  recordingParser<ParserKind::ppds>, recordingParser<ParserKind::ptoca>};
    ParserMaker saved[4] = {};
    GeneratorMaker savedGenerator = nullptr;
};

TEST(DataStreamManager, StartsTheFormatsParserAndGeneratorAndRefusesWhatCannotBeWritten)
{
    FreshTables fresh;
    RecordingMakers makers;
    DSMgr manager;
    struct Case {
        const char* name;
        ParserKind kind;
    } parsed[] = {{"TIFF_V6_FF", ParserKind::tiff}, {"GIF", ParserKind::gif}};
    for (const Case& c : parsed) {
        gSeen = Seen{};
        const Str name(c.name);
        MOPipe* pipe = nullptr;
        ASSERT_EQ(manager.createDocFromSource(&name, new BuffSrc(nullptr, 0, false), nullptr, pipe, false, 0), 0u)
            << c.name;
        EXPECT_EQ(gSeen.parser, c.kind) << c.name;
        ASSERT_NE(dynamic_cast<DSModulePipe*>(pipe), nullptr) << "the module's pipe is wrapped";
        std::uint32_t type = 0;
        EXPECT_EQ(pipe->nextType(type), 0u);
        EXPECT_EQ(type, kMetaEnd);
        delete pipe;
    }
    // A null name determines the format: a TIFF header goes to the TIFF parser.
    gSeen = Seen{};
    MOPipe* pipe = nullptr;
    ASSERT_EQ(manager.createDocFromSource(nullptr, new TrackedSrc(kTiffHeader, nullptr), nullptr, pipe, false, 0), 0u);
    EXPECT_EQ(gSeen.parser, ParserKind::tiff);
    delete pipe;

    for (const char* name : {"GIF", "PCX", "DCX", "PPDS_LVL3", "gif"}) {
        ByteSrc* out = reinterpret_cast<ByteSrc*>(1);
        const Error e = manager.createDSSource(Str(name), new ScriptPipe({}), nullptr, out);
        EXPECT_EQ(codeOf(e), kErrNoFormat) << name;
        EXPECT_EQ(out, nullptr) << name;
    }
    ByteSrc* out = nullptr;
    EXPECT_EQ(codeOf(manager.createDSSource(Str("TIFF_V6"), nullptr, nullptr, out)), kErrNoFormat) << "no document";

    // "TIFF_V6_FS" with a 28-byte fax block: mode 0 and the rotate flag.
    const std::uint32_t block[7] = {28, 2, 200, 1, 100, 1, 1};
    gSeen = Seen{};
    ASSERT_EQ(manager.createDSSource(Str("TIFF_V6_FS"), new ScriptPipe({}), const_cast<std::uint32_t*>(block), out),
              0u);
    EXPECT_EQ(gSeen.mode, 0u);
    EXPECT_EQ(gSeen.rotate, 1u);
    delete out;
    for (auto [name, mode] : {std::pair{"TIFF_V6", 2u}, {"TIFF_V6_FF", 1u}, {"TIFF_V6_SS", 2u}}) {
        ASSERT_EQ(manager.createDSSource(Str(name), new ScriptPipe({}), nullptr, out), 0u) << name;
        EXPECT_EQ(gSeen.mode, mode) << name;
        delete out;
    }
}

TEST(DataStreamManager, TextStreamsChooseTheirParserAndDefaultBlock)
{
    FreshTables fresh;
    RecordingMakers makers;
    DSMgr manager;
    auto open = [&](const char* format, TextFormatOptions* options) {
        gSeen = Seen{};
        MOPipe* pipe = nullptr;
        const Str name(format);
        EXPECT_EQ(manager.createDocFromSource(&name, new BuffSrc(nullptr, 0, false), options, pipe, false, 0), 0u);
        delete pipe;
    };
    open("ASCII", nullptr);
    EXPECT_EQ(gSeen.parser, ParserKind::ppds);
    ASSERT_TRUE(gSeen.hadBlock) << "ASCII without a block gets the default one";
    EXPECT_EQ(gSeen.block.size, 56u);
    EXPECT_EQ(gSeen.block.rightMargin, 12240u);
    EXPECT_EQ(gSeen.block.pageLength, 15840u);
    EXPECT_EQ(gSeen.block.fontFamily, kFontCourier);
    open("PPDS_LVL3", nullptr);
    EXPECT_EQ(gSeen.parser, ParserKind::ppds);
    EXPECT_FALSE(gSeen.hadBlock);
    TextFormatOptions page{};
    page.size = 56;
    page.pageWidth = 12240;
    page.pageLength = 15840;
    open("PPDS_LVL3", &page);
    EXPECT_EQ(gSeen.parser, ParserKind::ptoca) << "no margins and a page size: ready text";
    page.topMargin = 720;
    open("ASCII", &page);
    EXPECT_EQ(gSeen.parser, ParserKind::ppds);
    EXPECT_EQ(gSeen.block.topMargin, 720u) << "the caller's block goes through unchanged";

    const TextFormatOptions dbcs = defaultTextOptions(932);
    EXPECT_EQ(dbcs.lineSpacing, 260u);
    EXPECT_EQ(dbcs.fontFamily, kFontDoubleByte);
    EXPECT_EQ(dbcs.characterWidth, 240u);
    const TextFormatOptions sbcs = defaultTextOptions(437);
    EXPECT_EQ(sbcs.lineSpacing, 240u);
    EXPECT_EQ(sbcs.characterWidth, 144u);
}

TEST(DataStreamManager, ConvertsTheFaxBlockOrRefusesIt)
{
    struct Case {
        std::vector<std::uint32_t> block;
        std::uint16_t code;
        std::int32_t unit;
        std::int32_t xNum, xDen;
        std::uint32_t rotate;
    } cases[] = {
        {{24, 1, 400, 2, 98, 1}, 0, 0, 200, 1, 0},
        {{28, 7, 300, 4, 300, 4, 1}, 0, 8, 75, 1, 1},
        {{24, 0, 204, 1, 196, 1}, 0, 2, 204, 1, 0},
        {{20, 1, 1, 1, 1}, kErrBadOptionBlock, 0, 0, 0, 0},
        {{24, 1, 200, 0, 200, 1}, kErrBadOptionBlock, 0, 0, 0, 0},
        {{24, 1, 200, 1, 0, 1}, kErrBadOptionBlock, 0, 0, 0, 0},
        {{24, 8, 200, 1, 200, 1}, kErrBadOptionBlock, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FaxOptions* out = nullptr;
        const Error e = convertFaxOptions(c.block.data(), out);
        ASSERT_EQ(codeOf(e), c.code) << c.block[0] << "/" << c.block[1];
        if (c.code) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->unit, c.unit);
        EXPECT_EQ(out->xResolution.numerator(), c.xNum);
        EXPECT_EQ(out->xResolution.denominator(), c.xDen);
        EXPECT_EQ(out->rotate, c.rotate);
        vexamem_Release(out);
    }
}

TEST(FormatModules, TheBuiltInModuleCountsEveryLoadAndEveryPipeClone)
{
    FreshTables fresh;
    RecordingMakers makers;
    DSModule& builtin = builtinModule();
    EXPECT_EQ(builtin.library(), 1u) << "bound without a library";
    EXPECT_EQ(builtin.formatCount(), 14u);
    const std::uint32_t before = builtin.loadCount();
    ASSERT_EQ(LoadFormatModule(builtin), 0u);
    ASSERT_EQ(LoadFormatModule(builtin), 0u);
    EXPECT_EQ(builtin.release(), 0u);
    EXPECT_EQ(builtin.loadCount(), before + 2) << "releasing lowers nothing";

    DSMgr manager;
    const Str name("GIF");
    MOPipe* pipe = nullptr;
    ASSERT_EQ(manager.createDocFromSource(&name, new BuffSrc(nullptr, 0, false), nullptr, pipe, false, 0), 0u);
    const std::uint32_t opened = builtin.loadCount();
    MOPipe* copy = pipe->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(builtin.loadCount(), opened + 1);
    MOPipe* third = copy->clone();
    EXPECT_EQ(builtin.loadCount(), opened + 2);
    delete copy;
    delete third;
    delete pipe;
    EXPECT_EQ(builtin.loadCount(), opened + 2) << "destroying pipes never lowers the count";

    DSModulePipe empty(nullptr, &builtin);
    EXPECT_EQ(codeOf(empty.pendingError()), kErrBadArgument);
    EXPECT_EQ(empty.clone(), nullptr);
}

TEST(FormatModules, ALibraryLackingAnEntryPointOrNamedWithoutAPathIsPassedOver)
{
    const std::string modules = std::string(QAN_PARTIAL_MODULE) + ":libdstest_partialmodule.so:/no/such/lib.so";
    FreshTables fresh(modules.c_str());
    EXPECT_FALSE(isError(fresh.status));
    EXPECT_EQ(codeOf(fresh.status), kErrModuleNotLoadable) << "a warning: the toolkit starts";
    const DSModuleList& list = *DSMgr::modules();
    ASSERT_EQ(list.count(), 4u);
    for (std::uint32_t i = 1; i < 4; ++i) {
        const DSModule& m = *list.at(i);
        EXPECT_EQ(m.library(), 0u) << i;
        EXPECT_EQ(m.loadCount(), 0u) << i;
        EXPECT_EQ(m.formatCount(), 0u) << i;
        EXPECT_EQ(m.determine(), nullptr) << i;
        EXPECT_FALSE(isError(m.pendingError())) << i;
        EXPECT_EQ(codeOf(m.pendingError()), kErrModuleNotLoadable) << i;
    }
    EXPECT_EQ(detailOf(list.at(2)->pendingError(), kErrModuleNotLoadable), kSystemInvalidName)
        << "a bare name never reaches the loader";
    EXPECT_EQ(DSMgr::formats()->count(), 14u);
    // Determination walks past them with the warning and still answers.
    DSMgr manager;
    DSFormat* found = nullptr;
    BuffSrc tiff(kTiffHeader.data(), std::int32_t(kTiffHeader.size()), false);
    const Error e = manager.determineFormat(&tiff, found);
    EXPECT_FALSE(isError(e));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), Str("TIFF_V6"));
}

// A module library as the stand-in loader hands it out: it describes one
// format, recognises sources that start with "FAKE" and parses them.
VexaError fakeDescribe(DSFormat*** formats, std::uint32_t* count)
{
    *formats = nullptr;
    *count = 0;
    void* block = nullptr;
    if (Error e = vexamem_Allocate(sizeof(DSFormat*), &block, __LINE__, "fake"))
        return e;
    *formats = static_cast<DSFormat**>(block);
    (*formats)[0] = new DSFormat(Str("FAKE_FMT"), Str("fake"), 7, 1, 0);
    *count = 1;
    return 0;
}
VexaError fakeParse(ByteSrc* source, const Str*, TextFormatOptions*, std::uint32_t, MOPipe** pipe)
{
    *pipe = new OwningPipe(source);
    return 0;
}
VexaError fakeGenerate(MOPipe* document, const Str*, void*, ByteSrc** out)
{
    delete document;
    *out = nullptr;
    return makeError(kErrFormatNotSupported, "fake", __LINE__);
}
VexaError fakeDetermine(ByteSrc* source, Str* name)
{
    char head[4] = {};
    std::int32_t got = 0, position = 0;
    source->read(head, 4, got);
    source->seek(-got, kSeekCurrent, position);
    if (got < 4)
        return makeError(kErrDataEndedEarly, "fake", __LINE__);
    if (std::memcmp(head, "FAKE", 4) != 0)
        return makeError(kErrFormatNotSupported, "fake", __LINE__);
    return name->assign("FAKE_FMT", 0);
}

class StandInLoader : public ModuleLoader {
public:
    std::uint32_t failWith = 0;
    std::vector<std::string> asked;
    std::uint32_t load(const char* path, std::uint32_t& systemError) override
    {
        asked.push_back(path);
        systemError = failWith;
        return failWith ? 0 : 77;
    }
    void* symbol(std::uint32_t, const char* name, std::uint32_t& systemError) override
    {
        const std::map<std::string, void*> entries = {
            {"DsDescribe", reinterpret_cast<void*>(fakeDescribe)},
            {"DsGenerate", reinterpret_cast<void*>(fakeGenerate)},
            {"DsParse", reinterpret_cast<void*>(fakeParse)},
            {"DsDetermine", reinterpret_cast<void*>(fakeDetermine)},
        };
        systemError = 0;
        return entries.at(name);
    }
    void unload(std::uint32_t) override {}
};

TEST(FormatModules, AFurtherModuleFromConfigurationIsAskedAfterTheBuiltInOne)
{
    StandInLoader loader;
    setModuleLoader(&loader);
    {
        FreshTables fresh("/opt/formats/libfake.so");
        ASSERT_EQ(fresh.status, 0u);
        EXPECT_EQ(loader.asked, std::vector<std::string>{"/opt/formats/libfake.so"});
        ASSERT_EQ(DSMgr::formats()->count(), 15u);
        EXPECT_EQ(DSMgr::formats()->at(14)->name(), Str("FAKE_FMT"));
        DSMgr manager;
        const Bytes fake = {'F', 'A', 'K', 'E', 0, 0, 0, 0, 0, 0};
        DSFormat* found = nullptr;
        BuffSrc src(fake.data(), std::int32_t(fake.size()), false);
        ASSERT_EQ(manager.determineFormat(&src, found), 0u) << "the built-in module's 1104 is dropped";
        EXPECT_EQ(found, DSMgr::formats()->at(14));
        MOPipe* pipe = nullptr;
        ASSERT_EQ(manager.createDocFromSource(nullptr, new TrackedSrc(fake, nullptr), nullptr, pipe, false, 0), 0u);
        EXPECT_EQ(static_cast<DSModulePipe*>(pipe)->module(), DSMgr::modules()->at(1));
        delete pipe;
        // An empty source: both modules say the data end too early.
        BuffSrc empty(nullptr, 0, false);
        const Error e = manager.determineFormat(&empty, found);
        EXPECT_EQ(codeOf(e), kErrDataEndedEarly);
        EXPECT_TRUE(isError(e));
    }
    {
        // The system out of memory while loading: the start fails and leaves no tables.
        loader.failWith = kSystemNoMemory;
        FreshTables fresh("/opt/formats/libfake.so");
        EXPECT_EQ(codeOf(fresh.status), kErrNoMemory);
        EXPECT_FALSE(DSMgr::initialised());
        EXPECT_EQ(DSMgr::modules(), nullptr);
    }
    setModuleLoader(nullptr);
}

TEST(DataStreamManager, RecognitionOfAnEmptyOrUnknownSource)
{
    FreshTables fresh;
    DSMgr manager;
    DSFormat* found = reinterpret_cast<DSFormat*>(1);
    BuffSrc empty(nullptr, 0, false);
    Error e = manager.determineFormat(&empty, found);
    EXPECT_EQ(codeOf(e), kErrDataEndedEarly);
    EXPECT_EQ(found, nullptr);
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    BuffSrc plain(text.data(), std::int32_t(text.size()), false);
    e = manager.determineFormat(&plain, found);
    EXPECT_EQ(codeOf(e), kErrNoFormat) << "the built-in module's 1104 is dropped";
}

TEST(DataStreamManager, AManagerMadeBeforeTheStartStillGetsTheFontMap)
{
    const std::string path = scratchPath("early.flt");
    std::ofstream(path) << "CP 850 = CP 500\n";
    DSMgr::shutdown();
    unsetenv(kFormatModulesSetting);
    {
        DSMgr early;   // builds the tables without a font map
        ASSERT_EQ(early.pendingError(), 0u);
        std::int32_t mapped = 0;
        DSMgr::mapCodePage(850, mapped);
        EXPECT_EQ(mapped, -1);
        rcStruct rc{sizeof(rcStruct), 0};
        ASSERT_EQ(SimTbsInitialize(0, path.c_str(), &rc), 0);
        DSMgr::mapCodePage(850, mapped);
        EXPECT_EQ(mapped, 500) << "the start reads the file it names";
        ASSERT_EQ(SimTbsTerminate(&rc), 0);
    }
    EXPECT_FALSE(DSMgr::initialised());
    rcStruct rc{sizeof(rcStruct), 0};
    std::ofstream(path) << "CP 850 = CP 500\nCP 850=CP 1\n";
    EXPECT_EQ(SimTbsInitialize(0, path.c_str(), &rc), 6338) << "a refused line warns";
    SimTbsTerminate(&rc);
    EXPECT_EQ(SimTbsInitialize(0, (path + ".missing").c_str(), &rc), 3072);
    EXPECT_TRUE(DSMgr::initialised()) << "the start goes on without the file";
    EXPECT_EQ(DSMgr::formats()->count(), 14u);
    SimTbsTerminate(&rc);
    EXPECT_FALSE(DSMgr::initialised());
}

} // namespace

namespace {

using namespace vexa;
using namespace vexa::test;

TEST(DataStreamManagerExports, ListTheFormatsRecogniseASourceAndRegisterNothing)
{
    DSMgr::shutdown();
    unsetenv(kFormatModulesSetting);
    rcStruct rc{sizeof(rcStruct), 0};
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    SimHandle manager = 0;
    ASSERT_EQ(SimTbsCreateDSMgr(&manager, &rc), 0);
    EXPECT_EQ(SimTbsRegisterDSMgrModule("/somewhere/libother.so", &rc), 0);
    EXPECT_EQ(SimTbsRegisterDSMgrFormats(manager, "OTHER", &rc), 0);
    EXPECT_EQ(SimTbsDeregisterDSMgrFormats(manager, "TIFF_V6", &rc), 0);
    EXPECT_EQ(SimTbsRegisterDSMgrModule(nullptr, &rc), kSimNoOutput);
    EXPECT_EQ(SimTbsRegisterDSMgrFormats(manager + 1, "OTHER", &rc), kSimBadHandle);

    SimDSFormatEntry* formats = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(SimTbsGetDSMgrFormats(manager, &formats, &count, &rc), 0);
    ASSERT_EQ(count, 14u) << "registering changed nothing";
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_STREQ(formats[i].name, kNames[i]);
        EXPECT_STREQ(formats[i].moduleName, "");
        EXPECT_EQ(formats[i].attribute, 0x10000u);
    }
    EXPECT_EQ(SimTbsFreeDSMgrFormats(formats, count, &rc), 0);
    EXPECT_EQ(SimTbsFreeDSMgrFormats(nullptr, 3, &rc), 6312);
    EXPECT_EQ(SimTbsGetDSMgrFormats(manager, nullptr, &count, &rc), 6312);

    std::uint8_t bytes[] = {'x', 'M', 'M', 0, 0x2A, 0, 0, 0, 8};
    SimHandle source = 0;
    ASSERT_EQ(SimTbsCreateByteBufferSrc(bytes, sizeof bytes, kSimBufferCopy, &source, &rc), 0);
    char* name = nullptr;
    EXPECT_EQ(SimTbsDetermineDSFormat(source, manager, &name, &rc), 6301) << "not recognised: 1024";
    std::uint32_t position = 0;
    ASSERT_EQ(SimTbsSeekByteSrc(source, 1, 0, &position, &rc), 0);
    // The header check reads from the start of the source: the leading 'x'
    // still spoils the TIFF header.
    EXPECT_EQ(SimTbsDetermineDSFormat(source, manager, &name, &rc), 6301);
    SimTbsDestroySrc(source, &rc);
    std::uint8_t tiff[] = {'M', 'M', 0, 0x2A, 0, 0, 0, 8};
    ASSERT_EQ(SimTbsCreateByteBufferSrc(tiff, sizeof tiff, kSimBufferCopy, &source, &rc), 0);
    ASSERT_EQ(SimTbsDetermineDSFormat(source, manager, &name, &rc), 0);
    EXPECT_STREQ(name, "TIFF_V6");
    void* block = name;
    SimTbsFreeMem(&block, &rc);
    EXPECT_EQ(SimTbsDetermineDSFormat(source, 0, &name, &rc), 6314);
    EXPECT_EQ(SimTbsDetermineDSFormat(0, manager, &name, &rc), kSimBadHandle);
    EXPECT_EQ(SimTbsDetermineDSFormat(manager, manager, &name, &rc), kSimBadHandle) << "a manager is no source";
    SimTbsDestroySrc(source, &rc);
    EXPECT_EQ(SimTbsDestroyDSMgr(manager, &rc), 0);
    EXPECT_EQ(SimTbsDestroyDSMgr(manager, &rc), kSimBadHandle);
    SimTbsTerminate(&rc);
}

} // namespace

namespace {

using namespace vexa;
using namespace vexa::test;

TEST(FormatLists, OwningListsAndArraysDestroyWhatTheyHoldAndWalksFindTheEarlierName)
{
    FreshTables fresh;
    DSModule* anyModule = &builtinModule();
    DSFormat tiff(Str("TIFF_V6"), Str(), 1, 1, 1);
    DSFormat second(Str("TIFF_V6"), Str("other"), 2, 1, 0);
    tiff.setModule(anyModule);
    second.setModule(anyModule);
    EXPECT_TRUE(tiff.matches(Str("TIFF_V6")));
    EXPECT_FALSE(DSFormat(Str("TIFF_V6"), Str(), 1, 1, 1).matches(Str("TIFF_V6"))) << "unbound";

    DSFmtList owning(true);
    ASSERT_EQ(owning.appendCopy(tiff), 0u);
    ASSERT_EQ(owning.appendCopy(second), 0u);
    ASSERT_EQ(owning.prependCopy(DSFormat(Str("GIF"), Str(), 3, 1, 0)), 0u);
    DSFormat* found = nullptr;
    for (std::uint32_t i = 0; i < owning.count() && !found; ++i)
        found = owning.at(i)->matches(Str("TIFF_V6")) ? owning.at(i) : nullptr;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->attribute(), 1u) << "the earlier of two formats of one name";
    DSFormat out(Str("X"), Str(), 0, 1, 0);
    ASSERT_EQ(owning.pop(out), 0u);
    EXPECT_EQ(out.name(), Str("GIF"));
    ASSERT_EQ(owning.last(out), 0u);
    EXPECT_EQ(out.moduleName(), Str("other"));
    EXPECT_EQ(out.module(), anyModule) << "a copy keeps the binding";
    EXPECT_EQ(owning.removeFirstFormat(), 0u);
    EXPECT_EQ(owning.count(), 1u);   // the rest goes with the list (ASan watches)

    DSFormat broken(Str("B"), Str(), 0, 0, 0);
    out = broken;
    EXPECT_TRUE(isError(out.pendingError())) << "assigning from a failed format carries its error";
    EXPECT_EQ(out.name(), Str("TIFF_V6")) << "and takes nothing else";

    // An owning array destroys what it drops; a copy shares the pointers.
    DSFormatArray array(4, 2, true);
    for (int i = 0; i < 6; ++i) {
        if (i >= array.capacity()) {
            ASSERT_EQ(array.setCapacity(std::uint16_t(i + 1)), 0u);
        }
        array[std::uint32_t(i)] = reinterpret_cast<ArraySlot>(new DSFormat(Str("F"), Str(), std::uint32_t(i), 1, 0));
    }
    Error status = 0;
    std::unique_ptr<DSFormatArray> copy(array.copy(status));
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(copy->count(), 6u);
    EXPECT_EQ(copy->at(5), array.at(5));
    EXPECT_FALSE(copy->ownsElements());
    copy.reset();
    EXPECT_EQ(codeOf(array.removeAt(6)), kErrBadArgument);
    ASSERT_EQ(array.removeAt(1), 0u);
    EXPECT_EQ(array.at(1)->attribute(), 2u) << "later slots move down";
    ASSERT_EQ(array.resize(2), 0u);
    EXPECT_EQ(array.count(), 2u);
    EXPECT_EQ(array.capacity(), 2u);
}

} // namespace
