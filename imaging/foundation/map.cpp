// imaging/foundation/map.cpp — mappings, scale steps and resolutions.

#include "imaging/foundation/map.h"

#include "imaging/foundation/vexaerr.h"

#include <algorithm>

#undef VEXA_UNIT
// Converts resolutions between units and maps rectangles and points between pixel spaces with one
// scale and one offset per axis. Resolutions convert by way of a count per inch, and a Map can
// take its scales from rectangles, from resolutions or from both. Mapping rounds up and unmapping
// rounds down, with the offset turned into an integer first. Changing a map drops its cached
// integer steps, and prepare rebuilds them when they are next asked for.
#define VEXA_UNIT "map"

namespace vexa {

namespace {

void badValue(int line) { makeError(kErrBadValue, VEXA_UNIT, line); }

// Inches per unit, for lengths: 1 cm is 50/127 inch.
struct UnitFactor {
    std::int32_t unit;
    std::int32_t num;
    std::int32_t den;
};
// Whole-number ratios let the reverse conversion simply swap the two parts: 254 in unit 0 is 254 *
// 50 / 127 = 100 inches, and 100 * 127 / 50 leads back.
constexpr UnitFactor kInchesPerUnit[] = {
    {0, 50, 127}, {1, 91, 508}, {4, 5, 127}, {6, 1, 6}, {8, 1, 1440},
};

double scaled(double value, std::int32_t unit, bool toInches)
{
    if (value == 0.0)
        return 0.0;
    for (const UnitFactor& f : kInchesPerUnit) {
        if (f.unit == unit) {
            const Ration factor = toInches ? Ration(f.num, f.den) : Ration(f.den, f.num);
            return value * Float(factor).value();
        }
    }
    return value;   // the inch, and codes outside the table
}

std::int32_t floorMod(std::int64_t a, std::int32_t m)
{
    if (m == 0)
        return 0;
    std::int64_t r = a % m;
    // The % operator keeps the sign of a: -7 % 3 is -1, and adding 3 gives 2, so a positive m
    // yields 0 to m - 1.
    if (r < 0)
        r += m;
    return static_cast<std::int32_t>(r);
}

} // namespace

std::int32_t unitFromApi(std::int32_t apiUnit)
{
    constexpr std::int32_t kInternal[] = {2, 0, 7, 3, 4, 6, 1, 8};
    return apiUnit >= 0 && apiUnit < 8 ? kInternal[apiUnit] : apiUnit;
}

double UnitToInches(double value, std::int32_t unit) { return scaled(value, unit, true); }
double InchesToUnit(double value, std::int32_t unit) { return scaled(value, unit, false); }

// Resolutions count pixels per unit: a count per centimetre is 127/50 times
// as many per inch, the inverse of the length factor. Anything converted into
// pixels is 1.0, and a value stored in pixels converts as inches.
Float Resolution::convert(std::int32_t unit) const
{
    // Tested before the pixel case, so a value held in pixels and asked for in pixels is returned
    // as it is and not as 1.0.
    if (unit == unit_)
        return value_;
    if (unit == kUnitPixel)
        return 1.0;
    const std::int32_t from = unit_ == kUnitPixel ? kUnitInch : unit_;
    // The length helpers run in reverse because these are counts: 100 per centimetre becomes 100 *
    // 127 / 50 = 254 per inch.
    const double perInch = InchesToUnit(value_.value(), from);
    return UnitToInches(perInch, unit);
}

void Resolution::set(Float value, std::int32_t unit, Resolution* copy)
{
    value_ = value;
    unit_ = unit;
    if (copy)
        *copy = *this;
}

Resolution& Resolution::operator+=(const Resolution& o)
{
    // The result keeps this object's unit: 254 per inch plus 100 per centimetre is 254 + 254 = 508
    // per inch. The other three operators convert the same way.
    value_ += inMyUnit(o);
    return *this;
}
Resolution& Resolution::operator-=(const Resolution& o)
{
    value_ -= inMyUnit(o);
    return *this;
}
Resolution& Resolution::operator*=(const Resolution& o)
{
    value_ *= inMyUnit(o);
    return *this;
}
Resolution& Resolution::operator/=(const Resolution& o)
{
    value_ /= inMyUnit(o);
    return *this;
}

double Resolution::inches() const { return convert(kUnitInch).value(); }

// Map.

Map::Map(Float xScale, Float xOffset, Float yScale, Float yOffset)
    : xScale_(xScale), xOffset_(xOffset), yScale_(yScale), yOffset_(yOffset)
{
    if (xScale.isZero() || yScale.isZero())
        badValue(__LINE__);
}

// Inner 2x + 3 and outer 5x + 1 give scale 10 and offset 5 * 3 + 1 = 16, so 4 goes to 56, just as
// it does by way of 11.
Map::Map(const Map& outer, const Map& inner)
    : xScale_(outer.xScale_ * inner.xScale_), xOffset_(outer.xScale_ * inner.xOffset_ + outer.xOffset_),
      yScale_(outer.yScale_ * inner.yScale_), yOffset_(outer.yScale_ * inner.yOffset_ + outer.yOffset_)
{
    if (outer.xScale_.isZero() || outer.yScale_.isZero() || inner.xScale_.isZero() || inner.yScale_.isZero() ||
        xScale_.isZero() || yScale_.isZero())
        badValue(__LINE__);
}

void Map::setRects(const Rect& from, const Rect& to)
{
    if (from.isEmpty() || to.isEmpty())
        badValue(__LINE__);
    xScale_ = Float(to.width) / Float(from.width);
    // Makes from.x land on to.x: x 10, width 100 onto x 20, width 50 gives scale 0.5 and offset 20
    // - 5 = 15.
    xOffset_ = Float(to.x) - xScale_ * Float(from.x);
    yScale_ = Float(to.height) / Float(from.height);
    yOffset_ = Float(to.y) - yScale_ * Float(from.y);
    // Without this the step getters would go on returning the ratio of the old scale.
    changed();
}

void Map::setFromResolutions(Float xOffset, Float yOffset, const Resolution& sourceX, const Resolution& sourceY,
                             const Resolution& targetX, const Resolution& targetY)
{
    xScale_ = targetX.convert(kUnitInch) / sourceX.convert(kUnitInch);
    yScale_ = targetY.convert(kUnitInch) / sourceY.convert(kUnitInch);
    xOffset_ = xOffset;
    yOffset_ = yOffset;
    changed();
}

void Map::setFit(const Rect& from, const Resolution& fromX, const Resolution& fromY, const Rect& to,
                 const Resolution& toX, const Resolution& toY)
{
    const double fromXPerInch = fromX.convert(kUnitInch).value(), fromYPerInch = fromY.convert(kUnitInch).value();
    const double toXPerInch = toX.convert(kUnitInch).value(), toYPerInch = toY.convert(kUnitInch).value();
    if (from.width == 0 || from.height == 0 || fromXPerInch == 0 || fromYPerInch == 0 || toXPerInch == 0 ||
        toYPerInch == 0) {
        badValue(__LINE__);
        return;
    }
    // Physical sizes in inches, and the one factor that fits both axes.
    const double across = (to.width / toXPerInch) / (from.width / fromXPerInch);
    const double down = (to.height / toYPerInch) / (from.height / fromYPerInch);
    // The smaller factor lets the whole source fit. 600 x 600 at 300 per inch into 400 x 800 at
    // 100 per inch gives across 2 and down 4; taking 2, the result is 400 x 400 and the spare
    // space lies below it.
    const double fit = across < down ? across : down;
    xScale_ = fit * toXPerInch / fromXPerInch;
    yScale_ = fit * toYPerInch / fromYPerInch;
    xOffset_ = to.x - from.x * xScale_.value();
    yOffset_ = to.y - from.y * yScale_.value();
    changed();
}

void Map::invert()
{
    if (xScale_.isZero() || yScale_.isZero())
        badValue(__LINE__);
    xScale_ = Float(1.0) / xScale_;
    // Solving y = s * x + o for x gives the offset -o / s, so xScale_ must already be inverted
    // here: scale 2 and offset 6 become 0.5 and -3.
    xOffset_ = Float(-xOffset_.value()) * xScale_;
    yScale_ = Float(1.0) / yScale_;
    yOffset_ = Float(-yOffset_.value()) * yScale_;
    changed();
}

// Both edges round up, so neighbours meet without a gap: at scale 0.5 and no offset, x 3, width 4
// maps to 2 up to 4, and a neighbour at 7 starts at 4.
Rect Map::mapRect(const Rect& r, const Rect& c, bool useClip) const
{
    if (r.isEmpty() || (useClip && c.isEmpty()))
        return Rect{};
    const std::int64_t x0 = xOffset_.toLong(), y0 = yOffset_.toLong();
    auto at = [](std::int64_t origin, std::int64_t v, const Float& scale) {
        return origin + (Float(static_cast<double>(v)) * scale).ceil();
    };
    std::int64_t left = at(x0, r.x, xScale_);
    std::int64_t top = at(y0, r.y, yScale_);
    std::int64_t right = at(x0, std::int64_t{r.x} + r.width, xScale_);
    std::int64_t bottom = at(y0, std::int64_t{r.y} + r.height, yScale_);
    if (useClip) {
        left = std::max<std::int64_t>(left, c.x);
        top = std::max<std::int64_t>(top, c.y);
        right = std::min<std::int64_t>(right, std::int64_t{c.x} + c.width);
        bottom = std::min<std::int64_t>(bottom, std::int64_t{c.y} + c.height);
    }
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(std::max<std::int64_t>(1, right - left)),
                static_cast<std::int32_t>(top), static_cast<std::int32_t>(std::max<std::int64_t>(1, bottom - top))};
}

