// core/objects/keyed/entryforms.cpp — list elements and structured entries inside
// keyed-text values.

#include "core/objects/keyed/entryforms.h"

#include "core/util/vyxutil.h"

#include <cstring>

// ---- Writing and reading entries ---------------------------------------------

EntryWriter& EntryWriter::start()
{
    value_ += kKeyedEntryStart;
    return *this;
}

EntryWriter& EntryWriter::text(std::string_view text)
{
    if (dataObjHasControlChar(text)) {
        if (SUCCEEDED(result_))
            result_ = kDataObjControlCharRefused;
    } else {
        value_.append(text);
    }
    value_ += kKeyedElementEnd;
    return *this;
}

EntryWriter& EntryWriter::number(LONG value)
{
    value_ += std::to_string(value);
    value_ += kKeyedElementEnd;
    return *this;
}

EntryWriter& EntryWriter::unsignedNumber(DWORD value)
{
    value_ += std::to_string(value);
    value_ += kKeyedElementEnd;
    return *this;
}

EntryWriter& EntryWriter::subTag(LONG tag)
{
    value_ += std::to_string(tag);
    value_ += kKeyedEntryStart;
    return *this;
}

void dataObjEntryAppend(KeyedTextWriter& out, LONG tag, const EntryWriter& entry)
{
    if (FAILED(entry.result())) {
        out.refuse(entry.result());
        return;
    }
    out.entry(tag, entry.value());
}

bool EntryReader::nextEntry()
{
    while (pos_ < value_.size() && value_[pos_] == kKeyedEntryStart)
        ++pos_;
    if (pos_ >= value_.size()) {
        entry_ = {};
        stopped_ = true;
        return false;
    }
    std::size_t end = value_.find(kKeyedEntryStart, pos_);
    if (end == std::string_view::npos)
        end = value_.size();
    entry_ = value_.substr(pos_, end - pos_);
    pos_ = end;
    elementPos_ = 0;
    stopped_ = false;
    return true;
}

bool EntryReader::element(std::string_view* text)
{
    if (stopped_)
        return false;
    const std::size_t end = entry_.find(kKeyedElementEnd, elementPos_);
    if (end == std::string_view::npos) {
        stopped_ = true;
        return false;
    }
    *text = entry_.substr(elementPos_, end - elementPos_);
    elementPos_ = end + 1;
    return true;
}

bool EntryReader::text(char* field, std::size_t size)
{
    std::string_view element;
    if (!this->element(&element))
        return false;
    dataObjStoreText(field, size, element);
    return true;
}

bool EntryReader::number(LONG& value)
{
    std::string_view element;
    if (!this->element(&element))
        return false;
    value = dataObjDecimalSigned(element);
    return true;
}

bool EntryReader::number(DWORD& value)
{
    std::string_view element;
    if (!this->element(&element))
        return false;
    value = dataObjDecimal(element);
    return true;
}

bool EntryReader::bits(DWORD& word, unsigned shift, unsigned width)
{
    std::string_view element;
    if (!this->element(&element))
        return false;
    dataObjStoreBits(word, shift, width, element);
    return true;
}

// ---- Name lists --------------------------------------------------------------------

void dataObjNameListAppend(KeyedTextWriter& out, LONG tag, const EntryName* names, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = dataObjFieldText(names[i]);
        if (name.empty())
            break;
        out.text(tag, name);
    }
}

bool dataObjNameListRead(EntryName* names, std::size_t count, LONG index, std::string_view value)
{
    EntryName* slot = dataObjEntrySlot(names, count, index, [](const EntryName& n) { return n[0] == '\0'; });
    if (!slot)
        return false;
    std::string name;
    for (char c : value.substr(0, value.find('\0')))
        if (c != kKeyedEntryStart && c != kKeyedElementEnd)
            name += c;
    dataObjStoreText(*slot, name);
    return true;
}

// ---- Folder id entry -------------------------------------------------------------------

void dataObjFolderIdEntryWrite(EntryWriter& entry, const FolderId& folder, LONG libType)
{
    entry.start().text(folder.achName).bits(folder.dwFlags, 0);
    if (folder.dwFlags & kFolderIdRepository) {
        entry.text(folder.achRepositoryId);
        if (libType == vyxLibTypeVelcorDoc)
            entry.bits(folder.dwKind, 0, 2);
    } else {
        entry.text(folder.achLocalId);
    }
}

