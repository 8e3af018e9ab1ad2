/*
 * Checks how typed lists are written to and read from VARIANT byte arrays. A stream is an 8-byte
 * head, the count and a zero word, followed by fixed-size entries or by NUL-terminated texts. The
 * helpers build such streams by hand: writer output is expanded and compared with them, and
 * readers receive them uncompressed, whole or damaged. Lists that start with a marker count show
 * whether a refused read touched the caller's head. Entry arrays belong to the list that was
 * filled, so the tests free source and result separately, with the entry size or the family's own
 * free function.
 */
#include "core/objects/dmobj.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "platform/bytearray.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using qantest::Bytes;

// The stream a VARIANT carries, expanded.
Bytes listStreamOf(const VARIANT* variant)
{
    // The status of the read is not passed on. If the callback never runs, the result is empty,
    // which cannot equal an expected stream because even an empty list has 8 bytes of head.
    Bytes bytes;
    vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
        bytes.assign(in.at, in.end);
        return S_OK;
    });
    return bytes;
}

// A byte array as another process might send it: not compressed.
struct RawForm {
    plat::Variant variant;
    explicit RawForm(const Bytes& bytes)
        : variant(plat::byteArrayVariant(bytes))
    {
    }
    // Lets a RawForm stand directly in a reader's argument list. The pointer leads into the object
    // itself, so a temporary RawForm serves for that one call and the pointer must not be kept.
    operator const VARIANT*() const { return &variant; }
};

void putLong(Bytes& b, DWORD v)
{
    // The bytes go out in the machine's own order. On a little-endian machine a count of 2 becomes
    // 02 00 00 00, which is why a test below can turn it into 3 by setting the first byte alone.
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + 4);
}

Bytes headForm(DWORD count)
{
    Bytes b;
    putLong(b, count);
    putLong(b, 0);
    return b;
}

struct FlatFamily {
    const char* name;
    // Written as a number in the table, not taken from sizeof, so a record whose layout changes
    // fails the stream comparison instead of changing the expected size along with it.
    DWORD entrySize;
    HRESULT (*create)(utlVyxList*, DWORD);
    HRESULT (*write)(VARIANT*, const utlVyxList*);
    HRESULT (*read)(utlVyxList*, const VARIANT*);
};

