// imaging/foundation/map.h — linear mappings between pixel spaces, and
// resolutions with their units.
//
// A Map takes source coordinates to target ones (target = offset + scale *
// source, per axis) with the toolkit's rounding: rectangles map to the
// pixels they touch and are never smaller than 1 x 1 unless empty.
// Resolutions convert between units through inches.
#pragma once

#include "imaging/foundation/numbers.h"
#include "imaging/raster/rect.h"

#include <cstdint>

namespace vexa {

// Internal unit codes: 2 is the inch, 7 the pixel.
enum : std::int32_t {
    kUnitInch = 2,
    kUnitPixel = 7,
};

// The exported interface's unit codes 0 to 7 as internal codes; other codes
// pass unchanged.
std::int32_t unitFromApi(std::int32_t apiUnit);

double UnitToInches(double value, std::int32_t unit);
double InchesToUnit(double value, std::int32_t unit);

class Resolution {
public:
    Resolution() = default;
    Resolution(Float value, std::int32_t unit) : value_(value), unit_(unit) {}
    void set(Float value, std::int32_t unit, Resolution* copy = nullptr);
    void getValue(Float& out) const { out = value_; }
    Float value() const { return value_; }
    std::int32_t getUnit() const { return unit_; }
    // The value in another unit.
    Float convert(std::int32_t unit) const;

    Resolution& operator+=(const Resolution& o);
    Resolution& operator-=(const Resolution& o);
    Resolution& operator*=(const Resolution& o);
    Resolution& operator/=(const Resolution& o);
    Resolution operator+(const Resolution& o) const { return Resolution(*this) += o; }
    Resolution operator-(const Resolution& o) const { return Resolution(*this) -= o; }
    Resolution operator*(const Resolution& o) const { return Resolution(*this) *= o; }
    Resolution operator/(const Resolution& o) const { return Resolution(*this) /= o; }
    Resolution operator++() { value_ += 1.0; return *this; }
    Resolution operator--() { value_ -= 1.0; return *this; }

    bool operator==(const Resolution& o) const { return inches() == o.inches(); }
    bool operator!=(const Resolution& o) const { return inches() != o.inches(); }
    bool operator<(const Resolution& o) const { return inches() < o.inches(); }
    bool operator<=(const Resolution& o) const { return inches() <= o.inches(); }
    bool operator>(const Resolution& o) const { return inches() > o.inches(); }
    bool operator>=(const Resolution& o) const { return inches() >= o.inches(); }
    bool isZero() const { return value_.isZero(); }
    const Resolution* isNonZero() const { return value_.isZero() ? nullptr : this; }

private:
    double inches() const;
    Float inMyUnit(const Resolution& o) const { return o.unit_ == unit_ ? o.value_ : o.convert(unit_); }

    Float value_;
    std::int32_t unit_ = kUnitInch;
};

// The model's unit: a twentieth of a point.
constexpr double kTwipsPerInch = 1440.0;
inline const Resolution kTwips{kTwipsPerInch, kUnitInch};

// The dots an inch of a resolution.
inline double perInch(const Resolution& r) { return r.convert(kUnitInch).value(); }

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// What a scaler needs to step through the source: per axis, whole source
// pixels per target pixel, and the remainder carried over the denominator
// starting from the phase.
struct ScaleSteps {
    std::int32_t xWhole, yWhole;
    std::int32_t xRemainder, yRemainder;
    std::int32_t xDenominator, yDenominator;
    std::int32_t xPhase, yPhase;
};

class Map {
public:
    Map() : Map(1.0, 0.0, 1.0, 0.0) {}
    Map(Float xScale, Float xOffset, Float yScale, Float yOffset);
    // The composition: inner first, then outer.
    Map(const Map& outer, const Map& inner);
    Map(const Rect& from, const Rect& to) { setRects(from, to); }

    void setRects(const Rect& from, const Rect& to);
    void setFromResolutions(Float xOffset, Float yOffset, const Resolution& sourceX, const Resolution& sourceY,
                            const Resolution& targetX, const Resolution& targetY);
    // Fits from (in its own units at its resolutions) into to (likewise),
    // keeping the aspect: both axes take the smaller of the two physical
    // scale factors, and the origins meet.
    void setFit(const Rect& from, const Resolution& fromX, const Resolution& fromY, const Rect& to,
                const Resolution& toX, const Resolution& toY);
    void invert();

    bool operator==(const Map& o) const
    {
        return xScale_ == o.xScale_ && xOffset_ == o.xOffset_ && yScale_ == o.yScale_ && yOffset_ == o.yOffset_;
    }
    bool operator!=(const Map& o) const { return !(*this == o); }

    Float xScale() const { return xScale_; }
    Float xOffset() const { return xOffset_; }
    Float yScale() const { return yScale_; }
    Float yOffset() const { return yOffset_; }

    Rect mapRect(const Rect& r, const Rect& clip = Rect{}, bool useClip = false) const;
    Rect unmapRect(const Rect& r, const Rect& clip = Rect{}, bool useClip = false) const;
    Point mapPoint(Point p) const;
    Point unmapPoint(Point p) const;

    void prepare();
    const Rect& sourceStep();
    const Rect& targetStep();
    ScaleSteps getScaleSteps(Point origin);

private:
    void changed() { cacheValid_ = false; }

    Float xScale_;
    Float xOffset_;
    Float yScale_;
    Float yOffset_;
    Rect sourceStep_;
    Rect targetStep_;
    bool cacheValid_ = false;
};

} // namespace vexa
