// integration/cad/tests/fakeustation.cpp — the CAD editor's MDL library as
// the module's tests need it: the calls QanUstn binds, over a real V7 design
// file read and changed with the suite's design-file routines. Built as
// libUSTATION.so into a folder of its own; tests only.
//
// Tags are kept as the fake's own tag elements (type 37): the position of
// the element they belong to (32 bits at 36), the tag name (32 bytes at 40),
// the value type (a word at 72), the value's length (a word at 74) and its
// characters from 76.

#include "integration/cad/tests/fakeustation.h"
#include "integration/cad/ustn/mdl.h"

#include "library/cadf/cadfformat.h"
#include "library/cadf/vyxcadf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#define MDL_EXPORT extern "C" __attribute__((visibility("default")))

struct MdlDescr {
    uint32_t position = 0;
    std::vector<std::vector<uint8_t>> elements;   // the header, then its components
};

struct MdlTagList {
    std::vector<uint32_t> positions;
    std::vector<std::vector<uint8_t>> elements;
};

namespace {

constexpr std::uint8_t kTypeTag = 37;
constexpr std::size_t kTagTarget = 36, kTagName = 40, kTagNameSize = 32, kTagType = 72, kTagLength = 74,
                      kTagChars = 76;
constexpr std::size_t kNodeNumber = 40;
constexpr HRESULT kScanFull = static_cast<HRESULT>(0x80004004);

FakeUstation& state()
{
    static FakeUstation s;
    return s;
}

void note(const std::string& what) { state().log.push_back(what); }

bool isComponent(const uint8_t* e) { return (e[cadf::kLevelByte] & cadf::kComponentBit) != 0; }

std::vector<uint8_t> readAt(uint32_t position)
{
    VyxCadfHandle handle = 0;
    std::vector<uint8_t> element(cadf::kElementBufferBytes, 0);
    if (vyxcadf_ustnOpenFile(&handle, state().activeFile.c_str(), VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ) != S_OK)
        return {};
    const HRESULT hr = vyxcadf_ustnReadElement(element.data(), handle, position);
    vyxcadf_closeHandle(&handle);
    if (hr != S_OK)
        return {};
    element.resize(cadf::elementBytes(cadf::wordsToFollow(element.data())));
    return element;
}

// The elements from position on that belong to the element there.
std::vector<std::vector<uint8_t>> readComplex(uint32_t position)
{
    std::vector<std::vector<uint8_t>> all;
    std::vector<uint8_t> first = readAt(position);
    if (first.empty())
        return all;
    uint32_t next = position + static_cast<uint32_t>(first.size());
    const bool complex = cadf::isComplexHeader(cadf::elementType(first.data()));
    all.push_back(std::move(first));
    while (complex) {
        std::vector<uint8_t> e = readAt(next);
        if (e.empty() || !isComponent(e.data()) || cadf::word(e.data()) == cadf::kEndOfDesign)
            break;
        next += static_cast<uint32_t>(e.size());
        all.push_back(std::move(e));
    }
    return all;
}

// Writes the elements in place when they take the room of the old ones;
// else the old ones are deleted and the new appended. The new position.
uint32_t replace(const std::vector<std::vector<uint8_t>>& elements, uint32_t position, std::size_t oldBytes)
{
    std::size_t bytes = 0;
    for (const auto& e : elements)
        bytes += e.size();
    DWORD end = 0;
    if (bytes != oldBytes && vyxcadf_ustnExtractEOF(&end, state().activeFile.c_str()) != S_OK)
        return 0;
    VyxCadfHandle handle = 0;
    if (vyxcadf_ustnOpenFile(&handle, state().activeFile.c_str(), VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE,
                             VYXCADF_SHARE_NONE) != S_OK)
        return 0;
    uint32_t at = position;
    uint32_t result = position;
    if (bytes == oldBytes) {
        for (const auto& e : elements) {
            DWORD offset = at, end = 0;
            if (vyxcadf_ustnRewriteElement(e.data(), handle, &offset, &end) != S_OK)
                result = 0;
            at += static_cast<uint32_t>(e.size());
        }
    } else {
        DWORD next = 0;
        if (vyxcadf_ustnElementDelete(state().activeFile.c_str(), &next, position, handle) != S_OK)
            result = 0;
        bool first = true;
        for (const auto& e : elements) {
            DWORD written = 0;
            if (result == 0)
                break;
            if (vyxcadf_ustnAppendElement(e.data(), handle, &written, &end) != S_OK)
                result = 0;
            else if (first)
                result = written;
            first = false;
        }
    }
    vyxcadf_closeHandle(&handle);
    return result;
}

std::string textOf(const std::vector<uint8_t>& e)
{
    if (e.size() <= cadf::kText2dCharacters)
        return {};
    const std::size_t count = std::min<std::size_t>(e[cadf::kText2dCount], e.size() - cadf::kText2dCharacters);
    return std::string(reinterpret_cast<const char*>(e.data() + cadf::kText2dCharacters), count);
}

constexpr char kRadix50[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789";

} // namespace

FakeUstation* fakeustn_state() { return &state(); }

namespace {

// The position and the bytes of the active file's first tag of the name.
std::pair<uint32_t, std::vector<uint8_t>> tagNamed(const char* name)
{
    std::pair<uint32_t, std::vector<uint8_t>> found;
    const std::string wanted = name ? name : "";
    vyxcadf_scanDesignFile(
        state().activeFile.c_str(), 0,
        [&](const std::uint8_t* e, DWORD bytes, DWORD offset) -> HRESULT {
            if (cadf::elementType(e) != kTypeTag || bytes <= kTagChars ||
                std::string(reinterpret_cast<const char*>(e + kTagName), strnlen(reinterpret_cast<const char*>(e + kTagName), kTagNameSize)) != wanted)
                return S_OK;
            found = {offset, std::vector<uint8_t>(e, e + bytes)};
            return kScanFull;
        },
        nullptr);
    return found;
}

} // namespace

int fakeustn_readTag(const char* name, char* out, int size)
{
    if (!out || size <= 0)
        return 1;
    out[0] = '\0';
    const auto [position, e] = tagNamed(name);
    if (e.empty())
        return 1;
    const std::size_t length = std::min<std::size_t>({cadf::word(e.data() + kTagLength), e.size() - kTagChars,
                                                      static_cast<std::size_t>(size) - 1});
    std::memcpy(out, e.data() + kTagChars, length);
    out[length] = '\0';
    return 0;
}

int fakeustn_writeTag(const char* name, const char* value)
{
    const auto [position, old] = tagNamed(name);
    if (old.empty())
        return 1;
    uint32_t target = 0;
    std::memcpy(&target, old.data() + kTagTarget, 4);
    return replace({fakeustn_tagElement(target, name, value ? value : "")}, position, old.size()) ? 0 : 1;
}

// ---- scans ----------------------------------------------------------------------

MDL_EXPORT int mdlScan_initScanlist(MdlScanList* list)
{
    std::memset(list, 0, sizeof *list);
    list->rangeCheck = 1;
    return 0;
}

MDL_EXPORT int mdlScan_noRangeCheck(MdlScanList* list)
{
    list->rangeCheck = 0;
    return 0;
}

MDL_EXPORT int mdlScan_initialize(int32_t fileNo, MdlScanList* list)
{
    list->fileNo = fileNo;
    list->resume = 0;
    return 0;
}

MDL_EXPORT int mdlScan_file(uint32_t* positions, int32_t* count, int32_t max, MdlScanList* list)
{
    *count = 0;
    bool full = false;
    uint32_t resume = 0;
    ++state().scans;
    vyxcadf_scanDesignFile(
        state().activeFile.c_str(), list->resume,
        [&](const std::uint8_t* e, DWORD, DWORD offset) -> HRESULT {
            const uint8_t type = cadf::elementType(e);
            if (isComponent(e) || !(list->typeMask[type / 32] & (1u << (type % 32))))
                return S_OK;
            if (list->byName && type == cadf::kTypeCellHeader &&
                (cadf::word(e + 38) != list->r50Name[0] || cadf::word(e + 40) != list->r50Name[1]))
                return S_OK;
            if (*count == max) {
                full = true;
                resume = offset;
                return kScanFull;
            }
            positions[(*count)++] = offset;
            return S_OK;
        },
        nullptr);
    if (full) {
        list->resume = resume;
        return MDL_SCAN_BUFFER_FULL;
    }
    list->resume = 0xFFFFFFFF;
    return 0;
}

// ---- descriptors and text nodes --------------------------------------------------------

MDL_EXPORT int32_t mdlElmdscr_readToMaster(MdlDescr** out, uint32_t position, int32_t)
{
    *out = nullptr;
    auto elements = readComplex(position);
    if (elements.empty())
        return 0;
    auto* d = new MdlDescr;
    d->position = position;
    d->elements = std::move(elements);
    int32_t bytes = 0;
    for (const auto& e : d->elements)
        bytes += static_cast<int32_t>(e.size());
    *out = d;
    return bytes;
}

MDL_EXPORT const void* mdlElmdscr_element(const MdlDescr* d) { return d && !d->elements.empty() ? d->elements[0].data() : nullptr; }

MDL_EXPORT int mdlTextNode_extract(MdlTextNodeInfo* info, const MdlDescr* node)
{
    std::memset(info, 0, sizeof *info);
    if (!node || node->elements.empty() || node->elements[0].size() < cadf::kNode2dFieldsEnd)
        return 1;
    const uint8_t* e = node->elements[0].data();
    info->nodeNumber = cadf::word(e + kNodeNumber);
    info->origin[0] = cadf::swappedLong(e + cadf::kNode2dOriginX);
    info->origin[1] = cadf::swappedLong(e + cadf::kNode2dOriginY);
    info->lineLength = e[cadf::kNodeMaxLineLength];
    info->justification = e[cadf::kNodeJustification];
    info->font = e[cadf::kNodeFont];
    return 0;
}

MDL_EXPORT int mdlText_extractStringsFromDscr(char* out, int32_t size, const MdlDescr* node)
{
    std::string all;
    for (std::size_t i = 1; node && i < node->elements.size(); ++i) {
        if (cadf::elementType(node->elements[i].data()) != cadf::kTypeText)
            continue;
        if (!all.empty())
            all += '\n';
        all += textOf(node->elements[i]);
    }
    if (size <= 0)
        return 1;
    const std::size_t n = std::min<std::size_t>(all.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, all.data(), n);
    out[n] = '\0';
    if (node && node->elements.size() > 1) {
        state().lineTemplate = node->elements[1];
        state().lineTemplate.resize(cadf::kElementBufferBytes, 0);   // a whole element buffer
    }
    return 0;
}

MDL_EXPORT int mdlElement_getSymbology(MdlSymbology* out, const void* element)
{
    const auto* e = static_cast<const uint8_t*>(element);
    const uint16_t s = cadf::word(e + cadf::kSymbology);
    out->color = s >> 8;
    out->weight = (s >> 3) & 0x1F;
    out->style = s & 7;
    return 0;
}

MDL_EXPORT int mdlElement_getProperties(MdlProperties* out, const void* element)
{
    const auto* e = static_cast<const uint8_t*>(element);
    out->level = e[cadf::kLevelByte] & 0x3F;
    out->graphicGroup = cadf::word(e + cadf::kGraphicGroup);
    out->properties = cadf::word(e + cadf::kProperties);
    return 0;
}

MDL_EXPORT int mdlTextNode_create(void* element, const void* templateElement, const MdlTextNodeInfo*)
{
    const auto* t = static_cast<const uint8_t*>(templateElement);
    std::memcpy(element, t, cadf::elementBytes(cadf::wordsToFollow(t)));
    return 0;
}

MDL_EXPORT int mdlElement_setSymbology(void* element, const MdlSymbology* s)
{
    cadf::putWord(static_cast<uint8_t*>(element) + cadf::kSymbology,
                  static_cast<uint16_t>((s->color << 8) | ((s->weight & 0x1F) << 3) | (s->style & 7)));
    return 0;
}

MDL_EXPORT int mdlElement_setProperties(void* element, const MdlProperties* p)
{
    auto* e = static_cast<uint8_t*>(element);
    e[cadf::kLevelByte] = static_cast<uint8_t>((e[cadf::kLevelByte] & ~0x3F) | (p->level & 0x3F));
    cadf::putWord(e + cadf::kGraphicGroup, static_cast<uint16_t>(p->graphicGroup));
    cadf::putWord(e + cadf::kProperties, static_cast<uint16_t>(p->properties));
    return 0;
}

MDL_EXPORT int mdlElmdscr_new(MdlDescr** out, MdlDescr*, const void* element)
{
    const auto* e = static_cast<const uint8_t*>(element);
    auto* d = new MdlDescr;
    d->elements.emplace_back(e, e + cadf::elementBytes(cadf::wordsToFollow(e)));
    *out = d;
    return 0;
}

MDL_EXPORT int mdlText_addStringsToNodeDscr(MdlDescr* node, const char* text, const MdlTextNodeInfo*)
{
    const std::vector<uint8_t>& model = state().lineTemplate;
    if (!node || model.empty())
        return 1;
    std::string all = text ? text : "";
    std::size_t start = 0;
    do {
        const std::size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<uint8_t> e(cadf::kElementBufferBytes, 0);
        if (vyxcadf_ustnTextSet(e.data(), model.data(), line.c_str(), false) != S_OK)
            return 1;
        e.resize(cadf::elementBytes(cadf::wordsToFollow(e.data())));
        e[cadf::kLevelByte] |= cadf::kComponentBit;
        node->elements.push_back(std::move(e));
        start = end == std::string::npos ? all.size() + 1 : end + 1;
    } while (start <= all.size());
    return 0;
}

MDL_EXPORT int mdlElmdscr_validate(MdlDescr* node, int32_t)
{
    if (!node || node->elements.empty())
        return 1;
    uint8_t* header = node->elements[0].data();
    uint32_t length = cadf::wordsToFollow(header) - cadf::kComplexDeletedExtra;
    for (std::size_t i = 1; i < node->elements.size(); ++i)
        length += cadf::wordsToFollow(node->elements[i].data()) + 2;
    cadf::putWord(header + cadf::kComplexLength, static_cast<uint16_t>(length));
    cadf::putWord(header + cadf::kNodeLineCount, static_cast<uint16_t>(node->elements.size() - 1));
    return 0;
}

MDL_EXPORT int mdlElmdscr_display(const MdlDescr* d, int32_t, int32_t mode)
{
    note(std::string(mode == MDL_DRAW_ERASE ? "erase " : "draw ") + std::to_string(d ? d->position : 0));
    return 0;
}

MDL_EXPORT uint32_t mdlElmdscr_rewrite(MdlDescr* newDescr, MdlDescr* oldDescr, uint32_t position)
{
    std::size_t oldBytes = 0;
    for (const auto& e : oldDescr->elements)
        oldBytes += e.size();
    const uint32_t at = replace(newDescr->elements, position, oldBytes);
    note("rewrite " + std::to_string(position));
    return at;
}

MDL_EXPORT void mdlElmdscr_freeAll(MdlDescr** d)
{
    delete *d;
    *d = nullptr;
}

// ---- cells and tags ------------------------------------------------------------------

MDL_EXPORT int mdlCnv_fromAsciiToR50(int32_t count, const char* ascii, uint16_t* r50)
{
    for (int32_t w = 0; w * 3 < count; ++w) {
        uint16_t value = 0;
        for (int k = 0; k < 3; ++k) {
            const int32_t i = w * 3 + k;
            const char* at = i < count && ascii[i] ? std::strchr(kRadix50, ascii[i]) : nullptr;
            value = static_cast<uint16_t>(value * 40 + (at && *at ? at - kRadix50 : 0));
        }
        r50[w] = value;
    }
    return 0;
}

MDL_EXPORT int mdlElement_read(void* element, int32_t, uint32_t position)
{
    const std::vector<uint8_t> e = readAt(position);
    if (e.empty())
        return 1;
    std::memcpy(element, e.data(), e.size());
    return 0;
}

MDL_EXPORT int mdlElement_getType(const void* element) { return cadf::elementType(static_cast<const uint8_t*>(element)); }

MDL_EXPORT int mdlSharedCell_extract(char* name, int32_t size, const void*)
{
    if (size > 0)
        name[0] = '\0';
    return 1;
}

MDL_EXPORT int mdlTag_getElementTags(MdlTagList** tags, int32_t* count, uint32_t position, int32_t)
{
    auto* list = new MdlTagList;
    vyxcadf_scanDesignFile(
        state().activeFile.c_str(), 0,
        [&](const std::uint8_t* e, DWORD bytes, DWORD offset) -> HRESULT {
            if (cadf::elementType(e) == kTypeTag && bytes > kTagChars) {
                uint32_t target = 0;
                std::memcpy(&target, e + kTagTarget, 4);
                if (target == position) {
                    list->positions.push_back(offset);
                    list->elements.emplace_back(e, e + bytes);
                }
            }
            return S_OK;
        },
        nullptr);
    *tags = list;
    *count = static_cast<int32_t>(list->positions.size());
    return 0;
}

MDL_EXPORT int mdlTag_extract(MdlTag* tag, const MdlTagList* tags, int32_t index)
{
    std::memset(tag, 0, sizeof *tag);
    if (!tags || index < 0 || static_cast<std::size_t>(index) >= tags->elements.size())
        return 1;
    const std::vector<uint8_t>& e = tags->elements[static_cast<std::size_t>(index)];
    std::memcpy(tag->name, e.data() + kTagName, std::min<std::size_t>(kTagNameSize, sizeof tag->name - 1));
    tag->valueType = cadf::word(e.data() + kTagType);
    const std::size_t length = std::min<std::size_t>(cadf::word(e.data() + kTagLength), e.size() - kTagChars);
    tag->string = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(tag->string, e.data() + kTagChars, length);
    tag->string[length] = '\0';
    tag->tagPosition = tags->positions[static_cast<std::size_t>(index)];
    ++state().tagStringsOut;
    return 0;
}

MDL_EXPORT int mdlTag_create(void* tagElement, const MdlTag* tag, const char* value)
{
    std::vector<uint8_t> old = readAt(tag->tagPosition);
    if (old.size() < kTagChars)
        return 1;
    const std::string v = value ? value : "";
    std::vector<uint8_t> e = fakeustn_tagElement(0, tag->name, v);
    std::memcpy(e.data() + kTagTarget, old.data() + kTagTarget, 4);
    std::memcpy(tagElement, e.data(), e.size());
    return 0;
}

MDL_EXPORT int mdlElement_display(const void*, int32_t mode)
{
    note(mode == MDL_DRAW_ERASE ? "erase tag" : "draw tag");
    return 0;
}

MDL_EXPORT uint32_t mdlElement_rewrite(const void* newElement, const void* oldElement, uint32_t position)
{
    const auto* n = static_cast<const uint8_t*>(newElement);
    const auto* o = static_cast<const uint8_t*>(oldElement);
    const std::vector<std::vector<uint8_t>> elements{{n, n + cadf::elementBytes(cadf::wordsToFollow(n))}};
    note("rewrite tag " + std::to_string(position));
    return replace(elements, position, cadf::elementBytes(cadf::wordsToFollow(o)));
}

MDL_EXPORT void mdlTag_freeElementTags(MdlTagList** tags)
{
    delete *tags;
    *tags = nullptr;
}

// ---- the MDL application -------------------------------------------------------------

MDL_EXPORT void* mdlSystem_getCurrMdlDesc(void) { return &state(); }

MDL_EXPORT intptr_t dlmSystem_callMdlFunction(void* descriptor, void* function, intptr_t first, intptr_t second)
{
    if (descriptor != &state() || !function)
        return -1;
    note("call " + std::to_string(second));
    return reinterpret_cast<intptr_t (*)(intptr_t, intptr_t)>(function)(first, second);
}
