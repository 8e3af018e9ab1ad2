// The foundation classes: arrays, lists, strings, numbers, geometry, match
// trees and the lists of pointer lists.

#include "imaging/api/ptrlistlist.h"
#include "imaging/foundation/array.h"
#include "imaging/foundation/list.h"
#include "imaging/foundation/map.h"
#include "imaging/foundation/matchtree.h"
#include "imaging/foundation/numbers.h"
#include "imaging/foundation/str.h"
#include "imaging/model/ptext.h"
#include "imaging/model/resource.h"
#include "imaging/model/resref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace vexa;

// Checks containers, strings, numbers, geometry and match trees on small objects whose expected
// state can be worked out by hand, and compares rational arithmetic with Python's answers.
// Failures come back as Error values or stay in the object as its pendingError, and codeOf gives
// the code to compare. Ownership is checked with destructors that raise global counters, which the
// tests reset before use. Many steps work on the state left by the step before, so they cannot be
// reordered freely.
TEST(Array, GrowsBySegmentsAndKeepsCount)
{
    // Capacity 0 and shift 9 are each enough to spoil an array, while shift 8 is accepted further
    // down. A constructor returns nothing, so the failure stays in the object and later calls hand
    // it back.
    for (auto [capacity, shift] : {std::pair<int, int>{0, 4}, {10, 9}}) {
        Array failed(static_cast<std::uint16_t>(capacity), static_cast<std::uint16_t>(shift));
        EXPECT_EQ(codeOf(failed.pendingError()), kErrBadArgument) << capacity << "/" << shift;
        EXPECT_EQ(failed.insert(0, 1), failed.pendingError());
    }

    Array a(10, 2);
    EXPECT_EQ(a.count(), 0);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(a[i], 0u) << i;
    Array b(10, 2);
    // The index operator gives out a writable slot, so even a read counts as use: touching slot 7
    // makes the count 7 + 1 = 8.
    EXPECT_EQ(b[7], 0u);
    EXPECT_EQ(b.count(), 8) << "a read past the count raises it";

    Array full(256, 8);
    for (std::uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(full.insert(i, i + 1), 0u);
    EXPECT_EQ(full.capacity(), 256);
    // Index 256 equals the count, so this is an append to a full array and forces it to grow.
    ASSERT_EQ(full.insert(256, 999), 0u);
    EXPECT_EQ(full.capacity(), 257) << "the capacity grows by one slot";
    EXPECT_EQ(full[256], 999u);
    EXPECT_EQ(full[0], 1u) << "slots stay where they are";
    // One past the count would leave a gap, so it is refused and the count stays 257.
    EXPECT_EQ(codeOf(full.insert(full.count() + 1, 5)), kErrBadArgument);
    EXPECT_EQ(full.count(), 257);

    Array one(4, 0);
    EXPECT_EQ(one.insert(0, 10), 0u);
    // Inserting moves later entries up: 10 becomes 20, 10 and then 20, 30, 10.
    EXPECT_EQ(one.insert(0, 20), 0u);
    EXPECT_EQ(one.insert(1, 30), 0u);
    EXPECT_EQ(one[0], 20u);
    EXPECT_EQ(one[1], 30u);
    EXPECT_EQ(one[2], 10u);
    EXPECT_EQ(one.remove(2), 0u);
    EXPECT_EQ(one.count(), 2);
    // The count is now 2, so index 2, valid a moment ago, is out of range.
    EXPECT_EQ(codeOf(one.remove(2)), kErrBadArgument);
    EXPECT_EQ(one.remove(0), 0u);
    EXPECT_EQ(one[0], 30u);

    Array shrink(20, 2);
    for (std::uint32_t i = 0; i < 20; ++i)
        shrink.insert(i, i);
    // A capacity below the count cuts the count too, from 20 to 6, and entries from slot 6 on are
    // lost.
    EXPECT_EQ(shrink.setCapacity(6), 0u);
    EXPECT_EQ(shrink.count(), 6);
    EXPECT_EQ(shrink[5], 5u) << "the kept segments keep their slots";
    // Zero empties the array but leaves a capacity of 1, unlike the constructor, which refuses
    // zero.
    EXPECT_EQ(shrink.setCapacity(0), 0u);
    EXPECT_EQ(shrink.capacity(), 1);
    EXPECT_EQ(shrink.count(), 0);

    Array small(2, 1);
    small[5] = 9;   // outside the capacity: recorded, and no memory outside the array is touched
    EXPECT_EQ(small.count(), 0);
}

TEST(Array, RefusesToGrowPastItsSixteenBitCapacity)
{
    // Assigning through the index raises the count with each slot, so the loop fills the array
    // without insert. The next insert would have to grow it and must leave the capacity as it was.
    Array a(Array::kMaxSlots, 8);
    for (std::uint32_t i = 0; i < Array::kMaxSlots; ++i)
        a[i] = i;
    EXPECT_EQ(a.count(), Array::kMaxSlots);
    EXPECT_EQ(codeOf(a.insert(a.count(), 1)), kErrBadArgument);
    EXPECT_EQ(a.capacity(), Array::kMaxSlots);
}

int gDisposed = 0;
// Raises gDisposed on destruction, so an element that is missed or disposed of twice shows up as a
// wrong number.
struct Counted {
    ~Counted() { ++gDisposed; }
};

TEST(OwnArray, DisposesOfEachElementOnceWhileItOwnsThem)
{
    gDisposed = 0;
    {
        OwnArray owning(8, 2, true, disposeObject<Counted>);
        owning.insert(0, reinterpret_cast<ArraySlot>(new Counted));
        owning.insert(1, 0);
        owning.insert(2, reinterpret_cast<ArraySlot>(new Counted));
        // Three slots hold two objects and a zero. The count of 2 shows that the zero slot adds no
        // disposal.
        owning.clear();
        EXPECT_EQ(gDisposed, 2);
        EXPECT_EQ(owning.count(), 0);
        EXPECT_EQ(owning[0], 0u);
        owning.insert(0, reinterpret_cast<ArraySlot>(new Counted));
    }
    EXPECT_EQ(gDisposed, 3) << "destruction disposes of what is left";

    // This object lives on the stack, so an array that disposed of it would delete memory that
    // never came from new. With ownership off, clear only forgets the pointer.
    Counted kept;
    OwnArray linking(4, 2, false, disposeObject<Counted>);
    linking.insert(0, reinterpret_cast<ArraySlot>(&kept));
    linking.clear();
    EXPECT_EQ(gDisposed, 3);
    EXPECT_EQ(linking.count(), 0);

    // Buffer records free their data when they own it.
    OwnArray buffers(4, 2, true, disposeBufferRecord);
    void* record = nullptr;
    void* data = nullptr;
    vexamem_Allocate(sizeof(BufferRecord), &record, __LINE__, "test");
    vexamem_Allocate(16, &data, __LINE__, "test");
    *static_cast<BufferRecord*>(record) = BufferRecord{static_cast<std::uint8_t*>(data), 16, 1};
    // No check follows, because the array goes out of scope here and its disposer has to release
    // both the record and the data block.
    buffers.insert(0, reinterpret_cast<ArraySlot>(record));
}

// Empties the list while collecting its values. Any nonzero result ends the loop, and on an empty
// list that is the kErrListEmpty notice.
std::vector<ListValue> drain(List& list)
{
    std::vector<ListValue> out;
    ListValue v = 0;
    while (list.removeFirst(&v) == 0)
        out.push_back(v);
    return out;
}

TEST(List, KeepsOrderAtBothEnds)
{
    List appended;
    for (ListValue v : {1, 2, 3})
        appended.append(v);
    ListValue last = 0;
    EXPECT_EQ(appended.last(&last), 0u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(drain(appended), (std::vector<ListValue>{1, 2, 3}));
    ListValue out = 77;
    // An empty list gives a nonzero result that isError does not count as an error, so callers
    // must not treat the two tests as the same. The output is overwritten with 0.
    const Error empty = appended.removeFirst(&out);
    EXPECT_FALSE(isError(empty));
    EXPECT_EQ(codeOf(empty), kErrListEmpty);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(appended.count(), 0u);

    List prepended;
    for (ListValue v : {1, 2, 3})
        prepended.prepend(v);
    prepended.last(&last);
    EXPECT_EQ(last, 1u);
    ListCursor walk(prepended);
    std::vector<ListValue> seen;
    // The cursor only looks, it removes nothing. A stored 0 looks the same as the 0 returned past
    // the tail, so hasMore has to decide when to stop.
    while (walk.hasMore())
        seen.push_back(walk.next());
    EXPECT_EQ(seen, (std::vector<ListValue>{3, 2, 1}));
    EXPECT_FALSE(walk.hasMore());
    EXPECT_EQ(walk.next(), 0u) << "past the tail the cursor starts again";
    EXPECT_EQ(walk.next(), 3u);

    List single(5);
    EXPECT_EQ(single.count(), 1u);
    // Taking out the only entry must leave both ends of the list empty, which the later call to
    // first confirms.
    EXPECT_EQ(single.removeFirst(&out), 0u);
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(single.count(), 0u);
    EXPECT_EQ(codeOf(single.first(&out)), kErrListEmpty);
}

TEST(StringLists, OwnCopiesAndKeepTheirOrder)
{
    // The order becomes front, middle, back, and each string keeps its own code page.
    NLStrList names;
    names.add(NLStr("middle", 850));
    names.addFirst(NLStr("front", 850));
    names.add(NLStr("back", 500));
    NLStr got;
    ASSERT_EQ(names.first(got), 0u);
    EXPECT_STREQ(got.text(), "front");
    ASSERT_EQ(names.last(got), 0u);
    EXPECT_STREQ(got.text(), "back");
    EXPECT_EQ(got.codePage(), 500u);
    // Here pop copies the front string out and removes it, while removeFirst below only removes,
    // so the count goes 3, 2, 1.
    ASSERT_EQ(names.pop(got), 0u);
    EXPECT_STREQ(got.text(), "front");
    EXPECT_EQ(names.count(), 2u);
    EXPECT_EQ(names.removeFirst(), 0u);
    EXPECT_EQ(names.count(), 1u);

    StrList plain;
    Str text("kept");
    plain.add(text);
    // The temporary is gone at the end of this statement, so the list can only keep a copy.
    plain.add(Str("first"), false);
    EXPECT_EQ(plain.count(), 2u);   // the sanitizer checks each copy is freed once
}

TEST(Str, StorageAndComparison)
{
    // The capacity includes the terminator: 14 characters need 15 bytes and still fit inside the
    // object, while 15 characters need 16 and move to a separate block.
    Str fourteen("abcdefghijklmn");
    EXPECT_TRUE(fourteen.isInline());
    EXPECT_EQ(fourteen.capacity(), 15);
    Str fifteen("abcdefghijklmno");
    EXPECT_FALSE(fifteen.isInline());
    EXPECT_EQ(fifteen.capacity(), 16);

    Str big(std::string(39, 'x').c_str());
    EXPECT_EQ(big.capacity(), 40);
    EXPECT_EQ(big.assign("abc", 3), 0u);
    EXPECT_EQ(big.capacity(), 40) << "a shorter text reuses the block";
    EXPECT_STREQ(big.text(), "abc");

    Str empty("x");
    // Null is a valid empty text when the length is 0, but an error with any other length tried
    // here.
    EXPECT_EQ(empty.assign(nullptr, 0), 0u);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(codeOf(Str("y").assign(nullptr, 3)), kErrBadArgument);

    EXPECT_NE(Str("AB"), Str("ABC"));
    EXPECT_NE(Str("AB"), Str("ab"));
    EXPECT_EQ(Str("AB"), Str("AB"));
    // Length is counted, not found by a terminator, so the zero byte is part of the text and
    // comparison goes on beyond it.
    const char zeros[] = {'a', '\0', 'b'};
    EXPECT_EQ(Str(zeros, 3).length(), 3);
    EXPECT_NE(Str(zeros, 3), Str("a"));

    Str failed("abc");
    failed.assign(nullptr, 2);
    EXPECT_NE(failed, Str(""));
    Str valid("valid");
    // The text that was already there is lost as well, so a chain of appends can be checked once
    // at its end.
    valid += failed;
    EXPECT_EQ(valid.length(), 0) << "appending a failed string passes its failure on";
    EXPECT_EQ(valid.pendingError(), failed.pendingError());

    Str grown("abcdefgh");
    grown += "ijklmnopq";
    EXPECT_STREQ(grown.text(), "abcdefghijklmnopq");
    // The source is the string's own storage, which may be replaced while growing, so its 17
    // characters must be copied before the old block goes.
    grown += grown;
    EXPECT_STREQ(grown.text(), "abcdefghijklmnopqabcdefghijklmnopq");
    EXPECT_STREQ((Str("ab") + "cd").text(), "abcd");
    EXPECT_STREQ(('x' + Str("yz")).text(), "xyz");
    EXPECT_STREQ((Str("ab") + Str("cd") + 'e').text(), "abcde");
    EXPECT_EQ(codeOf((Str("ab") + static_cast<const char*>(nullptr)).pendingError()), kErrBadArgument);
}

TEST(Str, RefusesTextsPastItsSixteenBitLength)
{
    const std::string half(40000, 'a');
    Str a(half.c_str());
    ASSERT_EQ(a.pendingError(), 0u);
    // Each half fits in 16 bits, but 80000 would wrap to 14464 and give a block that is far too
    // small, so the sum must be refused before any copying.
    Str sum = a + a;
    EXPECT_EQ(codeOf(sum.pendingError()), kErrBadArgument) << "80000 bytes do not fit";
    a += half.c_str();
    EXPECT_EQ(codeOf(a.pendingError()), kErrBadArgument);
    Str b(half.c_str());
    Str c(half.c_str());
    b += c;
    EXPECT_EQ(codeOf(b.pendingError()), kErrBadArgument);
    EXPECT_EQ(c.length(), 40000);
}

TEST(NLStr, ComparesAndAppendsAcrossCodePages)
{
    // "A" in 437 is 0x41, in 500 (an EBCDIC page) 0xC1.
    NLStr pc("ABC", 437);
    NLStr host("\xC1\xC2\xC3", 500);
    // The bytes differ, so equality has to compare the characters after bringing both texts to one
    // code page.
    EXPECT_EQ(pc, host);
    EXPECT_NE(pc, NLStr("\xC1\xC2\xC4", 500));
    NLStr joined("x", 437);
    // The result stays in the left string's code page: the bytes C1 C2 C3 are converted to ABC
    // before they are added.
    joined += host;
    EXPECT_STREQ(joined.text(), "xABC");
    NLStr converted("ABC", 437);
    EXPECT_EQ(converted.convertTo(500), 0u);
    EXPECT_EQ(converted.codePage(), 500u);
    EXPECT_STREQ(converted.text(), "\xC1\xC2\xC3");
}

TEST(Float, RoundingRules)
{
    // A difference as small as 1e-11 is taken as calculation noise, so ceil gives 2 and floor
    // below gives 3. A difference of 0.0001 counts as real.
    EXPECT_EQ(Float(2.00000000001).ceil(), 2);
    EXPECT_EQ(Float(2.0001).ceil(), 3);
    EXPECT_EQ(Float(2.99999999999).floor(), 3);
    // Halves round away from zero in both directions, while toLong simply cuts the fraction off.
    EXPECT_EQ(Float(-2.5).round(), -3);
    EXPECT_EQ(Float(2.5).round(), 3);
    EXPECT_EQ(Float(-2.7).toLong(), -2);
    EXPECT_EQ(Float(1, 0).toLong(), INT32_MIN) << "the processor's conversion of an infinite value";
    struct Case {
        double value;
        std::int32_t num, den;
    } cases[] = {{0.5, 1, 2}, {1234.5, 2469, 2}, {12345678.9, 10000000, 1}, {1e-9, 1, 10000000},
                 {0, 0, 1},   {-0.25, -1, 4},    {1.0 / 3, 3333333, 10000000}};
    for (const Case& c : cases) {
        const Ration r = Float(c.value).toRation();
        EXPECT_EQ(r.numerator(), c.num) << c.value;
        EXPECT_EQ(r.denominator(), c.den) << c.value;
    }
}

TEST(Ration, NormalFormAndBoundedArithmetic)
{
    // The sign moves to the numerator and common factors go: 6/-4 becomes -3/2. A zero denominator
    // is kept as 1/0 or -1/0. 1073676289 is 32767 times 32767, too large to keep over 3, so the
    // nearest whole number is used.
    struct Case {
        std::int32_t a, b, num, den;
    } forms[] = {{6, -4, -3, 2}, {0, 5, 0, 1}, {7, 0, 1, 0}, {-7, 0, -1, 0}, {1073676289, 3, 357892096, 1}};
    for (const Case& c : forms) {
        const Ration r(c.a, c.b);
        EXPECT_EQ(r.numerator(), c.num) << c.a << "/" << c.b;
        EXPECT_EQ(r.denominator(), c.den) << c.a << "/" << c.b;
    }
    std::int32_t out = 0;
    // The product 32767 times 32767 is already refused, and one less in a single factor passes.
    EXPECT_FALSE(Ration::checkedMul(out, 32767, 32767));
    EXPECT_TRUE(Ration::checkedMul(out, 32766, 32767));
    EXPECT_EQ(out, 32766 * 32767);

    // 1600000000/21 is beyond the exact range, so a near fraction with a smaller denominator is
    // returned: 380952381/5 is 76190476.2, about 0.0095 away.
    const Ration product = Ration(40000, 3) * Ration(40000, 7);
    EXPECT_EQ(product.denominator(), 5);
    EXPECT_NEAR(product.toDouble(), 1.6e9 / 21, 0.01);

    // Both numbers are changed in place. 100000/3 is about 33333, above the bound, so the result
    // is held at 32767/1.
    std::int32_t n = 100000, d = 3;
    EXPECT_TRUE(Ration::approximate(n, 32767, d));
    EXPECT_EQ(n, 32767);
    EXPECT_EQ(d, 1);
    // Here the value is in range but its terms are not, and the closest fraction with small enough
    // terms is 1/1.
    n = 1000001;
    d = 1000000;
    EXPECT_TRUE(Ration::approximate(n, 32767, d));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 1);

    // Equality can compare the parts directly because results are reduced: 1/3 + 1/6 must arrive
    // as 1/2, not 3/6.
    EXPECT_EQ(Ration(1, 3) + Ration(1, 6), Ration(1, 2));
    EXPECT_EQ(Ration(1, 2) - Ration(3, 4), Ration(-1, 4));
    EXPECT_EQ(Ration(2, 3) / Ration(4, 9), Ration(3, 2));
    EXPECT_TRUE(Ration(1, 3) < Ration(1, 2));
    EXPECT_FALSE(Ration(1, 2) < Ration(1, 3));
    EXPECT_TRUE(Ration(-1, 1) < Ration(-1, 2));
    EXPECT_TRUE(Ration(1, 2) < Ration(1, 1).negated().negated());
    // Halves go away from zero, the same rule that Float follows.
    EXPECT_EQ(Ration(5, 2).rounded(), 3);
    EXPECT_EQ(Ration(-5, 2).rounded(), -3);
    Ration up(3, 2);
    ++up;
    EXPECT_EQ(up, Ration(5, 2));
}

// Exact reductions and sums against Python's fractions; the terms keep every
// product of a sum within the exact range.
TEST(Ration, ReductionsEqualPythonsFractions)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> term(-16000, 16000);
    std::ostringstream script, expected;
    script << "from fractions import Fraction as F\n";
    for (int i = 0; i < 200; ++i) {
        // Setting the lowest bit makes the denominators odd and so never zero, but they can be
        // negative, which tests the sign rule too. The largest sum has a numerator of 2 * 16000 *
        // 16001 = 512032000, below the limit of 1073676289.
        const std::int32_t a = term(random), b = term(random) | 1, c = term(random), e = term(random) | 1;
        script << "print(F(" << a << "," << b << ").numerator, F(" << a << "," << b << ").denominator, "
               << "(F(" << a << "," << b << ")+F(" << c << "," << e << ")).numerator, "
               << "(F(" << a << "," << b << ")+F(" << c << "," << e << ")).denominator)\n";
        const Ration r(a, b), sum = Ration(a, b) + Ration(c, e);
        // Four numbers with single spaces and a line end, exactly as Python's print writes them,
        // since the two outputs are compared as text.
        expected << r.numerator() << ' ' << r.denominator() << ' ' << sum.numerator() << ' ' << sum.denominator()
                 << '\n';
    }
    const std::string path = ::testing::TempDir() + "/ration_check.py";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.str().c_str(), f);
    // Closing writes out the buffered script, which has to be on disk before Python opens it.
    std::fclose(f);
    // With -I Python ignores its environment variables and the user's own packages, so the local
    // set-up cannot alter the answer.
    std::FILE* p = popen(("/usr/bin/python3 -I " + path).c_str(), "r");
    ASSERT_TRUE(p);
    std::string answer;
    char buffer[4096];
    // All output is read before pclose, otherwise Python could fail while writing to a closed pipe
    // and spoil the exit status.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
        answer.append(buffer, n);
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(answer, expected.str());
}

