// The toolkit's containers: the hash table's bucket rules, lists, the value
// array, string lists, time values, thread-local slots, exceptions, id kinds
// and the string hash beside pyelftools' ELF hash.

#include "messaging/toolkit/ozmicont.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace prly;

TEST(OzmiTable, BucketsGrowAndShrinkByTheirRules)
{
    // Three is below the least number of buckets, so the table starts with 10. Five entries are
    // then enough to take it to 20.
    OzmiLongTable table(3);
    EXPECT_EQ(table.bucketCount(), 10u);
    std::vector<OzmiLongEntry*> entries;
    for (std::uint32_t k = 0; k < 5; ++k) {
        entries.push_back(new OzmiLongEntry(k));
        table.insert(entries.back());
    }
    EXPECT_EQ(table.bucketCount(), 20u);
    EXPECT_EQ(table.find(3), entries[3]);
    EXPECT_EQ(table.find(9), nullptr);
    // remove hands the entry back and the caller deletes it. Entries 0 to 3 go this way. Entry 4
    // stays, which gives the count of 1 below.
    for (int i = 0; i < 4; ++i)
        delete table.remove(entries[i]);
    EXPECT_EQ(table.bucketCount(), 10u);   // never fewer than the minimum
    EXPECT_EQ(table.count(), 1u);

    // Clearing deletes only entries no other table holds.
    auto* shared = new OzmiStringEntry(OzmiRcString("both"));
    OzmiStringTable first, second;
    first.insert(shared);
    second.insert(shared);
    // A hashed entry is filed by its key, so a key changed in place would leave it in a bucket
    // where find no longer looks. That is why setKey answers false while a table holds the entry.
    EXPECT_FALSE(shared->setKey(OzmiRcString("renamed")));   // held: the key stays
    first.clear();
    EXPECT_EQ(second.find(OzmiRcString("both")), shared);
    second.clear();   // the last holder deletes it (ASan watches)

    // Iteration reaches every entry once.
    OzmiLongTable many;
    // The keys are 0, 7, 14 and so on up to 343, all different, so 50 entries must be found. The
    // iterator has to reach them with 999 as its second argument too.
    for (std::uint32_t k = 0; k < 50; ++k)
        many.insert(new OzmiLongEntry(k * 7));
    std::uint32_t seen = 0;
    for (OzmiTableIter it(many, 999); !it.atEnd(); it.next())
        ++seen;
    EXPECT_EQ(seen, 50u);
}

