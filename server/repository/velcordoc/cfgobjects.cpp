// server/repository/velcordoc/cfgobjects.cpp — configuration objects,
// requests, links and folder entries as groupware documents of the product
// databases: the storage table by kind, the item layout of each kind, and the
// object-list entry points.
//
// Every stored document carries VYXObjKey (type name, character 5, key), by
// which the view AllVyxObjects of its database finds it. Kinds with a keyed
// text keep it whole in VYXTextData; the kinds with fixed fields keep each
// field in an item of its own, so that views can sort and select on them.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "platform/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace objd {
namespace {

// ---- Item layouts of the fixed-field kinds ---------------------------------------------

enum class FieldType { Text, Long, LongAsText };

// One row of a layout table: a value at a fixed byte offset of the DataObj and the document item
// that keeps it. The size bounds the text copied in either direction, so it must match the space
// really there; rows for longs carry 0, which nothing reads.
struct Field {
    std::size_t offset;   // in the stored form
    FieldType type;
    std::size_t size;     // of a text, its NUL included
    const char* item;
};

// A group of fields joined into one text item with character 4: an int as
// "%ld", then texts.
struct Composite {
    // The layout of kind 63 shows the packing: the long at 1220 is followed by a 257-byte text at
    // 1224, and 1224 + 257 = 1481 is where the 65-byte text begins.
    std::size_t longOffset;
    std::size_t textOffsets[2];
    std::size_t textSizes[2];
    const char* item;
};

// A bit field of the request's code word and its item.
struct CodeBits {
    // The shift counts from the lowest bit. A width of 32 stands for the whole word and is handled
    // apart from the masks in bitsOf and readRequestItems.
    unsigned shift;
    unsigned width;
    const char* item;
};

// This is also where clearFields starts wiping, so it must stay the first byte after the key.
// Kinds without a time stamp, such as the folder links, begin their own first field at the same
// offset.
constexpr std::size_t kTimeStampAt = 940;
constexpr std::size_t kCounterAt = 944;
constexpr std::size_t kCodeWordAt = 948;
constexpr char kCompositeJoin = 0x04;

// One request kind's mapping between stored form and items, used by both requestWrite and
// readRequestItems, so a changed row changes both directions together. With counterClamped set, a
// negative counter is written as 0.
struct RequestLayout {
    LONG kind;
    bool counterClamped;
    std::vector<CodeBits> code;
    std::vector<Field> fields;
    std::vector<Composite> composites;
};

// Rows shared by the print-style layouts. Their order matters, because printFieldsWith replaces
// the item name of the third row by its index.
const Field kPrintFields[] = {
    {952, FieldType::Text, 256, "VYXText1"},  {1208, FieldType::Text, 8001, "VYXTextData"},
    {9209, FieldType::Text, 65, "VYXText2"},  {9274, FieldType::Text, 65, "VYXText4"},
    {9339, FieldType::Text, 256, "VYXText3"},
};

// Copies the shared rows and renames the item for the 65-byte text at 9209. Kind 28 keeps that
// text in VYXText5, the other kinds built from these rows in VYXText2.
std::vector<Field> printFieldsWith(const char* firstShortText)
{
    std::vector<Field> fields(std::begin(kPrintFields), std::end(kPrintFields));
    fields[2].item = firstShortText;
    return fields;
}

// The table is built on the first call and never changed afterwards, so the pointers that
// requestLayoutOf hands out stay valid for the rest of the run.
const std::vector<RequestLayout>& requestLayouts()
{
    static const std::vector<RequestLayout> layouts = [] {
        std::vector<RequestLayout> out;
        // For kind 24 the bit fields begin at bit 9. A code word of 0x2600 has bits 9, 10 and 13
        // set, so VYXNumber1 gets 3 and VYXNumber2 gets 1.
        out.push_back({24, false, {{9, 4, "VYXNumber1"}, {13, 1, "VYXNumber2"}}, printFieldsWith("VYXText2"), {}});
        for (LONG kind : {26, 29, 52, 68})
            out.push_back({kind, false, {{0, 4, "VYXNumber1"}, {4, 1, "VYXNumber2"}}, printFieldsWith("VYXText2"), {}});
        // VYXNumber2 holds the complete code word next to two of its bit fields. It has to stay
        // last in the list: on a read it replaces what the earlier entries put together, and a bit
        // field listed after it would be merged into the word again.
        out.push_back({28, false, {{0, 4, "VYXNumber1"}, {4, 1, "VYXNumber5"}, {0, 32, "VYXNumber2"}},
                       printFieldsWith("VYXText5"), {}});
        // Rows of type LongAsText are numbers in the stored form but text in the document, so they
        // go through decimal on the way out and atol on the way back.
        out.push_back({61,
                       true,
                       {{0, 4, "VYXNumber1"}},
                       {{952, FieldType::Text, 65, "VYXText2"},
                        {1020, FieldType::Long, 0, "VYXNumber5"},
                        {1024, FieldType::LongAsText, 0, "VYXText5"},
                        {1028, FieldType::LongAsText, 0, "VYXText6"},
                        {1032, FieldType::Text, 65, "VYXText7"},
                        {1097, FieldType::Text, 8001, "VYXTextData"},
                        {9098, FieldType::Text, 65, "VYXText4"},
                        {9163, FieldType::Text, 256, "VYXText3"}},
                       {}});
        // The gap between 1208 (952 + 256) and 1344 belongs to the two hold texts and the hold
        // kind, which no row here covers. The empty bit list means that no part of the code word
        // becomes an item, and a read sets the word to 0.
        out.push_back({64,
                       true,
                       {},
                       {{952, FieldType::Text, 256, "VYXText6"},
                        {1344, FieldType::Text, 8001, "VYXTextData"},
                        {9345, FieldType::Text, 65, "VYXText2"},
                        {9410, FieldType::Text, 65, "VYXText4"},
                        {9475, FieldType::Text, 256, "VYXText3"}},
                       {}});   // the hold text is written by its own rule
        // The composite fills the space from 1220 up to 1546, where the long text starts: 4 bytes
        // of number, then 257 and 65 bytes of text.
        out.push_back({63,
                       true,
                       {{0, 4, "VYXNumber1"}, {4, 1, "VYXNumber2"}, {5, 1, "VYXNumber7"}, {6, 1, "VYXNumber8"},
                        {8, 3, "VYXNumber6"}},
                       {{952, FieldType::LongAsText, 0, "VYXText1"},
                        {956, FieldType::Text, 257, "VYXText2"},
                        {1216, FieldType::Long, 0, "VYXNumber5"},
                        {1546, FieldType::Text, 8001, "VYXTextData"},
                        {9547, FieldType::Text, 65, "VYXText4"},
                        {9612, FieldType::Text, 256, "VYXText3"}},
                       {{1220, {1224, 1481}, {257, 65}, "VYXText9"}}});
        // The offsets differ from those of kind 63 although many item names are the same, so
        // neither layout can stand in for the other. Here the composite runs from 1808 to 2134.
        out.push_back({62,
                       true,
                       {{0, 4, "VYXNumber1"}, {4, 1, "VYXNumber2"}, {5, 1, "VYXNumber7"}, {6, 1, "VYXNumber8"},
                        {7, 3, "VYXNumber6"}},
                       {{956, FieldType::LongAsText, 0, "VYXText1"},
                        {960, FieldType::Text, 257, "VYXText2"},
                        {1220, FieldType::LongAsText, 0, "VYXText5"},
                        {1224, FieldType::Text, 65, "VYXText6"},
                        {1289, FieldType::Text, 257, "VYXText7"},
                        {1546, FieldType::Text, 257, "VYXText8"},
                        {1804, FieldType::Long, 0, "VYXNumber5"},
                        {2134, FieldType::Text, 8001, "VYXTextData"},
                        {10135, FieldType::Text, 65, "VYXText4"},
                        {10200, FieldType::Text, 256, "VYXText3"}},
                       {{1808, {1812, 2069}, {257, 65}, "VYXText9"}}});
        return out;
    }();
    return layouts;
}

// Returns null for a kind without a layout. requestWrite and requestRead use the result unchecked,
// which holds as long as each kind that storeOfKind maps to Store::Request has an entry in
// requestLayouts.
const RequestLayout* requestLayoutOf(LONG kind)
{
    for (const RequestLayout& r : requestLayouts())
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// The hold request's texts A and B and its kind, joined in VYXText5.
constexpr std::size_t kHoldTextA = 1208;
constexpr std::size_t kHoldTextB = 1273;
constexpr std::size_t kHoldKindAt = 1340;
constexpr std::size_t kHoldTextSize = 65;
// A hold kind of 4 selects text A, and any other value selects text B. The write and the read must
// apply the same test, or a text would come back in the wrong slot.
constexpr LONG kHoldKindA = 4;

// Fixed-field kinds other than requests.
const std::vector<Field> kCfgLinkFields = {{940, FieldType::Text, 257, "VYXText1"},
                                           {1197, FieldType::Text, 257, "VYXText2"},
                                           {1456, FieldType::Long, 0, "VYXNumber1"},
                                           {1460, FieldType::Text, 257, "VYXText3"}};
const std::vector<Field> kCpDocLinkFields = {{940, FieldType::Text, 10001, "VYXTextData"},
                                             {12990, FieldType::Text, 257, "VYXText1"},
                                             {13247, FieldType::Text, 257, "VYXText2"},
                                             {13504, FieldType::Long, 0, "VYXNumber1"},
                                             {13508, FieldType::Long, 0, "VYXNumber2"},
                                             {13512, FieldType::Long, 0, "VYXNumber3"}};
const std::vector<Field> kFolderLinkFields = {{940, FieldType::Text, 257, "VYXText1"},
                                              {1197, FieldType::Text, 257, "VYXText2"},
                                              {1454, FieldType::Text, 65, "VYXText3"}};
const std::vector<Field> kFolderAccessFields = {{940, FieldType::Text, 11, "VYXText1"},
                                                {951, FieldType::Text, 33, "VYXText2"},
                                                {984, FieldType::Long, 0, "VYXNumber1"}};
const std::vector<Field> kFolderMemberFields = {{940, FieldType::Text, 11, "VYXText1"},
                                                {951, FieldType::Text, 65, "VYXText2"}};
// lifeCycleRead picks the second row by its index, so the order of these two rows must be kept.
const std::vector<Field> kLifeCycleFields = {{948, FieldType::Text, 256, "VYXText2"},
                                             {1204, FieldType::Text, 8001, "VYXTextData"}};

// Plain byte arithmetic without a bounds check: the offset has to come from a layout written for
// the kind that the form holds.
char* at(DataObj* data, std::size_t offset) { return reinterpret_cast<char*>(data) + offset; }
LONG longAt(const DataObj* data, std::size_t offset)
{
    LONG v;
    // Copying the bytes avoids reading a LONG through a pointer of another type or at an
    // unsuitable alignment.
    std::memcpy(&v, reinterpret_cast<const char*>(data) + offset, sizeof v);
    return v;
}
void setLongAt(DataObj* data, std::size_t offset, LONG v) { std::memcpy(at(data, offset), &v, sizeof v); }

std::string decimal(long v)
{
    // The longest 64-bit value, sign included, takes 20 characters and a NUL, so 24 bytes cannot
    // be too short.
    char out[24] = {};
    std::snprintf(out, sizeof out, "%ld", v);
    return out;
}

LONG now() { return static_cast<LONG>(std::time(nullptr)); }

// Stops at the first item that fails and returns its error. The callers save the document only
// after success, so a half-filled set of items is not saved.
HRESULT writeFields(const Disp& document, DataObj* data, const std::vector<Field>& fields)
{
    for (const Field& f : fields) {
        HRESULT hr = S_OK;
        switch (f.type) {
        case FieldType::Text:
            hr = writeTextItem(document, f.item, fieldText(at(data, f.offset), f.size));
            break;
        case FieldType::Long:
            hr = writeLongItem(document, f.item, longAt(data, f.offset));
            break;
        case FieldType::LongAsText:
            hr = writeTextItem(document, f.item, decimal(longAt(data, f.offset)));
            break;
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// An item that cannot be read leaves its field empty or 0.
void readFields(DataObj* data, const Disp& document, const std::vector<Field>& fields)
{
    // The fallback to empty or 0 depends on the caller having run clearFields first; nothing is
    // written to a field whose item fails, so an uncleared form would keep the values of the
    // request.
    for (const Field& f : fields) {
        std::string value;
        LONG n = 0;
        switch (f.type) {
        case FieldType::Text:
            if (SUCCEEDED(readTextItem(&value, document, f.item)))
                storeText(at(data, f.offset), f.size, value);
            break;
        case FieldType::Long:
            if (SUCCEEDED(readLongItem(&n, document, f.item)))
                setLongAt(data, f.offset, n);
            break;
        case FieldType::LongAsText:
            // Text that does not start with a number gives 0 here, the same value as an item that
            // cannot be read.
            if (SUCCEEDED(readTextItem(&value, document, f.item)))
                setLongAt(data, f.offset, std::atol(value.c_str()));
            break;
        }
    }
}

// The parts of a composite text: each ends at character 4 or at the end.
std::vector<std::string> splitComposite(const std::string& value)
{
    // With J for the joining character, "7JabJc" gives "7", "ab" and "c". An empty value still
    // yields one empty part, since the part is added before the end is tested.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = value.find(kCompositeJoin, from);
        parts.push_back(value.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    // Pads to at least three parts, so that callers may index 0 to 2 without checking. A value of
    // "7" becomes "7", "" and "".
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    return parts;
}

// The stored form with everything after its key cleared, the request's
// header kept; then the items go in.
void clearFields(DataObj* data)
{
    // The form was filled from the caller's object, so without this step the caller's own values
    // would pass for stored ones wherever an item is unreadable. Clearing must come before any
    // field is read in.
    std::memset(reinterpret_cast<char*>(data) + kTimeStampAt, 0, sizeof(DataObj) - kTimeStampAt);
}

// Rebuilds the object from its stored form under the request's header.
HRESULT rebuild(DmObj* object, DataObj* data)
{
    // The header is copied out before ObjectFree releases the object, because the conversion then
    // fills the object again from data alone. If the conversion fails, the former contents are
    // already gone.
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    vyxdmobj_ObjectFree(object);
    return FAILED(vyxdataobj_DmObjFromDataObj(object, data, vyxLibTypeVelcorDoc)) ? E_FAIL : S_OK;
}

LONG requestOptions(const ObjectCmd* request)
{
    LONG v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(request) + kObjdRequestOptions, sizeof v);
    return v;
}

std::string requestFolder(const ObjectCmd* request)
{
    return fieldText(reinterpret_cast<const char*>(request) + kObjdRequestFileFolder, kObjdRequestFileFolderSize);
}

// Bit 0 of the option word says whether files go along with the objects. Without it
// storeObjectFile and fetchObjectFile do nothing.
bool fileTravels(const ObjectCmd* request) { return (requestOptions(request) & 1) != 0; }

// A change of a stored request only (a modify): see kObjectCmdStoredOnly.
bool storedOnly(const ObjectCmd* request)
{
    // Accepts a null request and treats it as an ordinary write, which may create the document.
    return request && (static_cast<DWORD>(requestOptions(request)) & kObjectCmdStoredOnly) != 0;
}

// Step 8 of a write: the object's file, when it has one and files travel.
void storeObjectFile(const Disp& document, const DmObj* object, const ObjectCmd* request, ObjdContext* context)
{
    // Returns nothing, so a write continues whether or not a file was attached. Callers run it
    // after the items are in place and before saveDocument, so that a single save follows both.
    if (!(object->hdr.dwFlags & kDmObjFlagHasFile) || !fileTravels(request))
        return;
    const std::string path = fieldText(object->hdr.achFilePath);
    if (path.empty() || plat::fileAttributes(path) == plat::kInvalidAttributes)
        return;
    attachmentStore(document, path, context);
}

// Step 5 of a read: the file into the request's folder; a failure clears
// the file bit and path and keeps the read.
void fetchObjectFile(DmObj* object, const Disp& document, const ObjectCmd* request, ObjdContext* context)
{
    // When the object has no file, files do not travel or no folder was given, the flag and path
    // are left exactly as the rebuild produced them. Only an attempted fetch can clear them.
    const std::string folder = requestFolder(request);
    if (!(object->hdr.dwFlags & kDmObjFlagHasFile) || !fileTravels(request) || folder.empty())
        return;
    std::string path;
    // A fetch that succeeds but yields no path is treated like a failed one, so the file bit does
    // not stay set beside an empty path.
    if (SUCCEEDED(attachmentFetch(&path, folder, true, document, context)) && !path.empty()) {
        storeText(object->hdr.achFilePath, path);
        return;
    }
    object->hdr.dwFlags &= ~kDmObjFlagHasFile;
    std::memset(object->hdr.achFilePath, 0, sizeof object->hdr.achFilePath);
}

// The join character appears only when there is a second name, so a single name is stored bare.
// publishCfgRead splits the value again at the first join.
std::string storedName(const DmObjHeader& hdr)
{
    std::string name = fieldText(hdr.achName);
    const std::string second = fieldText(hdr.achName2);
    if (!second.empty())
        name += kKeyJoin + second;
    return name;
}

// ---- Operations by kind --------------------------------------------------------------

struct Operation {
    // What one object needs on its way through the handlers. The pointers are borrowed from the
    // caller, the object is changed in place, and runOne opens the database before a handler sees
    // it.
    const ObjectCmd* request;
    DmObj* object;
    Disp database;
    ObjdContext* context;
};

HRESULT genericWrite(Operation& op)
{
    // The time goes into the caller's object first, so the object and VYXNumber8 carry the same
    // value. It stays changed even if a later step fails.
    op.object->hdr.lStoreTime = now();
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)) || !data->pchText.get())
        return E_FAIL;
    Disp document;
    // The last argument decides what happens when no document has the key: true makes one, as
    // writes need, while reads and deletes pass false and get a failure.
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
    if (SUCCEEDED(hr))
        hr = writeTextItem(document, "VYXObjName", storedName(op.object->hdr));
    if (SUCCEEDED(hr))
        hr = writeTextItem(document, "VYXText1", decimal(static_cast<LONG>(op.object->hdr.dwFlags)));
    if (SUCCEEDED(hr))
        hr = writeLongItem(document, "VYXNumber8", op.object->hdr.lStoreTime);
    if (SUCCEEDED(hr))
        hr = writeTextItem(document, "VYXTextData", data->pchText.get());
    if (FAILED(hr))
        return hr;
    storeObjectFile(document, op.object, op.request, op.context);
    return saveDocument(document);
}

HRESULT genericRead(Operation& op)
{
    DataObjPtr data;
    // The form is built first because it supplies the type name and key for the lookup. It also
    // supplies the text buffer, whose size lTextSize later limits what is copied in, so a form
    // without a buffer is refused.
    if (FAILED(storedFormOf(&data, op.object)) || !data->pchText.get() || data->lTextSize <= 0)
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, false);
    if (FAILED(hr))
        return hr;
    std::string value;
    readTextItem(&value, document, "VYXTextData");
    storeText(data->pchText.get(), static_cast<std::size_t>(data->lTextSize), value);
    hr = rebuild(op.object, data.get());
    if (FAILED(hr))
        return hr;
    // Has to follow the rebuild, which refills the whole object and would overwrite a file path
    // set earlier.
    fetchObjectFile(op.object, document, op.request, op.context);
    return S_OK;
}

HRESULT commonDelete(Operation& op)
{
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, false);
    if (FAILED(hr))
        return hr;
    // The remove call reports its outcome twice: through the HRESULT and through the returned
    // flag. A call that went through but answered false counts as E_FAIL.
    bool removed = false;
    hr = callBool(&removed, document, "remove", args(boolean(true)));
    return FAILED(hr) ? hr : removed ? S_OK : E_FAIL;
}

