// core/objects/keyed/datakeys.cpp — storage keys and search patterns.
//
// A key is the letter, 0x06, a two-digit number and the object's parts
// joined with 0x05; the repositories find, replace and delete objects by it
// and search with prefixes ending in '%'. Key parts come from record texts,
// which must not hold the control bytes the key is built from.

#include "core/objects/keyed/dataobj.h"

#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kWildcard = '%';
// One byte of the caller's kDataObjNameSize buffer is kept back for the terminating zero.
constexpr std::size_t kKeyLength = kDataObjNameSize - 1;

// The millisecond tick count, which makes request keys unique: two keys made
// in the same millisecond get successive values, never the same one.
DWORD uniqueTickCount()
{
    using namespace std::chrono;
    // Shared by every caller in the process, so uniqueness holds across threads and across all the
    // kinds that take a tick.
    static std::atomic<DWORD> last{0};
    const auto now = static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    DWORD previous = last.load();
    DWORD next = 0;
    do {
        // With last at 5000, a call at tick 5000 gives 5001 and a call at tick 7200 gives 7200. If
        // the clock value is behind last, counting simply goes on from last.
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

std::string decimal(LONG value) { return std::to_string(value); }
std::string unsignedDecimal(DWORD value) { return std::to_string(value); }

// "%#02d": at least two digits.
std::string twoDigits(LONG value)
{
    char text[16];
    // Two digits are the minimum, not a limit: 7 gives "07" and 123 gives "123".
    vyxutil_utlSafeSNPrintf(text, sizeof text, "%02ld", static_cast<long>(value));
    return text;
}

// Fields of kind records that are not modelled as structs here.
const BYTE* bytesAt(const DmObj* obj, std::size_t offset) { return reinterpret_cast<const BYTE*>(obj) + offset; }
LONG longAtOffset(const DmObj* obj, std::size_t offset)
{
    LONG value;
    // Copied bytewise because an offset into a raw record promises neither alignment nor a LONG
    // object at that place.
    std::memcpy(&value, bytesAt(obj, offset), sizeof value);
    return value;
}
std::string_view textAt(const DmObj* obj, std::size_t offset, std::size_t width)
{
    const char* text = reinterpret_cast<const char*>(bytesAt(obj, offset));
    // strnlen stops at the field width, so a field filled to its last byte without a terminator is
    // not read past. The view points into the record and is valid only as long as the record is.
    return std::string_view(text, ::strnlen(text, width));
}
const DocId& docIdAt(const DmObj* obj, std::size_t offset)
{
    return *reinterpret_cast<const DocId*>(bytesAt(obj, offset));
}

// Everything one key build needs. Texts taken from the record go through
// part(), which notes a control byte; the build then fails.
struct KeyContext {
    const DmObj* obj;
    // When set, this is the same record as obj, so a value stamped here is seen by later reads
    // through obj.
    DmObj* stamp;   // receives first-time tick fields and "Admin" names; null: none
    LONG number;
    char letter;
    LONG mode;
    // Stays set once any part is refused. Builders carry on without checking it; buildKey looks at
    // it after the builder returns.
    bool refused = false;

    std::string_view part(std::string_view text)
    {
        if (dataObjHasControlChar(text))
            refused = true;
        return text;
    }
    // A request's parent name: a document's id text keeps 0x04 between its
    // parts, which never stands between the key's parts (0x05 does), so only
    // the other control bytes are refused.
    std::string_view parentName(std::string_view text)
    {
        if (std::any_of(text.begin(), text.end(), [](char ch) { return ch > kKeyedFieldEnd && ch <= kKeyedElementEnd; }))
            refused = true;
        return text;
    }
    // The number as it stands in full keys; generic and life-cycle patterns write a literal "00"
    // instead.
    std::string nn() const { return twoDigits(number); }
    // Only this one mode counts as a pattern. Builders that test nothing else, such as genericKey
    // and requestKeyFrom, give the full key for the partial, parent and child modes too.
    bool pattern() const { return mode == vyxDataObjKeyPattern; }

    // The header's short identifier; set to the tick count when empty.
    std::string shortId()
    {
        const std::string_view current = part(dataObjFieldText(obj->hdr.achShortId));
        if (!current.empty())
            return std::string(current);
        // Without a stamp record the new tick is not kept, so building the key of the same
        // unstamped object twice gives two different keys.
        const std::string tick = unsignedDecimal(uniqueTickCount());
        if (stamp)
            vyxutil_utlSafeStrcpy(stamp->hdr.achShortId, tick.c_str());
        return tick;
    }
};

using KeyBuilderFn = HRESULT (*)(KeyContext& c, LONG kind, std::string& key);

std::string& operator<<(std::string& key, std::string_view text) { return key.append(text); }
// Numbers must go through decimal() or twoDigits() first: a bare integer would convert to char
// here and be appended as a single character.
std::string& operator<<(std::string& key, char c) { return key += c; }

// ---- Generic key ---------------------------------------------------------------

// Configuration objects: letter 0x06 number 0x05 name.
HRESULT genericKey(KeyContext& c, LONG kind, std::string& key)
{
    // A pattern can do without an object, a full key cannot. The later reads of c.obj on the
    // full-key path rely on this test.
    if (!c.pattern() && !c.obj)
        return E_FAIL;
    std::string_view name;
    if (kind == vyxDmObjTypeLibCfg)
        name = "VYXLibCfg";   // a library has exactly one library configuration
    else if (c.obj)
        name = c.part(dataObjFieldText(c.obj->hdr.achName));

    key << c.letter << kKeyedEntryStart;
    if (c.pattern()) {
        // Patterns search under number 00 whatever number was passed. For letter D and name
        // "Invoice" the result is D 0x06 00 0x05 Invoice%, and without a name D 0x06 00%.
        key << "00";
        if (!name.empty())
            key << kKeyedTagEnd << name;
        key << kWildcard;
        return S_OK;
    }
    key << c.nn();
    if (!name.empty())
        key << kKeyedTagEnd << name;
    // Under the letter H the short identifier follows the name, which tells apart several entries
    // of one object. Patterns have returned by now and end after the name.
    if (c.letter == 'H')
        key << kKeyedTagEnd << c.part(dataObjFieldText(c.obj->hdr.achShortId));
    return S_OK;
}

// ---- Document-id parts -------------------------------------------------------------

// The id fields that name a document in keys, by library type: document id,
// version and draft (1); item id and version id (2); item id and version (3).
// Empty for another type.
std::vector<std::string_view> docIdParts(KeyContext& c, const DocId& id, LONG libType)
{
    // The library type decides which member of the id union is read, so it must match how the
    // record was filled. Each known type gives at least two parts, which cpDocLinkKey relies on
    // when it indexes them.
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        return {c.part(dataObjFieldText(id.id.velcor.achDocId)), c.part(dataObjFieldText(id.id.velcor.achVersion)),
                c.part(dataObjFieldText(id.id.velcor.achDraft))};
    case vyxLibTypeBrixomDS:
        return {c.part(dataObjFieldText(id.id.brixom.achItemId)), c.part(dataObjFieldText(id.id.brixom.achVersionId))};
    case vyxLibTypeHoldfastMgr:
        return {c.part(dataObjFieldText(id.id.holdfast.achItemId)),
                c.part(dataObjFieldText(id.id.holdfast.achVersion))};
    default:
        return {};
    }
}

std::string joined(const std::vector<std::string_view>& parts, char separator)
{
    std::string text;
    // Empty parts keep their separators, so every part stays at its position: "D1", "" and "2"
    // joined with '-' give "D1--2".
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text.append(parts[i]);
    }
    return text;
}

