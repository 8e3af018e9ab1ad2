// imaging/datastreams/modca/sfield.cpp — structured fields: the introducer,
// the data, the begin and end names, and the joined data of a run of fields.

#include "imaging/datastreams/modca/modctx.h"

#include "imaging/datastreams/dsmodule.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/rasfilt.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "dsmodca"

namespace vexa {
namespace modca {

namespace {
constexpr std::uint32_t kStrictMaxLength = 0x7FFF;
} // namespace

Error readIntroducer(ByteSrc& source, std::uint8_t introducer[8], std::int32_t& got)
{
    got = 0;
    const std::int32_t start = tell(source);
    Error chain = 0;
    if (VEXA_PASS(chain, source.read(introducer, kIntroducerSize, got)))
        return chain;
    if (got < std::int32_t(kIntroducerSize)) {
        moveTo(source, start);
        return chain;
    }
    // The carriage-control byte is recognised only with the class byte
    // where it puts it.
    if (introducer[0] == kCarriageControl && introducer[3] == kFieldClass) {
        std::memmove(introducer, introducer + 1, kIntroducerSize - 1);
        std::int32_t one = 0;
        if (VEXA_PASS(chain, source.read(introducer + kIntroducerSize - 1, 1, one)))
            return chain;
        if (one < 1) {
            moveTo(source, start);
            got = kIntroducerSize - 1;
        }
    }
    return chain;
}

Context::Context(ByteSrc* s, std::uint32_t strictFlag) : sf(100), source(s), strict(strictFlag) {}

Context::~Context()
{
    for (Metaobj* m : pending)
        delete m;
    delete textSource;
    dropFonts();
    dropPageData();
}

void Context::dropFonts()
{
    delete fontList;
    fontList = nullptr;
}

void Context::dropPageData()
{
    if (pageData)
        vexamem_Free(&pageData, __LINE__, VEXA_UNIT);
    pageData = nullptr;
    pageDataLength = 0;
}

Error Context::readIntroducer(std::int32_t& bytesRead)
{
    bytesRead = 0;
    if (!strict && docState == 7)
        return 0;
    std::uint8_t head[kIntroducerSize] = {};
    Error chain = 0;
    if (VEXA_PASS(chain, modca::readIntroducer(*source, head, bytesRead)))
        return chain;
    if (bytesRead == 0 && docState == 7)
        return 0;
    if (bytesRead < std::int32_t(kIntroducerSize))
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
    std::memcpy(sf.data(), head, kIntroducerSize);
    sfFilled = kIntroducerSize;
    sfLength = std::uint32_t(head[0]) << 8 | head[1];
    if (sfLength < kIntroducerSize || (strict && (sfLength > kStrictMaxLength || head[5] || head[6] || head[7])))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
    if (head[2] != kFieldClass)
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailClass);
    sfCode = std::uint16_t(head[3] << 8 | head[4]);
    sfStart = tell(*source) - std::int32_t(kIntroducerSize);
    return 0;
}

Error Context::openRun(std::uint16_t code, DsModSrc*& run)
{
    run = nullptr;
    ByteSrc* clone = source->clone();
    if (!clone)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    moveTo(*clone, sfStart);
    run = new (std::nothrow) DsModSrc(clone, code);
    if (!run) {
        delete clone;
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    Error chain = 0;
    if (VEXA_PASS(chain, run->pendingError())) {
        delete run;
        run = nullptr;
    }
    return chain;
}

Error Context::tripletLength(std::uint32_t at, std::uint32_t end, std::uint32_t& length, bool& stop) const
{
    stop = false;
    length = be(at, 1);
    if (at + length > end) {
        if (strict)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
        length = end - at;
    }
    if (length < 2) {
        if (strict)
            return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailValue);
        stop = true;
    }
    return 0;
}

Error Context::readData()
{
    if (sfFilled >= sfLength)
        return 0;
    const std::uint32_t want = sfLength - sfFilled;
    if (sf.size() < sfLength)
        sf.resize(sfLength);
    std::int32_t got = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, source->read(sf.data() + sfFilled, std::int32_t(want), got)))
        return chain;
    sfFilled += std::uint32_t(got);
    if (sfFilled < sfLength) {
        std::int32_t at = 0;
        source->seek(-(got + std::int32_t(kIntroducerSize)), kSeekCurrent, at);
        sfFilled -= std::uint32_t(got);
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
    }
    return 0;
}

Error Context::readSized(std::uint32_t least, std::uint32_t most)
{
    if (sfLength < least || (strict && sfLength > most))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
    return readData();
}

Error Context::skipData()
{
    if (sfLength <= kIntroducerSize)
        return 0;
    const std::int32_t from = tell(*source);
    const std::int32_t want = std::int32_t(sfLength - kIntroducerSize);
    std::int32_t at = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, source->seek(want, kSeekCurrent, at)))
        return chain;
    if (at - from < want) {
        moveTo(*source, from - std::int32_t(kIntroducerSize));
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, kDetailLength);
    }
    return 0;
}

std::uint32_t Context::be(std::uint32_t offset, std::uint32_t width) const
{
    // Bytes beyond what the field holds read as 0: callers check the
    // length first, and a miss must never read past the buffer.
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t at = kIntroducerSize + offset + i;
        v = (v << 8) | (at < sfFilled && at < sf.size() ? sf[at] : 0u);
    }
    return v;
}