// Fixed fields: write in table order, then save.
HRESULT fieldsWrite(Operation& op, const std::vector<Field>& fields)
{
    // Unlike genericWrite, this sets no store time and handles no attached file; just the rows of
    // the given table reach the document.
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
    if (SUCCEEDED(hr))
        hr = writeFields(document, data.get(), fields);
    return FAILED(hr) ? hr : saveDocument(document);
}

// The form is handed back even when the lookup then fails. folderLinkRead relies on that: a
// non-null form tells it that the conversion worked and that the key is at hand for creating the
// document.
HRESULT fieldsFind(DataObjPtr* data, Disp* document, Operation& op)
{
    if (FAILED(storedFormOf(data, op.object)))
        return E_FAIL;
    return findDocument(document, op.database, (*data)->achTypeName, (*data)->achKey, false);
}

HRESULT fieldsRead(Operation& op, const std::vector<Field>& fields)
{
    DataObjPtr data;
    Disp document;
    HRESULT hr = fieldsFind(&data, &document, op);
    if (FAILED(hr))
        return hr;
    // The order is fixed: clear the caller's values, read the items, then rebuild. The key lies
    // before the cleared range and survives, so the rebuilt object keeps its identity.
    clearFields(data.get());
    readFields(data.get(), document, fields);
    return rebuild(op.object, data.get());
}