bool dataObjFolderIdEntryRead(FolderId& folder, std::string_view value, LONG libType)
{
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.text(folder.achName) || !reader.bits(folder.dwFlags, 0))
        return false;
    if (!(folder.dwFlags & kFolderIdRepository))
        return reader.text(folder.achLocalId);
    if (!reader.text(folder.achRepositoryId))
        return false;
    return libType != vyxLibTypeVelcorDoc || reader.bits(folder.dwKind, 0, 2);
}

// ---- Steps and groups ----------------------------------------------------------------------

namespace {

void writeStep(EntryWriter& entry, const StepEntry& step)
{
    entry.start().text(step.achName).bits(step.dwFlags, 6, 5).bits(step.dwFlags, 3, 3).bits(step.dwFlags, 0, 3);
    entry.text(step.achText);
}

// A step needs its name and three numbers; its text is read when present.
void readStep(StepEntry& step, EntryReader& reader)
{
    StepEntry read = step;
    if (!reader.text(read.achName) || !reader.bits(read.dwFlags, 6, 5) || !reader.bits(read.dwFlags, 3, 3) ||
        !reader.bits(read.dwFlags, 0, 3))
        return;
    reader.text(read.achText);
    step = read;
}

constexpr DWORD kGroupTypeWithSteps = 2;

} // namespace

void dataObjStepEntriesWrite(EntryWriter& entry, const StepEntry* steps, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        writeStep(entry, steps[i]);
}

void dataObjStepEntriesRead(StepEntry* steps, std::size_t count, EntryReader& reader)
{
    for (std::size_t i = 0; i < count && reader.nextEntry(); ++i)
        readStep(steps[i], reader);
}

void dataObjGroupEntriesWrite(EntryWriter& entry, const GroupEntry* groups, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const GroupEntry& group = groups[i];
        entry.start().text(group.achId).text(group.achText).bits(group.dwFlags, 0, 4).bits(group.dwFlags, 4);
        if (dataObjBits(group.dwFlags, 0, 4) == kGroupTypeWithSteps)
            dataObjStepEntriesWrite(entry, group.steps, kStepEntryCount);
    }
}

void dataObjGroupEntriesRead(GroupEntry* groups, std::size_t count, std::string_view value)
{
    EntryReader reader(value);
    for (std::size_t i = 0; i < count && reader.nextEntry(); ++i) {
        GroupEntry& group = groups[i];
        DWORD flags = group.dwFlags;
        if (!reader.text(group.achId) || !reader.text(group.achText) || !reader.bits(flags, 0, 4))
            continue;
        reader.bits(flags, 4);
        group.dwFlags = flags;
        if (dataObjBits(flags, 0, 4) == kGroupTypeWithSteps)
            dataObjStepEntriesRead(group.steps, kStepEntryCount, reader);
    }
}

// ---- Property entry ----------------------------------------------------------------------------

namespace {

struct PropertyText {
    std::size_t offset;
    std::size_t size;
};
constexpr PropertyText kText116{kPropertyText116, 33}, kText149{kPropertyText149, 65},
    kText214{kPropertyText214, 33}, kText247{kPropertyText247, 65}, kText312{kPropertyText312, 33},
    kText345{kPropertyText345, 65}, kValueText{kPropertyValueText, 25};

std::string_view propertyText(const PropertyEntry& p, PropertyText place)
{
    const char* text = reinterpret_cast<const char*>(&p) + place.offset;
    return std::string_view(text, ::strnlen(text, place.size));
}
char* propertyField(PropertyEntry& p, PropertyText place) { return reinterpret_cast<char*>(&p) + place.offset; }
LONG propertyLong(const PropertyEntry& p, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(&p) + offset, sizeof value);
    return value;
}
void setPropertyLong(PropertyEntry& p, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(&p) + offset, &value, sizeof value);
}

bool hasNumberArea(LONG type) { return type == 2 || type == 5 || type == 8; }

} // namespace