Rect Map::unmapRect(const Rect& r, const Rect& c, bool useClip) const
{
    if (r.isEmpty() || (useClip && c.isEmpty()))
        return Rect{};
    const std::int64_t x0 = xOffset_.toLong(), y0 = yOffset_.toLong();
    auto back = [](std::int64_t v, std::int64_t origin, const Float& scale) {
        return static_cast<std::int64_t>((Float(static_cast<double>(v - origin)) / scale).floor());
    };
    std::int64_t left = back(r.x, x0, xScale_);
    std::int64_t top = back(r.y, y0, yScale_);
    // Takes the last pixel inside, hence the - 1 here and in the clip, and the + 1 in the size. At
    // scale 2 and no offset, x 5, width 3 ends at pixel 7 and comes from source pixels 2 to 3, a
    // width of 2.
    std::int64_t right = back(std::int64_t{r.x} + r.width - 1, x0, xScale_);
    std::int64_t bottom = back(std::int64_t{r.y} + r.height - 1, y0, yScale_);
    if (useClip) {
        left = std::max<std::int64_t>(left, c.x);
        top = std::max<std::int64_t>(top, c.y);
        right = std::min<std::int64_t>(right, std::int64_t{c.x} + c.width - 1);
        bottom = std::min<std::int64_t>(bottom, std::int64_t{c.y} + c.height - 1);
    }
    const std::int64_t w = right - left + 1, h = bottom - top + 1;
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(w < 1 ? 1 : w),
                static_cast<std::int32_t>(top), static_cast<std::int32_t>(h < 1 ? 1 : h)};
}

