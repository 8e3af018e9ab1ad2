// imaging/codecs/runend.cpp — run-end records drawn into one-bit or grey
// rectangles through a coordinate map, and the clipped image source.

#include "imaging/codecs/runend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#undef VEXA_UNIT
// Draws bilevel runs, stored as pairs of start and end positions a line, into one-bit or grey rows
// at the scale and offset of a map. readRect finds the source line behind each target row, lineAt
// reads records forward to it, and drawBits or drawGrey paints the row. The run source is read
// once from its start and only two decoded lines are kept, so rows must be asked for from top to
// bottom; a line already passed leaves its row undrawn. Run2Img wraps this image, limits reads to
// a clip rectangle and takes charge of the run source.
#define VEXA_UNIT "runend"

namespace vexa {

namespace {

constexpr std::size_t kGreyTextLimit = 40;   // the setting is read into a buffer of this size
// These are the values drawGrey produces when it starts from 255 and applies (b >> 1) & 0xF0 once
// for each sample outside the second colour: 255, 112, 48, 16, 0.
constexpr std::uint8_t kLevels[5] = {255, 112, 48, 16, 0};

// The five grey levels to show instead of 255, 112, 48, 16 and 0, from
// "VEX_GREYVALUES" ("a,b,c,d,e"); false when it is not set or has another
// number of fields. A longer value is cut to the buffer.
bool greyValues(std::uint8_t values[5])
{
    const char* text = std::getenv("VEX_GREYVALUES");
    if (!text)
        return false;
    char copy[kGreyTextLimit] = {};
    // One byte less than the array is copied, so the zero from its initialiser always ends the
    // text.
    std::strncpy(copy, text, sizeof copy - 1);
    char* fields[5] = {};
    int count = 0;
    char* at = copy;
    for (;;) {
        // Fields past the fifth are counted but not stored, so a longer list fails the count below
        // without writing outside the array.
        if (count < 5)
            fields[count] = at;
        ++count;
        char* comma = std::strchr(at, ',');
        if (!comma)
            break;
        *comma = '\0';
        at = comma + 1;
    }
    if (count != 5)
        return false;
    // The output is written only once the count is right. Text that is no number gives 0, and a
    // number above 255 keeps its low eight bits, so 256 becomes 0.
    for (int i = 0; i < 5; ++i)
        values[i] = static_cast<std::uint8_t>(std::strtol(fields[i], nullptr, 10));
    return true;
}

// Record words are stored low byte first; putting them together from bytes works at any address
// and on any host.
std::uint16_t word(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

// Where a source position lands: the map's edge rounding.
std::int64_t place(std::int64_t base, std::int64_t p, double scale)
{
    // Start and end are rounded the same way and the end is exclusive, so runs that touch in the
    // source touch in the target without overlap. At scale 0.5 a run from 3 to 6 covers column 2,
    // and one from 6 to 9 covers columns 3 and 4. A narrow run can round to nothing.
    return base + static_cast<std::int64_t>(std::ceil(static_cast<double>(p) * scale));
}

} // namespace

// Owns runs from here on, also when pending_ is set, because the destructor deletes it either way.
RunEnd::RunEnd(RunSrc* runs, std::uint16_t depth, const Map& map) : runs_(runs), map_(map), depth_(depth)
{
    greyConfigured_ = greyValues(grey_);
    if (!runs_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (depth_ != 1 && depth_ != 8) {
        pending_ = makeError(kErrBadArgument, VEXA_UNIT, __LINE__, 2);
        return;
    }
    colour_ = new ColInfo(depth_ == 1 ? kColourBilevel : kColourGrey256);
    if (!colour_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = runs_->getExtent(source_); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    target_ = map_.mapRect(source_);
    if (target_.width >= kWidthLimit) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        return;
    }
    // True when the target is half the source's width, rounded down, and of the same height, as
    // with 200 × 100 drawn at 100 × 100. In readRect this turns the configured grey values off.
    fastPath_ = static_cast<std::int32_t>(source_.width * 0.5) == target_.width &&
                static_cast<std::int32_t>(source_.height * 1.0) == target_.height;
    std::int32_t at = 0;
    // Records carry no line number that is used here; lines are numbered by counting them, so the
    // source has to stand at its start.
    if (Error e = runs_->seek(0, kSeekStart, at); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    buffer_ = bilevel::allocate<std::uint8_t>(kRunBuffer);
    if (!buffer_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    for (Line& l : cache_)
        l.positions.reserve(std::size_t(source_.width) + 8);
    // One bit for each target column and some spare bytes. This is enough for any row, as readRect
    // clips to target_ before drawing.
    scratch_.resize(std::size_t(target_.width) / 8 + 16);
}

RunEnd::~RunEnd()
{
    bilevel::release(buffer_);
    delete colour_;
    delete runs_;
}

Error RunEnd::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error RunEnd::getExtent(Rect& extent)
{
    extent = target_;
    return pending_;
}

// Moves the unread bytes to the front and fills the space behind them, so a record cut off at the
// end of the buffer becomes contiguous. Pointers into buffer_ taken before the call no longer
// hold. exhausted means that nothing was added and the source has no more.
Error RunEnd::refill(bool& exhausted)
{
    exhausted = false;
    if (used_ > 0) {
        std::memmove(buffer_, buffer_ + used_, held_ - used_);
        held_ -= used_;
        used_ = 0;
    }
    if (ended_ || held_ >= kRunBuffer) {
        exhausted = ended_;
        return 0;
    }
    const std::int32_t asked = static_cast<std::int32_t>(kRunBuffer - held_);
    std::int32_t got = 0;
    if (Error e = runs_->read(buffer_ + held_, asked, got); isError(e))
        return VEXA_SITE(e);
    held_ += static_cast<std::uint32_t>(std::max(got, 0));
    // A read that delivers less than asked is taken as the end, and the source is not read again.
    if (got < asked)
        ended_ = true;
    exhausted = got <= 0;
    return 0;
}

// The positions of a source line, reading forward to it; null when it was
// passed already or the source ended before it.
Error RunEnd::lineAt(std::int64_t number, const Line*& line)
{
    line = nullptr;
    for (const Line& l : cache_)
        if (l.number == number) {
            line = &l;
            return 0;
        }
    // The source is not taken back, so a line that was passed and has left the cache gives null
    // and no error.
    if (number < nextLine_)
        return 0;
    for (;;) {
        // A record is used only when its header and its full length are in the buffer.
        if (held_ - used_ < RunRecord::kHeaderBytes || word(buffer_ + used_) > held_ - used_) {
            bool exhausted = false;
            if (Error e = refill(exhausted))
                return e;
            if (held_ - used_ >= RunRecord::kHeaderBytes && word(buffer_ + used_) <= held_ - used_)
                continue;
            // One refill is enough to decide: it either filled the buffer or met the end of the
            // source. A record still incomplete in a full buffer can never fit and is an error;
            // otherwise the data simply ended and line stays null.
            if (exhausted || held_ - used_ < RunRecord::kHeaderBytes || word(buffer_ + used_) > held_ - used_)
                return held_ >= kRunBuffer ? VEXA_ERROR(kErrBadRunData) : 0;
        }
        const std::uint8_t* record = buffer_ + used_;
        const std::uint32_t length = word(record);
        // A length below the header size is refused before it is added to used_; a length of 0
        // would otherwise leave the loop at the same record for ever.
        if (length < RunRecord::kHeaderBytes || length % 4 != 0)
            return VEXA_ERROR(kErrBadRunData);
        used_ += length;
        const std::int64_t at = nextLine_++;
        // Lines before the wanted one are stepped over by length alone; their positions are
        // neither checked nor cached.
        if (at < number)
            continue;
        // The slot with the lower number is reused. A line just read has the higher one, so
        // readRect's pointer to a row's first line survives the reading of its second.
        Line& slot = cache_[0].number < cache_[1].number ? cache_[0] : cache_[1];
        slot.number = at;
        slot.positions.clear();
        std::uint16_t last = 0;
        for (std::uint32_t i = RunRecord::kHeaderBytes; i + 1 < length; i += 2) {
            const std::uint16_t p = word(record + i);
            // Positions may repeat but not fall. drawGrey depends on that order when it moves
            // through the runs once a row.
            if (p < last)
                return VEXA_ERROR(kErrBadRunData);
            last = p;
            slot.positions.push_back(p);
        }
        line = &slot;
        return 0;
    }
}

// The source line shown in a row: the last whose top lands at or above it.
std::int64_t RunEnd::sourceLine(std::int64_t row, std::int64_t base, double scale) const
{
    if (scale <= 0)
        return 0;
    std::int64_t s = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((row - base) / scale)));
    while (s > 0 && place(base, s, scale) > row)
        --s;
    while (place(base, s + 1, scale) <= row)
        ++s;
    return s;
}

// One row in one bit a pixel: second-colour runs are 1 bits, combined with
// the row by the mode, between target columns left and right.
void RunEnd::drawBits(std::uint8_t* row, std::int32_t left, std::int32_t right, std::int32_t origin,
                      const Line& line, std::uint32_t mode) const
{
    if (right <= left)
        return;
    const std::int64_t base = static_cast<std::int64_t>(map_.xOffset().value());
    const double scale = map_.xScale().value();
    std::fill(scratch_.begin(), scratch_.end(), 0);
    std::uint8_t* bits = scratch_.data();
    // The runs as bits from left on: whole bytes at once inside a run.
    const std::vector<std::uint16_t>& p = line.positions;
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
        // Bit 0 of the scratch row is target column left, so both ends are clipped to the drawn
        // columns and then made relative to it. A run wholly outside ends with s at or past e and
        // sets nothing.
        std::int64_t s = std::max<std::int64_t>(place(base, p[i], scale), left) - left;
        const std::int64_t e = std::min<std::int64_t>(place(base, p[i + 1], scale), right) - left;
        // Single bits up to a byte boundary, then whole bytes, then the rest: for s = 5 and e =
        // 30, bits 5 to 7, two bytes for 8 to 23, and bits 24 to 29.
        for (; s < e && (s & 7); ++s)
            bits[s >> 3] |= std::uint8_t(0x80u >> (s & 7));
        if (s + 8 <= e) {
            std::memset(bits + (s >> 3), 0xFF, std::size_t((e - s) >> 3));
            s += (e - s) & ~std::int64_t{7};
        }
        for (; s < e; ++s)
            bits[s >> 3] |= std::uint8_t(0x80u >> (s & 7));
    }
    // Combined into the row a byte at a time; the bits go shifted to where
    // the row's pixels lie, and the edge bytes keep what lies outside.
    const std::int32_t first = left - origin, last = right - 1 - origin;
    const std::size_t size = scratch_.size();
    std::int32_t j = first >> 3;
    if (mode == kCombineReplace && (first & 7) == 0) {
        // Byte-aligned replacing: the whole bytes are the bits as they are.
        const std::int32_t whole = (last - first + 1) >> 3;
        std::memcpy(row + j, bits, std::size_t(whole));
        j += whole;
    }
    for (; j <= last >> 3; ++j) {
        const std::int32_t d = j * 8 - first;   // where this row byte's first bit comes from
        std::uint32_t v = 0;
        if (d < 0) {
            v = std::uint32_t(bits[0]) >> -d;
        } else {
            const std::size_t k = std::size_t(d) >> 3;
            const std::uint32_t hi = bits[k], lo = k + 1 < size ? bits[k + 1] : 0;
            // Takes eight bits starting at bit d from two neighbouring scratch bytes. With first =
            // 3 the second row byte has d = 5 and receives scratch bits 5 to 12.
            v = ((hi << 8 | lo) >> (8 - (d & 7))) & 0xFF;
        }
        std::uint32_t m = 0xFF;
        // The mask keeps just the drawn columns. For first = 3 the first byte's mask is 0x1F; for
        // last = 12 the second byte's is 0xF8, which covers columns 8 to 12.
        if (j * 8 < first)
            m &= 0xFFu >> (first - j * 8);
        if (j * 8 + 7 > last)
            m &= 0xFF00u >> (last - j * 8 + 1);
        m &= 0xFF;
        std::uint8_t& b = row[j];
        switch (mode) {
        case kCombineReplace: b = std::uint8_t((b & ~m) | (v & m)); break;
        // The bits outside the mask are set to 1 for the AND, so the pixels beside the drawn part
        // stay as they are.
        case kCombineAnd: b = std::uint8_t(b & (v | ~m)); break;
        case kCombineOr: b = std::uint8_t(b | (v & m)); break;
        default: b = std::uint8_t(b ^ (v & m)); break;
        }
    }
}

// One row in grey: each output pixel gathers two neighbouring positions of
// the line scaled to twice the width, from two scaled lines when replacing.
void RunEnd::drawGrey(std::uint8_t* row, std::int32_t left, std::int32_t right, std::int32_t origin,
                      const Line* lines[2], std::uint32_t mode) const
{
    // Offset and scale are both doubled, so output pixel x corresponds to the half-columns 2x and
    // 2x + 1.
    const std::int64_t base = 2 * static_cast<std::int64_t>(map_.xOffset().value());
    const double scale = 2 * map_.xScale().value();
    auto secondColour = [&](const Line* line, std::int64_t u) {
        if (!line)
            return false;
        const std::vector<std::uint16_t>& p = line->positions;
        for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
            if (place(base, p[i], scale) > u)
                return false;
            if (u < place(base, p[i + 1], scale))
                return true;
        }
        return false;
    };
    // Along a row u only grows: each line keeps the run it stands in, so a
    // row costs its width plus its runs rather than their product. A
    // mirroring scale walks the runs from the start each time.
    std::size_t cursor[2] = {0, 0};
    auto secondColourFrom = [&](int l, std::int64_t u) {
        const Line* line = lines[l];
        if (!line)
            return false;
        if (scale <= 0)
            return secondColour(line, u);
        const std::vector<std::uint16_t>& p = line->positions;
        std::size_t& i = cursor[l];
        // Steps over runs that end at or before u; what remains is the one run that can contain u.
        // The cursor never goes back, which is why u has to grow along the row.
        while (i + 1 < p.size() && u >= place(base, p[i + 1], scale))
            i += 2;
        return i + 1 < p.size() && place(base, p[i], scale) <= u;
    };
    for (std::int32_t x = left; x < right; ++x) {
        std::uint8_t& b = row[x - origin];
        // Replacing takes four samples a pixel, two half-columns from each of two lines; the
        // combining modes take two samples from the first line.
        const int sublines = mode == kCombineReplace ? 2 : 1;
        for (int l = 0; l < sublines; ++l)
            for (std::int64_t u = 2 * std::int64_t(x); u < 2 * std::int64_t(x) + 2; ++u) {
                const bool second = secondColourFrom(l, u);
                switch (mode) {
                case kCombineReplace:
                case kCombineAnd:
                    // Each sample outside the second colour darkens the pixel by one step. When
                    // replacing, the pixel starts at the 255 of readRect's fill, so two such
                    // samples out of four leave 48 and four leave 0.
                    if (!second)
                        b = std::uint8_t((b >> 1) & 0xF0);
                    break;
                case kCombineOr:
                    if (second)
                        b = std::uint8_t((b >> 1) & 0xF0);
                    break;
                default:
                    if (second)
                        b ^= 0xFF;
                    break;
                }
            }
    }
}

// delivered stays empty on an error, although rows drawn before it remain in the buffer. On
// success it is the whole clipped area, including rows for which no source line was found.
Error RunEnd::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                       Rect& delivered)
{
    delivered.clear();
    if (pending_)
        return pending_;
    if (!buffer)
        return VEXA_ERROR(kErrBadArgument);
    if (mode > kCombineXor)
        return VEXA_ERROR(kErrBadValue);
    Rect area = requested;
    area.intersectWith(bufferRect);
    area.intersectWith(target_);
    if (area.isEmpty())
        return 0;
    std::uint32_t stride = 0;
    if (Error e = ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(bufferRect.width), stride, 4))
        return VEXA_SITE(e);
    // The area is set to ones before drawing. The grey steps count down from this value, and rows
    // without a source line keep it.
    if (mode == kCombineReplace) {
        const std::uint8_t ones = 255;
        ImgFill::fill(depth_, buffer, bufferRect, area, &ones);
    }
    const bool wholeRows = area.width == bufferRect.width && area.width == target_.width;
    // The grey values are exchanged only when replacing, since the other modes build on whatever
    // the buffer held and need not yield the five known levels.
    const bool remap = depth_ == 8 && mode == kCombineReplace && !fastPath_ && wholeRows && greyConfigured_;
    const std::int64_t yBase = static_cast<std::int64_t>(map_.yOffset().value());
    const double yScale = map_.yScale().value();
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Rows go downwards because lineAt can only read forward.
    for (std::int32_t y = area.y; y < area.y + area.height; ++y) {
        std::uint8_t* row = out + std::size_t(y - bufferRect.y) * stride;
        if (depth_ == 1) {
            const Line* line = nullptr;
            if (Error e = lineAt(sourceLine(y, yBase, yScale), line))
                return e;
            if (!line) {
                // Once the source has ended and its buffer is empty, no lower row can find a line.
                // In other cases a missing line affects only this row.
                if (ended_ && held_ == used_)
                    break;   // the source ended: the rest keeps its fill
                continue;
            }
            drawBits(row, area.x, area.x + area.width, bufferRect.x, *line, mode);
            continue;
        }
        const Line* lines[2] = {};
        const std::int64_t first = sourceLine(2 * std::int64_t(y), 2 * yBase, 2 * yScale);
        const std::int64_t second = sourceLine(2 * std::int64_t(y) + 1, 2 * yBase, 2 * yScale);
        if (Error e = lineAt(first, lines[0]))
            return e;
        if (Error e = lineAt(second, lines[1]))
            return e;
        if (!lines[0] && !lines[1])
            continue;
        // A source that ends between the two halves has its last line used for both.
        if (!lines[1])
            lines[1] = lines[0];
        drawGrey(row, area.x, area.x + area.width, bufferRect.x, lines, mode);
        if (remap)
            for (std::int32_t x = area.x; x < area.x + area.width; ++x) {
                std::uint8_t& b = row[x - bufferRect.x];
                // The search stops at the first match, so a value just put in is not taken for
                // another level: if 255 is shown as 112, that 112 must not be exchanged again.
                for (int k = 0; k < 5; ++k)
                    if (b == kLevels[k]) {
                        b = grey_[k];
                        break;
                    }
            }
    }
    delivered = area;
    return 0;
}