// The item id as vyxdmobj_DocIdGetIdAndVersion gives it, cut to limit characters.
std::string itemId(KeyContext& c, const DocId& id, std::size_t limit)
{
    std::vector<char> text(limit + 1, '\0');
    vyxdmobj_DocIdGetIdAndVersion(text.data(), text.size(), nullptr, 0, &id);
    // The text is copied out because part() returns a view of the local buffer, which ends with
    // this function.
    return std::string(c.part(text.data()));
}

// ---- Configuration link (kind 3) -------------------------------------------------------

namespace cfglink {
// The node count is a LONG at 764, followed directly by the nodes, each shaped like an object
// header. vyxdataobj_CfgLinkFromPath in dataobj.cpp writes the same layout with its own constants,
// so both must change together.
constexpr std::size_t kCount = 764, kNodes = 768, kNodeSize = sizeof(DmObjHeader);
constexpr LONG kMaxNodes = 5;
} // namespace cfglink

HRESULT cfgLinkKey(KeyContext& c, LONG, std::string& key)
{
    using namespace cfglink;
    // The stored count is clamped to the five slots, so a damaged count cannot lead the node reads
    // out of the array. A null object counts as an empty link, which still allows a bare '%'
    // pattern.
    LONG count = c.obj ? std::clamp<LONG>(longAtOffset(c.obj, kCount), 0, kMaxNodes) : 0;
    auto node = [&](LONG i) -> const DmObjHeader& {
        return *reinterpret_cast<const DmObjHeader*>(bytesAt(c.obj, kNodes + kNodeSize * static_cast<std::size_t>(i)));
    };
    // Administration objects of every kind are linked under one name.
    auto nodeName = [&](LONG i) -> std::string_view {
        const LONG kind = node(i).objType;
        if (kind == vyxDmObjTypeAdminLibCfg || kind == vyxDmObjTypeAdminTarrowCfg)
            return "Admin";
        return c.part(dataObjFieldText(node(i).achName));
    };
    // One node as key text: kind 7 named "Sales" gives 7 0x04 Sales. The kind is plain decimal
    // here, not padded to two digits.
    auto nodeText = [&](LONG i) { return decimal(node(i).objType) + kKeyedFieldEnd + std::string(nodeName(i)); };

    if (c.obj && c.stamp) {
        // All five slots are visited whatever the count says. The record then carries the same
        // "Admin" name that nodeName puts into the key.
        for (LONG i = 0; i < kMaxNodes; ++i) {
            auto* stamped = reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(c.stamp) + kNodes + kNodeSize * i);
            if (stamped->objType == vyxDmObjTypeAdminLibCfg || stamped->objType == vyxDmObjTypeAdminTarrowCfg)
                vyxutil_utlSafeStrcpy(stamped->achName, "Admin");
        }
    }

    std::string parent;
    // The parent is every node before the last, ending early at the first unnamed one. For nodes
    // A, B and C the parent text holds A and B and the child text holds C; a single node has no
    // parent and is the child.
    for (LONG i = 0; i + 1 < count && !nodeName(i).empty(); ++i) {
        if (i > 0)
            parent << kKeyedTagEnd;
        parent << nodeText(i);
    }
    const std::string child = count > 0 && !nodeName(count - 1).empty() ? nodeText(count - 1) : std::string();
    const std::string head = std::string(1, kDataObjKeyLetter) + kKeyedEntryStart + c.nn() + kKeyedTagEnd;

    switch (c.mode) {
    case vyxDataObjKeyFull:
    case vyxDataObjKeyFullToo:
        if (parent.empty() && child.empty())
            return E_FAIL;
        key << head << parent;
        // A separator is written only between two texts that are there, so a link with one node
        // gives the head followed by that node alone.
        if (!parent.empty() && !child.empty())
            key << kKeyedTagEnd;
        key << child;
        return S_OK;
    case vyxDataObjKeyPattern: {
        // This pattern has no head, because it matches the text that child mode gives rather than
        // a full key. A last node of kind 9 gives 9 0x04 %, which finds every child of that kind;
        // kinds 0 and -1 leave just the wildcard.
        const LONG last = count > 0 ? node(count - 1).objType : 0;
        if (last != 0 && last != -1)
            key << decimal(last) << kKeyedFieldEnd;
        key << kWildcard;
        return S_OK;
    }
    case vyxDataObjKeyPartial:
        if (!c.obj)
            return E_FAIL;
        // The prefix shared by the full keys of all links below the same parent.
        key << head << parent << kKeyedTagEnd << kWildcard;
        return S_OK;
    case vyxDataObjKeyParent:
        if (parent.empty())
            return E_FAIL;
        key << parent;
        return S_OK;
    case vyxDataObjKeyChild:
        if (count <= 0)
            return E_FAIL;
        key << nodeText(count - 1);
        return S_OK;
    default:
        return E_FAIL;
    }
}