HRESULT cpDocLinkRead(Operation& op)
{
    HRESULT hr = fieldsRead(op, kCpDocLinkFields);
    if (FAILED(hr))
        return hr;
    // A link without its reference word must name both its documents.
    DataObjPtr check;
    // The check needs the stored layout, and the form used inside fieldsRead no longer exists, so
    // the rebuilt object is converted once more. The object has therefore already been replaced
    // when this check rejects the link.
    if (FAILED(storedFormOf(&check, op.object)))
        return E_FAIL;
    const auto* form = reinterpret_cast<const DataObjCpDoc*>(check.get());
    if (form->lRelationFromFlag == 0 && (fieldText(form->achParent).empty() || fieldText(form->achChild).empty()))
        return E_FAIL;
    return S_OK;
}

bool isRootLinkRequest(const DmObj* object)
{
    // The cast is valid only for folder links, and folderLinkRead is the one caller. A link with
    // two or more nodes is not a root link, even if its first node is the root.
    const auto* link = reinterpret_cast<const FolderLink*>(object);
    return link->lNodeCount == 1 && equalNoCase(fieldText(link->aNodes[0].achLocalId), kFolderRootId);
}

HRESULT folderLinkWrite(Operation& op)
{
    // Same order as in genericWrite: the time is set on the object first and written to VYXNumber8
    // below, from where folderLinkRead takes it back.
    op.object->hdr.lStoreTime = now();
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
    if (SUCCEEDED(hr))
        hr = writeFields(document, data.get(), kFolderLinkFields);
    if (SUCCEEDED(hr))
        hr = writeLongItem(document, "VYXNumber8", op.object->hdr.lStoreTime);
    return FAILED(hr) ? hr : saveDocument(document);
}

