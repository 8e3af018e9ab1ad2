// imaging/foundation/numbers.cpp — Float and Ration.

#include "imaging/foundation/numbers.h"

#include "imaging/foundation/vexaerr.h"

#include <cmath>
#include <cstdlib>

#undef VEXA_UNIT
#define VEXA_UNIT "ration"

namespace vexa {

namespace {

constexpr const char* kFloatUnit = "float";
constexpr double kTolerance = 1e-10;
constexpr double kSmallest = 9.313794206365304e-10;
constexpr int kMaxTerms = 64;

std::int64_t magnitude(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }
std::int32_t signOf(std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The processor's truncating conversion: values it cannot hold (NaN, out of
// range) give the "integer indefinite" 0x80000000.
std::int32_t truncated(double v)
{
    if (!(v >= -2147483648.0 && v < 2147483648.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

void badValue(const char* unit, int line) { makeError(kErrBadValue, unit, line); }

// One step of the convergents h/k: next = t * current + previous for both
// terms, by the checked steps. False when a step would pass the bound.
bool nextConvergent(std::int32_t t, std::int32_t h, std::int32_t hp, std::int32_t k, std::int32_t kp,
                    std::int32_t& nh, std::int32_t& nk)
{
    std::int32_t ph = 0, pk = 0;
    return Ration::checkedMul(ph, t, h) && Ration::checkedAdd(nh, ph, hp) && Ration::checkedMul(pk, t, k) &&
           Ration::checkedAdd(nk, pk, kp);
}

// The convergents of a/b by Euclid's algorithm with truncating division,
// each step checked; with a limit, a convergent whose terms pass it is not
// taken either. Ends at the last accepted convergent h/k, the sign moved to
// the numerator.
void euclidConvergents(std::int64_t x, std::int64_t y, std::int64_t limit, std::int32_t& hOut, std::int32_t& kOut)
{
    std::int32_t h = 1, hp = 0, k = 0, kp = 1;
    while (true) {
        const std::int64_t q = x / y;
        std::int32_t nh = 0, nk = 0;
        if (q > INT32_MAX || q < INT32_MIN || !nextConvergent(static_cast<std::int32_t>(q), h, hp, k, kp, nh, nk) ||
            (limit && (magnitude(nh) > limit || magnitude(nk) > limit)))
            break;
        hp = h;
        h = nh;
        kp = k;
        k = nk;
        const std::int64_t r = x - q * y;
        if (r == 0)
            break;
        x = y;
        y = r;
    }
    if (k < 0) {
        h = -h;
        k = -k;
    }
    hOut = h;
    kOut = k;
}

} // namespace

bool Ration::checkedMul(std::int32_t& out, std::int32_t a, std::int32_t b)
{
    if (b != 0 && magnitude(a) >= kBound / magnitude(b))
        return false;
    out = a * b;
    return true;
}

bool Ration::checkedAdd(std::int32_t& out, std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if ((a < 0 && b < 0 && sum < -kBound) || (a > 0 && b > 0 && sum > kBound))
        return false;
    out = static_cast<std::int32_t>(sum);
    return true;
}

std::int32_t Ration::gcd(std::int32_t a, std::int32_t b)
{
    std::int64_t x = a, y = b;
    while (y != 0) {
        const std::int64_t r = x % y;
        x = y;
        y = r;
    }
    if (x == 0)
        badValue(VEXA_UNIT, __LINE__);
    return static_cast<std::int32_t>(x);
}

std::int32_t Ration::lcm(std::int32_t a, std::int32_t b)
{
    const std::int32_t g = gcd(a, b);
    return g == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(a) * (b / g));
}

Ration Ration::normalise(std::int32_t a, std::int32_t b)
{
    if (a == 0 || b == 0)
        return Ration(Raw{}, signOf(a), b != 0 ? 1 : 0);
    std::int32_t h = 0, k = 0;
    euclidConvergents(a, b, 0, h, k);
    return Ration(Raw{}, h, k);
}

Ration::Ration(std::int32_t numerator, std::int32_t denominator) { *this = normalise(numerator, denominator); }

Ration Ration::fromDouble(double x)
{
    if (x < -kBound || x > kBound)
        return Ration(Raw{}, 1, 0);
    if (std::fabs(x) < kSmallest)
        return Ration(Raw{}, 0, 1);
    std::int32_t h = 1, hp = 0, k = 0, kp = 1;
    double d = x;
    for (int term = 0; term < kMaxTerms; ++term) {
        if (!(std::fabs(d) < kBound))
            break;   // the term could not pass the checked steps
        const auto t = static_cast<std::int32_t>(d);
        std::int32_t nh = 0, nk = 0;
        if (!nextConvergent(t, h, hp, k, kp, nh, nk))
            break;
        hp = h;
        h = nh;
        kp = k;
        k = nk;
        const double rest = d - t;
        if (rest == 0.0)
            break;   // an exact binary fraction ends here
        d = 1.0 / rest;
    }
    if (k < 0) {
        h = -h;
        k = -k;
    }
    return Ration(Raw{}, h, k);
}

bool Ration::approximate(std::int32_t& n, std::int32_t limitIn, std::int32_t& d)
{
    const std::int32_t limit = limitIn < 0 ? -limitIn : limitIn;
    const std::int32_t n0 = n, d0 = d;
    if (n == 0 || d == 0) {
        if (d == 0) {
            n = n >= 0 ? limit : -limit;
            d = 1;
        } else {
            n = 0;
            d = 1;
        }
        return n != n0 || d != d0;
    }
    std::int32_t h = 0, k = 0;
    euclidConvergents(n, d, limit, h, k);
    if (k == 0) {
        h = h >= 0 ? limit : -limit;
        k = 1;
    }
    n = h;
    d = k;
    return n != n0 || d != d0;
}

Ration& Ration::operator*=(const Ration& o)
{
    std::int32_t pn = 0, pd = 0;
    if (checkedMul(pn, num_, o.num_) && checkedMul(pd, den_, o.den_)) {
        *this = normalise(pn, pd);
        return *this;
    }
    const Ration x = normalise(num_, o.den_);
    const Ration y = normalise(o.num_, den_);
    if (checkedMul(pn, x.num_, y.num_) && checkedMul(pd, x.den_, y.den_)) {
        *this = Ration(Raw{}, pn, pd);
        return *this;
    }
    if (den_ == 0 || o.den_ == 0)
        badValue(VEXA_UNIT, __LINE__);
    *this = fromDouble((static_cast<double>(num_) / den_) * (static_cast<double>(o.num_) / o.den_));
    return *this;
}

void Ration::invert()
{
    std::int32_t n = den_, d = num_;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    num_ = n;
    den_ = d;
}

Ration Ration::negated() const { return Ration(Raw{}, -num_, den_); }

Ration& Ration::operator/=(const Ration& o)
{
    Ration inverse = o;
    inverse.invert();
    return *this *= inverse;
}

Ration& Ration::operator+=(const Ration& o)
{
    const std::int32_t a = num_, b = den_, c = o.num_, d = o.den_;
    std::int32_t bd = 0, ad = 0, cb = 0, sum = 0;
    if (checkedMul(bd, b, d) && checkedMul(ad, a, d) && checkedMul(cb, c, b) && checkedAdd(sum, cb, ad)) {
        *this = normalise(sum, bd);
        return *this;
    }
    if (b != 0 && d != 0) {
        const std::int32_t g = gcd(b, d);
        if (g != 0 && checkedMul(bd, b, d / g) && checkedMul(ad, a, d / g) && checkedMul(cb, c, b / g) &&
            checkedAdd(sum, cb, ad)) {
            *this = normalise(sum, bd);
            return *this;
        }
    } else {
        badValue(VEXA_UNIT, __LINE__);
    }
    *this = fromDouble(static_cast<double>(a) / b + static_cast<double>(c) / d);
    return *this;
}

Ration& Ration::operator-=(const Ration& o) { return *this += o.negated(); }

Ration& Ration::operator++()
{
    std::int32_t n = 0;
    if (checkedAdd(n, num_, den_))
        num_ = n;
    else
        *this = Ration(Raw{}, num_ < 0 ? -kBound : kBound, 1);
    return *this;
}

Ration& Ration::operator--()
{
    std::int32_t n = 0;
    if (checkedAdd(n, num_, -den_))
        num_ = n;
    else
        *this = Ration(Raw{}, num_ < 0 ? -kBound : kBound, 1);
    return *this;
}

bool Ration::operator<(const Ration& o) const
{
    if (o.num_ == 0)
        return num_ < 0;   // no quotient to look at: the sign decides
    Ration q = *this;
    q /= o;
    return o.num_ > 0 ? q.num_ < q.den_ : q.num_ > q.den_;
}

std::int32_t Ration::rounded() const
{
    if (den_ == 0)
        return kBound;
    std::int32_t sum = 0;
    const std::int32_t half = den_ / 2;
    if (checkedAdd(sum, num_, num_ < 0 ? -half : half))
        return sum / den_;
    const double v = static_cast<double>(num_) / den_;
    return truncated(v < 0 ? v - 0.5 : v + 0.5);
}

void Ration::toCommonDenominator(Ration& a, Ration& b)
{
    if (a.den_ == 0 || b.den_ == 0) {
        badValue(VEXA_UNIT, __LINE__);
        return;
    }
    const std::int32_t l = lcm(a.den_, b.den_);
    if (l == 0)
        return;
    const std::int64_t an = static_cast<std::int64_t>(a.num_) * (l / a.den_);
    const std::int64_t bn = static_cast<std::int64_t>(b.num_) * (l / b.den_);
    if (an < INT32_MIN || an > INT32_MAX || bn < INT32_MIN || bn > INT32_MAX)
        return;   // the terms would not fit: both stay as they are
    a = Ration(Raw{}, static_cast<std::int32_t>(an), l);
    b = Ration(Raw{}, static_cast<std::int32_t>(bn), l);
}

void Ration::reduce()
{
    if (den_ == 0) {
        num_ = 0;
        den_ = 1;
        return;
    }
    std::int32_t g = gcd(num_, den_);
    if (g < 0)
        g = -g;
    if (g == 0)
        return;
    num_ /= g;
    den_ /= g;
    if (den_ < 0) {
        num_ = -num_;
        den_ = -den_;
    }
}

// Float.

Float::Float(std::int32_t a, std::int32_t b) : value_(static_cast<double>(a) / b)
{
    if (b == 0)
        badValue(kFloatUnit, __LINE__);
}

Float::Float(const Ration& r) : value_(static_cast<double>(r.numerator()) / r.denominator())
{
    if (r.denominator() == 0)
        badValue(kFloatUnit, __LINE__);
}

Float Float::fromRationUnchecked(const Ration& r)
{
    return Float(static_cast<double>(r.numerator()) / r.denominator());
}

std::int32_t Float::toLong() const { return truncated(value_); }
std::int32_t Float::ceil() const { return truncated(std::ceil(value_ - kTolerance)); }
std::int32_t Float::floor() const { return truncated(std::floor(value_ + kTolerance)); }
std::int32_t Float::round() const { return truncated(value_ >= 0 ? value_ + 0.5 : value_ - 0.5); }

Float Float::operator/(const Float& o) const
{
    if (o.value_ == 0.0)
        badValue(kFloatUnit, __LINE__);
    return value_ / o.value_;
}

Float& Float::operator/=(const Float& o)
{
    if (o.value_ == 0.0)
        badValue(kFloatUnit, __LINE__);
    value_ /= o.value_;
    return *this;
}

void Float::invert()
{
    if (value_ == 0.0)
        badValue(kFloatUnit, __LINE__);
    value_ = 1.0 / value_;
}

Ration Float::toRation() const
{
    const std::int32_t s = value_ < 0 ? -1 : 1;
    double a = std::fabs(value_);
    if (a > 1) {
        a += 5e-8;
        if (a >= 1e7)
            return Ration(s * 10000000, 1);
        int digits = 1;
        for (double p = 10; a >= p && digits < 7; p *= 10)
            ++digits;
        std::int32_t scale = 1;
        for (int i = 0; i < 8 - digits; ++i)
            scale *= 10;   // 10 to the power 7 - (digits - 1)
        return Ration(s * static_cast<std::int32_t>(a * scale), scale);
    }
    std::int32_t n = 0;
    if (a > 1e-7)
        n = static_cast<std::int32_t>(a * 1e7);
    else if (a != 0)
        n = 1;
    return Ration(s * n, 10000000);
}

} // namespace vexa
