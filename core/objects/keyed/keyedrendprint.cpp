// core/objects/keyed/keyedrendprint.cpp — stored forms of the output kinds:
// rendition output, rendition and print configurations, and the alarm
// configuration (the print and rendition requests are with the other
// requests in keyedrequests.cpp).
//
// The configurations are text kinds. Formatters write the header and common blocks first and
// parsers offer each field to them first; no parser here initialises the
// record. The rendition and print records are unions selected by a type
// field, so which fields are written depends on it.

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

// ---- Field tables ----------------------------------------------------------------------
// Most fields of these kinds are a tag for a text, a number or a bit field at
// a fixed offset of the record; tables of them are written in order and
// looked up by tag.

#define QAN_TEXT(tag, Record, member) \
    cfgTextField(tag, offsetof(Record, member), sizeof(std::declval<Record&>().member))
// The member may be nested or an array element, such as output.type1.lDestinationKind or
// alValues[0]. The table then holds one flat offset from the start of the record, so generic code
// can reach into a union without knowing its type.
#define QAN_NUMBER(tag, Record, member) cfgNumberField(tag, offsetof(Record, member))
// The arguments after the member are the first bit and the width. Tag 203 with 5, 4 covers bits 5
// to 8, which is why tag 209 can start at bit 9. Without a width the field is one bit.
#define QAN_BITS(tag, Record, member, ...) cfgBitsField(tag, offsetof(Record, member), __VA_ARGS__)

// Name lists filled slot by slot in the order their fields come.
struct NameLists {
    // The offset leads to the first of kNameTripleCount consecutive names. The tag repeats for the
    // names of one list, so a name's slot follows from the order of the fields and is not part of
    // the text.
    struct List {
        LONG tag;
        std::size_t offset;
    };
    // A view of a table that must outlive this object, as the static tables below do. A table may
    // have at most four lists, because next has four cursors.
    std::span<const List> lists;
    // The cursor at index i belongs to lists[i] and is the slot for its next name. A parser
    // therefore needs a fresh object for each record and must keep it across all fields of that
    // record.
    LONG next[4] = {};

    // Writing does not use the cursors, so the formatters can call this on a temporary.
    void append(KeyedTextWriter& out, const void* record) const
    {
        for (const List& l : lists)
            dataObjNameListAppend(out, l.tag, nameTriple(record, l.offset), kNameTripleCount);
    }
    // The result says whether the tag belongs to one of the lists, not whether a name was stored.
    // A caller can stop looking for the tag even when the value was turned down.
    bool read(void* record, LONG tag, std::string_view value)
    {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (lists[i].tag != tag)
                continue;
            auto* names = reinterpret_cast<EntryName*>(static_cast<BYTE*>(record) + lists[i].offset);
            // The cursor moves only after a successful read, so a value that is turned down leaves
            // its slot to the next field with the same tag. Two good fields with tag 1200 fill
            // slots 0 and 1.
            if (dataObjNameListRead(names, kNameTripleCount, next[i], value))
                ++next[i];
            return true;
        }
        return false;
    }
    // The offset counts bytes, so the pointer has to go through BYTE before it becomes an
    // EntryName pointer.
    static const EntryName* nameTriple(const void* record, std::size_t offset)
    {
        return reinterpret_cast<const EntryName*>(static_cast<const BYTE*>(record) + offset);
    }
};

// Values are read as far as they go: an element without its 0x07 ends the entry.
struct EntryElements {
    // The reader is borrowed and keeps its position, so the order of the chained calls must match
    // the order in which the append function wrote the elements.
    EntryReader& reader;
    // Once false it stays false for the rest of the chain. With three elements in a row and the
    // second one failing, the third is not read and its member keeps what it held.
    bool ok = true;
    // The template takes the field as an array, not a pointer, so the reader still sees its size.
    template <std::size_t N>
    EntryElements& text(char (&field)[N])
    {
        ok = ok && reader.text(field);
        return *this;
    }
    EntryElements& number(LONG& value)
    {
        // The test of ok comes first, so after a failure the reader is not called again and cannot
        // put a later element into the wrong member.
        ok = ok && reader.number(value);
        return *this;
    }
};

// ---- Rendition output configuration (kind 15) ---------------------------------------------

using RO = RenditionOutputCfg;

// Tags 601 and 701 carry whole tables in one field. They are handled by code; the simple fields
// are in the tables below.
enum RendOutputTag : LONG {
    kTagOutputType = 40,
    kTagOutputPath = 100,        // type 2
    kTagDestinationKind = 250,   // type 1
    kTagOutputSteps = 601,
    kTagOutputGroups = 701,
};

// These are values of the lowest three bits of dwFlags, so they compare with the extracted number
// and not with dwFlags itself.
inline constexpr DWORD kOutputType1 = 1;
inline constexpr DWORD kOutputType2 = 2;

// The order of the rows is the order of the text, which is why 209 stands before 201. The fields
// achName1 to achName3 and achText lie outside the type 1 part of the record, yet are written and
// read for type 1 only.
constexpr CfgField kOutputType1Head[] = {
    QAN_BITS(200, RO, output.type1.dwOptions, 0),  QAN_BITS(209, RO, output.type1.dwOptions, 9),
    QAN_BITS(201, RO, output.type1.dwOptions, 1),  QAN_BITS(202, RO, output.type1.dwOptions, 2),
    QAN_BITS(203, RO, output.type1.dwOptions, 5, 4), QAN_BITS(204, RO, output.type1.dwOptions, 3),
    QAN_BITS(205, RO, output.type1.dwOptions, 4),  QAN_BITS(210, RO, output.type1.dwOptions, 10),
    QAN_BITS(212, RO, output.type1.dwOptions, 11), QAN_TEXT(206, RO, achName1),
    QAN_TEXT(207, RO, achName2),                   QAN_TEXT(208, RO, achName3),
    QAN_TEXT(211, RO, achText),                    QAN_NUMBER(kTagDestinationKind, RO, output.type1.lDestinationKind),
    QAN_TEXT(251, RO, output.type1.achName),       QAN_TEXT(252, RO, output.type1.achText),
};