// ---- Compound-document link (kind 4) ------------------------------------------------------

namespace cpdoc {
constexpr std::size_t kTick = 864, kParent = 3180, kChild = 3820, kCommand = 4460, kRelationFlag = 4464;
} // namespace cpdoc

HRESULT cpDocLinkKey(KeyContext& c, LONG, std::string& key)
{
    using namespace cpdoc;
    if (!c.obj)
        return E_FAIL;
    const LONG libType = c.obj->hdr.libType;
    // The result is S_OK with an empty key, so callers must look at the key and not only at the
    // result. Passing this test also guarantees the two or more id parts that are indexed below.
    if (libType < vyxLibTypeVelcorDoc || libType > vyxLibTypeHoldfastMgr)
        return S_OK;   // no key for a link outside a repository
    const auto parentParts = docIdParts(c, docIdAt(c.obj, kParent), libType);
    const auto childParts = docIdParts(c, docIdAt(c.obj, kChild), libType);
    const std::string a = joined(parentParts, '-');
    const std::string b = joined(childParts, '-');
    const bool byRelation = longAtOffset(c.obj, kRelationFlag) != 0;

    // The tick form of a child found by relation: set once, then kept.
    auto tickForm = [&]() {
        DWORD tick = static_cast<DWORD>(longAtOffset(c.obj, kTick));
        // Zero means that no tick has been set yet. Without a stamp record the new value is not
        // kept, and the next build makes another.
        if (tick == 0) {
            tick = uniqueTickCount();
            if (c.stamp)
                std::memcpy(reinterpret_cast<BYTE*>(c.stamp) + kTick, &tick, sizeof tick);
        }
        return unsignedDecimal(tick) + "-_0";
    };
    // With the version known the whole id is used; without it, any version matches. "D1", "1.0",
    // "2" gives "D1-1.0-2", while "D1" with an empty version gives "D1-%".
    auto firstOrWildcard = [](const std::vector<std::string_view>& parts, const std::string& whole) {
        return !parts[1].empty() ? whole : std::string(parts[0]) + "-%";
    };

    switch (c.mode) {
    case vyxDataObjKeyFull: {
        std::string childPart = b;
        // The tick form stands in for id and version, as in "81234-_0". Ids of library type 1 have
        // a third part, the draft, so another "-_0" is added to keep the same number of parts.
        if (byRelation)
            childPart = libType == vyxLibTypeVelcorDoc ? tickForm() + "-_0" : tickForm();
        // These keys carry no letter or number, just parent, child and command split by colons,
        // for example D1-1.0-2:D7-2.0-1:0.
        key << a << ':' << childPart << ':' << decimal(longAtOffset(c.obj, kCommand));
        return S_OK;
    }
    case vyxDataObjKeyPattern:
        // A parent with a version gives "D1-1.0-2:%", which finds all its children. Without a
        // version the pattern "D1-%" takes in every version of the parent.
        if (!parentParts[1].empty())
            key << a << ':' << kWildcard;
        else
            key << parentParts[0] << '-' << kWildcard;
        return S_OK;
    case vyxDataObjKeyPartial:
        if (byRelation && libType != vyxLibTypeVelcorDoc)
            key << tickForm();
        else
            key << firstOrWildcard(childParts, b);
        return S_OK;
    case vyxDataObjKeyParent:
        key << a;
        return S_OK;
    case vyxDataObjKeyChild:
        key << (byRelation ? tickForm() : b);
        return S_OK;
    // An unknown mode leaves the key empty and still succeeds, whereas cfgLinkKey fails for one.
    default:
        return S_OK;
    }
}