void dataObjPropertyEntryWrite(EntryWriter& entry, const PropertyEntry& p)
{
    const LONG type = p.lType;
    if (type < 1 || type > 10)
        return;
    entry.start().number(type).number(p.lNumber).number(p.lNumber2);
    entry.bits(p.dwFlags, 0).bits(p.dwFlags, 1).bits(p.dwFlags, 2, 4).bits(p.dwFlags, 6);
    entry.text(p.achName).text(p.achText);
    if (hasNumberArea(type)) {
        entry.number(propertyLong(p, kPropertyValue)).text(propertyText(p, kValueText));
        entry.number(propertyLong(p, kPropertyValue2));
    } else if (type == 6) {
        entry.text(propertyText(p, kText116)).text(propertyText(p, kText149)).text(propertyText(p, kText214));
    } else if (type == 7) {
        entry.text(propertyText(p, kText116)).text(propertyText(p, kText149)).text(propertyText(p, kText214));
        entry.text(propertyText(p, kText247)).number(p.lNumber3);
        entry.text(propertyText(p, kText312)).text(propertyText(p, kText345));
    } else if (type == 10) {
        entry.text(propertyText(p, kText116));
    }
}

void dataObjPropertyEntriesAppend(KeyedTextWriter& out, LONG tag, const PropertyEntry* properties,
                                  std::size_t count)
{
    constexpr LONG kTypeWithoutName = 9;
    for (std::size_t i = 0; i < count; ++i) {
        const PropertyEntry& p = properties[i];
        if (dataObjFieldText(p.achName).empty() && p.lType != kTypeWithoutName)
            break;
        EntryWriter entry;
        dataObjPropertyEntryWrite(entry, p);
        dataObjEntryAppend(out, tag, entry);
    }
}

void dataObjPropertyEntryRead(PropertyEntry& p, std::string_view value)
{
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.number(p.lType) || !reader.number(p.lNumber) || !reader.number(p.lNumber2) ||
        !reader.bits(p.dwFlags, 0) || !reader.bits(p.dwFlags, 1) || !reader.bits(p.dwFlags, 2, 4) ||
        !reader.bits(p.dwFlags, 6) || !reader.text(p.achName) || !reader.text(p.achText))
        return;
    auto text = [&](PropertyText place) { return reader.text(propertyField(p, place), place.size); };
    auto number = [&](std::size_t offset) {
        LONG n = 0;
        if (!reader.number(n))
            return false;
        setPropertyLong(p, offset, n);
        return true;
    };
    const LONG type = p.lType;
    if (hasNumberArea(type)) {
        number(kPropertyValue) && text(kValueText) && number(kPropertyValue2);
    } else if (type == 6) {
        text(kText116) && text(kText149) && text(kText214);
    } else if (type == 7) {
        text(kText116) && text(kText149) && text(kText214) && text(kText247) && reader.number(p.lNumber3) &&
            text(kText312) && text(kText345);
    } else if (type == 10) {
        text(kText116);
    }
}

// ---- Sub-tag forms --------------------------------------------------------------------------------