// One table per destination kind. They stay apart from the head table because the kind stored by
// tag 250 decides which of them applies, and the head is written before them so that a parser
// knows the kind in time.
constexpr CfgField kDestinationKind1[] = {
    QAN_TEXT(280, RO, output.type1.destination.kind1.achText1),
    QAN_TEXT(281, RO, output.type1.destination.kind1.achText2),
    QAN_TEXT(282, RO, output.type1.destination.kind1.achText3),
    QAN_TEXT(283, RO, output.type1.destination.kind1.achName1),
    QAN_TEXT(284, RO, output.type1.destination.kind1.achName2),
};
constexpr CfgField kDestinationKind2[] = {
    QAN_TEXT(270, RO, output.type1.destination.kind2.achText1),
    QAN_TEXT(271, RO, output.type1.destination.kind2.achText2),
    QAN_TEXT(272, RO, output.type1.destination.kind2.achText3),
    QAN_TEXT(273, RO, output.type1.destination.kind2.achName1),
    QAN_TEXT(274, RO, output.type1.destination.kind2.achName2),
    QAN_TEXT(275, RO, output.type1.destination.kind2.achText4),
};
constexpr CfgField kDestinationKind3[] = {
    QAN_TEXT(290, RO, output.type1.destination.kind3.achText1),
    QAN_TEXT(291, RO, output.type1.destination.kind3.achText2),
    QAN_TEXT(292, RO, output.type1.destination.kind3.achText3),
    QAN_TEXT(293, RO, output.type1.destination.kind3.achName1),
};

// A table of one row, kept apart so that flag 600 can be written right before the steps in 601.
// The group flag 700 is placed before 701 in the same way.
constexpr CfgField kOutputStepFlag[] = {QAN_BITS(600, RO, output.type1.dwStepFlags, 0)};
constexpr CfgField kOutputGroupFlag[] = {QAN_BITS(700, RO, output.type1.dwGroupFlags, 0)};

// An unknown kind gives an empty table, so nothing is written or stored for it. The parser relies
// on this for kind 0, its starting value, until a destination kind has been read.
std::span<const CfgField> destinationFields(LONG kind)
{
    switch (kind) {
    case 1: return kDestinationKind1;
    case 2: return kDestinationKind2;
    case 3: return kDestinationKind3;
    default: return {};
    }
}

// The fields go out in the order the parser depends on: the type first, then the head with the
// destination kind, then the fields of that kind.
HRESULT formatRenditionOutputCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<RO>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    // The type is the lowest three bits: flags of 0x0A give type 2, and the bit with value 8 is
    // not part of it.
    const DWORD type = dataObjBits(cfg.dwFlags, 0, 3);
    out.number(kTagOutputType, type);
    if (type == kOutputType2)
        out.text(kTagOutputPath, cfg.output.achPath);
    // Type 2 ends here after its path, and so do all types other than 1, which have no more than
    // the type field.
    if (type != kOutputType1)
        return out.result();

    const RendOutputType1& t = cfg.output.type1;
    cfgFieldsAppend(out, &cfg, kOutputType1Head);
    cfgFieldsAppend(out, &cfg, destinationFields(t.lDestinationKind));
    cfgFieldsAppend(out, &cfg, kOutputStepFlag);
    // The steps are collected in a writer of their own and then added as one field, because one
    // tag carries the whole table.
    EntryWriter steps;
    dataObjStepEntriesWrite(steps, t.steps, kStepEntryCount);
    dataObjEntryAppend(out, kTagOutputSteps, steps);
    cfgFieldsAppend(out, &cfg, kOutputGroupFlag);
    EntryWriter groups;
    dataObjGroupEntriesWrite(groups, t.groups, kGroupEntryCount);
    dataObjEntryAppend(out, kTagOutputGroups, groups);
    return out.result();
}

// A type-dependent field is taken only when the type read before allows
// it, and a destination field only for the destination kind read before.
HRESULT parseRenditionOutputCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<RO>(obj);
    // The type and the destination kind are kept in locals because the record is not initialised
    // here. Testing the record directly could act on a value that did not come from this text.
    DWORD type = 0;
    bool typed = false;
    LONG destinationKind = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription) {
            dataObjStoreLines(cfg.achDescription, value);
        } else if (tag == kTagOutputType) {
            dataObjStoreBits(cfg.dwFlags, 0, 3, value);
            // The type is taken back from the record and not from the text, so the comparisons
            // below see the three bits that the formatter would see.
            type = dataObjBits(cfg.dwFlags, 0, 3);
            typed = true;
        } else if (typed && type == kOutputType2) {
            if (tag == kTagOutputPath)
                dataObjStoreText(cfg.output.achPath, value);
        } else if (typed && type == kOutputType1) {
            // A head field other than 250 is stored by the condition below and still runs into the
            // last branch. That does no harm, since no head tag appears in the tables tried there.
            // The chain of alternatives stops at the first table that takes the tag.
            RendOutputType1& t = cfg.output.type1;
            if (tag == kTagOutputSteps)
                dataObjStepEntriesRead(t.steps, kStepEntryCount, value);
            else if (tag == kTagOutputGroups)
                dataObjGroupEntriesRead(t.groups, kGroupEntryCount, value);
            else if (cfgFieldsStore(&cfg, kOutputType1Head, tag, value) && tag == kTagDestinationKind)
                destinationKind = t.lDestinationKind;
            else
                cfgFieldsStore(&cfg, destinationFields(destinationKind), tag, value) ||
                    cfgFieldsStore(&cfg, kOutputStepFlag, tag, value) ||
                    cfgFieldsStore(&cfg, kOutputGroupFlag, tag, value);
        }
    });
    // The result does not depend on the fields: unknown tags and fields that do not fit the type
    // are passed over without an error.
    return S_OK;
}

// ---- Rendition configuration (kind 25) ------------------------------------------------------

using RC = RenditionCfg;

// Tag 40, the lowest four bits of dwType, selects the part of the record that is in use; tag 41 is
// the next four bits. A dwType of 0x25 is written as 5 under tag 40 and 2 under tag 41.
constexpr CfgField kRenditionHead[] = {
    QAN_BITS(40, RC, dwType, 0, 4),   QAN_BITS(41, RC, dwType, 4, 4),   QAN_BITS(50, RC, dwFlags1, 0),
    QAN_BITS(51, RC, dwFlags1, 1),    QAN_BITS(52, RC, dwFlags1, 2, 4), QAN_BITS(60, RC, dwFlags2, 0),
    QAN_BITS(70, RC, dwFlags3, 0, 4), QAN_BITS(71, RC, dwFlags3, 4),    QAN_BITS(72, RC, dwFlags3, 5),
    QAN_BITS(80, RC, dwFlags4, 0, 3), QAN_BITS(81, RC, dwFlags4, 3),    QAN_BITS(82, RC, dwFlags4, 4, 4),
    QAN_BITS(83, RC, dwFlags4, 8, 3), QAN_NUMBER(90, RC, alValues[0]),  QAN_NUMBER(91, RC, alValues[1]),
    QAN_NUMBER(92, RC, alValues[2]),  QAN_NUMBER(93, RC, alValues[3]),  QAN_NUMBER(94, RC, alValues[4]),
};

