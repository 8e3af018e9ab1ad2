// A document read as one stream of metaobjects: its framing, seeking and
// clones that read apart over metaobjects made once.

#include "imaging/foundation/str.h"
#include "imaging/model/doc.h"
#include "imaging/model/docmosrc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace docmosrc {
namespace {

using namespace vexa;

std::vector<std::uint32_t> typesOf(MOPipe& pipe, int n)
{
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) {
        Metaobj* m = nullptr;
        EXPECT_EQ(pipe.getNext(m), 0u);
        out.push_back(m ? m->queryType() : 0);
        delete m;
    }
    return out;
}

TEST(DocMOSrc, AnEmptyDocumentIsItsMetaobjectAndTheEnds)
{
    Doc doc(NLStr("empty", 850));
    MOPipe* made = nullptr;
    ASSERT_EQ(doc.createDSSource(0, made), 0u);
    std::unique_ptr<MOPipe> pipe(made);
    EXPECT_EQ(typesOf(*pipe, 5), (std::vector<std::uint32_t>{kMetaDocument, kMetaEndDocument, kMetaEnd, kMetaEnd,
                                                              kMetaEnd}));

    // From the end: the end metaobject; back to the start: the document's,
    // whose type nextType tells without a copy.
    std::int32_t at = -1;
    ASSERT_EQ(pipe->seek(0, 2, at), 0u);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(typesOf(*pipe, 1), (std::vector<std::uint32_t>{kMetaEnd}));
    ASSERT_EQ(pipe->seek(-2, 2, at), 0u);
    EXPECT_EQ(at, 1);
    ASSERT_EQ(pipe->seek(-5, 1, at), 0u);
    EXPECT_EQ(at, 0);
    std::uint32_t type = 0;
    ASSERT_EQ(pipe->nextType(type), 0u);
    EXPECT_EQ(type, kMetaDocument);
    for (auto [offset, origin] : {std::pair{-1, 0}, std::pair{1, 2}, std::pair{0, 3}})
        EXPECT_EQ(codeOf(pipe->seek(offset, origin, at)), kErrBadArgument) << offset << " " << origin;

    // Two clones read apart.
    ASSERT_EQ(pipe->seek(0, 0, at), 0u);
    std::unique_ptr<MOPipe> other(pipe->clone());
    ASSERT_TRUE(other);
    EXPECT_EQ(typesOf(*pipe, 2), (std::vector<std::uint32_t>{kMetaDocument, kMetaEndDocument}));
    EXPECT_EQ(typesOf(*other, 1), (std::vector<std::uint32_t>{kMetaDocument}));
    pipe.reset();
    EXPECT_EQ(typesOf(*other, 2), (std::vector<std::uint32_t>{kMetaEndDocument, kMetaEnd}));
}

TEST(DocMOSrc, RefusesAMissingDocumentMetaobject)
{
    DocMOSrc pipe(nullptr, {}, {}, 0);
    EXPECT_EQ(codeOf(pipe.pendingError()), kErrBadArgument);
    Metaobj* m = nullptr;
    EXPECT_TRUE(isError(pipe.getNext(m)));
    EXPECT_EQ(m, nullptr);
}

} // namespace
} // namespace docmosrc
