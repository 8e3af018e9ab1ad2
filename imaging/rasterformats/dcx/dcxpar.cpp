// imaging/rasterformats/dcx/dcxpar.cpp — the DCX reader.

#include "imaging/rasterformats/dcx/dcxpar.h"

#include "imaging/datastreams/builtin.h"
#include "imaging/rasterformats/pcx/pcxpar.h"
#include "imaging/rasterformats/rasterio.h"

#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsdcxpar"

namespace vexa {

using namespace raster;

namespace {

constexpr std::uint32_t kMagic = 987654321;
constexpr std::uint32_t kMaxPages = 1024;

enum DcxPhase : std::uint32_t { kDirectoryPhase = 0, kOpenPhase = 1, kPassPhase = 2, kDcxEndPhase = 3 };

MOPipe* makeDcxParser(ByteSrc* source, std::uint32_t, const TextFormatOptions*, std::uint32_t)
{
    return new DsDcxPar(source);
}

[[maybe_unused]] const bool kDcxParserInstalled = (setParserMaker(ParserKind::dcx, makeDcxParser), true);

} // namespace

struct DcxParState {
    ~DcxParState() { delete pageParser; }
    bool done = false;
    std::uint16_t references = 1;
    std::uint32_t phase = kDirectoryPhase;
    std::int32_t resume = 0;
    std::uint16_t pageIndex = 0;
    // The directory read so far: bytes arriving a few at a time make its
    // step run again for each piece, and each offset is read only once.
    bool magicRead = false;
    std::uint16_t offsetsRead = 0;
    DsPcxPar* pageParser = nullptr;
    std::uint32_t offsets[kMaxPages] = {};
};

DsDcxPar::DsDcxPar(ByteSrc* source) : SharedStateParser(source) {}
DsDcxPar::DsDcxPar(const DsDcxPar& other) = default;
DsDcxPar::~DsDcxPar() = default;
MOPipe* DsDcxPar::clone() { return new DsDcxPar(*this); }

Error DsDcxPar::step(Metaobj*& made)
{
    ByteSrc& src = *source();
    DcxParState& s = *state_;
    Error chain = 0;
    switch (s.phase) {
    case kDirectoryPhase:
        return VEXA_SITE(readDirectory(made));
    case kOpenPhase:
        return VEXA_SITE(openPage());
    case kPassPhase:
        return VEXA_SITE(passOnPage(made));
    case kDcxEndPhase: {
        std::int32_t at = 0;
        if (VEXA_PASS(chain, positionOf(src, at, VEXA_UNIT, __LINE__)))
            return chain;
        made = new EndDocMetaobj(static_cast<std::uint32_t>(at));
        if (!made)
            return VEXA_ERROR(kErrNoMemory);
        s.done = true;
        return chain;
    }
    default:
        return VEXA_ERROR(kErrBadValue);
    }
}

Error DsDcxPar::readDirectory(Metaobj*& made)
{
    ByteSrc& src = *source();
    DcxParState& s = *state_;
    Error chain = 0;
    std::uint8_t word[4];
    if (!s.magicRead) {
        if (VEXA_PASS(chain, readExact(src, word, 4, VEXA_UNIT, __LINE__)))
            return chain;
        if (le32(word) != kMagic)
            return VEXA_ERROR(kErrMalformed);
        s.magicRead = true;
    } else if (VEXA_PASS(chain, seekExact(src, std::int64_t(s.resume) + 4 + 4 * std::int64_t(s.offsetsRead), VEXA_UNIT,
                                          __LINE__))) {
        return chain;
    }
    std::uint32_t n = s.offsetsRead;
    for (; n < kMaxPages; ++n) {
        if (VEXA_PASS(chain, readExact(src, word, 4, VEXA_UNIT, __LINE__)))
            return chain;
        s.offsets[n] = le32(word);
        if (s.offsets[n] == 0)
            break;
        s.offsetsRead = static_cast<std::uint16_t>(n + 1);
    }
    if (n == 0)
        return VEXA_ERROR(kErrMalformed);
    made = new DocMetaobj(NLStr("", 850), nullptr, 0);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (VEXA_PASS(chain, made->queryError()))
        return chain;
    s.phase = kOpenPhase;
    return chain;
}

Error DsDcxPar::openPage()
{
    ByteSrc& src = *source();
    DcxParState& s = *state_;
    Error chain = 0;
    const std::uint32_t start = s.offsets[s.pageIndex];
    if (start == 0)
        return VEXA_ERROR(kErrBadValue);
    if (VEXA_PASS(chain, seekExact(src, start, VEXA_UNIT, __LINE__)))
        return chain;
    std::int64_t end = 0;
    const bool last = s.pageIndex + 1u >= kMaxPages || s.offsets[s.pageIndex + 1] == 0;
    if (!last) {
        end = s.offsets[s.pageIndex + 1];
        if (VEXA_PASS(chain, seekExact(src, end, VEXA_UNIT, __LINE__)))
            return chain;
    } else {
        if (!src.isComplete())
            return VEXA_ERROR(kErrShort);
        std::int32_t length = 0;
        if (VEXA_PASS(chain, lengthOf(src, length, VEXA_UNIT, __LINE__)))
            return chain;
        end = length;
    }
    if (end <= std::int64_t(start))
        return VEXA_ERROR(kErrBadValue);
    ByteSrc* copy = nullptr;
    if (VEXA_PASS(chain, cloneOf(src, copy, VEXA_UNIT, __LINE__)))
        return chain;
    auto* window = new (std::nothrow) BoundSrc(copy, std::int32_t(start), std::int32_t(end - start));
    if (!window) {
        delete copy;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = window->pendingError()) {
        delete window;
        return VEXA_SITE(e);
    }
    auto* page = new DsPcxPar(window);
    if (!page)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = page->pendingError()) {
        delete page;
        return VEXA_SITE(e);
    }
    s.pageParser = page;
    s.phase = kPassPhase;
    // The directory step's position is where the next step starts again.
    return VEXA_SITE(seekExact(src, s.resume, VEXA_UNIT, __LINE__));
}

Error DsDcxPar::passOnPage(Metaobj*& made)
{
    DcxParState& s = *state_;
    Error chain = 0;
    if (!s.pageParser)
        return VEXA_ERROR(kErrBadValue);
    Metaobj* got = nullptr;
    if (VEXA_PASS(chain, s.pageParser->getNext(got)))
        return chain;
    if (!got)
        return VEXA_ERROR(kErrBadValue);
    if (got->queryType() != kMetaEnd) {
        made = got;
        return chain;
    }
    delete got;
    delete s.pageParser;
    s.pageParser = nullptr;
    ++s.pageIndex;
    s.phase = s.pageIndex >= kMaxPages || s.offsets[s.pageIndex] == 0 ? kDcxEndPhase : kOpenPhase;
    return chain;
}

} // namespace vexa