HRESULT folderLinkRead(Operation& op)
{
    DataObjPtr data;
    Disp document;
    HRESULT hr = fieldsFind(&data, &document, op);
    // Any failed lookup of the root link leads to creation, while for other links the failure is
    // returned unchanged. The test on data excludes the case where the conversion failed and there
    // is no key to create with.
    if (FAILED(hr) && data && isRootLinkRequest(op.object)) {
        // The root link of a new library is made on its first read.
        hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, "VYXText1", "");
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, "VYXText3", "");
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, "VYXText2", kFolderRootId);
        if (SUCCEEDED(hr))
            hr = writeLongItem(document, "VYXNumber8", now());
        if (SUCCEEDED(hr))
            hr = saveDocument(document);
    }
    if (FAILED(hr))
        return hr;
    // A root link made just above takes the same path as one found in the database, so the caller
    // gets what the document holds in both cases.
    clearFields(data.get());
    readFields(data.get(), document, kFolderLinkFields);
    LONG stored = 0;
    readLongItem(&stored, document, "VYXNumber8");
    std::memcpy(&data->hdr, &op.object->hdr, sizeof data->hdr);
    // This is why rebuild is not used here: it would copy the caller's header over this value. The
    // steps are spelled out so that the stored time, or 0 if it cannot be read, replaces the
    // caller's time after the header copy.
    data->hdr.lStoreTime = stored;
    vyxdmobj_ObjectFree(op.object);
    return FAILED(vyxdataobj_DmObjFromDataObj(op.object, data.get(), vyxLibTypeVelcorDoc)) ? E_FAIL : S_OK;
}

HRESULT lifeCycleWrite(Operation& op)
{
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
    // The flags are written as decimal text, as genericWrite does, and come from the object's
    // header instead of the form.
    if (SUCCEEDED(hr))
        hr = writeTextItem(document, "VYXText1", decimal(static_cast<LONG>(op.object->hdr.dwFlags)));
    if (SUCCEEDED(hr))
        hr = writeFields(document, data.get(), kLifeCycleFields);
    if (FAILED(hr))
        return hr;
    storeObjectFile(document, op.object, op.request, op.context);
    return saveDocument(document);
}