TEST(Map, RectanglesMapToThePixelsTheyTouch)
{
    const Map half(0.5, 0.0, 0.5, 0.0);
    // Rectangles are written as x, width, y, height. The edges 3 and 7 halve to 1.5 and 3.5 and
    // the result runs from 2 to 4, while the single row, now half a pixel high, still keeps a full
    // one.
    EXPECT_EQ(half.mapRect(Rect{3, 4, 0, 1}), (Rect{2, 2, 0, 1}));
    const Map twice(2.0, 0.0, 2.0, 0.0);
    EXPECT_EQ(twice.mapRect(Rect{0, 1, 0, 1}), (Rect{0, 2, 0, 2}));
    EXPECT_EQ(twice.unmapRect(Rect{0, 2, 0, 2}), (Rect{0, 1, 0, 1}));
    const Map nearlyFour(4.00000000001, 0.0, 1.0, 0.0);
    // The tiny excess must not touch a fifth pixel, so the edge is rounded with the tolerance seen
    // in the Float test.
    EXPECT_EQ(nearlyFour.mapRect(Rect{0, 1, 0, 1}).width, 4);
    EXPECT_EQ(twice.mapRect(Rect{0, 0, 0, 1}), Rect{}) << "an empty rectangle";
    // The mapped rectangle runs from 0 to 4 and the clip only starts at 10, so nothing is shared.
    const Rect clipped = twice.mapRect(Rect{0, 2, 0, 2}, Rect{10, 5, 10, 5}, true);
    EXPECT_EQ(clipped.width, 1) << "a clip that does not overlap still gives one pixel";
    EXPECT_EQ(clipped.height, 1);

    // Scales are target size over source size, 200/100 and 100/50, and the offsets are the
    // target's corner because the source starts at 0.
    Map fit(Rect{0, 100, 0, 50}, Rect{10, 200, 20, 100});
    EXPECT_EQ(fit.xScale().value(), 2.0);
    EXPECT_EQ(fit.yScale().value(), 2.0);
    EXPECT_EQ(fit.xOffset().value(), 10.0);
    EXPECT_EQ(fit.yOffset().value(), 20.0);
    Map back = fit;
    back.invert();
    // Building a map from two others chains them, and a map chained with its inverse must change
    // nothing.
    EXPECT_EQ(Map(back, fit), Map(1.0, 0.0, 1.0, 0.0));

    Map quarter(0.25, 0.0, 0.25, 0.0);
    // The steps tell how far to move in the source for one target pixel: 1/0.25 is 4 whole pixels
    // with nothing left over.
    const ScaleSteps q = quarter.getScaleSteps(Point{0, 0});
    EXPECT_EQ(q.xWhole, 4);
    EXPECT_EQ(q.xRemainder, 0);
    EXPECT_EQ(q.xDenominator, 1);
    EXPECT_EQ(q.xPhase, 0);
    Map third(1.0 / 3, 0.0, 1.0 / 3, 0.0);
    // A scale of one third does not give a clean step of 3: a remainder of 1 stays, so code that
    // uses the steps has to carry it along.
    const ScaleSteps t = third.getScaleSteps(Point{0, 0});
    EXPECT_EQ(t.xWhole, 3);
    EXPECT_EQ(t.xRemainder, 1);
    EXPECT_LT(t.xDenominator, 32768);

    Rect zeroWidth{0, 0, 5, 5};
    // An empty rectangle adds nothing to a union. Were its corner counted, the result would
    // stretch from 0 to 5 instead of 2 to 5 across.
    zeroWidth.unite(Rect{2, 3, 2, 3});
    EXPECT_EQ(zeroWidth, (Rect{2, 3, 2, 3}));
    Rect box{0, 2, 0, 2};
    // The union is the smallest box around both, so the gap between 2 and 5 is included.
    box.unite(Rect{5, 1, 5, 1});
    EXPECT_EQ(box, (Rect{0, 6, 0, 6}));
    Rect meet{0, 4, 0, 4};
    meet.intersectWith(Rect{2, 4, 2, 4});
    EXPECT_EQ(meet, (Rect{2, 2, 2, 2}));
    // Without overlap the result is the empty rectangle, never one with a negative size.
    meet.intersectWith(Rect{10, 1, 10, 1});
    EXPECT_EQ(meet, Rect{});
}