Error Context::readBeginName(NLStr& name, bool nameRequired)
{
    if ((sfLength > 8 && sfLength < 16) || (strict && nameRequired && sfLength < 16))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
    Error chain = 0;
    if (sfLength > 8) {
        if (VEXA_PASS(chain, readData()))
            return chain;
        name = NLStr(reinterpret_cast<const char*>(data()), 8, nameCodePage);
    } else {
        if (VEXA_PASS(chain, skipData()))
            return chain;
        name = NLStr("", nameCodePage);
    }
    nameStack.push_back(name);
    return chain;
}

Error Context::checkEndName()
{
    if (sfLength < 8 || (strict && sfLength > 8 && sfLength != 16))
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
    NLStr expected("", nameCodePage);
    if (!nameStack.empty()) {
        expected = nameStack.back();
        nameStack.pop_back();
    }
    Error chain = 0;
    if (strict && sfLength >= 16) {
        if (VEXA_PASS(chain, readData()))
            return chain;
        const NLStr found(reinterpret_cast<const char*>(data()), 8, nameCodePage);
        // 0xFFFF matches any name.
        if (!(data()[0] == 0xFF && data()[1] == 0xFF) && !(found == expected))
            return makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, kDetailConflict);
        return chain;
    }
    return skipData();
}

} // namespace modca

// The source over the segments names itself apart from the parser above.
#undef VEXA_UNIT
#define VEXA_UNIT "dsmodsrc"

DsModSrc::DsModSrc(std::uint16_t wantedCode) : cursor_(nullptr, wantedCode) {}

DsModSrc::Cursor::Cursor(ByteSrc* inner, std::uint16_t wantedCode) : SegmentCursor(inner, nullptr), wanted(wantedCode)
{
    tableComplete_ = false;
}

Error DsModSrc::Cursor::locateFurther(bool& found)
{
    using modca::kDetailLength;
    using modca::kFieldClass;
    using modca::kIntroducerSize;
    using modca::kNOP;
    found = false;
    ByteSrc& in = *inner();
    Error chain = 0;
    for (;;) {
        const std::int32_t start = tell(in);
        std::uint8_t head[kIntroducerSize] = {};
        std::int32_t got = 0;
        if (VEXA_PASS(chain, modca::readIntroducer(in, head, got)))
            return chain;
        if (got < std::int32_t(kIntroducerSize))
            return chain;   // the data end here for now
        const std::uint32_t length = std::uint32_t(head[0]) << 8 | head[1];
        const std::uint16_t code = std::uint16_t(head[3] << 8 | head[4]);
        if (head[2] == kFieldClass && code == wanted) {
            if (length < kIntroducerSize) {
                moveTo(in, start);
                return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
            }
            found = true;
            return record(tell(in), std::uint16_t(length - kIntroducerSize));
        }
        if (head[2] == kFieldClass && code == kNOP) {
            if (std::int16_t(length) < std::int16_t(kIntroducerSize)) {
                moveTo(in, start);
                return makeError(kErrMalformed, VEXA_UNIT, __LINE__, kDetailLength);
            }
            const std::int32_t from = tell(in);
            std::int32_t at = 0;
            if (VEXA_PASS(chain, in.seek(std::int32_t(length - kIntroducerSize), kSeekCurrent, at)))
                return chain;
            if (at - from < std::int32_t(length - kIntroducerSize)) {
                moveTo(in, start);
                return chain;
            }
            continue;
        }
        // Another field ends the run; it stays for the stream's owner (a
        // carriage-control byte before it is passed).
        std::int32_t at = 0;
        in.seek(-std::int32_t(kIntroducerSize), kSeekCurrent, at);
        return chain;
    }
}

DsModSrc::DsModSrc(ByteSrc* inner, std::uint16_t wantedCode) : cursor_(inner, wantedCode)
{
    if (!inner) {
        pending_ = makeError(kErrNoMemory, "dsmodsrc", __LINE__);
        return;
    }
    // The first segment is located at once (a seek one byte in finds it);
    // nothing is read of it.
    Error chain = 0;
    std::int32_t at = 0;
    if (VEXA_PASS(chain, cursor_.seekJoined(1, kSeekStart, at, "dsmodsrc")))
        pending_ = chain;
    else if (VEXA_PASS(chain, cursor_.seekJoined(0, kSeekStart, at, "dsmodsrc")))
        pending_ = chain;
}

Error DsModSrc::read(void* buffer, std::int32_t count, std::int32_t& got)
{
    got = 0;
    if (isError(pending_))
        return pending_;
    return cursor_.readJoined(buffer, count, got);
}

Error DsModSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = cursor_.position();
    if (isError(pending_))
        return pending_;
    return cursor_.seekJoined(offset, origin, position, "dsmodsrc");
}

ByteSrc* DsModSrc::clone()
{
    auto* copy = new (std::nothrow) DsModSrc(cursor_.wanted);
    if (!copy)
        return nullptr;
    if (!copy->cursor_.copyFrom(cursor_))
        copy->pending_ = makeError(kErrNoMemory, "dsmodsrc", __LINE__);
    else
        copy->pending_ = pending_;
    return copy;
}

} // namespace vexa