// Pastes the family name into the three function names: QAN_FLAT(Security, 136) yields
// vyxdmobj_SecurityListCreate, vyxdmobj_SecurityListWriteToVariant and
// vyxdmobj_SecurityListCreateFromVariant. A new family therefore needs all three under this naming
// pattern.
#define QAN_FLAT(Name, size) \
    {#Name, size, vyxdmobj_##Name##ListCreate, vyxdmobj_##Name##ListWriteToVariant, \
     vyxdmobj_##Name##ListCreateFromVariant}

const FlatFamily kFlatFamilies[] = {
    QAN_FLAT(Security, 136),
    QAN_FLAT(FolderAction, 2996),
    QAN_FLAT(PluginFile, 920),
    QAN_FLAT(PartialObject, 752),
    QAN_FLAT(PrintRequestObject, 980),
    QAN_FLAT(RendRequestObject, 912),
    QAN_FLAT(AlarmRequestObject, 288),
    QAN_FLAT(ApprovalRequestObject, 480),
    QAN_FLAT(ProcessRequestObject, 484),
    QAN_FLAT(HoldRequestObject, 920),
    QAN_FLAT(NotificationRequestObject, 912),
    QAN_FLAT(WipRequestObject, 912),
    QAN_FLAT(LifeCycleObject, 644),
    QAN_FLAT(PublishRequestObject, 912),
    QAN_FLAT(PublishCfgObject, 80),
    QAN_FLAT(TxtFltRequestObject, 912),
};

#undef QAN_FLAT

TEST(TypedListVariants, EveryFlatFamilyRoundTrips)
{
    // Taken before the first list is made and compared after the last is freed, so an array left
    // behind by any family or count fails the test.
    const auto liveBefore = plat::slots::liveCount();
    for (const auto& f : kFlatFamilies) {
        SCOPED_TRACE(f.name);
        for (DWORD count : {0u, 1u, 3u}) {
            utlVyxList list{};
            ASSERT_EQ(f.create(&list, count), S_OK);
            const Bytes entries = qantest::randomBytes(std::size_t{count} * f.entrySize, count);
            // A list of no entries has no array, and memcpy must not be given a null pointer even
            // for zero bytes.
            if (count)
                std::memcpy(list.pArray.get(), entries.data(), entries.size());

            plat::Variant form;
            ASSERT_EQ(f.write(&form, &list), S_OK) << count;
            // The expected stream is put together without the writer's help, so a mistake shared
            // by writer and reader cannot pass as a good round trip. Three Security entries give 8
            // + 3 * 136 = 416 bytes.
            Bytes expected = headForm(count);
            expected.insert(expected.end(), entries.begin(), entries.end());
            EXPECT_EQ(listStreamOf(&form), expected) << count;

            utlVyxList back{};
            ASSERT_EQ(f.read(&back, &form), S_OK) << count;
            ASSERT_EQ(back.dwNumInList, count);
            if (count == 0)
                EXPECT_TRUE(back.pArray.empty()) << "an empty head";
            else
                EXPECT_EQ(std::memcmp(back.pArray.get(), entries.data(), entries.size()), 0);
            vyxutil_utlVyxListFree(&list, nullptr, f.entrySize);
            vyxutil_utlVyxListFree(&back, nullptr, f.entrySize);
        }
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(TypedListVariants, DocumentAndFolderListReadersReadTheFlatForm)
{
    const struct {
        const char* name;
        DWORD entrySize;
        HRESULT (*read)(utlVyxList*, const VARIANT*);
    } readers[] = {
        {"document id", 640, vyxdmobj_DocIdListCreateFromVariant},
        {"folder id", 488, vyxdmobj_FolderIdListCreateFromVariant},
        {"desktop folder", 828, vyxdmobj_DesktopFolderListCreateFromVariant},
        {"cache folder", 6276, vyxdmobj_CacheFolderListCreateFromVariant},
        {"folder access", 428, vyxdmobj_FolderAccessListCreateFromVariant},
        {"folder member", 76, vyxdmobj_FolderMemberListCreateFromVariant},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        const Bytes entries = qantest::randomBytes(2 * r.entrySize, r.entrySize);
        Bytes stream = headForm(2);
        stream.insert(stream.end(), entries.begin(), entries.end());
        // Both forms are read: compressed as written here, and as it stands.
        plat::Variant compressed;
        // The writer is told the full size first and the callback then supplies exactly that many
        // bytes.
        ASSERT_EQ(vyxdmobj_WriteVariantForm(
                      &compressed, static_cast<DWORD>(stream.size()),
                      [&](DmObjStreamOut& out) { return out.put(stream.data(), stream.size()) ? S_OK : E_FAIL; }),
                  S_OK);
        const RawForm raw(stream);
        // The casts give both elements one pointer type, and for the raw form they call its
        // conversion operator. Each form is read into a fresh list that is freed before the next.
        for (const VARIANT* form : {static_cast<const VARIANT*>(&compressed), static_cast<const VARIANT*>(raw)}) {
            utlVyxList list{};
            ASSERT_EQ(r.read(&list, form), S_OK);
            ASSERT_EQ(list.dwNumInList, 2u);
            EXPECT_EQ(std::memcmp(list.pArray.get(), entries.data(), entries.size()), 0);
            vyxutil_utlVyxListFree(&list, nullptr, r.entrySize);
        }
        stream.pop_back();
        // The count of 5 is a marker: a refused read must leave it. For document ids the whole
        // stream is 8 + 2 * 640 = 1288 bytes, and 1287 must already be refused.
        utlVyxList list{5, {}};
        EXPECT_EQ(r.read(&list, RawForm(stream)), E_FAIL) << "one byte short";
        EXPECT_EQ(list.dwNumInList, 5u);
    }
}

// The count and the length must agree exactly: two entries of 136 bytes need 280 bytes, so 279 and
// 281 are both refused. A count of 4294967295 would need 584115552120 bytes for its entries, more
// than 32 bits can express, so the length check must not wrap.
TEST(TypedListVariants, FlatReadersRefuseFormsThatDoNotFitTheirBytes)
{
    Bytes twoEntries = headForm(2);
    const Bytes body = qantest::randomBytes(2 * 136, 5);
    twoEntries.insert(twoEntries.end(), body.begin(), body.end());

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty array", [](Bytes& b) { b.clear(); }},
        {"head cut short", [](Bytes& b) { b.resize(6); }},
        {"count above the entries", [](Bytes& b) { b[0] = 3; }},
        {"count near 2^32", [](Bytes& b) { std::fill_n(b.begin(), 4, 0xFF); }},
        {"last entry cut short", [](Bytes& b) { b.pop_back(); }},
        {"a byte past the entries", [](Bytes& b) { b.push_back(0); }},
        {"entries of another size", [](Bytes& b) { b.resize(8 + 2 * 640); }},
    };
    for (const auto& c : cases) {
        utlVyxList list{42, {}};
        Bytes stream = twoEntries;
        c.damage(stream);
        EXPECT_EQ(vyxdmobj_SecurityListCreateFromVariant(&list, RawForm(stream)), E_FAIL) << c.what;
        EXPECT_EQ(list.dwNumInList, 42u) << c.what << ": the head stays as it was";
        EXPECT_TRUE(list.pArray.empty()) << c.what;
    }

    utlVyxList list{42, {}};
    plat::Variant text = plat::Variant::ofText("not a list");
    // A VARIANT of the wrong type, a null VARIANT and a null list are argument errors,
    // E_INVALIDARG, in contrast to the E_FAIL for a byte array with bad content.
    EXPECT_EQ(vyxdmobj_SecurityListCreateFromVariant(&list, &text), E_INVALIDARG);
    plat::Variant number = plat::Variant::ofI4(8);
    EXPECT_EQ(vyxdmobj_PartialObjectListCreateFromVariant(&list, &number), E_INVALIDARG);
    EXPECT_EQ(vyxdmobj_NameListCreateFromVariant(&list, nullptr), E_INVALIDARG);
    EXPECT_EQ(list.dwNumInList, 42u);
    EXPECT_EQ(vyxdmobj_SecurityListCreateFromVariant(nullptr, RawForm(twoEntries)), E_INVALIDARG);
}

TEST(TypedListVariants, WritersRefuseCountsTheirArrayDoesNotHold)
{
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_SecurityListCreate(&list, 2), S_OK);
    // The array has room for two entries, 272 bytes, while the head now claims three. Writing by
    // the count alone would read past the end of the array.
    list.dwNumInList = 3;
    plat::Variant form = plat::Variant::ofI4(1);
    EXPECT_EQ(vyxdmobj_SecurityListWriteToVariant(&form, &list), E_FAIL);
    EXPECT_EQ(form.vt, VT_I4) << "the VARIANT is untouched";
    // The value list writer has to measure the same array by its own entry size: three values of
    // up to 132 characters plus NUL need at least 399 bytes.
    EXPECT_EQ(vyxdmobj_ValueListWriteToVariant(&form, &list), E_FAIL);
    EXPECT_EQ(vyxdmobj_SecurityListWriteToVariant(&form, nullptr), E_FAIL);
    // The true count is put back so that the free function sees a head that matches its array.
    list.dwNumInList = 2;
    vyxdmobj_SecurityListFree(&list);
}

NameEntry nameEntry(const char* name, const char* displayName)
{
    // Zeroed first because whole entries are compared with memcmp later, including the bytes
    // behind each NUL.
    NameEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, name);
    vyxutil_utlSafeStrcpy(e.achDisplayName, displayName);
    return e;
}

