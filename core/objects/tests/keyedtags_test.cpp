// Which tag carries which bits: a stored text must put every flag under the
// tag that other readers of the store expect. Round trips cannot show a
// mapping that writer and reader share wrongly, so the irregular ones are
// pinned here.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace codectest;

struct TagPin {
    LONG kind;
    LONG libType;
    std::size_t word;      // record offset of the flag word
    unsigned shift;
    unsigned width;
    LONG tag;
    std::size_t preset = 0;   // a word that must hold a value first (mode, action type), or 0
    DWORD presetValue = 0;
};

constexpr TagPin kPins[] = {
    // Library configuration.
    {1, 2, 500, 0, 2, 40}, {1, 2, 500, 2, 2, 41}, {1, 3, 504, 0, 1, 44}, {1, 2, 644, 0, 1, 62}, {1, 2, 860, 2, 1, 82},
    {1, 2, 860, 3, 1, 87}, {1, 2, 860, 4, 3, 88}, {1, 2, 880, 0, 1, 100},
    // Cache configuration, schedule mode 4.
    {32, 2, 776, 0, 2, 35, 772, 4}, {32, 2, 776, 2, 5, 36, 772, 4},
    // Service configuration.
    {43, 2, 504, 0, 1, 41},
    // Class configuration.
    {9, 2, 2428, 0, 3, 40}, {9, 2, 2428, 3, 7, 41}, {9, 2, 2428, 10, 1, 42}, {9, 2, 2428, 11, 1, 43},
    {9, 2, 2424, 1, 1, 50}, {9, 2, 2424, 0, 1, 52}, {9, 2, 2424, 2, 1, 51}, {9, 2, 2424, 3, 1, 70},
    {9, 2, 2424, 15, 1, 82}, {9, 2, 2424, 16, 1, 83}, {9, 2, 2424, 17, 1, 84}, {9, 2, 1004, 4, 5, 101},
    {9, 2, 1004, 9, 1, 102}, {9, 2, 1340, 0, 4, 140}, {9, 2, 500, 0, 1, 151}, {9, 1, 1412, 0, 1, 200},
    // State configuration.
    {10, 2, 3800, 0, 3, 50}, {10, 2, 968, 2, 1, 73}, {10, 2, 3692, 5, 1, 85}, {10, 2, 3692, 6, 1, 89},
    {10, 2, 3692, 8, 1, 91}, {10, 2, 3692, 9, 1, 120}, {10, 2, 3692, 12, 1, 123}, {10, 2, 3696, 5, 1, 136},
    {10, 2, 3696, 0, 1, 86}, {10, 2, 3696, 2, 3, 88}, {10, 2, 3696, 6, 1, 130}, {10, 2, 3696, 7, 1, 137},
    {10, 2, 3696, 8, 1, 131}, {10, 2, 3696, 10, 1, 135}, {10, 2, 3696, 11, 1, 134}, {10, 2, 3696, 12, 1, 133},
    {10, 2, 3696, 13, 1, 138}, {10, 2, 3696, 14, 3, 139}, {10, 2, 500, 6, 1, 200}, {10, 2, 500, 0, 1, 201},
    {10, 2, 500, 1, 5, 202}, {10, 1, 500, 3, 1, 303}, {10, 1, 500, 4, 1, 306}, {10, 3, 500, 0, 1, 400},
    // Notification configuration.
    {11, 2, 500, 2, 3, 40}, {11, 2, 500, 0, 2, 41}, {11, 2, 1156, 3, 1, 111}, {11, 2, 1156, 4, 4, 112},
    {11, 2, 1156, 8, 3, 113}, {11, 2, 2980, 7, 2, 60}, {11, 2, 2980, 0, 4, 61}, {11, 2, 2980, 4, 3, 62},
    {11, 2, 2980, 9, 1, 65},
    // Property-modification configuration.
    {12, 2, 500, 0, 2, 50}, {55, 2, 500, 2, 4, 51},
    // Action configuration, and the third option word by action type.
    {13, 2, 760, 0, 8, 40}, {13, 2, 760, 8, 1, 41}, {13, 2, 760, 9, 1, 42}, {13, 2, 48680, 0, 1, 81},
    {13, 2, 48680, 1, 1, 84}, {13, 2, 1860, 0, 1, 153}, {13, 2, 1864, 0, 1, 160}, {13, 2, 14388, 0, 1, 180},
    {13, 2, 1740, 13, 1, 213}, {13, 2, 1744, 1, 3, 231}, {13, 2, 1744, 6, 1, 234}, {13, 2, 1748, 3, 3, 353, 760, 4},
    {13, 2, 1748, 6, 1, 355, 760, 4}, {13, 2, 1748, 9, 3, 358, 760, 4}, {13, 2, 1748, 6, 3, 324, 760, 10},
    {13, 2, 1748, 13, 1, 328, 760, 10}, {13, 2, 1748, 14, 1, 329, 760, 10}, {13, 2, 1748, 12, 1, 330, 760, 10},
    {13, 2, 1748, 15, 1, 331, 760, 10}, {13, 2, 1748, 16, 3, 332, 760, 10}, {13, 2, 1748, 3, 3, 291, 760, 11},
    {13, 2, 1748, 10, 1, 296, 760, 11}, {13, 2, 1748, 3, 3, 311, 760, 13}, {13, 2, 1748, 9, 1, 315, 760, 13},
    {13, 2, 1748, 2, 1, 254, 760, 37}, {13, 2, 1748, 3, 1, 255, 760, 37}, {13, 2, 1748, 3, 3, 271, 760, 42},
    {13, 2, 1748, 11, 1, 277, 760, 42}, {13, 2, 1748, 3, 1, 360, 760, 46}, {13, 2, 1748, 13, 1, 370, 760, 46},
    {13, 2, 1748, 6, 1, 363, 760, 46}, {13, 2, 1748, 12, 1, 369, 760, 46}, {13, 2, 1748, 0, 1, 371, 760, 46},
    {13, 2, 1748, 2, 1, 373, 760, 46},
    // Search configuration.
    {18, 2, 500, 3, 1, 59}, {18, 2, 500, 4, 4, 60}, {18, 2, 712, 0, 1, 100}, {18, 2, 712, 1, 1, 120},
    {18, 1, 17396, 2, 1, 203}, {18, 3, 17396, 3, 1, 304}, {18, 3, 17396, 4, 1, 305},
    // Compound-document link (its keyed text is inline).
    {4, 2, 504, 8, 1, 58}, {4, 2, 500, 2, 1, 72}, {4, 2, 500, 5, 1, 82}, {4, 2, 500, 6, 1, 84}, {4, 2, 500, 7, 1, 85},
};