// ---- Requests ------------------------------------------------------------------------------

constexpr char kRequestLetter = 'R';
// Also where the life-cycle and folder-member builders read their document id.
constexpr std::size_t kRequestDocId = 500;

// R 0x05 KK 0x06 NN, the head of every request key.
std::string requestHead(const KeyContext& c, LONG kind)
{
    // Kind 24 with number 0 gives R 0x05 24 0x06 00. The letter passed by the caller plays no part
    // in request keys.
    return std::string(1, kRequestLetter) + kKeyedTagEnd + twoDigits(kind) + kKeyedEntryStart + c.nn();
}

// Pattern: head 0x05 S '%', or head '%' without S; else head 0x05 S.
HRESULT requestKeyFrom(KeyContext& c, LONG kind, const std::string& s, std::string& key)
{
    key << requestHead(c, kind);
    if (c.pattern()) {
        // With s empty the pattern covers every request of this kind and number.
        if (!s.empty())
            key << kKeyedTagEnd << s;
        key << kWildcard;
        return S_OK;
    }
    // The head is already in key at this point, but buildKey copies nothing out when a builder
    // fails.
    if (s.empty())
        return E_FAIL;
    key << kKeyedTagEnd << s;
    return S_OK;
}

// Kinds 24, 26, 29, 52 and 68: the document and the tick field.
HRESULT documentRequestKey(KeyContext& c, LONG kind, std::string& key)
{
    std::string s;
    if (c.obj) {
        // Taken for patterns as well, so a pattern built from an object names that one request,
        // and an object without a tick gets one stamped even by a search.
        const std::string tick = c.shortId();
        const auto parts = docIdParts(c, docIdAt(c.obj, kRequestDocId), c.obj->hdr.libType);
        // An unknown library type gives no parts and leaves s empty. A full key then fails in
        // requestKeyFrom, and a pattern widens to all requests of the kind.
        if (!parts.empty())
            s = joined(parts, kKeyedTagEnd) + kKeyedTagEnd + tick;
    }
    return requestKeyFrom(c, kind, s, key);
}