TEST(OzmiContainers, ListsArraysAndStringLists)
{
    // The destructor adds to a counter outside the object, so the counter must outlive every list
    // that may delete a Counted. That is why deleted is declared before the inner block.
    struct Counted : OzmiObject {
        explicit Counted(int* n) : n(n) {}
        ~Counted() override { ++*n; }
        int* n;
    };
    int deleted = 0;
    {
        OzmiList owning, other;
        auto* a = new Counted(&deleted);
        owning.append(a);
        // A null item is not stored. The list holds a, then takes the one item of other, and the
        // count below is 2 rather than 3.
        owning.append(nullptr);
        other.append(new Counted(&deleted));
        EXPECT_TRUE(owning.appendAll(other));
        EXPECT_EQ(owning.count(), 2u);
        EXPECT_EQ(other.count(), 0u);
        // The argument true makes a list that does not own its items. Moving items between an
        // owning and a non-owning list would change who deletes them, so appendAll refuses.
        OzmiList notOwning(true);
        EXPECT_FALSE(notOwning.appendAll(owning));   // other ownership
        // removeAt gives the item back undeleted and leaves the iterator at its end, although one
        // item is still in the list. The test deletes a itself and the list deletes the other as
        // the block closes, which makes the 2 checked after it.
        auto it = owning.first();
        EXPECT_EQ(owning.removeAt(it), a);
        EXPECT_TRUE(it.atEnd());
        delete a;
    }
    EXPECT_EQ(deleted, 2);

    struct Node : OzmiDlListNode {};
    OzmiDlList dl, elsewhere;
    auto *n1 = new Node, *n2 = new Node, *n3 = new Node;
    // The order grows from n1 to n2, n1 and then, with n3 put after n2, to n2, n3, n1. The refused
    // insertion into elsewhere must leave n3 unlinked, or the insertion into dl that follows would
    // fail.
    EXPECT_TRUE(dl.append(n1));
    EXPECT_TRUE(dl.prepend(n2));
    EXPECT_FALSE(dl.append(n1));                 // already linked
    EXPECT_FALSE(elsewhere.insertAfter(n1, n3));  // a reference of another list
    EXPECT_TRUE(dl.insertAfter(n2, n3));
    EXPECT_EQ(dl.first(), n2);
    EXPECT_EQ(n2->next(), n3);
    EXPECT_EQ(dl.last(), n1);
    EXPECT_FALSE(elsewhere.remove(n3));
    // appendAll moves the nodes themselves and must also change the owner each one records, since
    // remove and insertAfter refuse a node of another list.
    EXPECT_TRUE(elsewhere.appendAll(dl));
    EXPECT_EQ(elsewhere.count(), 3u);
    EXPECT_EQ(n1->owner(), &elsewhere);

    OzmiLongArray values;
    for (std::uint32_t v : {1u, 2u, 3u})
        values.add(v);
    // With true as second argument a value already present is not added again, and the result is
    // 0.
    EXPECT_EQ(values.add(2, true), 0);
    // Removal does not keep the order: from 1, 2, 3 the last value moves into the gap, leaving 3,
    // 2. An index past the end, such as 9, reads as 0xFFFFFFFF.
    EXPECT_EQ(values.removeAt(0), 1u);
    EXPECT_EQ(values.get(0), 3u);
    EXPECT_EQ(values.get(1), 2u);
    EXPECT_EQ(values.get(9), 0xFFFFFFFFu);
    OzmiLongArray wide(40);
    for (std::uint32_t v = 0; v < 4; ++v)
        wide.add(v);
    // Three values are left in an array made with 40, and the removal brings its capacity down to
    // 20.
    wide.removeAt(0);
    EXPECT_EQ(wide.capacity(), 20u);

    OzmiStrList caseless(false);
    EXPECT_EQ(caseless.addUnique(OzmiRcString("Main")), 1);
    EXPECT_EQ(caseless.addUnique(OzmiRcString("MAIN")), 0);
    OzmiStrList exact;
    exact.copy(caseless);
    EXPECT_EQ(exact.count(), 1u);
    EXPECT_EQ(exact.addUnique(OzmiRcString("main")), 0);   // the copy took the caseless rule
    OzmiNdr w;
    // The wire form is a count followed by that many strings. The count stays 3 although the
    // caseless reader keeps two: "A" is read from the stream and then dropped as a repeat of "a".
    w.putLong(3, true);
    for (const char* s : {"a", "A", "b"})
        w.putString(OzmiRcString(s));
    OzmiNdr r(w.offset(), w.data());
    OzmiStrList read(false);
    ASSERT_TRUE(read.unmarshal(r));
    EXPECT_EQ(read.count(), 2u);   // duplicates dropped
}

TEST(OzmiContainers, TimeValuesExceptionsAndIdKinds)
{
    struct Sum { OzmiTimeValue a, b, result; bool add; };
    // 2.4 s less 2.5 s stops at zero instead of going negative. 1.4 s and 0.7 s carry into 2.1 s,
    // and 5 s less 1.999999 s borrows a second to give 3.000001 s.
    for (const Sum& s : {Sum{{2, 400000}, {2, 500000}, {0, 0}, false}, Sum{{1, 400000}, {0, 700000}, {2, 100000}, true},
                         Sum{{5, 0}, {1, 999999}, {3, 1}, false}}) {
        const OzmiTimeValue got = s.add ? s.a + s.b : s.a - s.b;
        EXPECT_EQ(got.seconds(), s.result.seconds());
        EXPECT_EQ(got.microseconds(), s.result.microseconds());
    }
    // Three times 1.6 s is 4.8 s: the 1800000 microseconds carry one second into the 3.
    EXPECT_EQ((OzmiTimeValue(1, 600000) * 3).seconds(), 4);
    EXPECT_TRUE(OzmiTimeValue(1, 1) > OzmiTimeValue(1, 0));

    EXPECT_STREQ(OzmiException(nullptr, 0, 5).what(), "Code 5 ");
    EXPECT_STREQ(OzmiException("f.cpp", 12, 3).what(), "File \"f.cpp\" Line 12 Code 3 ");
    EXPECT_STREQ(OzmiException().what(), "<Unknown>");

    struct Kind { const char* text; std::uint32_t kind; std::uint32_t value; };
    // Without an @, two hex words are a login, while one word or three are a user. With an @ the
    // letter decides, in lower case too for l, and the hex number after it is the value: "@L 12"
    // gives 0x12, and "@l x" gives 0.
    for (const Kind& k : {Kind{"1a 2b", kIdLogin, 0}, Kind{"1a 2b c", kIdUser, 0}, Kind{"1a", kIdUser, 0},
                          Kind{"", kIdEmpty, 0}, Kind{"@c 0", kIdCommunity, 0}, Kind{"@L 12", kIdLogin, 0x12},
                          Kind{"@G ff", kIdGroup, 0xff}, Kind{"@E 1", kIdE, 1}, Kind{"@l x", kIdLogin, 0},
                          Kind{"someone", kIdUser, 0}}) {
        std::uint32_t value = 0;
        EXPECT_EQ(idKind(OzmiRcString(k.text), &value), k.kind) << k.text;
        if (k.text[0] == '@') {
            EXPECT_EQ(value, k.value) << k.text;
        }
    }
}