void putWord(std::vector<BYTE>& record, std::size_t offset, DWORD value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

TEST(KeyedTags, FlagBitsTravelUnderTheirTags)
{
    for (const TagPin& pin : kPins) {
        const DmObjKind* row = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectKindLookup(&row, pin.kind), S_OK);
        std::vector<BYTE> record(static_cast<std::size_t>(row->size), 0);
        auto* obj = reinterpret_cast<DmObj*>(record.data());
        obj->hdr.objType = pin.kind;
        vyxutil_utlSafeStrcpy(obj->hdr.achName, "Pinned");
        if (pin.preset != 0)
            putWord(record, pin.preset, pin.presetValue);
        DWORD word;
        std::memcpy(&word, record.data() + pin.word, sizeof word);
        const DWORD top = 1u << (pin.width - 1);
        putWord(record, pin.word, word | top << pin.shift);

        StoredForm form;
        ASSERT_EQ(vyxdataobj_DataObjFromDmObj(form.data, obj, pin.libType), S_OK) << pin.kind << "/" << pin.tag;
        const std::string text = pin.kind == vyxDmObjTypeCpDocLink ? form.textAt(940, 10001) : form.text();
        const std::string expected = std::to_string(pin.tag) + numbered("=", top);
        const auto fields = fieldsOf(text);
        EXPECT_NE(std::find(fields.begin(), fields.end(), expected), fields.end())
            << "kind " << pin.kind << ": bits " << pin.shift << " at " << pin.word << " should be " << expected;
    }
}

} // namespace