namespace {

enum class SubTagKind { Bits, Text, Number };

// One sub-tag: a bit field of the word at offset, a text of size bytes at
// offset, or a 32-bit number at offset.
struct SubTagField {
    LONG tag;
    SubTagKind kind;
    std::size_t offset;
    unsigned shift;   // bits: first bit; text: size
    unsigned width;
};

constexpr SubTagField bitsAt(LONG tag, std::size_t offset, unsigned shift, unsigned width = 1)
{
    return {tag, SubTagKind::Bits, offset, shift, width};
}
constexpr SubTagField textAt(LONG tag, std::size_t offset, unsigned size) { return {tag, SubTagKind::Text, offset, size, 0}; }
constexpr SubTagField numberAt(LONG tag, std::size_t offset) { return {tag, SubTagKind::Number, offset, 0, 0}; }

constexpr SubTagField kSubTagsA[] = {
    bitsAt(903, 0, 0, 4),  bitsAt(904, 0, 4, 4),  bitsAt(905, 0, 8, 3),  textAt(906, 332, 257),
    bitsAt(907, 0, 11, 2), bitsAt(908, 0, 13, 3), bitsAt(909, 0, 16),    bitsAt(910, 0, 18),
    bitsAt(911, 0, 17),    textAt(912, 589, 65),  bitsAt(913, 0, 19, 2), bitsAt(914, 0, 21, 2),
    bitsAt(915, 0, 23, 2), bitsAt(916, 4, 0, 2),  textAt(919, 8, 65),    textAt(920, 73, 257),
};
// Record B: the first thirteen sub-tags of A, numbered 280 lower.
constexpr std::size_t kSubTagsBCount = 13;
constexpr LONG kSubTagsBShift = 280;

constexpr SubTagField kSubTagsC[] = {bitsAt(922, 0, 0, 4), textAt(923, 4, 65)};

constexpr SubTagField kSubTagsD[] = {
    bitsAt(925, 1284, 0, 2), textAt(926, 0, 257),     textAt(927, 257, 257),   textAt(928, 514, 257),
    textAt(929, 771, 512),   bitsAt(930, 1288, 0, 2), bitsAt(931, 1288, 2, 2), bitsAt(932, 1288, 4, 2),
    bitsAt(933, 1288, 6, 2), bitsAt(934, 1288, 8, 2), bitsAt(935, 1288, 10, 2), bitsAt(936, 1288, 12),
    numberAt(937, 1292),     bitsAt(938, 1288, 13),   numberAt(939, 1296),     bitsAt(940, 1288, 14),
    numberAt(941, 1300),     bitsAt(942, 1288, 15),   numberAt(943, 1304),     bitsAt(944, 1308, 0, 2),
    bitsAt(946, 1308, 4, 2), bitsAt(945, 1308, 2, 2), bitsAt(947, 1308, 6),    textAt(948, 1569, 257),
    bitsAt(949, 1308, 7),    textAt(950, 1312, 257),  bitsAt(951, 1828, 0, 2), bitsAt(952, 1828, 2, 2),
};

DWORD wordAt(const BYTE* record, std::size_t offset)
{
    DWORD word;
    std::memcpy(&word, record + offset, sizeof word);
    return word;
}

void writeSubTags(EntryWriter& entry, const BYTE* record, const SubTagField* fields, std::size_t count,
                  LONG tagShift = 0)
{
    for (std::size_t i = 0; i < count; ++i) {
        const SubTagField& f = fields[i];
        entry.subTag(f.tag - tagShift);
        switch (f.kind) {
        case SubTagKind::Bits:
            entry.bits(wordAt(record, f.offset), f.shift, f.width);
            break;
        case SubTagKind::Number:
            entry.number(static_cast<LONG>(wordAt(record, f.offset)));
            break;
        case SubTagKind::Text: {
            const char* text = reinterpret_cast<const char*>(record + f.offset);
            entry.text(std::string_view(text, ::strnlen(text, f.shift)));
            break;
        }
        }
    }
}

void readSubTags(BYTE* record, std::size_t size, const SubTagField* fields, std::size_t count,
                 std::string_view value, LONG tagShift = 0)
{
    std::memset(record, 0, size);
    value = value.substr(0, value.find('\0'));
    std::size_t pos = 0;
    while (pos <= value.size()) {
        std::size_t end = value.find(kKeyedElementEnd, pos);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string_view item = value.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t mark = item.find(kKeyedEntryStart);
        if (mark == std::string_view::npos)
            continue;
        const LONG tag = dataObjDecimalSigned(item.substr(0, mark)) + tagShift;
        const std::string_view text = item.substr(mark + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const SubTagField& f = fields[i];
            if (f.tag != tag)
                continue;
            if (f.kind == SubTagKind::Text) {
                dataObjStoreText(reinterpret_cast<char*>(record + f.offset), f.shift, text);
            } else {
                DWORD word = wordAt(record, f.offset);
                if (f.kind == SubTagKind::Bits)
                    dataObjSetBits(word, f.shift, f.width, dataObjDecimal(text));
                else
                    word = dataObjDecimal(text);
                std::memcpy(record + f.offset, &word, sizeof word);
            }
            break;
        }
    }
}

template <class Record>
const BYTE* recordBytes(const Record& r)
{
    return reinterpret_cast<const BYTE*>(&r);
}
template <class Record>
BYTE* recordBytes(Record& r)
{
    return reinterpret_cast<BYTE*>(&r);
}

} // namespace