// Four lists, the most that NameLists has cursors for.
constexpr NameLists::List kRenditionNames[] = {
    {1200, offsetof(RC, names1)}, {1210, offsetof(RC, names2)}, {1220, offsetof(RC, names3)}, {1230, offsetof(RC, names4)}};

// Rows follow the order of writing, not the tag numbers: 122 comes with the other option bits and
// 118 after the paths.
constexpr CfgField kRenditionType0[] = {
    QAN_BITS(110, RC, rendition.type0.dwOptions, 0), QAN_BITS(111, RC, rendition.type0.dwOptions, 1),
    QAN_BITS(112, RC, rendition.type0.dwOptions, 2), QAN_BITS(113, RC, rendition.type0.dwOptions, 3),
    QAN_BITS(114, RC, rendition.type0.dwOptions, 4), QAN_BITS(122, RC, rendition.type0.dwOptions, 5),
    QAN_TEXT(115, RC, rendition.type0.achPath1),     QAN_TEXT(116, RC, rendition.type0.achPath2),
    QAN_TEXT(117, RC, rendition.type0.achPath3),     QAN_TEXT(119, RC, rendition.type0.achPath4),
    QAN_TEXT(120, RC, rendition.type0.achPath5),     QAN_TEXT(121, RC, rendition.type0.achPath6),
    QAN_TEXT(118, RC, rendition.type0.achName),
};

// A channel's fields, by offset inside the channel; tag 130 starts the next
// channel.
inline constexpr LONG kTagChannelStart = 130;
// The offsets start at a RendChannel, so the table must be used with a pointer to one channel and
// never with the whole record. The start tag has to remain the first row: fields written before it
// would be read into the previous channel.
constexpr CfgField kRenditionChannel[] = {
    QAN_BITS(kTagChannelStart, RendChannel, dwFlags, 0, 3),
    QAN_BITS(131, RendChannel, dwFlags, 3),
    QAN_TEXT(132, RendChannel, achName1),
    QAN_NUMBER(133, RendChannel, lValue1),
    QAN_NUMBER(134, RendChannel, lValue2),
    QAN_NUMBER(135, RendChannel, lValue3),
    QAN_NUMBER(136, RendChannel, lValue4),
    QAN_NUMBER(137, RendChannel, lValue5),
    QAN_NUMBER(138, RendChannel, lValue6),
    QAN_NUMBER(139, RendChannel, lValue7),
    QAN_TEXT(140, RendChannel, achName2),
    QAN_NUMBER(141, RendChannel, lValue8),
};

// The entries of type 1 do not fit a table row, so this tag is handled by appendRendFiles and
// readRendFiles.
inline constexpr LONG kTagRendFiles = 230;   // type 1
constexpr CfgField kRenditionType1[] = {
    QAN_BITS(201, RC, rendition.type1.dwOptions, 0, 4), QAN_BITS(202, RC, rendition.type1.dwOptions, 4, 3),
    QAN_NUMBER(210, RC, rendition.type1.lValue1),       QAN_NUMBER(211, RC, rendition.type1.lValue2),
    QAN_TEXT(220, RC, rendition.type1.achText),
};

// Four fields of three bits each fill bits 0 to 11 of dwOptions, and tags 310 to 326 are the
// single bits 0 to 16 of dwFlags, so the bit is the tag minus 310.
constexpr CfgField kRenditionType2[] = {
    QAN_BITS(301, RC, rendition.type2.dwOptions, 0, 3), QAN_BITS(302, RC, rendition.type2.dwOptions, 3, 3),
    QAN_BITS(303, RC, rendition.type2.dwOptions, 6, 3), QAN_BITS(304, RC, rendition.type2.dwOptions, 9, 3),
    QAN_BITS(310, RC, rendition.type2.dwFlags, 0),      QAN_BITS(311, RC, rendition.type2.dwFlags, 1),
    QAN_BITS(312, RC, rendition.type2.dwFlags, 2),      QAN_BITS(313, RC, rendition.type2.dwFlags, 3),
    QAN_BITS(314, RC, rendition.type2.dwFlags, 4),      QAN_BITS(315, RC, rendition.type2.dwFlags, 5),
    QAN_BITS(316, RC, rendition.type2.dwFlags, 6),      QAN_BITS(317, RC, rendition.type2.dwFlags, 7),
    QAN_BITS(318, RC, rendition.type2.dwFlags, 8),      QAN_BITS(319, RC, rendition.type2.dwFlags, 9),
    QAN_BITS(320, RC, rendition.type2.dwFlags, 10),     QAN_BITS(321, RC, rendition.type2.dwFlags, 11),
    QAN_BITS(322, RC, rendition.type2.dwFlags, 12),     QAN_BITS(323, RC, rendition.type2.dwFlags, 13),
    QAN_BITS(324, RC, rendition.type2.dwFlags, 14),     QAN_BITS(325, RC, rendition.type2.dwFlags, 15),
    QAN_BITS(326, RC, rendition.type2.dwFlags, 16),
};

constexpr CfgField kRenditionType4[] = {QAN_TEXT(601, RC, rendition.achText)};

// The print configuration uses 410 for its maps too. The two do not meet, because each kind has
// its own parser.
inline constexpr LONG kTagRendMaps = 410;   // type 5
constexpr CfgField kRenditionType5[] = {QAN_NUMBER(400, RC, rendition.type5.lValue)};

constexpr CfgField kRenditionType6[] = {QAN_BITS(500, RC, rendition.dwType6Flags, 0)};

inline constexpr LONG kTagRendDocId = 706;   // type 7
// Type 7 is split into two tables so that the document id, which needs a conversion, can be
// written as 706 between 705 and 707.
constexpr CfgField kRenditionType7Head[] = {
    QAN_BITS(701, RC, rendition.type7.dwOptions, 0, 2), QAN_BITS(702, RC, rendition.type7.dwOptions, 2, 2),
    QAN_BITS(703, RC, rendition.type7.dwOptions, 4),    QAN_TEXT(704, RC, rendition.type7.achName1),
    QAN_TEXT(705, RC, rendition.type7.achName2),
};
constexpr CfgField kRenditionType7Tail[] = {
    QAN_TEXT(707, RC, rendition.type7.achName3),
    QAN_TEXT(708, RC, rendition.type7.achName4),
};

