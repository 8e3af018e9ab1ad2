// imaging/foundation/numbers.h — the toolkit's numbers: doubles with its
// rounding rules, and exact fractions of 32-bit integers.
//
// A `Ration` is kept reduced with the sign in the numerator; a zero
// denominator stands for an infinite value (+-1/0). Its arithmetic is exact
// while every product and sum stays within 32767 squared and falls back to a
// continued-fraction approximation beyond, so it never fails.
#pragma once

#include <cstdint>

namespace vexa {

class Ration {
public:
    static constexpr std::int32_t kBound = 1073676289;   // 32767 * 32767

    Ration() = default;
    Ration(std::int32_t numerator, std::int32_t denominator);

    std::int32_t numerator() const { return num_; }
    std::int32_t denominator() const { return den_; }

    // Exact steps within the bound; false (out unchanged) when they would pass it.
    static bool checkedMul(std::int32_t& out, std::int32_t a, std::int32_t b);
    static bool checkedAdd(std::int32_t& out, std::int32_t a, std::int32_t b);
    static std::int32_t gcd(std::int32_t a, std::int32_t b);
    static std::int32_t lcm(std::int32_t a, std::int32_t b);

    static Ration fromDouble(double x);
    // The best fraction of n/d whose terms stay within +-limit; true when the
    // result differs from n/d.
    static bool approximate(std::int32_t& n, std::int32_t limit, std::int32_t& d);

    Ration& operator*=(const Ration& other);
    Ration& operator/=(const Ration& other);
    Ration& operator+=(const Ration& other);
    Ration& operator-=(const Ration& other);
    Ration operator+(const Ration& other) const { return Ration(*this) += other; }
    Ration operator-(const Ration& other) const { return Ration(*this) -= other; }
    Ration operator*(const Ration& other) const { return Ration(*this) *= other; }
    Ration operator/(const Ration& other) const { return Ration(*this) /= other; }
    Ration& operator++();
    Ration& operator--();
    void invert();
    Ration negated() const;

    bool operator==(const Ration& other) const { return num_ == other.num_ && den_ == other.den_; }
    bool operator!=(const Ration& other) const { return !(*this == other); }
    bool operator<(const Ration& other) const;
    bool operator>=(const Ration& other) const { return !(*this < other); }

    // The nearest integer, halves away from zero.
    std::int32_t rounded() const;
    // Brings a and b to their least common denominator.
    static void toCommonDenominator(Ration& a, Ration& b);
    // Reduces the stored terms in place (a zero denominator becomes 0/1).
    void reduce();
    double toDouble() const { return static_cast<double>(num_) / den_; }

private:
    struct Raw {};
    Ration(Raw, std::int32_t n, std::int32_t d) : num_(n), den_(d) {}
    static Ration normalise(std::int32_t a, std::int32_t b);

    std::int32_t num_ = 0;
    std::int32_t den_ = 1;
};

class Float {
public:
    Float() = default;
    Float(double value) : value_(value) {}
    // a / b; a zero divisor is recorded (bad value) and the value is the
    // IEEE quotient.
    Float(std::int32_t a, std::int32_t b);
    explicit Float(const Ration& r);
    static Float fromRationUnchecked(const Ration& r);

    double value() const { return value_; }
    std::int32_t toLong() const;
    // Ceiling of (value - 1e-10) and floor of (value + 1e-10).
    std::int32_t ceil() const;
    std::int32_t floor() const;
    // Halves away from zero.
    std::int32_t round() const;

    bool operator==(const Float& o) const { return value_ == o.value_; }
    bool operator!=(const Float& o) const { return value_ != o.value_; }
    bool operator<(const Float& o) const { return value_ < o.value_; }
    bool operator<=(const Float& o) const { return value_ <= o.value_; }
    bool operator>(const Float& o) const { return value_ > o.value_; }
    bool operator>=(const Float& o) const { return value_ >= o.value_; }
    bool isZero() const { return value_ == 0.0; }
    const Float* isNonZero() const { return value_ != 0.0 ? this : nullptr; }

    Float operator+(const Float& o) const { return value_ + o.value_; }
    Float operator-(const Float& o) const { return value_ - o.value_; }
    Float operator*(const Float& o) const { return value_ * o.value_; }
    Float operator/(const Float& o) const;
    Float& operator+=(const Float& o) { value_ += o.value_; return *this; }
    Float& operator-=(const Float& o) { value_ -= o.value_; return *this; }
    Float& operator*=(const Float& o) { value_ *= o.value_; return *this; }
    Float& operator/=(const Float& o);
    void negate(Float& out) const { out.value_ = -value_; }
    void invert();
    Float increment() { value_ += 1.0; return *this; }
    Float decrement() { value_ -= 1.0; return *this; }

    Ration toRation() const;
    std::int32_t numerator() const { return toRation().numerator(); }
    std::int32_t denominator() const { return toRation().denominator(); }

private:
    double value_ = 0.0;
};

} // namespace vexa