void dataObjSubTagsWriteA(EntryWriter& entry, const AppIntSettingsA& settings)
{
    writeSubTags(entry, recordBytes(settings), kSubTagsA, std::size(kSubTagsA));
}
void dataObjSubTagsWriteB(EntryWriter& entry, const AppIntSettingsB& settings)
{
    writeSubTags(entry, recordBytes(settings), kSubTagsA, kSubTagsBCount, kSubTagsBShift);
}
void dataObjSubTagsWriteC(EntryWriter& entry, const AppIntSettingsC& settings)
{
    writeSubTags(entry, recordBytes(settings), kSubTagsC, std::size(kSubTagsC));
}
void dataObjSubTagsWriteD(EntryWriter& entry, const AppIntSettingsD& settings)
{
    writeSubTags(entry, recordBytes(settings), kSubTagsD, std::size(kSubTagsD));
}
void dataObjSubTagsReadA(AppIntSettingsA& settings, std::string_view value)
{
    readSubTags(recordBytes(settings), sizeof settings, kSubTagsA, std::size(kSubTagsA), value);
}
void dataObjSubTagsReadB(AppIntSettingsB& settings, std::string_view value)
{
    readSubTags(recordBytes(settings), sizeof settings, kSubTagsA, kSubTagsBCount, value, kSubTagsBShift);
}
void dataObjSubTagsReadC(AppIntSettingsC& settings, std::string_view value)
{
    readSubTags(recordBytes(settings), sizeof settings, kSubTagsC, std::size(kSubTagsC), value);
}
void dataObjSubTagsReadD(AppIntSettingsD& settings, std::string_view value)
{
    readSubTags(recordBytes(settings), sizeof settings, kSubTagsD, std::size(kSubTagsD), value);
}

// ---- Application link, profile update and client entries -------------------------------------

namespace {
bool linkCarriesValue3(LONG type) { return type >= 4 && type <= 7; }
} // namespace

bool dataObjAppLinkEntryWrite(EntryWriter& entry, const AppLinkEntry& link, bool withContext)
{
    if (dataObjFieldText(link.achText1).empty())
        return false;
    entry.start().text(link.achText1).text(link.achText2).number(link.lType).number(link.lValue1).number(link.lValue2);
    entry.number(withContext || linkCarriesValue3(link.lType) ? link.lValue3 : 0);
    return true;
}

void dataObjAppLinkEntryRead(AppLinkEntry& link, std::string_view value, bool withContext)
{
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.text(link.achText1) || !reader.text(link.achText2) ||
        !reader.number(link.lType) || !reader.number(link.lValue1) || !reader.number(link.lValue2))
        return;
    LONG value3 = 0;
    if (reader.number(value3) && (withContext || linkCarriesValue3(link.lType)))
        link.lValue3 = value3;
}

namespace {

// How a profile update entry of each type is written and read.
struct ProfileUpdateShape {
    int word2Fields;   // 2-bit groups of the second word written: 0, 1 (bit 0 after the texts), 2 or 3
    int texts;         // 2 or 3
};

bool profileUpdateShape(LONG type, ProfileUpdateShape* shape)
{
    switch (type) {
    case 2: case 3: *shape = {1, 3}; return true;
    case 4: *shape = {3, 3}; return true;
    case 5: case 6: case 7: case 10: *shape = {2, 3}; return true;
    case 11: *shape = {0, 2}; return true;
    default: return false;
    }
}

} // namespace

bool dataObjProfileUpdateEntryWrite(EntryWriter& entry, const ProfileUpdateEntry& u, LONG type)
{
    ProfileUpdateShape shape;
    if (!profileUpdateShape(type, &shape))
        return false;
    entry.start().bits(u.dwFlags, 0, 3).bits(u.dwFlags, 3, 3);
    if (shape.word2Fields >= 2)
        for (int i = 0; i < shape.word2Fields; ++i)
            entry.bits(u.dwFlags2, 3 * i, 3);
    entry.text(u.achText1).text(u.achText2);
    if (shape.texts == 3)
        entry.text(u.achText3);
    if (shape.word2Fields == 1)
        entry.bits(u.dwFlags2, 0);
    return true;
}

bool dataObjProfileUpdateEntryRead(ProfileUpdateEntry& u, std::string_view value, LONG type)
{
    ProfileUpdateShape shape;
    if (!profileUpdateShape(type, &shape))
        return false;
    ProfileUpdateEntry read = u;
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.bits(read.dwFlags, 0, 3) || !reader.bits(read.dwFlags, 3, 3))
        return false;
    if (shape.word2Fields >= 2)
        for (int i = 0; i < shape.word2Fields; ++i)
            if (!reader.bits(read.dwFlags2, 3 * i, 3))
                return false;
    if (!reader.text(read.achText1) || !reader.text(read.achText2))
        return false;
    if (shape.texts == 3 && !reader.text(read.achText3))
        return false;
    if (shape.word2Fields == 1)
        reader.bits(read.dwFlags2, 0);   // only when present
    u = read;
    return true;
}