HRESULT lifeCycleRead(Operation& op)
{
    DataObjPtr data;
    Disp document;
    HRESULT hr = fieldsFind(&data, &document, op);
    if (FAILED(hr))
        return hr;
    clearFields(data.get());
    // Only the long text is read back. VYXText2, which the write fills from the first row, is left
    // out, so that field stays empty in the rebuilt object.
    readFields(data.get(), document, {kLifeCycleFields[1]});
    hr = rebuild(op.object, data.get());
    if (FAILED(hr))
        return hr;
    // The bit and path start out cleared and are set only after a successful fetch, so an early
    // return does not leave the object claiming a file.
    op.object->hdr.dwFlags &= ~kDmObjFlagHasFile;
    std::memset(op.object->hdr.achFilePath, 0, sizeof op.object->hdr.achFilePath);
    std::string path;
    // Here a failed fetch fails the whole read, in contrast to fetchObjectFile, which drops the
    // file and keeps the read. The path is stored even when files do not travel, but the file bit
    // is not.
    hr = attachmentFetch(&path, requestFolder(op.request), fileTravels(op.request), document, op.context);
    if (FAILED(hr))
        return hr;
    storeText(op.object->hdr.achFilePath, path);
    if (fileTravels(op.request))
        op.object->hdr.dwFlags |= kDmObjFlagHasFile;
    return S_OK;
}

// ---- Requests -------------------------------------------------------------------------

DWORD bitsOf(DWORD word, const CodeBits& b)
{
    // Shifting a 32-bit one by 32 is undefined, so the full width is returned before a mask is
    // built. For shift 18 and width 4, a word of 0x140000 gives 5.
    return b.width >= 32 ? word : (word >> b.shift) & ((1u << b.width) - 1);
}

HRESULT requestWrite(Operation& op)
{
    // The reference needs no null check because dispatchAction sends only kinds of Store::Request
    // here.
    const RequestLayout& layout = *requestLayoutOf(op.object->hdr.objType);
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    // A missing time stamp is filled in on the stored form only, so the caller's object keeps its
    // 0 or negative value after the write.
    if (longAt(data.get(), kTimeStampAt) <= 0)
        setLongAt(data.get(), kTimeStampAt, now());
    if (layout.counterClamped && longAt(data.get(), kCounterAt) < 0)
        setLongAt(data.get(), kCounterAt, 0);
    // A request that another session deleted since it was read is not made
    // again by a change: the library's "no such document", as its save of
    // one removed after this lookup answers.
    Disp document;
    const bool create = !storedOnly(op.request);
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, create);
    // Only E_FAIL is turned into the missing-document code, and only for changes. Other lookup
    // errors, and E_FAIL on a creating write, pass through as they are.
    if (hr == E_FAIL && !create)   // none stored under the key
        return kObjdDocumentMissing;
    if (SUCCEEDED(hr))
        hr = writeLongItem(document, "VYXNumber4", longAt(data.get(), kTimeStampAt));
    if (SUCCEEDED(hr))
        hr = writeLongItem(document, "VYXNumber3", longAt(data.get(), kCounterAt));
    const DWORD code = static_cast<DWORD>(longAt(data.get(), kCodeWordAt));
    // This loop and the composite loop test hr in each round instead of leaving early: after a
    // failure the remaining rounds do nothing, and the first error reaches the return.
    for (const CodeBits& b : layout.code)
        if (SUCCEEDED(hr))
            hr = writeLongItem(document, b.item, static_cast<LONG>(bitsOf(code, b)));
    if (SUCCEEDED(hr))
        hr = writeFields(document, data.get(), layout.fields);
    // Both join characters are written even when a text is empty. With J for that character, a
    // number 2 with the texts "ab" and "" becomes "2JabJ", which splitComposite turns back into
    // the same three parts.
    for (const Composite& c : layout.composites)
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, c.item,
                               decimal(longAt(data.get(), c.longOffset)) + kCompositeJoin +
                                   fieldText(at(data.get(), c.textOffsets[0]), c.textSizes[0]) + kCompositeJoin +
                                   fieldText(at(data.get(), c.textOffsets[1]), c.textSizes[1]));
    if (SUCCEEDED(hr) && layout.kind == vyxDmObjTypeHoldRequest) {
        const LONG kind = longAt(data.get(), kHoldKindAt);
        // Only the text that belongs to the kind is stored. With J for the join character, kind 4
        // and text A "x" give "4Jx", and text B is not written, so it reads back empty.
        const std::size_t textAt = kind == kHoldKindA ? kHoldTextA : kHoldTextB;
        hr = writeTextItem(document, "VYXText5",
                           decimal(kind) + kCompositeJoin + fieldText(at(data.get(), textAt), kHoldTextSize));
    }
    return FAILED(hr) ? hr : saveDocument(document);
}

// The request's items into its stored form, whose key part is already set.
HRESULT readRequestItems(DataObj* data, const Disp& document, const RequestLayout& layout)
{
    // Shared by requestRead and readRequestDocument. From here on the form holds only its header
    // and key plus what the items supply.
    clearFields(data);
    LONG n = 0;
    if (SUCCEEDED(readLongItem(&n, document, "VYXNumber4")))
        setLongAt(data, kTimeStampAt, n);
    if (SUCCEEDED(readLongItem(&n, document, "VYXNumber3")))
        setLongAt(data, kCounterAt, n);
    DWORD code = 0;
    for (const CodeBits& b : layout.code) {
        LONG value = 0;
        const HRESULT read = readLongItem(&value, document, b.item);
        // Unreadable bit items get a default in place of an error: 5 for VYXNumber1 and 0 for the
        // others. The exception is VYXNumber2 of the text filter request, without which the read
        // fails.
        if (FAILED(read)) {
            if (layout.kind == vyxDmObjTypeTxtFltRequest && std::strcmp(b.item, "VYXNumber2") == 0)
                return read;
            value = std::strcmp(b.item, "VYXNumber1") == 0 ? 5 : 0;
        }
        // A narrower value is cut to its width before it is shifted, so an oversized item cannot
        // spill into its neighbours: 19 in a 4-bit field becomes 3.
        if (b.width >= 32)
            code = static_cast<DWORD>(value);   // the whole word replaces the bit fields
        else
            code |= (static_cast<DWORD>(value) & ((1u << b.width) - 1)) << b.shift;
    }
    setLongAt(data, kCodeWordAt, static_cast<LONG>(code));
    readFields(data, document, layout.fields);
    for (const Composite& c : layout.composites) {
        std::string value;
        readTextItem(&value, document, c.item);
        // If the item could not be read and value is still empty, the three padded parts are empty
        // too, which gives the number 0 and two empty texts.
        const auto parts = splitComposite(value);
        setLongAt(data, c.longOffset, std::atol(parts[0].c_str()));
        storeText(at(data, c.textOffsets[0]), c.textSizes[0], parts[1]);
        storeText(at(data, c.textOffsets[1]), c.textSizes[1], parts[2]);
    }
    if (layout.kind == vyxDmObjTypeHoldRequest) {
        std::string value;
        readTextItem(&value, document, "VYXText5");
        const auto parts = splitComposite(value);
        const LONG kind = std::atol(parts[0].c_str());
        setLongAt(data, kHoldKindAt, kind);
        // Mirrors the choice in requestWrite. The other text was cleared at the start and stays
        // empty.
        storeText(at(data, kind == kHoldKindA ? kHoldTextA : kHoldTextB), kHoldTextSize, parts[1]);
    }
    return S_OK;
}