// Joined entries end at the first one whose first text is empty.
void appendRendFiles(KeyedTextWriter& out, const RendType1& t)
{
    // All entries are joined in this one writer and leave as a single field. An entry behind a gap
    // is not written, so filled entries must stand at the front of the array.
    EntryWriter entry;
    for (const RendFileEntry& e : t.entries) {
        if (e.achText1[0] == '\0')
            break;
        entry.start().text(e.achText1).text(e.achText2).number(e.lValue1);
        // The last two values are written as unsigned numbers: a stored -1 goes out as 4294967295,
        // while lValue1 keeps its sign.
        entry.unsignedNumber(static_cast<DWORD>(e.lValue2)).unsignedNumber(static_cast<DWORD>(e.lValue3));
    }
    // Without entries the field is left out altogether.
    if (!entry.empty())
        dataObjEntryAppend(out, kTagRendFiles, entry);
}

// Entries are matched by position. The loop is bound by the array, so surplus entries in the text
// are ignored, and slots for which the text has no entry keep what they held.
void readRendFiles(RendType1& t, std::string_view value)
{
    EntryReader reader(value);
    for (RendFileEntry& e : t.entries) {
        if (!reader.nextEntry())
            break;
        // A short entry fills its leading members and leaves the others alone, and reading goes on
        // with the next entry.
        EntryElements{reader}.text(e.achText1).text(e.achText2).number(e.lValue1).number(e.lValue2).number(e.lValue3);
    }
}

void appendRendMaps(KeyedTextWriter& out, const RendType5& t)
{
    EntryWriter entry;
    for (const RendMapEntry& e : t.entries) {
        if (e.achName1[0] == '\0')
            break;
        // The order of the elements is achName1, achText, achName2, lValue. readRendMaps repeats
        // it, and a change to one needs the same change to the other, since elements carry no tag.
        entry.start().text(e.achName1).text(e.achText).text(e.achName2).number(e.lValue);
    }
    if (!entry.empty())
        dataObjEntryAppend(out, kTagRendMaps, entry);
}

void readRendMaps(RendType5& t, std::string_view value)
{
    EntryReader reader(value);
    for (RendMapEntry& e : t.entries) {
        // The text decides how many slots are filled; the slots after the last entry are not
        // cleared.
        if (!reader.nextEntry())
            break;
        EntryElements{reader}.text(e.achName1).text(e.achText).text(e.achName2).number(e.lValue);
    }
}

// Gives the item id alone: the version is not asked for, hence the null pointer and zero size. The
// id is copied out of the local buffer into the returned string.
std::string itemIdOf(const DocId& id)
{
    char itemId[65];
    vyxdmobj_DocIdGetIdAndVersion(itemId, sizeof itemId, nullptr, 0, &id);
    return itemId;
}

HRESULT formatRenditionCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<RC>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    cfgFieldsAppend(out, &cfg, kRenditionHead);
    NameLists{kRenditionNames}.append(out, &cfg);
    const auto& r = cfg.rendition;
    // Type 3 and the values above 7 have no fields of their own, so for them the text ends after
    // the name lists.
    switch (dataObjBits(cfg.dwType, 0, 4)) {
    case 0:
        cfgFieldsAppend(out, &cfg, kRenditionType0);
        // Channels carry no number, so all of them are passed in array order with none skipped;
        // the parser finds the index by counting start tags.
        for (const RendChannel& channel : r.type0.channels)
            cfgFieldsAppend(out, &channel, kRenditionChannel);
        break;
    case 1:
        cfgFieldsAppend(out, &cfg, kRenditionType1);
        appendRendFiles(out, r.type1);
        break;
    case 2: cfgFieldsAppend(out, &cfg, kRenditionType2); break;
    case 4: cfgFieldsAppend(out, &cfg, kRenditionType4); break;
    case 5:
        cfgFieldsAppend(out, &cfg, kRenditionType5);
        appendRendMaps(out, r.type5);
        break;
    case 6: cfgFieldsAppend(out, &cfg, kRenditionType6); break;
    case 7:
        cfgFieldsAppend(out, &cfg, kRenditionType7Head);
        // The id is written without its version, which matches the parser setting the id with a
        // null version.
        out.text(kTagRendDocId, itemIdOf(r.type7.docId));
        cfgFieldsAppend(out, &cfg, kRenditionType7Tail);
        break;
    default: break;
    }
    return out.result();
}

// The tags of the rendition types do not overlap, so each field is stored
// by its tag alone; tag 130 moves on to the next channel.
HRESULT parseRenditionCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<RC>(obj);
    auto& r = cfg.rendition;
    NameLists names{kRenditionNames};
    // Starts before the first channel, so channel fields that come ahead of any start tag are
    // dropped.
    int channel = -1;
    // The channel table is missing on purpose: its offsets are relative to a channel, and storing
    // through it with the whole record would write to the wrong place.
    const std::span<const CfgField> typeFields[] = {kRenditionHead,  kRenditionType0, kRenditionType1,
                                                      kRenditionType2, kRenditionType4, kRenditionType5,
                                                      kRenditionType6, kRenditionType7Head, kRenditionType7Tail};
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription) {
            dataObjStoreLines(cfg.achDescription, value);
            return;
        }
        // The lists come before the tables because their tags repeat and need the cursors in
        // names, which therefore live outside the field callback.
        if (names.read(&cfg, tag, value))
            return;
        // Here all types are tried whatever tag 40 said, unlike in the print parser, so a field is
        // stored even if it comes before the type.
        for (const auto& fields : typeFields)
            if (cfgFieldsStore(&cfg, fields, tag, value))
                return;
        // The step has to come before the store, because tag 130 is itself a field of the channel
        // it opens. After the second 130 the index is 1, and a following 132 sets achName1 of
        // channels[1].
        if (tag == kTagChannelStart)
            ++channel;
        // Start tags beyond the last channel still count, so the fields of surplus channels are
        // dropped and do not overwrite the last one.
        if (channel >= 0 && channel < kRendChannelCount &&
            cfgFieldsStore(&r.type0.channels[channel], kRenditionChannel, tag, value))
            return;
        if (tag == kTagRendFiles)
            readRendFiles(r.type1, value);
        else if (tag == kTagRendMaps)
            readRendMaps(r.type5, value);
        else if (tag == kTagRendDocId)
            vyxdmobj_DocIdSetIdAndVersion(&r.type7.docId, libType, std::string(value).c_str(), nullptr);
    });
    return S_OK;
}

// ---- Print configuration (kind 23) -------------------------------------------------------------

using PC = PrintCfg;

inline constexpr LONG kTagPrintType = 40;
inline constexpr LONG kTagPrinters = 150;