bool dataObjClientNameEntryWrite(EntryWriter& entry, const ClientNameEntry& name)
{
    if (dataObjFieldText(name.achName).empty())
        return false;
    entry.start().text(name.achName).number(name.lValue);
    return true;
}

void dataObjClientNameEntryRead(ClientNameEntry& name, std::string_view value)
{
    EntryReader reader(value);
    if (reader.nextEntry() && reader.text(name.achName))
        reader.number(name.lValue);
}

void dataObjClientToolEntryWrite(EntryWriter& entry, const ClientToolEntry& tool)
{
    entry.start().text(tool.achName).text(tool.achText1).text(tool.achText2);
    entry.bits(tool.dwFlags, 0).bits(tool.dwFlags, 1, 3).bits(tool.dwFlags, 4, 5);
}

void dataObjClientToolEntryRead(ClientToolEntry& tool, std::string_view value)
{
    EntryReader reader(value);
    if (reader.nextEntry() && reader.text(tool.achName) && reader.text(tool.achText1) && reader.text(tool.achText2) &&
        reader.bits(tool.dwFlags, 0) && reader.bits(tool.dwFlags, 1, 3))
        reader.bits(tool.dwFlags, 4, 5);
}

bool dataObjClientToolIsFree(const ClientToolEntry& tool)
{
    return !(tool.dwFlags & 1u) && tool.achName[0] == '\0';
}

// ---- Workflow states and routes ---------------------------------------------------------------

void dataObjWorkflowStateWrite(EntryWriter& entry, const WorkflowState& state)
{
    entry.start().text(state.achName).number(state.lColor).number(state.lX).number(state.lY).number(state.lZ);
}

HRESULT dataObjWorkflowStateRead(utlVyxList* states, std::string_view value)
{
    WorkflowState state{};
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.text(state.achName) || !reader.number(state.lColor) ||
        !reader.number(state.lX) || !reader.number(state.lY) || !reader.number(state.lZ))
        return S_OK;
    return vyxutil_utlVyxListAdd(states, &state, sizeof state);
}

namespace {

constexpr DWORD kRouteKindTransition = 0;
constexpr DWORD kRouteKindVote = 1;

void writePoints(EntryWriter& entry, const WorkflowPoint* points)
{
    for (std::size_t i = 0; i < kWorkflowPointCount; ++i)
        entry.number(points[i].lX).number(points[i].lY).number(points[i].lZ);
}

bool readPoints(EntryReader& reader, WorkflowPoint* points)
{
    for (std::size_t i = 0; i < kWorkflowPointCount; ++i)
        if (!reader.number(points[i].lX) || !reader.number(points[i].lY) || !reader.number(points[i].lZ))
            return false;
    return true;
}

} // namespace

bool dataObjWorkflowRouteWrite(EntryWriter& entry, const WorkflowRoute& route)
{
    const DWORD type = dataObjBits(route.dwFlags, 0, 3);
    if (type != kRouteKindTransition && type != kRouteKindVote)
        return false;
    entry.start().number(static_cast<LONG>(type)).bits(route.dwFlags, 3, 4).bits(route.dwFlags, 7);
    if (type == kRouteKindTransition) {
        entry.text(route.achSourceState).text(route.achDestState).text(route.achPrompt);
        entry.number(route.lColor).number(route.lStyle).number(route.lWidth);
        writePoints(entry, route.points);
    } else {
        entry.text(route.achPrompt).text(route.achSourceState).text(route.achDestState);
        entry.text(route.achBackwardState).text(route.achBackwardPrompt);
        entry.text(route.achElapsedTimeState).text(route.achCvlList);
        entry.number(route.lElapsedTime);
        entry.bits(route.dwVote, 0, 3).bits(route.dwVote, 3, 3).bits(route.dwVote, 6, 5);
        entry.number(route.lColor).number(route.lStyle).number(route.lWidth);
        writePoints(entry, route.points);
        entry.number(route.lBackwardColor).number(route.lBackwardStyle).number(route.lBackwardWidth);
        writePoints(entry, route.backwardPoints);
    }
    for (const WorkflowRole& role : route.roles) {
        if (dataObjFieldText(role.achName).empty())
            break;
        entry.text(role.achName).number(role.lObjType).number(role.lVoteAnswer).number(role.lVoteTime);
    }
    return true;
}