// Kind 28: by sub-type; documents in progress (1) carry the tick field.
HRESULT wipRequestKey(KeyContext& c, LONG kind, std::string& key)
{
    constexpr std::size_t kFlags = 1140;
    constexpr std::size_t kItemIdLimit = 99;
    const std::string head28 = std::string(1, kRequestLetter) + kKeyedTagEnd + twoDigits(kind);
    if (!c.obj) {
        // Cut off before the sub-type, so this pattern finds requests of every sub-type and
        // number.
        if (c.pattern())
            key << head28 << kWildcard;
        return S_OK;
    }
    // The sub-type is packed into the flags word and decides the form of the rest of the key.
    const DWORD subType = dataObjBits(static_cast<DWORD>(longAtOffset(c.obj, kFlags)), 5, 3);
    const std::string item = itemId(c, docIdAt(c.obj, kRequestDocId), kItemIdLimit);
    const std::string head = head28 + kKeyedTagEnd + twoDigits(static_cast<LONG>(subType)) + kKeyedEntryStart +
                             c.nn() + kKeyedTagEnd;
    if (subType == 1) {
        if (c.pattern()) {
            key << head;
            // The separator after the item id closes it, so a pattern for D1 does not match
            // requests for D10.
            if (!item.empty())
                key << item << kKeyedTagEnd;
            key << kWildcard;
        } else {
            // The tick is taken only for the full key; searching does not stamp the object. The
            // result is R 0x05 28 0x05 01 0x06 00 0x05 item 0x05 tick.
            const std::string tick = c.shortId();
            key << head << item << kKeyedTagEnd << tick;
        }
        return S_OK;
    }
    if (subType == 0) {
        if (c.pattern()) {
            if (item.empty())
                key << head << kWildcard;
        } else {
            // Without a tick, the same item and number give the same key again.
            key << head << item;
        }
        return S_OK;
    }
    // Other sub-types have no key: the result is S_OK and the key stays empty.
    return S_OK;
}

// Kind 56: the document's life cycle, by item id.
HRESULT lifeCycleKey(KeyContext& c, LONG kind, std::string& key)
{
    constexpr std::size_t kItemIdLimit = 64;
    const std::string item = c.obj ? itemId(c, docIdAt(c.obj, kRequestDocId), kItemIdLimit) : std::string();
    // The trailing 0x05 belongs to the stored key as well as to the pattern, so a search for D1
    // does not also find D10.
    const std::string s = item.empty() ? std::string() : item + kKeyedTagEnd;
    // This key starts with the kind instead of a letter: item D1 under number 0 gives 56 0x06 00
    // 0x05 D1 0x05.
    key << twoDigits(kind) << kKeyedEntryStart;
    if (c.pattern()) {
        key << "00";
        if (!s.empty())
            key << kKeyedTagEnd << s;
        key << kWildcard;
        return S_OK;
    }
    if (s.empty())
        return E_FAIL;
    key << c.nn() << kKeyedTagEnd << s;
    return S_OK;
}