TEST(Resolution, LengthsAndCountsPerUnit)
{
    EXPECT_DOUBLE_EQ(UnitToInches(254, 4), 10.0) << "254 mm are 10 inches";
    EXPECT_EQ(UnitToInches(0, 0), 0.0);
    EXPECT_EQ(UnitToInches(7.5, 2), 7.5);
    // An unknown unit is not reported: the value passes through unchanged, as it does for unit 2.
    EXPECT_EQ(UnitToInches(7.5, 99), 7.5);
    // A resolution counts per unit: 118.11 per centimetre is 300 per inch.
    EXPECT_NEAR(Resolution(118.11023622047244, 0).convert(kUnitInch).value(), 300.0, 1e-9);
    // A count per unit converts the opposite way to a length: a millimetre is shorter than an
    // inch, so the number is divided by 25.4.
    EXPECT_NEAR(Resolution(300, kUnitInch).convert(4).value(), 300.0 / 25.4, 1e-9);
    // Converting to pixels gives 1 whatever the count was, and converting from pixels keeps the
    // number, so going there and back loses the resolution.
    EXPECT_EQ(Resolution(300, kUnitInch).convert(kUnitPixel).value(), 1.0);
    EXPECT_EQ(Resolution(300, kUnitPixel).convert(kUnitInch).value(), 300.0);
    EXPECT_TRUE(Resolution(1, 8) == Resolution(1440, kUnitInch)) << "one per 1/1440 inch";
    EXPECT_TRUE(Resolution(100, kUnitInch) < Resolution(200, kUnitInch));
    // The right side is converted to the left side's unit first: 50/2.54 per centimetre is 50 per
    // inch, and 100 + 50 = 150.
    const Resolution sum = Resolution(100, kUnitInch) + Resolution(50 / 2.54, 0);
    EXPECT_EQ(sum.getUnit(), kUnitInch);
    EXPECT_DOUBLE_EQ(sum.value().value(), 150.0);
    // The index is the API's unit number and the entry is the internal one. The numberings differ,
    // as API unit 0 is internal unit 2, so a number must be translated before it is used here.
    const int apiUnits[] = {2, 0, 7, 3, 4, 6, 1, 8};
    for (int api = 0; api < 8; ++api)
        EXPECT_EQ(unitFromApi(api), apiUnits[api]);

    Map scale;
    // Each scale is target over source resolution in the same unit: across, 118.11 per centimetre
    // equals 300 per inch and gives 1, and down, 600/300 gives 2.
    scale.setFromResolutions(0.0, 0.0, Resolution(300, kUnitInch), Resolution(300, kUnitInch),
                             Resolution(118.11023622047244, 0), Resolution(600, kUnitInch));
    EXPECT_NEAR(scale.xScale().value(), 1.0, 1e-9);
    EXPECT_NEAR(scale.yScale().value(), 2.0, 1e-9);
}