// The type is a row of this table, which is written before the type's own fields. It must stay
// ahead of them, since the parser drops those fields until it has read tag 40.
constexpr CfgField kPrintHead[] = {
    QAN_BITS(kTagPrintType, PC, dwType, 0, 4), QAN_BITS(41, PC, dwType, 4, 4),   QAN_BITS(50, PC, dwFlags1, 0),
    QAN_BITS(70, PC, dwFlags2, 0),             QAN_BITS(80, PC, dwFlags3, 0, 4), QAN_BITS(81, PC, dwFlags3, 4),
    QAN_BITS(82, PC, dwFlags3, 5),             QAN_BITS(90, PC, dwFlags4, 0, 3), QAN_BITS(91, PC, dwFlags4, 3),
    QAN_BITS(92, PC, dwFlags4, 4, 4),          QAN_BITS(93, PC, dwFlags4, 8, 3), QAN_NUMBER(100, PC, alValues[0]),
    QAN_NUMBER(101, PC, alValues[1]),          QAN_NUMBER(102, PC, alValues[2]), QAN_NUMBER(103, PC, alValues[3]),
    QAN_NUMBER(104, PC, alValues[4]),
};
constexpr NameLists::List kPrintNames[] = {
    {1200, offsetof(PC, names1)}, {1210, offsetof(PC, names2)}, {1220, offsetof(PC, names3)}, {1230, offsetof(PC, names4)}};
// A table of its own because 151 is written after the name lists and before the printers.
constexpr CfgField kPrintValue[] = {QAN_NUMBER(151, PC, lValue)};

// A real number has no kind of table row here, so this tag is written and read by hand next to the
// type 0 table.
inline constexpr LONG kTagPrintReal = 547;   // type 0
// Fields wider than one bit push the following ones up: 514 takes bits 18 to 20, so 515 starts at
// bit 21. A row with the wrong width would overlap its neighbour.
constexpr CfgField kPrintType0[] = {
    QAN_BITS(500, PC, print.type0.dwOptions, 0, 3), QAN_BITS(501, PC, print.type0.dwOptions, 3, 3),
    QAN_BITS(502, PC, print.type0.dwOptions, 6),    QAN_BITS(503, PC, print.type0.dwOptions, 7),
    QAN_BITS(504, PC, print.type0.dwOptions, 8),    QAN_BITS(505, PC, print.type0.dwOptions, 9),
    QAN_BITS(506, PC, print.type0.dwOptions, 10),   QAN_BITS(507, PC, print.type0.dwOptions, 11),
    QAN_BITS(508, PC, print.type0.dwOptions, 12),   QAN_BITS(509, PC, print.type0.dwOptions, 13),
    QAN_BITS(510, PC, print.type0.dwOptions, 14),   QAN_BITS(511, PC, print.type0.dwOptions, 15),
    QAN_BITS(512, PC, print.type0.dwOptions, 16),   QAN_BITS(513, PC, print.type0.dwOptions, 17),
    QAN_BITS(514, PC, print.type0.dwOptions, 18, 3), QAN_BITS(515, PC, print.type0.dwOptions, 21),
    QAN_BITS(516, PC, print.type0.dwOptions, 22),   QAN_BITS(517, PC, print.type0.dwOptions, 23),
    QAN_BITS(518, PC, print.type0.dwOptions, 24),   QAN_TEXT(530, PC, print.type0.achPath1),
    QAN_TEXT(531, PC, print.type0.achPath2),        QAN_TEXT(532, PC, print.type0.achName1),
    QAN_TEXT(533, PC, print.type0.achName2),        QAN_TEXT(534, PC, print.type0.achText1),
    QAN_TEXT(535, PC, print.type0.achText2),        QAN_TEXT(536, PC, print.type0.achText3),
    QAN_TEXT(537, PC, print.type0.achPath3),        QAN_TEXT(538, PC, print.type0.achPath4),
    QAN_TEXT(540, PC, print.type0.aachShort[0]),    QAN_TEXT(541, PC, print.type0.aachShort[1]),
    QAN_TEXT(542, PC, print.type0.aachShort[2]),    QAN_TEXT(543, PC, print.type0.aachShort[3]),
    QAN_TEXT(544, PC, print.type0.aachShort[4]),    QAN_TEXT(545, PC, print.type0.achName3),
    QAN_TEXT(546, PC, print.type0.achShort6),
};

inline constexpr LONG kTagPrintNames = 331;   // type 2
// Two option words are packed alike at first, with widths 3, 3, 2 and 1. Then they differ: 312 is
// the single bit 9 of dwOptions1, while 320 is bits 9 and 10 of dwOptions2.
constexpr CfgField kPrintType2[] = {
    QAN_BITS(300, PC, print.type2.dwFlag, 0),          QAN_TEXT(301, PC, print.type2.achPath1),
    QAN_TEXT(302, PC, print.type2.achPath2),           QAN_TEXT(303, PC, print.type2.achText1),
    QAN_TEXT(304, PC, print.type2.achText2),           QAN_TEXT(305, PC, print.type2.achText3),
    QAN_NUMBER(306, PC, print.type2.lValue1),          QAN_NUMBER(307, PC, print.type2.lValue2),
    QAN_BITS(308, PC, print.type2.dwOptions1, 0, 3),   QAN_BITS(309, PC, print.type2.dwOptions1, 3, 3),
    QAN_BITS(310, PC, print.type2.dwOptions1, 6, 2),   QAN_BITS(311, PC, print.type2.dwOptions1, 8),
    QAN_BITS(312, PC, print.type2.dwOptions1, 9),      QAN_BITS(313, PC, print.type2.dwOptions1, 10),
    QAN_BITS(314, PC, print.type2.dwOptions1, 11),     QAN_BITS(315, PC, print.type2.dwOptions1, 12),
    QAN_BITS(316, PC, print.type2.dwOptions2, 0, 3),   QAN_BITS(317, PC, print.type2.dwOptions2, 3, 3),
    QAN_BITS(318, PC, print.type2.dwOptions2, 6, 2),   QAN_BITS(319, PC, print.type2.dwOptions2, 8),
    QAN_BITS(320, PC, print.type2.dwOptions2, 9, 2),   QAN_NUMBER(330, PC, print.type2.lValue3),
};

constexpr CfgField kPrintType3[] = {QAN_TEXT(700, PC, print.type3.achText)};

inline constexpr LONG kTagPrintMaps = 410;   // type 4
constexpr CfgField kPrintType4[] = {QAN_NUMBER(400, PC, print.type4.lValue)};

// Formatter and parser both take the table from here, so they agree on the fields of a type. Type
// 1 and unknown types get an empty table.
std::span<const CfgField> printTypeFields(DWORD type)
{
    switch (type) {
    case 0: return kPrintType0;
    case 2: return kPrintType2;
    case 3: return kPrintType3;
    case 4: return kPrintType4;
    default: return {};
    }
}