// Kinds 61, 62 and 63: a name or a number and text, then the tick field.
HRESULT namedRequestKey(KeyContext& c, LONG kind, std::string& key)
{
    std::string s;
    if (c.obj) {
        // Must be read before shortId() is called, because that call may fill this very field.
        const bool hadTick = !dataObjFieldText(c.obj->hdr.achShortId).empty();
        if (kind == vyxDmObjTypeAlarmRequest) {
            const std::string_view name = c.part(textAt(c.obj, 634, 65));
            if (hadTick) {
                if (name.empty())
                    return E_FAIL;
                s = std::string(name) + kKeyedTagEnd + c.shortId();
            } else {
                // Called to stamp the object; the tick stays out of this key. A later build from
                // the stamped object finds the field set and takes the branch above, which adds
                // it.
                c.shortId();
                s = std::string(name);
            }
        } else {
            const bool process = kind == vyxDmObjTypeProcessRequest;
            const LONG n = longAtOffset(c.obj, process ? 640 : 636);
            // parentName() and not part(): this text may be a document id that holds 0x04 between
            // its own parts.
            const std::string_view x = c.parentName(textAt(c.obj, process ? 644 : 640, 257));
            if (hadTick) {
                // Once the object has a tick, number and text are both required. Number 5 and text
                // D1 give 5 0x05 D1 0x05 tick.
                if (n == 0 || x.empty())
                    return E_FAIL;
                s = decimal(n) + kKeyedTagEnd + std::string(x) + kKeyedTagEnd + c.shortId();
            } else {
                c.shortId();
                // A zero number leaves s empty, so the full key fails and the pattern covers the
                // whole kind. A number without text still narrows the pattern.
                if (n != 0)
                    s = x.empty() ? decimal(n) : decimal(n) + kKeyedTagEnd + std::string(x);
            }
        }
    }
    return requestKeyFrom(c, kind, s, key);
}

// Kind 64: by hold type and hold text; the full key adds document and name.
HRESULT holdRequestKey(KeyContext& c, LONG kind, std::string& key)
{
    constexpr std::size_t kHoldType = 1276, kHoldText4 = 1144, kHoldText5 = 1209, kName = 1280;
    if (c.pattern() && !c.obj) {
        key << requestHead(c, kind) << kWildcard;
        return S_OK;
    }
    if (!c.obj || (c.mode != vyxDataObjKeyPattern && c.mode != vyxDataObjKeyFull))
        return E_FAIL;
    if (c.mode == vyxDataObjKeyFull)
        c.shortId();
    const LONG holdType = longAtOffset(c.obj, kHoldType);
    std::string_view holdText;
    if (holdType == 4)
        holdText = c.part(textAt(c.obj, kHoldText4, 65));
    else if (holdType == 5)
        holdText = c.part(textAt(c.obj, kHoldText5, 65));
    // Types other than 4 and 5 choose no text field and so end here too.
    if (holdText.empty())
        return E_FAIL;
    key << requestHead(c, kind) << kKeyedTagEnd << decimal(holdType) << kKeyedTagEnd << holdText;
    if (c.pattern()) {
        key << kWildcard;
        return S_OK;
    }
    const auto parts = docIdParts(c, docIdAt(c.obj, kRequestDocId), c.obj->hdr.libType);
    const std::string_view name = c.part(textAt(c.obj, kName, 65));
    if (parts.empty() || name.empty())
        return E_FAIL;
    // Each id part must be filled: a gap fails the build instead of giving a key with two
    // separators in a row.
    for (std::string_view p : parts) {
        if (p.empty())
            return E_FAIL;
        key << kKeyedTagEnd << p;
    }
    key << kKeyedTagEnd << name;
    return S_OK;
}

// ---- Folder entries ---------------------------------------------------------------------------