int gNodesDestroyed = 0;
// Counts destructions even when the tree deletes nodes through the base type, because the
// destructor is virtual.
struct CountedNode : MatchNode<std::int32_t> {
    using MatchNode::MatchNode;
    ~CountedNode() override { ++gNodesDestroyed; }
};

// A node that scores partial matches by distance.
struct NearNode : MatchNode<std::int32_t> {
    NearNode(std::int32_t key, int partial) : MatchNode(key), partial_(partial) {}
    // 1 is an exact match and 0 means no match. Among other scores the smaller one is the better.
    int score(const std::int32_t& key) const override { return key == *this->key() ? 1 : partial_; }
    int partial_;
};

TEST(MatchTree, InsertsReplacesAndFindsTheBest)
{
    gNodesDestroyed = 0;
    {
        NumberMatchTree tree;
        EXPECT_EQ(tree.findBest(5), nullptr);
        for (std::int32_t key : {5, 3, 8}) {
            // Declared with the base type because insert takes the pointer variable itself and
            // sets it to null once the tree owns the node.
            MatchNode<std::int32_t>* node = new CountedNode(key);
            tree.insert(node);
            EXPECT_EQ(node, nullptr) << "the tree takes the node";
        }
        ASSERT_EQ(*tree.root()->key(), 5);
        EXPECT_EQ(*tree.root()->left()->key(), 3);
        EXPECT_EQ(*tree.root()->right()->key(), 8);
        // Gives node 3 a child, so that the replacement below has something to carry over.
        MatchNode<std::int32_t>* under = new CountedNode(1);
        tree.insert(under);
        MatchNode<std::int32_t>* again = new CountedNode(3);
        // A second pointer is needed, since insert clears the first one and the new node could no
        // longer be compared.
        MatchNode<std::int32_t>* kept = again;
        tree.insert(again);
        EXPECT_EQ(gNodesDestroyed, 1) << "the old node 3 is destroyed";
        EXPECT_EQ(tree.root()->left(), kept);
        EXPECT_EQ(*kept->left()->key(), 1) << "the new node keeps the old one's children";
        EXPECT_EQ(tree.findBest(8), tree.root()->right());
        EXPECT_EQ(tree.findBest(4), nullptr) << "nodes that only score 0";
    }
    // Five nodes were made: the replaced 3 went earlier, and the remaining 5, 3, 8 and 1 go with
    // the tree.
    EXPECT_EQ(gNodesDestroyed, 5);

    NumberMatchTree partial;
    for (auto [key, score] : {std::pair<int, int>{50, 4}, {30, 2}, {20, 3}}) {
        MatchNode<std::int32_t>* node = new NearNode(key, score);
        partial.insert(node);
    }
    // The search for 10 passes 50, 30 and 20 with scores 4, 2 and 3, so it must remember 30 and
    // not return the last node visited.
    EXPECT_EQ(*partial.findBest(10)->key(), 30) << "the smallest partial score on the path";
    EXPECT_EQ(*partial.findBest(20)->key(), 20) << "an exact match wins";

    StrMatchTree names;
    for (const char* name : {"T1V10500", "T1D0BASE", "T1000850"}) {
        MatchNode<StrKey>* node = new MatchNode<StrKey>(StrKey{Str(name)});
        names.insert(node);
    }
    ASSERT_NE(names.findBest(StrKey{Str("T1000850")}), nullptr);
    // The name differs only in its last character, and plain string nodes give no partial score
    // for that.
    EXPECT_EQ(names.findBest(StrKey{Str("T1000851")}), nullptr);
}

