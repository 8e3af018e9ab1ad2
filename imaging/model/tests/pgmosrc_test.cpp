// A page read as one stream of metaobjects: which resources go into its
// group, which objects go out after their areas, and a document's stream
// through its pages' sources, read back by a document as a parser's.

#include "imaging/codecs/tests/memcoded.h"
#include "imaging/model/doc.h"
#include "imaging/model/image.h"
#include "imaging/model/page.h"
#include "imaging/model/pgmosrc.h"
#include "imaging/model/tests/pagetesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexa::pgmosrctest {
namespace {

using namespace vexa::test;

std::shared_ptr<Metaobj> ref(const char* name, std::uint32_t type)
{
    return std::make_shared<ResRefMetaobj>(NLStr(name, 850), type, 0);
}

std::shared_ptr<Metaobj> image(const char* name = "I")
{
    std::unique_ptr<EncDesc> data(encoding(Compression::None, kColourGrey256, 1, 8));
    EncDesc* shown = nullptr;
    data->clone(shown);
    return std::make_shared<ImageMetaobj>(NLStr(name, 850), 4, 2, twips(), twips(), 4, 2, twips(), twips(),
                                          new MemCoded(*data, std::vector<std::uint8_t>(8, 0x80)), shown);
}

// An overlay page of one image, as a resource in a group.
Script overlay(const char* name) { return {page(name), area(), image(), end()}; }

Script join(std::initializer_list<Script> parts)
{
    Script out;
    for (const Script& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One letter a metaobject: D document, P page, G a group's start (g when
// its name is empty), E end of document or page, Z end, A area, I image, R
// reference.
char letterOf(const Metaobj& m)
{
    switch (m.queryType()) {
    case kMetaDocument: return 'D';
    case kMetaPage: return 'P';
    case kMetaName: {
        const NLStr& name = static_cast<const NamedMetaobj&>(m).name();
        return name.text() && *name.text() ? 'G' : 'g';
    }
    case kMetaEndDocument: return 'E';
    case kMetaEnd: return 'Z';
    case kMetaArea: return 'A';
    case kMetaImage: return 'I';
    case kMetaResourceRef: return 'R';
    default: return '?';
    }
}

// Reads to the end metaobject; the metaobjects read are kept in script.
std::string streamOf(MOPipe& pipe, Script* script = nullptr)
{
    std::string out;
    for (int i = 0; i < 200; ++i) {
        Metaobj* m = nullptr;
        EXPECT_EQ(pipe.getNext(m), 0u);
        if (!m)
            break;
        out += letterOf(*m);
        const bool last = m->queryType() == kMetaEnd;
        if (script)
            script->emplace_back(m);
        else
            delete m;
        if (last)
            break;
    }
    return out;
}

// The letters of the next n metaobjects.
std::string take(MOPipe& pipe, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        Metaobj* m = nullptr;
        EXPECT_EQ(pipe.getNext(m), 0u);
        out += m ? letterOf(*m) : '-';
        delete m;
    }
    return out;
}

std::unique_ptr<Page> pageOver(Script script)
{
    auto p = std::make_unique<Page>(new ScriptPipe(std::move(script)));
    EXPECT_EQ(p->parse(), 0u);
    return p;
}

TEST(PgMOSrc, GroupsWhatTheOutputNeedsAndLeavesOutWhatItMayNot)
{
    struct Case {
        const char* what;
        Script script;
        std::uint32_t option;
        const char* stream;
    } cases[] = {
        {"no objects: no group even with resources", join({{page(), group()}, overlay("O1"), {end(), end()}}), 0,
         "PEZ"},
        {"objects and no resources", {page(), area(), image(), end()}, 1, "PAIEZ"},
        {"option 0: the group although no object names a resource",
         join({{page(), group()}, overlay("O1"), {end(), area(), image(), end()}}), 0, "PGPAIEEAIEZ"},
        {"option 1, references of types 1, 3 and 4 only: no group, none of them written",
         join({{page(), group()}, overlay("O1"), overlay("O3"), overlay("O4"),
               {end(), area(), ref("O1", 1), area(), ref("O3", 3), area(), ref("O4", 4), area(), image(), end()}}),
         1, "PAIEZ"},
        {"option 1, one of type 0 brings the group, in which type 1's resource stays out",
         join({{page(), group()}, overlay("O1"), overlay("O0"),
               {end(), area(), ref("O1", 1), area(), ref("O0", 0), end()}}),
         1, "PGPAIEEAREZ"},
        {"option 1, type 2 brings the group too; a resource nobody names goes in",
         join({{page(), group()}, overlay("O2"), overlay("free"), {end(), area(), ref("O2", 2), end()}}), 1,
         "PGPAIEPAIEEAREZ"},
        {"option 0: types 1 and 3 written, type 4 never, nor its area or resource",
         join({{page(), group()}, overlay("O1"), overlay("O3"), overlay("O4"),
               {end(), area(), ref("O1", 1), area(), ref("O4", 4), area(), ref("O3", 3), end()}}),
         0, "PGPAIEPAIEEARAREZ"},
        {"the first reference to a resource decides its type",
         join({{page(), group()}, overlay("O"), {end(), area(), ref("O", 4), area(), ref("O", 0), end()}}), 1,
         "PAREZ"},
    };
    for (Case& c : cases) {
        auto p = pageOver(c.script);
        MOPipe* made = nullptr;
        ASSERT_EQ(p->createMOSource(c.option, made), 0u) << c.what;
        std::unique_ptr<MOPipe> pipe(made);
        EXPECT_EQ(streamOf(*pipe), c.stream) << c.what;
        EXPECT_EQ(streamOf(*pipe), "Z") << c.what;
    }

    // A page whose parser stops at data it does not know goes out with what
    // was read, and says so with warning 12.
    Page cut(new ScriptPipe({page(), area(), image(), area(), image(), end()}, 3));
    MOPipe* made = nullptr;
    const Error e = cut.createMOSource(0, made);
    std::unique_ptr<MOPipe> pipe(made);
    EXPECT_FALSE(isError(e));
    EXPECT_EQ(codeOf(e), kErrIncomplete);
    ASSERT_TRUE(pipe);
    EXPECT_EQ(streamOf(*pipe), "PAIEZ");
    EXPECT_EQ(liveObjects(), 0);
}

TEST(PgMOSrc, APageInMemoryOpensItsGroupWithAnEmptyNameAndClonesReadApart)
{
    Page p(NLStr("P", 850), Ration(2, 1), Ration(2, 1), kUnitInch, 0);
    auto logo = pageOver(overlay("logo"));
    Resource* copy = nullptr;
    ASSERT_EQ(logo->duplicate(copy), 0u);
    ASSERT_EQ(p.insertResource(0, copy), 0u);
    auto* picture = static_cast<ImageMetaobj*>(image()->clone())->createPData();
    ASSERT_EQ(p.insertPresObj(0, picture, Ration(0, 1), Ration(0, 1), Ration(4, 1), Ration(2, 1), Ration(0, 1),
                              Ration(0, 1), kUnitPixel, kMappingPosition, 0),
              0u);
    MOPipe* made = nullptr;
    ASSERT_EQ(p.createMOSource(0, made), 0u);
    std::unique_ptr<MOPipe> pipe(made);
    const std::string whole = "PgPAIEEAIEZ";

    // A clone reads on from where its original stood, each at its own
    // pace; what one made the other reads without a second making.
    EXPECT_EQ(take(*pipe, 3), whole.substr(0, 3));
    std::unique_ptr<MOPipe> other(pipe->clone());
    ASSERT_TRUE(other);
    EXPECT_EQ(take(*pipe, 5), whole.substr(3, 5));
    EXPECT_EQ(take(*other, 2), whole.substr(3, 2));
    pipe.reset();
    EXPECT_EQ(streamOf(*other), whole.substr(5));

    // From the end, the end; back to the start, the page.
    std::int32_t at = -1;
    ASSERT_EQ(other->seek(-1, 2, at), 0u);
    EXPECT_EQ(at, std::int32_t(whole.size()) - 1);
    EXPECT_EQ(streamOf(*other), "Z");
    ASSERT_EQ(other->seek(0, 0, at), 0u);
    std::uint32_t type = 0;
    ASSERT_EQ(other->nextType(type), 0u);
    EXPECT_EQ(type, kMetaPage);
    EXPECT_EQ(codeOf(other->seek(-1, 0, at)), kErrBadArgument);
}

TEST(PgMOSrc, ADocumentStreamsItsPagesThroughTheirSourcesAndReadsBackAsItWas)
{
    // Two pages, an overlay among the document's resources and one among
    // the first page's.
    Doc original(new ScriptPipe(join({{doc(), group()}, overlay("logo"),
                                      join({{end(), page("1"), group("own")}, overlay("stamp"),
                                            {end(), area(), ref("stamp", 0), area(), image(), end()}}),
                                      {page("2"), end(), end()}})));
    MOPipe* made = nullptr;
    ASSERT_EQ(original.createDSSource(0, made), 0u);
    std::unique_ptr<MOPipe> pipe(made);
    Script written;
    EXPECT_EQ(streamOf(*pipe, &written), "DgPAIEEPGPAIEEARAIEPEEZ");

    // Read back by a document as a parser's stream: the same pages,
    // resources and objects.
    Doc again(new ScriptPipe(written));
    ASSERT_EQ(again.parseAll(), 0u);
    std::uint32_t pages = 0, resources = 0;
    EXPECT_EQ(again.queryNumPages(pages), 0u);
    EXPECT_EQ(again.queryNumResources(resources), 0u);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(resources, 1u);
    Page* first = nullptr;
    ASSERT_EQ(again.queryPage(0, first), 0u);
    std::uint32_t objects = 0, own = 0;
    EXPECT_EQ(first->queryNumPresObj(objects), 0u);
    EXPECT_EQ(first->queryNumResources(own), 0u);
    EXPECT_EQ(objects, 2u);
    EXPECT_EQ(own, 1u);
    EXPECT_EQ(nameOf(*first), "1");
}

} // namespace
} // namespace vexa::pgmosrctest