HRESULT requestRead(Operation& op)
{
    DataObjPtr data;
    Disp document;
    HRESULT hr = fieldsFind(&data, &document, op);
    if (SUCCEEDED(hr))
        hr = readRequestItems(data.get(), document, *requestLayoutOf(op.object->hdr.objType));
    return FAILED(hr) ? hr : rebuild(op.object, data.get());
}

// ---- Publish configuration ----------------------------------------------------------------

// The update mask of a publish configuration: the record's local value word.
constexpr std::size_t kPublishMaskAt = 2540;
// These offsets lie in the stored form, whereas kPublishMaskAt is an offset in the object itself.
// The two must not be mixed, since publishMask reads the object before any form exists.
constexpr std::size_t kPublishName = 940;
constexpr std::size_t kPublishDescription = 1005;
constexpr std::size_t kPublishText = 1261;
constexpr std::size_t kPublishTimeStamp = 9264;
constexpr std::size_t kPublishNumber = 9268;
constexpr std::size_t kPublishCode = 9272;
// Compared with the low four bits of the code word. Only with this value is the long text at
// kPublishText written or read.
constexpr LONG kPublishKeyedSource = 4;
// The header's time stamp of the last write. The code bits 18-21 keep
// VYXNumber8 for themselves, so the two never overwrite each other.
constexpr const char* kPublishWrittenItem = "VYXText2";

struct PublishBits {
    // Despite its name this is a bit number in the update mask, not a mask value: 6 refers to the
    // bit worth 64. The last member is the value used when the item cannot be read.
    unsigned mask;
    CodeBits bits;
    LONG unreadable;
};
// The six groups cover bits 0 to 21 of the code word without overlap. The four rows with bit
// number 0 belong to the main part of the record and are written together with the names.
const PublishBits kPublishBits[] = {
    {1, {15, 3, "VYXNumber5"}, 0}, {6, {18, 4, "VYXNumber8"}, 5}, {0, {0, 4, "VYXNumber6"}, 0},
    {0, {4, 4, "VYXNumber7"}, 0},  {0, {8, 4, "VYXNumber1"}, 5},  {0, {12, 3, "VYXNumber2"}, 0},
};

LONG publishMask(const DmObj* object)
{
    LONG mask = 0;
    std::memcpy(&mask, reinterpret_cast<const char*>(object) + kPublishMaskAt, sizeof mask);
    return mask;
}

HRESULT publishCfgWrite(Operation& op)
{
    op.object->hdr.lStoreTime = now();
    const LONG mask = publishMask(op.object);
    // The mask makes this a partial update. A mask of 40 has bits 3 and 5 set, so only the time
    // stamp and the description are written, and the other items keep what the document already
    // holds.
    auto has = [&](unsigned bit) { return (mask >> bit) & 1; };
    DataObjPtr data;
    if (FAILED(storedFormOf(&data, op.object)))
        return E_FAIL;
    Disp document;
    HRESULT hr = findDocument(&document, op.database, data->achTypeName, data->achKey, true);
    if (SUCCEEDED(hr) && has(2))
        hr = writeLongItem(document, "VYXNumber3", longAt(data.get(), kPublishNumber));
    if (SUCCEEDED(hr) && has(3)) {
        if (longAt(data.get(), kPublishTimeStamp) <= 0)
            setLongAt(data.get(), kPublishTimeStamp, now());
        hr = writeLongItem(document, "VYXNumber4", longAt(data.get(), kPublishTimeStamp));
    }
    if (SUCCEEDED(hr) && has(5))
        hr = writeTextItem(document, "VYXText3", fieldText(at(data.get(), kPublishDescription), 256));
    if (SUCCEEDED(hr) && has(4))
        hr = writeTextItem(document, "VYXText4", fieldText(at(data.get(), kPublishName), 65));
    const DWORD code = static_cast<DWORD>(longAt(data.get(), kPublishCode));
    // Handles only the groups with an update bit of their own. Those with bit number 0 wait for
    // the block below, where they are written with the rest of the main part.
    for (const PublishBits& p : kPublishBits)
        if (SUCCEEDED(hr) && p.mask != 0 && has(p.mask))
            hr = writeLongItem(document, p.bits.item, static_cast<LONG>(bitsOf(code, p.bits)));
    if (SUCCEEDED(hr) && has(0)) {
        hr = writeTextItem(document, "VYXObjName", storedName(op.object->hdr));
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, "VYXText1", decimal(static_cast<LONG>(op.object->hdr.dwFlags)));
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, kPublishWrittenItem, decimal(op.object->hdr.lStoreTime));
        for (const PublishBits& p : kPublishBits)
            if (SUCCEEDED(hr) && p.mask == 0)
                hr = writeLongItem(document, p.bits.item, static_cast<LONG>(bitsOf(code, p.bits)));
        // With any other source the text item is left as the document has it, neither written nor
        // emptied.
        if (SUCCEEDED(hr) && (code & 0xF) == kPublishKeyedSource)
            hr = writeTextItem(document, "VYXTextData", fieldText(at(data.get(), kPublishText), 8001));
    }
    if (FAILED(hr))
        return hr;
    // Does not depend on the mask: the file is handed over whichever parts were selected, provided
    // the object has one and files travel.
    storeObjectFile(document, op.object, op.request, op.context);
    return saveDocument(document);
}