HRESULT dataObjWorkflowRouteRead(utlVyxList* routes, std::string_view value)
{
    WorkflowRoute route{};
    EntryReader reader(value);
    DWORD type = 0;
    if (!reader.nextEntry() || !reader.number(type))
        return S_OK;
    dataObjSetBits(route.dwFlags, 0, 3, type);
    bool complete = reader.bits(route.dwFlags, 3, 4) && reader.bits(route.dwFlags, 7);
    if (complete && type == kRouteKindTransition) {
        complete = reader.text(route.achSourceState) && reader.text(route.achDestState) &&
                   reader.text(route.achPrompt) && reader.number(route.lColor) && reader.number(route.lStyle) &&
                   reader.number(route.lWidth) && readPoints(reader, route.points);
    } else if (complete && type == kRouteKindVote) {
        complete = reader.text(route.achPrompt) && reader.text(route.achSourceState) &&
                   reader.text(route.achDestState) && reader.text(route.achBackwardState) &&
                   reader.text(route.achBackwardPrompt) && reader.text(route.achElapsedTimeState) &&
                   reader.text(route.achCvlList) && reader.number(route.lElapsedTime) &&
                   reader.bits(route.dwVote, 0, 3) && reader.bits(route.dwVote, 3, 3) &&
                   reader.bits(route.dwVote, 6, 5) && reader.number(route.lColor) && reader.number(route.lStyle) &&
                   reader.number(route.lWidth) && readPoints(reader, route.points) &&
                   reader.number(route.lBackwardColor) && reader.number(route.lBackwardStyle) &&
                   reader.number(route.lBackwardWidth) && readPoints(reader, route.backwardPoints);
    } else {
        complete = false;
    }
    for (std::size_t r = 0; complete && r < kWorkflowRoleCount; ++r) {
        WorkflowRole& role = route.roles[r];
        if (!reader.text(role.achName) || role.achName[0] == '\0')
            break;
        reader.number(role.lObjType) && reader.number(role.lVoteAnswer) && reader.number(role.lVoteTime);
    }
    return vyxutil_utlVyxListAdd(routes, &route, sizeof route);
}

// ---- Publish settings -----------------------------------------------------------------------------

namespace {

struct PublishBits {
    LONG tag;
    unsigned shift;
    unsigned width;
};
constexpr PublishBits kPublishBits[] = {{390, 0, 3}, {391, 3, 1}, {392, 4, 3}, {393, 7, 4}, {395, 11, 3}, {401, 14, 1}};
constexpr LONG kPublishValueTags[] = {394, 396, 397, 398, 399, 400};
constexpr LONG kPublishText = 402;

} // namespace

void dataObjPublishSettingsAppend(KeyedTextWriter& out, const PublishSettings& settings)
{
    for (LONG tag = 390; tag <= kPublishText; ++tag) {
        if (tag == kPublishText) {
            out.text(tag, settings.achText);
            continue;
        }
        for (const PublishBits& b : kPublishBits)
            if (b.tag == tag)
                out.bits(tag, settings.dwFlags, b.shift, b.width);
        for (std::size_t i = 0; i < std::size(kPublishValueTags); ++i)
            if (kPublishValueTags[i] == tag)
                out.number(tag, settings.lValues[i]);
    }
}

HRESULT dataObjPublishSettingsFieldSet(PublishSettings& settings, LONG tag, std::string_view value)
{
    if (tag == kPublishText) {
        dataObjStoreText(settings.achText, value);
        return S_OK;
    }
    for (const PublishBits& b : kPublishBits) {
        if (b.tag == tag) {
            dataObjStoreBits(settings.dwFlags, b.shift, b.width, value);
            return S_OK;
        }
    }
    for (std::size_t i = 0; i < std::size(kPublishValueTags); ++i) {
        if (kPublishValueTags[i] == tag) {
            dataObjStoreNumber(settings.lValues[i], value);
            return S_OK;
        }
    }
    return E_FAIL;
}