namespace folders {
// The node count is the four-byte LONG directly before the first node, at 568.
constexpr std::size_t kLinkCount = 572 - 4, kLinkNodes = 572, kFolderIdSize = sizeof(FolderId);
constexpr LONG kLinkMaxNodes = 15;
constexpr std::size_t kLocalIdOffset = offsetof(FolderId, achLocalId);
constexpr std::size_t kLocalIdSize = sizeof(FolderId::achLocalId);
} // namespace folders

// The head of folder keys: D 0x06 NN 0x05.
std::string folderHead(const KeyContext& c)
{
    // The letter is fixed here, so folder keys ignore the one the caller passed.
    return std::string(1, kDataObjKeyLetter) + kKeyedEntryStart + c.nn() + kKeyedTagEnd;
}

// Kind 57: the folder path as local folder ids.
HRESULT folderLinkKey(KeyContext& c, LONG, std::string& key)
{
    using namespace folders;
    if (!c.obj)
        return E_FAIL;
    const LONG count = std::clamp<LONG>(longAtOffset(c.obj, kLinkCount), 0, kLinkMaxNodes);
    auto name = [&](LONG i) {
        return c.part(textAt(c.obj, kLinkNodes + kFolderIdSize * static_cast<std::size_t>(i) + kLocalIdOffset,
                             kLocalIdSize));
    };
    // For a path A, B, C a full key splits into parent A 0x05 B and child C. A pattern takes the
    // whole path A 0x05 B 0x05 C, which is the parent text of the links one level further down.
    const LONG parentEnd = c.pattern() ? count : count - 1;
    std::string parent;
    for (LONG i = 0; i < parentEnd && !name(i).empty(); ++i) {
        if (i > 0)
            parent << kKeyedTagEnd;
        parent << name(i);
    }
    const std::string child = count > 0 ? std::string(name(count - 1)) : std::string();

    switch (c.mode) {
    case vyxDataObjKeyFull:
    case vyxDataObjKeyFullToo:
        if (parent.empty() && child.empty())
            return E_FAIL;
        key << folderHead(c) << parent;
        if (!parent.empty())
            key << kKeyedTagEnd;
        key << child;
        return S_OK;
    case vyxDataObjKeyPattern:
    case vyxDataObjKeyParent:
        if (parent.empty())
            return E_FAIL;
        key << parent;
        return S_OK;
    case vyxDataObjKeyPartial:
        key << child;
        return S_OK;
    case vyxDataObjKeyChild:
        if (child.empty())
            return E_FAIL;
        key << child;
        return S_OK;
    default:
        return E_FAIL;
    }
}

// Kinds 58 and 59: an entry of a folder, "07" being the folder kind.
HRESULT folderEntryKey(KeyContext& c, LONG kind, std::string& key)
{
    using namespace folders;
    if (!c.obj)
        return E_FAIL;
    const bool access = kind == vyxDmObjTypeFolderAccess;
    // The folder id sits at a different offset in each of the two records; the local id within it
    // is found the same way in both.
    const std::size_t folderAt = access ? 500 : 1140;
    const std::string_view folder = c.part(textAt(c.obj, folderAt + kLocalIdOffset, kLocalIdSize));
    std::string entry;
    if (access) {
        entry = twoDigits(longAtOffset(c.obj, 988)) + kKeyedTagEnd + std::string(c.part(textAt(c.obj, 1000, 65)));
    } else {
        constexpr std::size_t kItemIdLimit = 64;
        entry = twoDigits(vyxDmObjTypeDocument) + kKeyedTagEnd + itemId(c, docIdAt(c.obj, kRequestDocId), kItemIdLimit);
    }
    const std::string head = folderHead(c) + twoDigits(vyxDmObjTypeFolder) + kKeyedTagEnd + std::string(folder) +
                             kKeyedTagEnd;
    // Full is the folder's head and the entry, partial matches all entries of the folder, and
    // pattern and child give the entry alone without a wildcard. Parent mode is not supported.
    switch (c.mode) {
    case vyxDataObjKeyFull:
        key << head << entry;
        return S_OK;
    case vyxDataObjKeyPattern:
    case vyxDataObjKeyChild:
        key << entry;
        return S_OK;
    case vyxDataObjKeyPartial:
        key << head << kWildcard;
        return S_OK;
    default:
        return E_FAIL;
    }
}