HRESULT publishCfgRead(Operation& op)
{
    // Taken before anything else because the object is freed and rebuilt further down, while the
    // lambda keeps using this local copy.
    const LONG mask = publishMask(op.object);
    auto has = [&](unsigned bit) { return (mask >> bit) & 1; };
    DataObjPtr data;
    Disp document;
    HRESULT hr = fieldsFind(&data, &document, op);
    if (FAILED(hr))
        return hr;
    clearFields(data.get());
    // Copied here and not through rebuild, because the stored names are put into this header below
    // and a later copy of the caller's header would overwrite them.
    std::memcpy(&data->hdr, &op.object->hdr, sizeof data->hdr);
    LONG n = 0;
    // Parts outside the mask are not read and come back as 0 or empty, since the form was cleared
    // just before.
    if (has(2) && SUCCEEDED(readLongItem(&n, document, "VYXNumber3")))
        setLongAt(data.get(), kPublishNumber, n);
    if (has(3) && SUCCEEDED(readLongItem(&n, document, "VYXNumber4")))
        setLongAt(data.get(), kPublishTimeStamp, n);
    std::string value;
    if (has(5) && SUCCEEDED(readTextItem(&value, document, "VYXText3")))
        storeText(at(data.get(), kPublishDescription), 256, value);
    if (has(4) && SUCCEEDED(readTextItem(&value, document, "VYXText4")))
        storeText(at(data.get(), kPublishName), 65, value);
    DWORD code = 0;
    for (const PublishBits& p : kPublishBits) {
        // One loop is enough here, unlike in the write: rows with bit number 0 test bit 0 of the
        // mask, which is exactly the condition for the main part.
        if (!has(p.mask))
            continue;
        LONG v = 0;
        if (FAILED(readLongItem(&v, document, p.bits.item)))
            v = p.unreadable;
        code |= (static_cast<DWORD>(v) & ((1u << p.bits.width) - 1)) << p.bits.shift;
    }
    setLongAt(data.get(), kPublishCode, static_cast<LONG>(code));
    if (has(0)) {
        if (SUCCEEDED(readTextItem(&value, document, "VYXObjName"))) {
            // Without a join the search gives npos, so the first name takes the whole value and
            // the second is set empty instead of keeping the caller's.
            const std::size_t join = value.find(kKeyJoin);
            storeText(data->hdr.achName, value.substr(0, join));
            storeText(data->hdr.achName2, join == std::string::npos ? std::string() : value.substr(join + 1));
        }
        // The low four bits of code are filled only when bit 0 of the mask is set, so this test
        // has to stay inside the block and after the loop that builds the word.
        if ((code & 0xF) == kPublishKeyedSource && SUCCEEDED(readTextItem(&value, document, "VYXTextData")))
            storeText(at(data.get(), kPublishText), 8001, value);
    }
    vyxdmobj_ObjectFree(op.object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(op.object, data.get(), vyxLibTypeVelcorDoc)))
        return E_FAIL;
    fetchObjectFile(op.object, document, op.request, op.context);
    return S_OK;
}

// ---- Storage table ----------------------------------------------------------------------

enum class Store { None, Generic, PropertyDefinition, CfgLink, CpDocLink, Request, User, PublishCfg, LifeCycle, FolderLink,
                   FolderAccess, FolderMember };

struct StorageEntry {
    LONG kind;
    int database;
    Store store;
};

// Decides how a kind is handled everywhere below. A new request kind needs a case here and also a
// layout in requestLayouts. Kinds not listed are generic up to 72, and from 73 on they have no
// storage.
Store storeOfKind(LONG kind)
{
    switch (kind) {
    case 2: return Store::PropertyDefinition;
    case 3: return Store::CfgLink;
    case 4: return Store::CpDocLink;
    case 24: case 26: case 28: case 29: case 52: case 61: case 62: case 63: case 64: case 68: return Store::Request;
    case 31: return Store::User;
    case 51: return Store::PublishCfg;
    case 56: return Store::LifeCycle;
    case 57: return Store::FolderLink;
    case 58: return Store::FolderAccess;
    case 59: return Store::FolderMember;
    case 54: case 55: return Store::None;
    default: return kind >= 73 ? Store::None : Store::Generic;
    }
}

// Folder links fall to the default and lie in the configuration database, while folder access and
// member entries have the folder database. A store added without a case of its own lands in the
// configuration database too.
int databaseOf(Store store)
{
    switch (store) {
    case Store::CpDocLink: return kObjdCpDocDatabase;
    case Store::Request: return kObjdQueueDatabase;
    case Store::LifeCycle: return kObjdLifeCycleDatabase;
    case Store::FolderAccess: case Store::FolderMember: return kObjdFolderDatabase;
    case Store::None: return 0;
    default: return kObjdCfgDatabase;
    }
}

const std::vector<StorageEntry>& storageTable()
{
    static const std::vector<StorageEntry> table = [] {
        std::vector<StorageEntry> t;
        // One entry per kind, in rising order without gaps, because runOne finds an entry by the
        // index kind - 1.
        for (LONG kind = vyxDmObjTypeFirst; kind <= vyxDmObjTypeLast; ++kind)
            t.push_back({kind, databaseOf(storeOfKind(kind)), storeOfKind(kind)});
        return t;
    }();
    return table;
}

enum class Action { Read, Write, Delete };

HRESULT dispatchAction(Operation& op, Store store, Action action)
{
    // Every store but these two shares one delete, since it needs just the type name and key.
    // Store::None is already turned away in runOne.
    if (action == Action::Delete)
        return store == Store::PropertyDefinition || store == Store::User ? E_FAIL : commonDelete(op);
    const bool write = action == Action::Write;
    switch (store) {
    case Store::Generic: return write ? genericWrite(op) : genericRead(op);
    case Store::CfgLink: return write ? fieldsWrite(op, kCfgLinkFields) : fieldsRead(op, kCfgLinkFields);
    case Store::CpDocLink: return write ? fieldsWrite(op, kCpDocLinkFields) : cpDocLinkRead(op);
    case Store::Request: return write ? requestWrite(op) : requestRead(op);
    case Store::PublishCfg: return write ? publishCfgWrite(op) : publishCfgRead(op);
    case Store::LifeCycle: return write ? lifeCycleWrite(op) : lifeCycleRead(op);
    case Store::FolderLink: return write ? folderLinkWrite(op) : folderLinkRead(op);
    case Store::FolderAccess: return write ? fieldsWrite(op, kFolderAccessFields) : fieldsRead(op, kFolderAccessFields);
    case Store::FolderMember: return write ? fieldsWrite(op, kFolderMemberFields) : fieldsRead(op, kFolderMemberFields);
    // Property definitions and users are read from the library and its
    // directory, not from product databases.
    case Store::PropertyDefinition: return write ? E_FAIL : readPropertyDefinition(op.object, op.context);
    case Store::User: return write ? E_FAIL : readUserObject(op.object, op.context);
    case Store::None: break;
    }
    return E_FAIL;
}