// The count is given apart from the texts so that a test can make the two disagree. Each text
// brings its NUL, and a name entry uses two texts: textStream(1, {"a", "b"}) is one complete entry
// in 8 + 4 bytes.
Bytes textStream(DWORD count, std::initializer_list<std::string> texts)
{
    Bytes b = headForm(count);
    for (const auto& t : texts)
        b.insert(b.end(), t.c_str(), t.c_str() + t.size() + 1);
    return b;
}

TEST(TypedListVariants, TextListsCarryTheirTextsNulTerminated)
{
    utlVyxList values{};
    // 132 characters is the longest value kept whole, as 256 is for a name; the next test shows
    // longer ones being cut there.
    const std::string fullValue(132, 'v');
    for (const std::string& v : {std::string("Draft"), std::string(), fullValue})
        ASSERT_EQ(vyxdmobj_ValueListAdd(&values, v.c_str()), S_OK);
    plat::Variant valueForm;
    ASSERT_EQ(vyxdmobj_ValueListWriteToVariant(&valueForm, &values), S_OK);
    EXPECT_EQ(listStreamOf(&valueForm), textStream(3, {"Draft", "", fullValue}));
    utlVyxList valuesBack{};
    ASSERT_EQ(vyxdmobj_ValueListCreateFromVariant(&valuesBack, &valueForm), S_OK);
    ASSERT_EQ(valuesBack.dwNumInList, 3u);
    // Comparing whole entries also requires the reader to clear the rest of each field behind the
    // text, as the source entries have it.
    EXPECT_EQ(std::memcmp(valuesBack.pArray.get(), values.pArray.get(), 3 * sizeof(ValueEntry)), 0);

    utlVyxList names{};
    const std::string fullName(256, 'n');
    for (const auto& e : {nameEntry("title", "Title"), nameEntry("", ""), nameEntry(fullName.c_str(), "é")})
        ASSERT_EQ(vyxdmobj_NameListAdd(&names, &e), S_OK);
    plat::Variant nameForm;
    ASSERT_EQ(vyxdmobj_NameListWriteToVariant(&nameForm, &names), S_OK);
    EXPECT_EQ(listStreamOf(&nameForm), textStream(3, {"title", "Title", "", "", fullName, "é"}));
    utlVyxList namesBack{};
    ASSERT_EQ(vyxdmobj_NameListCreateFromVariant(&namesBack, &nameForm), S_OK);
    ASSERT_EQ(namesBack.dwNumInList, 3u);
    EXPECT_EQ(std::memcmp(namesBack.pArray.get(), names.pArray.get(), 3 * sizeof(NameEntry)), 0);

    // Empty lists are the head form alone.
    utlVyxList empty{};
    plat::Variant emptyForm;
    ASSERT_EQ(vyxdmobj_NameListWriteToVariant(&emptyForm, &empty), S_OK);
    EXPECT_EQ(listStreamOf(&emptyForm), headForm(0));
    // Starts at 3 so that the zero afterwards must come from the reader.
    utlVyxList emptyBack{3, {}};
    ASSERT_EQ(vyxdmobj_NameListCreateFromVariant(&emptyBack, &emptyForm), S_OK);
    EXPECT_EQ(emptyBack.dwNumInList, 0u);

    for (auto* l : {&values, &valuesBack})
        vyxdmobj_ValueListFree(l);
    for (auto* l : {&names, &namesBack})
        vyxdmobj_NameListFree(l);
}