// --- Run2Img ---

Run2Img::Run2Img(RunSrc* runs, const Map* map, std::uint16_t depth, std::uint16_t planes, const Rect& clip)
    : clip_(clip)
{
    // Ownership of runs passes to this object with the call, so it has to be deleted here too,
    // where no RunEnd exists to do it.
    if ((depth != 1 && depth != 8) || planes != 1 || !map) {
        delete runs;
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    image_ = new RunEnd(runs, depth, *map);
    if (!image_) {
        delete runs;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (Error e = image_->pendingError()) {
        // The error is taken over before the image goes; deleting the image also deletes runs.
        // From then on image_ is null and the other methods answer with pending_.
        pending_ = VEXA_SITE(e);
        delete image_;
        image_ = nullptr;
    }
}

Run2Img::~Run2Img() { delete image_; }

Error Run2Img::getBitsPerPixel(std::uint16_t& depth)
{
    depth = 0;
    return image_ ? image_->getBitsPerPixel(depth) : pending_;
}

Error Run2Img::getExtent(Rect& extent)
{
    // This is the whole mapped rectangle; the clip narrows readRect but not the reported extent.
    extent = Rect{};
    return image_ ? image_->getExtent(extent) : pending_;
}

Error Run2Img::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                        Rect& delivered)
{
    delivered.clear();
    if (!image_)
        return pending_;
    Rect wanted = requested;
    // The clip is in the same target coordinates as the request. RunEnd then cuts the result
    // further to the buffer and to its own extent, and an empty rest delivers nothing without an
    // error.
    wanted.intersectWith(clip_);
    const Error e = image_->readRect(buffer, bufferRect, wanted, mode, delivered);
    return e ? VEXA_SITE(e) : 0;
}

const ColInfo* Run2Img::getColInfo() { return image_ ? image_->getColInfo() : nullptr; }

} // namespace vexa