Point Map::mapPoint(Point p) const
{
    return Point{xOffset_.toLong() + (Float(p.x) * xScale_).ceil(), yOffset_.toLong() + (Float(p.y) * yScale_).ceil()};
}

Point Map::unmapPoint(Point p) const
{
    // Not an exact inverse of mapPoint when shrinking: at scale 0.5 and no offset, 3 maps to 2,
    // and 2 comes back as 4.
    return Point{(Float(static_cast<double>(std::int64_t{p.x} - xOffset_.toLong())) / xScale_).floor(),
                 (Float(static_cast<double>(std::int64_t{p.y} - yOffset_.toLong())) / yScale_).floor()};
}

void Map::prepare()
{
    const Ration x = xScale_.toRation(), y = yScale_.toRation();
    // The widths and heights hold a ratio, not an area: at scale 2/5, 5 source pixels go with 2
    // target pixels. getScaleSteps then advances 2 whole source pixels and 1/2 per target pixel.
    sourceStep_ = Rect{0, x.denominator(), 0, y.denominator()};
    targetStep_ = Rect{xOffset_.toLong(), x.numerator(), yOffset_.toLong(), y.numerator()};
    cacheValid_ = true;
}

const Rect& Map::sourceStep()
{
    if (!cacheValid_)
        prepare();
    return sourceStep_;
}

const Rect& Map::targetStep()
{
    if (!cacheValid_)
        prepare();
    return targetStep_;
}

ScaleSteps Map::getScaleSteps(Point origin)
{
    if (!cacheValid_)
        prepare();
    ScaleSteps s{};
    auto axis = [](std::int32_t d, std::int32_t n, std::int32_t& whole, std::int32_t& remainder,
                   std::int32_t& denominator) {
        whole = n != 0 ? d / n : 0;
        remainder = n != 0 ? d % n : 0;
        denominator = n;
        // Only the fraction is approximated; the whole part is already split off and stays exact.
        if (denominator >= 32768 || remainder >= 32768)
            Ration::approximate(denominator, 0x7FFF, remainder);
    };
    axis(sourceStep_.width, targetStep_.width, s.xWhole, s.xRemainder, s.xDenominator);
    axis(sourceStep_.height, targetStep_.height, s.yWhole, s.yRemainder, s.yDenominator);
    const Point m = mapPoint(origin);
    // At scale 3 and no offset the remainder is 1 over 3; origin 1 maps to 3, and 1 * (1 - 3) = -2
    // becomes phase 1. The product is taken in 64 bits because it can outgrow 32.
    s.xPhase = floorMod(std::int64_t{s.xRemainder} * (std::int64_t{origin.x} - m.x), s.xDenominator);
    s.yPhase = floorMod(std::int64_t{s.yRemainder} * (std::int64_t{origin.y} - m.y), s.yDenominator);
    return s;
}

} // namespace vexa