HRESULT runOne(const ObjectCmd* request, DmObj* object, Action action, ObjdContext* context)
{
    const LONG kind = object->hdr.objType;
    // Must come before the table access, as it keeps the index below within the table.
    if (kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast)
        return E_INVALIDARG;
    const StorageEntry& entry = storageTable()[static_cast<std::size_t>(kind - 1)];
    // The comparison confirms that position and kind agree, which would stop holding if the first
    // kind were not 1.
    if (entry.kind != kind || entry.store == Store::None)
        return E_FAIL;
    Operation op{request, object, Disp(), context};
    // Opened for property definitions and users as well, although their readers are not given it,
    // so those reads also fail when the configuration database cannot be opened.
    HRESULT hr = openDatabase(&op.database, entry.database, context);
    if (FAILED(hr))
        return hr;
    return dispatchAction(op, entry.store, action);
}

DmObj* slotAt(utlVyxList* objects, DWORD index)
{
    // The slots have a fixed stride, the largest object size, whatever kind each one holds. The
    // array must be laid out that way, and the index is widened before the multiplication so that
    // the product is not cut to 32 bits.
    return reinterpret_cast<DmObj*>(static_cast<BYTE*>(objects->pArray.get()) +
                                    static_cast<std::size_t>(index) * kDmObjLargestSize);
}

HRESULT runList(ObjectCmd* request, utlVyxList* objects, Action action, ObjdContext* context)
{
    if (request == nullptr || objects == nullptr || context == nullptr)
        return E_POINTER;
    // An empty list is fine for a delete, which then has nothing to do, but is an error for a read
    // or write.
    if (objects->dwNumInList == 0 || objects->pArray.get() == nullptr)
        return action == Action::Delete ? S_OK : E_FAIL;
    for (DWORD i = 0; i < objects->dwNumInList; ++i) {
        const HRESULT hr = guarded([&] { return runOne(request, slotAt(objects, i), action, context); });
        // If the second of three objects fails, a read or write stops there: the first stays done
        // and the third is not tried. A delete goes on to the third and still reports S_OK.
        if (FAILED(hr) && action != Action::Delete)
            return hr;
    }
    return S_OK;
}

// An empty stored form of the kind, keyed as the document's key item says.
HRESULT storedFormOfDocument(DataObjPtr* out, LONG kind, const Disp& document)
{
    DataObj* raw = nullptr;
    if (FAILED(vyxdataobj_DataObjAlloc(&raw)) || raw == nullptr)
        return E_OUTOFMEMORY;
    // From here the pointer owns the form, so the early returns below release it. The output is
    // set only at the end.
    DataObjPtr data(raw);
    data->hdr.objType = kind;
    data->hdr.libType = vyxLibTypeVelcorDoc;
    std::string stored;
    HRESULT hr = readTextItem(&stored, document, kKeyItem);
    if (FAILED(hr))
        return hr;
    // Splits at the first join: the part before it is the type name and all that follows is the
    // key, further joins included. A value without a join names no key and is refused.
    const std::size_t join = stored.find(kKeyJoin);
    if (join == std::string::npos)
        return E_FAIL;
    storeText(data->achTypeName, stored.substr(0, join));
    storeText(data->achKey, stored.substr(join + 1));
    *out = std::move(data);
    return S_OK;
}

}  // namespace

// For a document that is already at hand, so no lookup takes place: the key comes from the
// document itself. The header is a new one with kind and library type, not a copy of the header in
// link.
HRESULT readCpDocLinkDocument(DmObj* link, const Disp& document)
{
    DataObjPtr data;
    HRESULT hr = storedFormOfDocument(&data, vyxDmObjTypeCpDocLink, document);
    if (FAILED(hr))
        return hr;
    clearFields(data.get());
    readFields(data.get(), document, kCpDocLinkFields);
    // A link without its reference word must name both its documents.
    const auto* form = reinterpret_cast<const DataObjCpDoc*>(data.get());
    // Tested before link is freed, so a rejected document leaves the caller's object untouched.
    if (form->lRelationFromFlag == 0 && (fieldText(form->achParent).empty() || fieldText(form->achChild).empty()))
        return E_FAIL;
    vyxdmobj_ObjectFree(link);
    return FAILED(vyxdataobj_DmObjFromDataObj(link, data.get(), vyxLibTypeVelcorDoc)) ? E_FAIL : S_OK;
}

// Reads the same groups as publishCfgRead but without a mask, so all of them go into the code
// word. Only the first of the two stored names is returned.
HRESULT readPublishCfgDocument(std::string* name, DWORD* code, LONG* number, LONG* last, const Disp& document)
{
    std::string stored;
    HRESULT hr = readTextItem(&stored, document, "VYXObjName");
    if (FAILED(hr))
        return hr;
    *name = stored.substr(0, stored.find(kKeyJoin));
    *code = 0;
    for (const PublishBits& p : kPublishBits) {
        LONG v = 0;
        if (FAILED(readLongItem(&v, document, p.bits.item)))
            v = p.unreadable;
        *code |= (static_cast<DWORD>(v) & ((1u << p.bits.width) - 1)) << p.bits.shift;
    }
    // The results of these two reads are not checked: a missing number or time stamp does not fail
    // the call, whereas an unreadable name does.
    readLongItem(number, document, "VYXNumber3");
    readLongItem(last, document, "VYXNumber4");
    return S_OK;
}

HRESULT readRequestDocument(DataObjPtr* out, LONG kind, const Disp& document)
{
    const RequestLayout* layout = requestLayoutOf(kind);
    // The kind comes straight from the caller here, without the check through the storage table,
    // so an unknown one has to be caught before the layout is used.
    if (layout == nullptr)
        return E_INVALIDARG;
    DataObjPtr data;
    HRESULT hr = storedFormOfDocument(&data, kind, document);
    if (FAILED(hr))
        return hr;
    hr = readRequestItems(data.get(), document, *layout);
    if (FAILED(hr))
        return hr;
    *out = std::move(data);
    return S_OK;
}

}  // namespace objd

HRESULT vyxobjd_ObjectListRead(ObjectCmd* request, utlVyxList* objects, ObjdContext* context)
{
    return objd::runList(request, objects, objd::Action::Read, context);
}

HRESULT vyxobjd_ObjectListWrite(ObjectCmd* request, utlVyxList* objects, ObjdContext* context)
{
    return objd::runList(request, objects, objd::Action::Write, context);
}

HRESULT vyxobjd_ObjectListDelete(ObjectCmd* request, utlVyxList* objects, ObjdContext* context)
{
    // The result is dropped, so the caller gets S_OK even when objects could not be removed or an
    // argument was null.
    objd::runList(request, objects, objd::Action::Delete, context);
    return S_OK;
}
