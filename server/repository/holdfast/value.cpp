// server/repository/holdfast/value.cpp — typed values, their literals and conversions.

#include "server/repository/holdfast/value.h"

#include "server/repository/holdfast/exception.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace hf {
namespace {

// Checks the textual forms of decimals, dates, times and timestamps, builds typed values from them
// and converts values from one type to another. The helpers up front only test or normalise text;
// the factories call them and throw kErrInvalidValue through this function when a literal is
// refused, so a date, time, timestamp or decimal value starts out with checked text. convertedTo()
// goes back through the same factories, which is why a converted value obeys the same rules as a
// fresh one. The kind decides which of the integer, real, text and shared fields counts, so a
// factory must set the kind and its field together.
[[noreturn]] void invalid(const std::string& what)
{
    throw Exception(kErrInvalidValue, what, 0, "value");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool digits(std::string_view s, std::size_t from, std::size_t count)
{
    // The length test comes first, so callers may ask for digits past the end of a short text and
    // get false.
    if (from + count > s.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!isDigit(s[i]))
            return false;
    return true;
}

// The number of count digits at from (checked by digits()).
int number(std::string_view s, std::size_t from, std::size_t count)
{
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// Accepts exactly ten characters with dashes at positions 4 and 7.
bool validDate(std::string_view s)
{
    if (s.size() != 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
        return false;
    int year = number(s, 0, 4), month = number(s, 5, 2), day = number(s, 8, 2);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays, and the order of the || terms keeps month 0 or
    // 13 from reading outside the table. February has 29 here; the leap year test below takes the
    // 29th back in other years.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    // 1900 divides by 100 but not by 400, so 1900-02-29 is refused; 2000-02-29 passes.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// "HH.MM.SS" (":" accepted as the separator).
bool validTime(std::string_view s)
{
    if (s.size() != 8 || !digits(s, 0, 2) || !digits(s, 3, 2) || !digits(s, 6, 2))
        return false;
    // Both separators must be the same: 10:20:30 passes, 10.20:30 does not.
    if ((s[2] != '.' && s[2] != ':') || s[5] != s[2])
        return false;
    return number(s, 0, 2) <= 23 && number(s, 3, 2) <= 59 && number(s, 6, 2) <= 59;
}

// A valid time normalised to dots.
std::optional<std::string> normalTime(std::string_view s)
{
    if (!validTime(s))
        return std::nullopt;
    std::string out(s);
    out[2] = out[5] = '.';
    return out;
}

// "yyyy-mm-dd-HH.MM.SS[.f…]" to "yyyy-mm-dd-HH.MM.SS.ffffff", built in
// place in out (every stored time stamp passes here as it is read); false
// when s is no time stamp.
bool timestampLiteral(std::string_view s)
{
    // The shortest form is 19 characters: ten of date, one dash or blank, eight of time. Testing
    // the size first keeps the substr calls and s[10] in range.
    if (s.size() < 19 || !validDate(s.substr(0, 10)) || (s[10] != '-' && s[10] != ' ') ||
        !validTime(s.substr(11, 8)))
        return false;
    // A fraction is a dot and one to six digits, so sizes 21 to 26 pass. Size 20 would be a dot
    // with nothing behind it and is refused.
    return !(s.size() > 19 && (s[19] != '.' || s.size() > 26 || s.size() == 20 || !digits(s, 20, s.size() - 20)));
}

// Expects out to be empty, since the fixed positions below count from its start. When s is
// refused, out is left untouched.
bool normalTimestampInto(std::string_view s, std::string& out)
{
    if (!timestampLiteral(s))
        return false;
    constexpr std::size_t kNormalLength = 26;
    out.reserve(kNormalLength);
    out.append(s.substr(0, 19));
    out[10] = '-';
    out[13] = out[16] = '.';
    if (s.size() > 19)
        out.append(s.substr(19));
    else
        out += '.';
    // Pads the fraction with zeros to six digits: 2024-02-29 10:20:30.5 becomes
    // 2024-02-29-10.20.30.500000. The fixed width lets convertedTo() cut out the date and the time
    // by position, and lets equal moments compare equal as text.
    out.resize(kNormalLength, '0');
    return true;
}

// One optional sign, digits and at most one dot; "5." and ".5" pass, while a lone sign or dot
// fails for want of a digit. Exponents are refused.
bool validDecimal(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    bool any = false, dot = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i]))
            any = true;
        else if (s[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    return any;
}

std::string trimmed(const std::string& s)
{
    // Text of nothing but blanks and tabs gives an empty string, which the number parsers then
    // refuse.
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

Link::Link(std::string typeName, const ItemPtr& source, ItemPtr target)
    : typeName_(std::move(typeName)), source_(source), target_(std::move(target))
{
}

void LinkCollection::removeAt(std::size_t index)
{
    // An unsigned index needs no lower check, and the upper one must precede erase, whose
    // behaviour is undefined at or past the end.
    if (index >= links_.size())
        throw Exception(kErrInvalidArgument, "link index out of range", 0, "LinkCollection");
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ItemList::removeAt(std::size_t index)
{
    if (index >= items_.size())
        throw Exception(kErrInvalidArgument, "item index out of range", 0, "ItemList");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

Value Value::text(std::string s)
{
    Value v;
    v.kind_ = ValueKind::Text;
    v.text_ = std::move(s);
    return v;
}

Value Value::shortInt(std::int16_t n)
{
    Value v;
    v.kind_ = ValueKind::Short;
    v.integer_ = n;
    return v;
}

Value Value::longInt(std::int32_t n)
{
    Value v;
    v.kind_ = ValueKind::Long;
    v.integer_ = n;
    return v;
}

Value Value::dbl(double d)
{
    Value v;
    v.kind_ = ValueKind::Double;
    v.real_ = d;
    return v;
}

// Keeps the trimmed text beside its double. The text is what asText() and comparison use, so no
// digits are lost there; asLong() and asDouble() read the double and have only its precision.
Value Value::decimal(const std::string& digitsText)
{
    std::string t = trimmed(digitsText);
    if (!validDecimal(t))
        invalid("not a decimal: " + digitsText);
    Value v;
    v.kind_ = ValueKind::Decimal;
    v.text_ = t;
    v.real_ = std::strtod(t.c_str(), nullptr);
    return v;
}

Value Value::date(const std::string& literal)
{
    // A date has one accepted spelling, so the literal itself is its normal form; an empty
    // optional tells literalValue() to throw.
    return literalValue(ValueKind::Date, validDate(literal) ? std::optional<std::string>(literal) : std::nullopt,
                        "date", literal);
}

Value Value::time(const std::string& literal)
{
    return literalValue(ValueKind::Time, normalTime(literal), "time", literal);
}

bool Value::isTimestamp(std::string_view literal) { return timestampLiteral(literal); }

Value Value::timestamp(const std::string& literal)
{
    Value v;
    // The text is built straight into the value's own field, sparing a temporary string.
    if (!normalTimestampInto(literal, v.text_))
        invalid("not a timestamp: " + literal);
    v.kind_ = ValueKind::Timestamp;
    return v;
}

Value Value::literalValue(ValueKind kind, std::optional<std::string> normal, const char* what,
                          const std::string& literal)
{
    if (!normal)
        invalid(std::string("not a ") + what + ": " + literal);
    Value v;
    v.kind_ = kind;
    v.text_ = std::move(*normal);
    return v;
}

Value Value::reference(PersistentId target)
{
    Value v;
    v.kind_ = ValueKind::Reference;
    v.shared_ = std::make_shared<PersistentId>(std::move(target));
    return v;
}

Value Value::links(std::shared_ptr<LinkCollection> c)
{
    Value v;
    v.kind_ = ValueKind::LinkCollection;
    // A null pointer becomes a new empty collection, so asLinks() on the fresh value gives
    // something that can be added to.
    v.shared_ = c ? std::move(c) : std::make_shared<LinkCollection>();
    return v;
}

Value Value::parts(std::shared_ptr<ItemList> c)
{
    Value v;
    v.kind_ = ValueKind::PartCollection;
    v.shared_ = c ? std::move(c) : std::make_shared<ItemList>();
    return v;
}

Value Value::children(std::shared_ptr<ItemList> c)
{
    // Part and child collections differ in kind alone; both hold an ItemList, which is what lets
    // asItems() serve the two with one cast.
    Value v = parts(std::move(c));
    v.kind_ = ValueKind::ChildCollection;
    return v;
}

bool Value::isCollection() const
{
    return kind_ == ValueKind::LinkCollection || kind_ == ValueKind::PartCollection ||
           kind_ == ValueKind::ChildCollection;
}

std::string Value::asText() const
{
    switch (kind_) {
    case ValueKind::Short:
    case ValueKind::Long: return std::to_string(integer_);
    case ValueKind::Double: {
        char buffer[64];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, and it adds no terminator, hence the end pointer.
        auto res = std::to_chars(buffer, buffer + sizeof buffer, real_);
        return std::string(buffer, res.ptr);
    }
    case ValueKind::Text:
    case ValueKind::Decimal:
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::Timestamp: return text_;
    case ValueKind::Reference: return asReference().itemId;
    default: return {};
    }
}

// A fraction is cut towards zero for doubles and decimals: 12.9 gives 12 and -12.9 gives -12. Text
// must be a whole number throughout, so the text "12.9" throws.
std::int64_t Value::asLong() const
{
    switch (kind_) {
    case ValueKind::Short:
    case ValueKind::Long: return integer_;
    case ValueKind::Double:
    case ValueKind::Decimal:
        // The limit lies just below 2^63, about 9.223e18. Casting a NaN, an infinity or a number
        // beyond the target's range would be undefined behaviour.
        if (!std::isfinite(real_) || std::fabs(real_) > 9.2e18)
            invalid("number out of range");
        return static_cast<std::int64_t>(real_);
    case ValueKind::Null: return 0;
    default: {
        std::string t = trimmed(text_);
        std::int64_t n = 0;
        auto res = std::from_chars(t.data(), t.data() + t.size(), n);
        // The whole trimmed text must be used up: "12x" stops at the x and throws. References and
        // collections hold no text and so throw here too.
        if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size())
            invalid("not a number: " + text_);
        return n;
    }
    }
}

double Value::asDouble() const
{
    switch (kind_) {
    case ValueKind::Short:
    case ValueKind::Long: return static_cast<double>(integer_);
    case ValueKind::Double:
    case ValueKind::Decimal: return real_;
    case ValueKind::Null: return 0;
    default: {
        std::string t = trimmed(text_);
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // strtod reports no error for empty text, where its end pointer equals the end of the
        // string, so emptiness is tested separately.
        if (t.empty() || end != t.c_str() + t.size())
            invalid("not a number: " + text_);
        return d;
    }
    }
}

const PersistentId& Value::asReference() const
{
    if (kind_ != ValueKind::Reference)
        invalid("not a reference");
    static const PersistentId kNone;
    // (A value moved from keeps its kind but holds no target.)
    return shared_ ? *static_cast<const PersistentId*>(shared_.get()) : kNone;
}

std::shared_ptr<LinkCollection> Value::asLinks() const
{
    // The shared pointer has lost its type, so the kind must be checked before the cast. The
    // result shares ownership with the value, and changes made through it show in the value's
    // copies.
    return kind_ == ValueKind::LinkCollection ? std::static_pointer_cast<LinkCollection>(shared_) : nullptr;
}

std::shared_ptr<ItemList> Value::asItems() const
{
    return kind_ == ValueKind::PartCollection || kind_ == ValueKind::ChildCollection
               ? std::static_pointer_cast<ItemList>(shared_)
               : nullptr;
}

Value Value::convertedTo(int attrType) &&
{
    // Values of these kinds hold their type's literal as their factory
    // checked it (none is empty): the conversion would make the same value
    // anew.
    const bool literal = !text_.empty() && ((kind_ == ValueKind::Decimal && attrType == kAttrDecimal) ||
                                            (kind_ == ValueKind::Date && attrType == kAttrDate) ||
                                            (kind_ == ValueKind::Time && attrType == kAttrTime) ||
                                            (kind_ == ValueKind::Timestamp && attrType == kAttrTimestamp));
    const bool fits = literal || (kind_ == ValueKind::Text && (attrType == kAttrVarChar || attrType == kAttrChar));
    if (fits)
        return std::move(*this);
    // Other cases, even a short asked for as a short, take the copying overload, which does the
    // checks.
    return std::as_const(*this).convertedTo(attrType);
}

Value Value::convertedTo(int attrType) const&
{
    // Null stays null for whatever type is asked, even an unknown code, so the zero that asLong()
    // gives for null never gets in here.
    if (isNull())
        return {};
    if (isCollection())
        invalid("a collection is no attribute value");
    switch (attrType) {
    case kAttrVarChar:
    case kAttrChar: return text(asText());
    case kAttrShort: {
        std::int64_t n = asLong();
        // Checked in 64 bits before narrowing: 40000 exceeds 32767 and throws rather than wrapping
        // to a negative number.
        if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
            invalid("out of the range of a short: " + asText());
        return shortInt(static_cast<std::int16_t>(n));
    }
    case kAttrLong: {
        std::int64_t n = asLong();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            invalid("out of the range of a long: " + asText());
        return longInt(static_cast<std::int32_t>(n));
    }
    case kAttrDecimal: return kind_ == ValueKind::Decimal ? *this : decimal(asText());
    case kAttrDouble: return dbl(asDouble());
    case kAttrDate:
        // In the normal form, characters 0 to 9 are the date and 11 to 18 the time, so
        // 2024-02-29-10.20.30.000000 yields 2024-02-29 here and 10.20.30 below.
        if (kind_ == ValueKind::Timestamp)
            return date(text_.substr(0, 10));
        return date(asText());
    case kAttrTime:
        if (kind_ == ValueKind::Timestamp)
            return time(text_.substr(11, 8));
        return time(asText());
    case kAttrTimestamp:
        // A date alone becomes midnight of that day; timestamp() adds the zero fraction.
        if (kind_ == ValueKind::Date)
            return timestamp(text_ + "-00.00.00");
        return timestamp(asText());
    case kAttrReference:
        if (kind_ != ValueKind::Reference)
            invalid("not a reference");
        return *this;
    default: invalid("unknown attribute type " + std::to_string(attrType));
    }
}

// Kinds must match first, so a short 5 and a long 5 differ. Decimals compare as text, so 1.5 and
// 1.50 differ as well. References compare item and version ids but not the type name, and
// collections are equal only when they are the same object.
bool Value::operator==(const Value& o) const
{
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
    case ValueKind::Null: return true;
    case ValueKind::Short:
    case ValueKind::Long: return integer_ == o.integer_;
    case ValueKind::Double: return real_ == o.real_;
    case ValueKind::Reference:
        return asReference().itemId == o.asReference().itemId && asReference().versionId == o.asReference().versionId;
    case ValueKind::LinkCollection:
    case ValueKind::PartCollection:
    case ValueKind::ChildCollection: return shared_ == o.shared_;
    default: return text_ == o.text_;
    }
}

Exception::Exception(std::int32_t errorId, std::string text, std::int32_t returnCode, std::string location)
    : errorId_(errorId), returnCode_(returnCode), name_("HFException"), texts_{std::move(text)}
{
    // An empty location is not recorded, so the list holds no blank entry.
    if (!location.empty())
        locations_.push_back(std::move(location));
}

}  // namespace hf