// The record holds the number as eight raw bytes. Copying them avoids reading a double through a
// BYTE pointer, which would break the aliasing rules and might be misaligned.
double realOf(const BYTE (&bytes)[8])
{
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void storeReal(BYTE (&bytes)[8], std::string_view text)
{
    // This stays 0 when the text holds no number, so such a field stores 0.0 and does not keep the
    // old value.
    double value = 0;
    // from_chars accepts a minus sign but not a plus sign, so "+2.5" would fail without this step.
    // Text after the number is ignored: "1.5 mm" gives 1.5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::from_chars(text.data(), text.data() + text.size(), value);
    std::memcpy(bytes, &value, sizeof value);
}

// One field per printer, up to the first without a name.
void appendPrinters(KeyedTextWriter& out, const PC& cfg)
{
    for (const PrinterEntry& p : cfg.printers) {
        if (p.achName[0] == '\0')
            break;
        // A new writer for each printer, because every printer is a separate field with tag 150,
        // unlike the maps, which share one field.
        EntryWriter entry;
        // Only bits 0 and 1 of dwFlags go into the text, in this order, which readPrinter repeats.
        entry.start().text(p.achName).bits(p.dwFlags, 0).bits(p.dwFlags, 1);
        dataObjEntryAppend(out, kTagPrinters, entry);
    }
}

void readPrinter(PC& cfg, LONG& next, std::string_view value)
{
    // Printers beyond the size of the array are ignored, and the count in the record then stays at
    // the number already read.
    if (next < 0 || next >= kPrinterEntryCount)
        return;
    PrinterEntry& p = cfg.printers[next];
    EntryReader reader(value);
    // The chain stops at the first element that cannot be read, so a missing flag leaves the later
    // flag as it was.
    if (reader.nextEntry())
        reader.text(p.achName) && reader.bits(p.dwFlags, 0) && reader.bits(p.dwFlags, 1);
    // The slot counts as used even if its entry was incomplete. The record's counter follows the
    // local one: after three printers both are 3. If there is no printer field, lNextPrinter is
    // not set here.
    cfg.lNextPrinter = ++next;
}

// Names of 33 bytes, each followed by 0x06, in one field; none: no field.
void appendPrintNames(KeyedTextWriter& out, const PrintType2& t)
{
    std::string value;
    for (const auto& name : t.aachNames) {
        const std::string_view text = dataObjFieldText(name);
        if (text.empty())
            break;
        // A control character inside a name could be taken for the 0x06 that ends it and split the
        // name on reading. The whole field is therefore refused, not just the one name.
        if (dataObjHasControlChar(text)) {
            out.refuse(kDataObjControlCharRefused);
            return;
        }
        value.append(text);
        // The mark follows the last name too, so the names A and B become A, 0x06, B, 0x06.
        value += kKeyedEntryStart;
    }
    if (!value.empty())
        out.entry(kTagPrintNames, value);
}

// Accepts the list with or without the closing 0x06. For A, 0x06, B the first pass stores A in
// slot 0 and removes two characters; the second finds no mark, stores B in slot 1 and stops.
void readPrintNames(PrintType2& t, std::string_view value)
{
    std::size_t slot = 0;
    while (slot < kPrintType2NameCount && !value.empty()) {
        const std::size_t end = value.find(kKeyedEntryStart);
        const std::string_view name = value.substr(0, end);
        // An empty name ends the list, as it does when writing, so two marks in a row hide
        // whatever follows them.
        if (name.empty())
            break;
        dataObjStoreText(t.aachNames[slot++], name);
        if (end == std::string_view::npos)
            break;
        value.remove_prefix(end + 1);
    }
}

void appendPrintMaps(KeyedTextWriter& out, const PrintType4& t)
{
    // The maps are joined into one field and stop at the first empty achText1, so a map behind a
    // gap is not written.
    EntryWriter entry;
    for (const PrintMapEntry& e : t.entries) {
        if (e.achText1[0] == '\0')
            break;
        entry.start().text(e.achText1).text(e.achText2).text(e.achText3).number(e.lValue);
    }
    if (!entry.empty())
        dataObjEntryAppend(out, kTagPrintMaps, entry);
}

void readPrintMaps(PrintType4& t, std::string_view value)
{
    EntryReader reader(value);
    for (PrintMapEntry& e : t.entries) {
        if (!reader.nextEntry())
            break;
        // The three texts and the number must be read in the order in which appendPrintMaps writes
        // them.
        EntryElements{reader}.text(e.achText1).text(e.achText2).text(e.achText3).number(e.lValue);
    }
}

HRESULT formatPrintCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<PC>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    cfgFieldsAppend(out, &cfg, kPrintHead);
    NameLists{kPrintNames}.append(out, &cfg);
    cfgFieldsAppend(out, &cfg, kPrintValue);
    appendPrinters(out, cfg);
    // The same four bits are already in the text as tag 40; here they choose which part of the
    // union may be read. Reading another part would write bytes that belong to the active type.
    const DWORD type = dataObjBits(cfg.dwType, 0, 4);
    cfgFieldsAppend(out, &cfg, printTypeFields(type));
    if (type == 0)
        out.real(kTagPrintReal, realOf(cfg.print.type0.realValue));
    else if (type == 2)
        appendPrintNames(out, cfg.print.type2);
    else if (type == 4)
        appendPrintMaps(out, cfg.print.type4);
    return out.result();
}

HRESULT parsePrintCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<PC>(obj);
    NameLists names{kPrintNames};
    // Needed because 0 is a real type with its own table. Without this flag, type 0 fields that
    // come before tag 40 would be stored although no type is known yet.
    bool typed = false;
    DWORD type = 0;
    LONG nextPrinter = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription) {
            dataObjStoreLines(cfg.achDescription, value);
            return;
        }
        // The type is noted only when its field comes by, and a later tag 40 would switch the type
        // for the fields after it.
        if (cfgFieldsStore(&cfg, kPrintHead, tag, value)) {
            if (tag == kTagPrintType) {
                type = dataObjBits(cfg.dwType, 0, 4);
                typed = true;
            }
            return;
        }
        if (names.read(&cfg, tag, value) || cfgFieldsStore(&cfg, kPrintValue, tag, value))
            return;
        // Printers, like the name lists and tag 151, do not depend on the type and are taken
        // before it is known.
        if (tag == kTagPrinters) {
            readPrinter(cfg, nextPrinter, value);
            return;
        }
        // From here on the type must be known. The table of the active type alone is tried,
        // because a field of another type would overwrite the same bytes of the union.
        if (!typed || cfgFieldsStore(&cfg, printTypeFields(type), tag, value))
            return;
        if (type == 0 && tag == kTagPrintReal)
            storeReal(cfg.print.type0.realValue, value);
        else if (type == 2 && tag == kTagPrintNames)
            readPrintNames(cfg.print.type2, value);
        else if (type == 4 && tag == kTagPrintMaps)
            readPrintMaps(cfg.print.type4, value);
    });
    return S_OK;
}