// The kinds with a key builder of their own; every other kind has the generic key.
KeyBuilderFn builderOf(LONG kind)
{
    // Several kinds share a builder, which is why the kind is passed on to it: it goes into the
    // key and can select field offsets.
    switch (kind) {
    case vyxDmObjTypeCfgLink: return cfgLinkKey;
    case vyxDmObjTypeCpDocLink: return cpDocLinkKey;
    case vyxDmObjTypePrintRequest:
    case vyxDmObjTypeRendRequest:
    case vyxDmObjTypeNotificationRequest:
    case vyxDmObjTypePublishRequest:
    case vyxDmObjTypeTxtFltRequest: return documentRequestKey;
    case vyxDmObjTypeWipRequest: return wipRequestKey;
    case vyxDmObjTypeDocLifeCycle: return lifeCycleKey;
    case vyxDmObjTypeAlarmRequest:
    case vyxDmObjTypeProcessRequest:
    case vyxDmObjTypeApprovalRequest: return namedRequestKey;
    case vyxDmObjTypeHoldRequest: return holdRequestKey;
    case vyxDmObjTypeFolderLink: return folderLinkKey;
    case vyxDmObjTypeFolderAccess:
    case vyxDmObjTypeFolderMember: return folderEntryKey;
    default: return genericKey;
    }
}

HRESULT buildKey(char* key, const DmObj* obj, DmObj* stamp, LONG number, LONG kind, char letter, LONG mode)
{
    if (!key)
        return E_FAIL;
    // Cleared first, so every failure after this point leaves an empty key and not the text of an
    // earlier build.
    key[0] = '\0';
    if (kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast)
        return E_FAIL;
    try {
        KeyContext context{obj, stamp, number, letter, mode};
        std::string text;
        HRESULT hr = builderOf(kind)(context, kind, text);
        // The refusal replaces success only; a builder's own error code is kept. Either way the
        // text is not copied to the caller.
        if (SUCCEEDED(hr) && context.refused)
            hr = kDataObjControlCharRefused;
        if (SUCCEEDED(hr))
            vyxutil_utlSafeStrncpy(key, kDataObjNameSize, text.c_str(), kKeyLength);
        return hr;
    } catch (...) {
        key[0] = '\0';
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT vyxdataobj_DataObjBuildKeyFromDmObj(char* key, DmObj* obj, LONG number, LONG kind, char letter, LONG mode)
{
    // The object is both source and stamp, so this call can change it: a missing tick is filled in
    // and administration nodes are renamed.
    return buildKey(key, obj, obj, number, kind, letter, mode);
}

HRESULT dataObjBuildKey(char* key, const DmObj* obj, LONG number, LONG kind, char letter, LONG mode)
{
    // No stamp record, so the object stays untouched and a missing tick is made up anew on each
    // call.
    return buildKey(key, obj, nullptr, number, kind, letter, mode);
}

HRESULT vyxdataobj_folderlinkParseParentIntoLink(DmObj* link, const char* text)
{
    using namespace folders;
    // One fewer than the 15 nodes of a link, which leaves a slot for the child.
    constexpr LONG kMaxParents = 14;
    constexpr std::size_t kNameLength = 10;
    if (!link || !text || !*text)
        return E_FAIL;
    BYTE* record = reinterpret_cast<BYTE*>(link);
    LONG count = 0;
    std::string_view rest(text);
    while (count < kMaxParents) {
        const std::size_t end = rest.find(kKeyedTagEnd);
        // Without a further separator end is npos and the piece is the whole rest.
        const std::string_view piece = rest.substr(0, end);
        // An empty piece ends the path: A 0x05 0x05 B stores A alone, and a leading separator
        // stores nothing but still succeeds.
        if (piece.empty())
            break;
        char* name = reinterpret_cast<char*>(record + kLinkNodes + kFolderIdSize * static_cast<std::size_t>(count) +
                                             kLocalIdOffset);
        // At most 10 characters of each id are taken.
        dataObjStoreText(name, kLocalIdSize, piece.substr(0, kNameLength));
        ++count;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // Set after the walk to the number of names stored; A 0x05 B gives 2. Slots beyond the count
    // keep what they held.
    std::memcpy(record + kLinkCount, &count, sizeof count);
    return S_OK;
}