TEST(OzmiTls, SlotsPerThreadAndTheLastOneRefused)
{
    OzmiTls<int> slot;
    int mine = 1;
    slot.set(&mine);
    // It starts as a pointer that is not null, so the null found after the join must have come
    // from the other thread's own empty slot.
    int* seenByOther = &mine;
    std::thread([&] { seenByOther = slot.get(); }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(slot.get(), &mine);

    // Take every slot there is: the next has none, and using it fails.
    std::vector<std::unique_ptr<OzmiTlsBase>> all;
    // The number in use counts the slot taken above as well, so this loop fills what is left and
    // not a full set of its own.
    while (OzmiTlsBase::slotsInUse() < OzmiTlsBase::kSlots)
        all.push_back(std::make_unique<OzmiTlsBase>());
    OzmiTlsBase none;
    EXPECT_EQ(none.slot(), -1);
    EXPECT_THROW(none.set(&mine), OzmiTlsBase::Exception);
    EXPECT_THROW(none.get(), OzmiTlsBase::Exception);
    // A freed slot below is taken again.
    const std::int32_t freed = all[5]->slot();
    // The slot's number is read before the reset destroys its holder. All the others are still
    // taken, so the next object can get no slot but this one.
    all[5].reset();
    OzmiTlsBase again;
    EXPECT_EQ(again.slot(), freed);
}

// The value for 0xE9 can be followed by hand. As a signed byte it is -23, or 0xFFFFFFE9. The top
// four bits, shifted down by 24, are 0xF0. Exclusive-or with them gives 0xFFFFFF19, and clearing
// the top four bits leaves 0x0FFFFF19.
TEST(OzmiStringHash, SignedBytesAndTheElfHashOfAscii)
{
    EXPECT_EQ(OzmiStringHash(""), 0u);
    // With 0xE9 taken as a signed byte the value differs from the unsigned one.
    EXPECT_EQ(OzmiStringHash("\xE9"), 0x0FFFFF19u);   // unsigned it would be 0xE9
    // These names are plain ASCII, where signed and unsigned bytes agree, so Python's hash can be
    // compared. The long one pushes bits past the top and makes the folding run.
    const char* names[] = {"printf", "community", "WDQK_DEBUG", "a_very_long_name_that_passes_the_top_bits_0123456789"};
    std::string script = test::python() + " -c \"from elftools.elf.hash import ELFHashSection as H; print(' '.join(str(H.elf_hash(n)) for n in [";
    for (const char* n : names)
        script += std::string("'") + n + "',";
    script += "]))\"";
    const std::string theirs = test::output(script);
    if (theirs.empty())
        GTEST_SKIP() << "no pyelftools";
    std::string ours;
    // The numbers are joined by single spaces, as the script prints them, so that one string
    // comparison covers all the names.
    for (const char* n : names)
        ours += (ours.empty() ? "" : " ") + std::to_string(OzmiStringHash(n));
    EXPECT_EQ(ours, theirs);
}

} // namespace