// ---- Alarm configuration (kind 44) ---------------------------------------------------------------

// The time words by offset: alTime[(offset - 500) / 4].
constexpr std::size_t timeIndex(std::size_t offset) { return (offset - offsetof(AlarmCfg, alTime)) / sizeof(LONG); }

// Tags 62 to 73 are missing here; they stand as plain numbers in kAlarmStores and in the schedule
// tables.
enum AlarmTag : LONG {
    kTagAlarmType = 40,
    kTagAlarmValue1 = 50,   // type 1
    kTagAlarmPair1 = 51,
    kTagAlarmTriple1 = 52,
    kTagAlarmPair2 = 53,
    kTagAlarmTriple2 = 54,
    kTagAlarmSchedule = 60,   // type 2
    kTagAlarmValue3 = 61,
    kTagAlarmDay = 80,        // type 3
    kTagAlarmTime = 81,
    // Every word of the schedule area (500 to 588) whatever the type,
    // written last: the tags above keep their old meaning for the texts
    // written before it, and this one restores what they do not carry
    // (the recurring times and their units, the bytes of the other types).
    kTagAlarmWords = 90,
};

// The type decides only what the formatter writes. The parser stores each tag it knows whatever
// the type.
enum AlarmType : LONG {
    kAlarmRelative = 1,
    kAlarmScheduled = 2,
    kAlarmFixed = 3,
};

// Unit codes the parser sets beside the values it stores.
inline constexpr LONG kUnit2 = 2;
// This unit goes with the first number of tags 51 and 53, and with tags 62 and 68.
inline constexpr LONG kUnit3 = 3;
inline constexpr LONG kUnit4 = 4;
inline constexpr LONG kUnit6 = 6;
inline constexpr LONG kUnit7 = 7;
// Tags 67 and 73 carry one number, and the parser fills the word two places after it with this
// value.
inline constexpr LONG kDefaultYear = 2001;
// Compared with lValue1 for type 1 and with lValue3 for type 2. Only with this value does the
// formatter write the second group of tags.
inline constexpr LONG kRepeatOn = 6;

// Numbers joined with 0x07, signed decimal.
std::string joined(std::span<const LONG> numbers)
{
    std::string value;
    for (LONG n : numbers) {
        // A separator goes between numbers and not after the last: 5 and -3 become "5", 0x07,
        // "-3". The test works because a number never yields an empty string.
        if (!value.empty())
            value += kKeyedElementEnd;
        value += std::to_string(n);
    }
    return value;
}
// Lets callers list the words in braces. The span points into the list, which lives until the call
// has ended.
std::string joined(std::initializer_list<LONG> numbers) { return joined(std::span(numbers.begin(), numbers.size())); }

// Reads "number, one character, number…": all n numbers or none.
bool readJoined(std::string_view value, LONG* numbers, std::size_t n)
{
    // Numbers are written to the array as they are found, so after a false result it may be partly
    // filled. Both callers read into a local array and copy from it only on success.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (pos >= value.size())
                return false;
            // The character is skipped without a look at it, so "10-20" gives 10 and 20: the minus
            // is used up as the separator. For a negative second number the text needs a separator
            // and a sign.
            ++pos;   // any one separator
        }
        std::size_t start = pos;
        while (start < value.size() && (value[start] == ' ' || value[start] == '\t'))
            ++start;
        std::size_t end = start;
        if (end < value.size() && (value[end] == '+' || value[end] == '-'))
            ++end;
        const std::size_t digits = end;
        while (end < value.size() && value[end] >= '0' && value[end] <= '9')
            ++end;
        // A sign or blanks without a digit fail the whole group. Text after the last number asked
        // for is not looked at.
        if (end == digits)
            return false;
        numbers[i] = dataObjDecimalSigned(value.substr(start, end - start));
        pos = end;
    }
    return true;
}

// The schedule area: alTime and the three values after it.
inline constexpr std::size_t kAlarmAreaWords = kAlarmTimeWords + 3;
static_assert(offsetof(AlarmCfg, lValue3) + sizeof(LONG)
              == offsetof(AlarmCfg, alTime) + kAlarmAreaWords * sizeof(LONG));

std::string joinedWords(const AlarmCfg& cfg)
{
    // The area runs past the end of alTime into separate members, so it is copied as bytes from
    // the record and not by indexing the array. The assertion above ties the copied size to the
    // layout.
    LONG words[kAlarmAreaWords];
    std::memcpy(words, reinterpret_cast<const BYTE*>(&cfg) + offsetof(AlarmCfg, alTime), sizeof words);
    return joined(words);
}

// A value and the unit words the tag sets with it.
struct AlarmStore {
    // A tag appears in one row at most; the search returns the first match.
    LONG tag;
    // An offset of 0 can mean none because the time words do not begin at the start of the record.
    // The order is that of the text, not of memory: for tag 52 the numbers 5, 3, 9 go to 524 = 5,
    // 516 = 3 and 532 = 9.
    std::size_t values[3];       // offsets, in the order of the numbers read; 0 = none
    // Offset and fixed value of the words set beside the numbers; unused places have offset 0. For
    // tag 52 these are 520 = 6, 528 = 4 and 536 = 7, each right behind the number it goes with.
    std::pair<std::size_t, LONG> units[4];
};
constexpr AlarmStore kAlarmStores[] = {
    {kTagAlarmPair1, {500, 508, 0}, {{504, kUnit3}, {512, kUnit2}}},
    {kTagAlarmTriple1, {524, 516, 532}, {{520, kUnit6}, {528, kUnit4}, {536, kUnit7}}},
    {kTagAlarmPair2, {540, 548, 0}, {{544, kUnit3}, {552, kUnit2}}},
    {kTagAlarmTriple2, {564, 556, 572}, {{560, kUnit6}, {568, kUnit4}, {576, kUnit7}}},
    {62, {524}, {{528, kUnit3}}},
    {63, {532}, {{528, kUnit2}}},
    {64, {500}, {}},
    {65, {500}, {}},
    {66, {500}, {{504, kUnit6}}},
    {67, {508}, {{512, kUnit4}, {516, kDefaultYear}, {520, kUnit7}}},
    {68, {568}, {{572, kUnit3}}},
    {69, {576}, {{572, kUnit2}}},
    {70, {544}, {}},
    {71, {544}, {}},
    {72, {544}, {{548, kUnit6}}},
    {73, {552}, {{556, kUnit4}, {560, kDefaultYear}, {564, kUnit7}}},
    {kTagAlarmTime, {500}, {}},
};