TEST(PtrListList, ClearsOwnedListsOnceAndDropsWithoutDestroying)
{
    {
        // The lists are on the stack, so a container that does not own them must only drop its
        // pointers when cleared.
        PtrList a(2, 1), b(2, 1), c(2, 1);
        PtrListList linking(false);
        linking.append(&a);
        linking.append(&b);
        linking.append(&c);
        linking.clear();
        EXPECT_EQ(linking.count(), 0u);
        EXPECT_EQ(a.pending, 0u) << "the lists themselves are untouched";
    }
    PtrListList owning(true);
    auto* withBlock = new PtrList(2, 1);
    void* block = nullptr;
    vexamem_Allocate(8, &block, __LINE__, "test");
    withBlock->blocks.insert(0, reinterpret_cast<ArraySlot>(block));
    owning.append(withBlock);
    // A null entry between two real lists must be passed over without stopping the clearing.
    owning.append(nullptr);
    owning.append(new PtrList(2, 1));
    owning.clear();   // the sanitizer sees each list and block freed once
    EXPECT_EQ(owning.count(), 0u);

    PtrList kept(2, 1);
    PtrListList two(true);
    two.append(&kept);
    two.append(new PtrList(2, 1));
    // The first list is on the stack inside an owning container, so it has to be taken out before
    // the destructor deletes what is left. The second, made with new, is left for that destructor.
    EXPECT_EQ(two.dropFirst(), 0u);
    EXPECT_EQ(two.count(), 1u);
    PtrListList empty(false);
    EXPECT_EQ(codeOf(empty.dropFirst()), kErrListEmpty);
    EXPECT_FALSE(isError(empty.dropFirst()));
}

TEST(ModelAnswers, FixedAnswersOfTheBases)
{
    std::unique_ptr<ResRef> reference(new ResRef(NLStr("R", 850), 4, 0));
    EXPECT_EQ(reference->queryType(), kPresTypeResourceRef);
    // A new reference answers a resolution of 0, so callers that divide by it must check first.
    EXPECT_EQ(reference->queryXResolution().value().value(), 0.0);
    EXPECT_EQ(reference->queryYResolution().getUnit(), kUnitInch);
    EXPECT_TRUE(Export::isKindOf(reference.get(), kSimKindPresObject));
    std::unique_ptr<PText> text(new PText);
    // An object with no content added already answers 1 bit per pixel, so the answer does not
    // depend on any text.
    EXPECT_EQ(text->queryBitsPerPixel(), 1);
    EXPECT_EQ(text->queryType(), kPresTypeText);
}

} // namespace