TEST(TypedListVariants, TextReadersCutLongTextsAndRefuseShortStreams)
{
    utlVyxList values{};
    ASSERT_EQ(vyxdmobj_ValueListCreateFromVariant(&values, RawForm(textStream(1, {std::string(300, 'x')}))), S_OK);
    EXPECT_EQ(std::string(vyxutil_utlVyxListItems<ValueEntry>(values)[0].achValue), std::string(132, 'x'));
    vyxdmobj_ValueListFree(&values);

    utlVyxList names{};
    // The name is cut to 256 characters, yet "d" still arrives as the display name: the reader has
    // to skip the remaining 144 characters up to the NUL before it takes the next text.
    ASSERT_EQ(vyxdmobj_NameListCreateFromVariant(&names, RawForm(textStream(1, {std::string(400, 'n'), "d"}))), S_OK);
    EXPECT_EQ(std::string(vyxutil_utlVyxListItems<NameEntry>(names)[0].achName), std::string(256, 'n'));
    EXPECT_STREQ(vyxutil_utlVyxListItems<NameEntry>(names)[0].achDisplayName, "d");
    vyxdmobj_NameListFree(&names);

    struct Case {
        const char* what;
        Bytes stream;
        DWORD countAfter; // 42: refused before anything was made
    } cases[] = {
        {"count above what the bytes can hold", textStream(7, {"a", "b"}), 42},
        {"count near 2^32", textStream(0xFFFFFFFF, {"a"}), 42},
        {"head cut short", Bytes{1, 0, 0}, 42},
        {"fewer texts than counted", textStream(2, {"a", "b", "c"}), 2},
        {"last text without its NUL",
         [] {
             Bytes b = textStream(2, {"a", "b", "c"});
             b.pop_back();
             return b;
         }(),
         2},
        {"bytes after the last entry", textStream(1, {"a", "b", "c"}), 1},
    };
    // Refusal comes in two stages. A name entry takes at least two bytes, its two NULs, so 4 bytes
    // of text cannot hold 7 entries and the list is left alone. A count of 2 over "a", "b", "c"
    // passes that check, the list is made for two entries, and the read fails at the missing
    // fourth text.
    for (const auto& c : cases) {
        utlVyxList list{42, {}};
        EXPECT_EQ(vyxdmobj_NameListCreateFromVariant(&list, RawForm(c.stream)), E_FAIL) << c.what;
        EXPECT_EQ(list.dwNumInList, c.countAfter) << c.what;
        // After such a late failure the head shows the count claimed by the stream, not the number
        // of entries completed, and the caller has to free the list despite the E_FAIL.
        if (c.countAfter != 42) { // the entries read so far stay
            EXPECT_STREQ(vyxutil_utlVyxListItems<NameEntry>(list)[0].achName, "a") << c.what;
            vyxdmobj_NameListFree(&list);
        }
    }
}

TEST(TypedListVariants, PartialObjectCopyGoesThroughTheVariantForm)
{
    utlVyxList source{}, copy{};
    PartialObject p{};
    p.hdr.objType = vyxDmObjTypeDocument;
    vyxutil_utlSafeStrcpy(p.hdr.achName, "report");
    ASSERT_EQ(vyxdmobj_PartialObjectListAddObject(&source, &p), S_OK);
    ASSERT_EQ(vyxdmobj_PartialObjectListCopy(&copy, &source), S_OK);
    ASSERT_EQ(copy.dwNumInList, 1u);
    // The copy must have an array of its own, since both lists are freed below.
    EXPECT_NE(copy.pArray.get(), source.pArray.get());
    EXPECT_EQ(std::memcmp(copy.pArray.get(), &p, sizeof p), 0);
    EXPECT_EQ(vyxdmobj_PartialObjectListCopy(&copy, nullptr), E_FAIL);
    vyxdmobj_PartialObjectListFree(&source);
    vyxdmobj_PartialObjectListFree(&copy);
}

} // namespace