// Type 2: the tags written for each schedule kind (1 to 5), by the word at
// 540 for the first schedule and at 584 for the second.
constexpr LONG kScheduleTags1[5][2] = {{63, 0}, {62, 63}, {64, 0}, {65, 0}, {66, 67}};
// A row is the kind minus 1 and 0 stands for no second tag. Kind 2 writes 68 and 69, kind 1 only
// 69. Each tag used here needs a row in kAlarmStores.
constexpr LONG kScheduleTags2[5][2] = {{69, 0}, {68, 69}, {70, 0}, {71, 0}, {72, 73}};

// A null result means the tag sets no time word by table. The parser depends on that to pass over
// unknown tags.
const AlarmStore* alarmStore(LONG tag)
{
    for (const AlarmStore& s : kAlarmStores)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

void appendSchedule(KeyedTextWriter& out, const AlarmCfg& cfg, const LONG (&tags)[5][2], LONG kind)
{
    // Kinds outside 1 to 5 would index past the table. They write nothing, and the kind itself is
    // still in the text.
    if (kind < 1 || kind > 5)
        return;
    for (LONG tag : tags[kind - 1]) {
        // The offset comes from the parser's table, so a value is written from the same word it is
        // later read into. The lookup is not tested for null because every tag of both schedule
        // tables has a row. For kind 5 of the first schedule, 66 takes the word at 500 and 67 the
        // one at 508.
        if (tag != 0)
            out.number(tag, cfg.alTime[timeIndex(alarmStore(tag)->values[0])]);
    }
}

HRESULT formatAlarmCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<AlarmCfg>(obj);
    const LONG* t = cfg.alTime;
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.number(kTagAlarmType, cfg.lAlarmType);
    switch (cfg.lAlarmType) {
    case kAlarmRelative:
        out.number(kTagAlarmValue1, cfg.lValue1);
        // The pair is written only if its unit word is set. Reading tag 51 sets that word to 3, so
        // a pair that was read is written again.
        if (t[timeIndex(504)] != 0)
            out.entry(kTagAlarmPair1, joined({t[timeIndex(500)], t[timeIndex(508)]}));
        // The order 524, 516, 532 must match the row of tag 52 in kAlarmStores. The same holds for
        // 564, 556, 572 and tag 54.
        out.entry(kTagAlarmTriple1, joined({t[timeIndex(524)], t[timeIndex(516)], t[timeIndex(532)]}));
        if (cfg.lValue1 == kRepeatOn) {
            if (t[timeIndex(544)] != 0)
                out.entry(kTagAlarmPair2, joined({t[timeIndex(540)], t[timeIndex(548)]}));
            out.entry(kTagAlarmTriple2, joined({t[timeIndex(564)], t[timeIndex(556)], t[timeIndex(572)]}));
        }
        break;
    case kAlarmScheduled:
        out.number(kTagAlarmSchedule, t[timeIndex(540)]);
        out.number(kTagAlarmValue3, cfg.lValue3);
        appendSchedule(out, cfg, kScheduleTags1, t[timeIndex(540)]);
        // The second schedule has its own kind in lValue2. Tag 60 carries only the first kind, so
        // a differing second kind reaches the parser through the words in tag 90.
        if (cfg.lValue3 == kRepeatOn)
            appendSchedule(out, cfg, kScheduleTags2, cfg.lValue2);
        break;
    case kAlarmFixed:
        // For type 3 the words at 504 and 500 are plain values, while for type 1 the word at 504
        // is the unit of the first pair.
        out.number(kTagAlarmDay, t[timeIndex(504)]);
        out.number(kTagAlarmTime, t[timeIndex(500)]);
        break;
    default: break;
    }
    // The place at the end matters: when reading, these words replace the units and defaults that
    // the earlier tags put into the area.
    out.entry(kTagAlarmWords, joinedWords(cfg));
    return out.result();
}

HRESULT parseAlarmCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<AlarmCfg>(obj);
    LONG* t = cfg.alTime;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); return;
        case kTagAlarmType: dataObjStoreNumber(cfg.lAlarmType, value); return;
        case kTagAlarmValue1: dataObjStoreNumber(cfg.lValue1, value); return;
        case kTagAlarmSchedule:
            // The one number sets the kind of both schedules. If the text has tag 90 as well, that
            // later field gives the second schedule its own kind back.
            dataObjStoreNumber(t[timeIndex(540)], value);
            dataObjStoreNumber(cfg.lValue2, value);
            return;
        case kTagAlarmValue3: dataObjStoreNumber(cfg.lValue3, value); return;
        case kTagAlarmDay: dataObjStoreNumber(t[timeIndex(504)], value); return;
        case kTagAlarmWords: {
            // Read into a local array first, so that a list with too few numbers leaves the area
            // as the earlier tags filled it.
            LONG words[kAlarmAreaWords];
            if (readJoined(value, words, kAlarmAreaWords))   // all or nothing
                std::memcpy(reinterpret_cast<BYTE*>(&cfg) + offsetof(AlarmCfg, alTime), words, sizeof words);
            return;
        }
        default: break;
        }
        // Tags without a case of their own are looked up in the table, among them 81, whose row
        // stores to the word at 500.
        const AlarmStore* store = alarmStore(tag);
        if (!store)
            return;
        LONG numbers[3] = {};
        // The count follows from the last offset in use: tag 51 has two offsets and needs two
        // numbers, tag 62 has one.
        const std::size_t n = store->values[2] ? 3 : store->values[1] ? 2 : 1;
        if (n == 1)
            numbers[0] = dataObjDecimalSigned(value);
        else if (!readJoined(value, numbers, n))
            return;   // an incomplete group changes nothing
        for (std::size_t i = 0; i < n; ++i)
            t[timeIndex(store->values[i])] = numbers[i];
        // The units are set only after the numbers were read in full, so a value and its unit
        // change together.
        for (const auto& [offset, unit] : store->units)
            if (offset != 0)
                t[timeIndex(offset)] = unit;
    });
    return S_OK;
}

#undef QAN_TEXT
#undef QAN_NUMBER
#undef QAN_BITS

} // namespace

// The parser comes first in each pair and the formatter second. Both lie in the unnamed namespace,
// so other source files reach them through these objects.
const DataObjCodec kDataObjCodecRenditionOutputCfg = {parseRenditionOutputCfg, formatRenditionOutputCfg};
const DataObjCodec kDataObjCodecRenditionCfg = {parseRenditionCfg, formatRenditionCfg};
const DataObjCodec kDataObjCodecPrintCfg = {parsePrintCfg, formatPrintCfg};
const DataObjCodec kDataObjCodecAlarmCfg = {parseAlarmCfg, formatAlarmCfg};
