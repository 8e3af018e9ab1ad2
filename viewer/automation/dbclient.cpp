// viewer/automation/dbclient.cpp — the repository automation client.
#include "viewer/automation/dbclient.h"

#include "platform/bstr.h"
#include "platform/gdisurface.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstring>

namespace viewer::automation {
namespace {

using plat::Variant;
using plat::VARTYPE;

// Wraps the objects of a repository's automation model in C++ classes. Each method packs its
// arguments into variants, hands call a method name with its slot in ids_, and turns the result
// into a bool, a number, UTF-8 text or a new wrapper. An object in a result is taken out together
// with its reference and given to a factory, and the wrapper that comes back belongs to the
// caller. Arrays travel through ModelArray, which the model may refill or replace. Text is
// returned as a pointer into a member of the wrapper, so it lasts no longer than the wrapper or
// the next change of that member.
constexpr std::size_t kBitmapHeader = 24;
// The largest width or height, in pixels, that GetBitmap takes from a header sent by the model.
constexpr std::int32_t kMostBitmapSide = 4096;

VARIANT boolArgument(bool value)
{
    VARIANT v{};
    v.vt = plat::VT_BOOL;
    // Automation's true is -1, not 1, so the bool cannot simply be assigned.
    v.boolVal = value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return v;
}

VARIANT longArgument(std::int32_t value)
{
    VARIANT v{};
    v.vt = plat::VT_I4;
    v.lVal = value;
    return v;
}

// An object argument: the pointer as it is, with no reference of its own.
VARIANT objectArgument(const DispatchDriver* driver)
{
    VARIANT v{};
    v.vt = plat::VT_DISPATCH;
    // A null driver still gives an object argument, one that holds a null pointer. The driver must
    // outlive the call, since no reference is added.
    v.pdispVal = driver ? driver->Dispatch() : nullptr;
    return v;
}

// Reads boolVal without looking at the variant's type, so it fits only results requested as
// VT_BOOL.
bool isTrue(const Variant& v) { return v.boolVal != plat::VARIANT_FALSE; }

// Takes the object of a result over (its reference included).
plat::IDispatch* takeObject(Variant& v)
{
    if (v.vt != plat::VT_DISPATCH)
        return nullptr;
    plat::IDispatch* object = v.pdispVal;
    // Marks the variant empty without releasing the object. Clearing it would release the very
    // reference being handed to the caller.
    plat::VariantInit(&v);
    return object;
}

// A one-dimensional array the model may fill, resize or replace, destroyed
// with this on every path.
class ModelArray {
public:
    // Creates the vector with lower bound 0, which put relies on. Creation can fail, so made must
    // be asked before the array is used.
    ModelArray(VARTYPE element, plat::ULONG size) : element_(element), array_(plat::SafeArrayCreateVector(element, 0, size)) {}
    ~ModelArray()
    {
        if (array_)
            plat::SafeArrayDestroy(array_);
    }
    // A copy would hold the same array and destroy it a second time.
    ModelArray(const ModelArray&) = delete;
    ModelArray& operator=(const ModelArray&) = delete;

    bool made() const noexcept { return array_ != nullptr; }
    VARIANT reference()
    {
        VARIANT v{};
        v.vt = static_cast<VARTYPE>(plat::VT_BYREF | plat::VT_ARRAY | element_);
        // Passes the address of the member, not the array, so that a replacement made by the model
        // lands in array_ and is the one destroyed later. This object must therefore stay in place
        // during the call.
        v.pparray = &array_;
        return v;
    }
    // Elements the array holds now, 0 when the model left something that is
    // not a one-dimensional array of the element type.
    plat::LONG count() const noexcept
    {
        VARTYPE vt = 0;
        // These starting bounds describe an empty array. Bounds of 0 to 4 give 5 elements, while a
        // high bound below the low one gives 0.
        plat::LONG low = 0, high = -1;
        if (!array_ || plat::SafeArrayGetDim(array_) != 1 || FAILED(plat::SafeArrayGetVartype(array_, &vt)) ||
            vt != element_ || FAILED(plat::SafeArrayGetLBound(array_, 1, &low)) ||
            FAILED(plat::SafeArrayGetUBound(array_, 1, &high)) || high < low)
            return 0;
        return high - low + 1;
    }
    // The element at position i (from the lower bound) into value.
    bool get(plat::LONG i, void* value) const noexcept
    {
        plat::LONG low = 0;
        if (FAILED(plat::SafeArrayGetLBound(array_, 1, &low)))
            return false;
        // The model may return an array that does not start at 0: with bounds 1 to 3, position 0
        // reads index 1. The value read is a copy, so a string must be freed and an object
        // released by whoever asked for it.
        const plat::LONG index = low + i;
        return SUCCEEDED(plat::SafeArrayGetElement(array_, &index, value));
    }
    // Uses i directly as the index, which is right only while the array is still the one made by
    // the constructor.
    bool put(plat::LONG i, void* value) noexcept { return SUCCEEDED(plat::SafeArrayPutElement(array_, &i, value)); }
    SAFEARRAY* array() const noexcept { return array_; }

private:
    VARTYPE element_;
    SAFEARRAY* array_;
};

// Fills the first count places, with an empty string where texts is shorter. The array stores its
// own copy of each string, so the local one can be freed after each step.
bool putTexts(ModelArray& array, const std::vector<std::string>& texts, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        plat::Bstr text = plat::Bstr::fromUtf8(i < texts.size() ? texts[i] : std::string());
        if (!array.put(static_cast<plat::LONG>(i), text.get()))
            return false;
    }
    return true;
}

// Adds to out without clearing it. An element that cannot be read becomes an empty string, which
// keeps the later ones at their positions.
void appendTexts(const ModelArray& array, plat::LONG count, std::vector<std::string>& out)
{
    for (plat::LONG i = 0; i < count; ++i) {
        plat::BSTR text = nullptr;
        out.push_back(array.get(i, &text) ? plat::bstrToUtf8(text) : std::string());
        plat::SysFreeString(text);
    }
}

} // namespace

// ---- CDBObject ----------------------------------------------------------------

CDBObject::CDBObject(CDBObject& from) noexcept
    : CDBDispatch(from.Dispatch(), from.autoRelease()), version_(from.version_), systemString_(from.systemString_)
{
    ids_ = from.ids_;
    // Comes last, after the pointer and the release setting have been read from the source. From
    // here on this object alone answers for the reference.
    from.giveUp();
}

std::int32_t CDBObject::GetError()
{
    return call(ids_[kGetError], "GetError", plat::VT_I4).lVal;
}

const char* CDBObject::GetErrorString(std::int32_t error)
{
    // Emptied first, so that a call that throws does not leave the text of an earlier error
    // behind.
    errorText_.clear();
    VARIANT number = longArgument(error);
    Variant text = call(ids_[kGetErrorString], "GetErrorString", plat::VT_BSTR, {&number});
    errorText_ = plat::bstrToUtf8(text.bstrVal);
    return errorText_.c_str();
}

std::int32_t CDBObject::Version()
{
    // 0 stands for "not asked yet". A model that reports 0 is therefore asked again each time, and
    // any other answer is kept.
    if (version_ == 0)
        version_ = call(ids_[kVersion], "Version", plat::VT_I4).lVal;
    return version_;
}

const char* CDBObject::GetSystemString()
{
    // The returned variant lives until the end of the statement, so its string is converted before
    // it is freed. An empty answer is not remembered and leads to a new call.
    if (systemString_.empty())
        systemString_ = plat::bstrToUtf8(call(ids_[kGetSystemString], "GetSystemString", plat::VT_BSTR).bstrVal);
    return systemString_.c_str();
}

bool CDBObject::askNames(plat::DISPID& cache, const char* name, std::vector<std::string>& names)
{
    // One element is only a starting size; the model resizes or replaces the array, and count
    // reads what it left.
    ModelArray found(plat::VT_BSTR, 1);
    if (!found.made())
        return false;
    // names is touched only after the model has answered true, so a refusal leaves the caller's
    // list as it was.
    VARIANT array = found.reference();
    if (!isTrue(call(cache, name, plat::VT_BOOL, {&array})))
        return false;
    appendTexts(found, found.count(), names);
    return true;
}

// ---- CDBNode ------------------------------------------------------------------

CDBNode::CDBNode(CDBNode& from) noexcept : CDBObject(from), modified_(from.modified_), item_(from.item_)
{
    ids_ = from.ids_;
}

// Serves the methods that take no argument and answer with a bool. Some of them, such as Delete
// and CommitChanges, ask the model to act and not just to report.
bool CDBNode::askFlag(int which, const char* name) { return isTrue(call(ids_[which], name, plat::VT_BOOL)); }

CDBNode* CDBNode::GetParent()
{
    Variant parent = call(ids_[kGetParent], "GetParent", plat::VT_DISPATCH);
    plat::IDispatch* object = takeObject(parent);
    // No AddRef is wanted here, because the reference came with the result and the wrapper is set
    // to release it. Null means that the model gave no object or that no valid wrapper could be
    // made.
    return object ? CreateDBNode(object, false, true) : nullptr;
}

CDBIcon* CDBNode::GetIconObject(bool large)
{
    VARIANT flag = boolArgument(large);
    Variant icon = call(ids_[kGetIconObject], "GetIconObject", plat::VT_DISPATCH, {&flag});
    plat::IDispatch* object = takeObject(icon);
    // The reference is handed over as in GetParent, but the object is an icon, so CreateDBNode and
    // its IsItem question would not fit.
    return object ? CreateDBIcon(object, false, true) : nullptr;
}

// Asks the model on each call and records the answer in item_, which passes on to the final
// wrapper when CreateDBNode builds it from its probe.
bool CDBNode::IsItem()
{
    const bool item = askFlag(kIsItem, "IsItem");
    item_ = item ? 1 : 0;
    return item;
}

bool CDBNode::IsSame(CDBNode* other)
{
    if (other == nullptr)
        return false;
    // The same wrapper or the same interface pointer settles it without a call. Different pointers
    // prove nothing, since two of them can stand for one object, so the model decides then.
    if (other == this || other->Dispatch() == Dispatch())
        return true;
    VARIANT object = objectArgument(other);
    return isTrue(call(ids_[kIsSame], "IsSame", plat::VT_BOOL, {&object}));
}

// Unlike IsSame, this passes a null other on to the model as a null object and leaves the answer
// to it.
bool CDBNode::IsDescendantOf(CDBNode* other)
{
    VARIANT object = objectArgument(other);
    return isTrue(call(ids_[kIsDescendantOf], "IsDescendantOf", plat::VT_BOOL, {&object}));
}

bool CDBNode::Delete() { return askFlag(kDelete, "Delete"); }
bool CDBNode::CanMove() { return askFlag(kCanMove, "CanMove"); }
bool CDBNode::CanEdit() { return askFlag(kCanEdit, "CanEdit"); }
bool CDBNode::CanDelete() { return askFlag(kCanDelete, "CanDelete"); }
bool CDBNode::CanCopy() { return askFlag(kCanCopy, "CanCopy"); }
bool CDBNode::CanChangeAccessRights() { return askFlag(kCanChangeAccessRights, "CanChangeAccessRights"); }
bool CDBNode::ChangeAccessRights() { return askFlag(kChangeAccessRights, "ChangeAccessRights"); }
bool CDBNode::IsDeleted() { return askFlag(kIsDeleted, "IsDeleted"); }
bool CDBNode::CommitChanges() { return askFlag(kCommitChanges, "CommitChanges"); }

bool CDBNode::IsModified()
{
    // Only a true answer is kept; while it is false the model is asked again each time.
    if (!modified_)
        modified_ = askFlag(kIsModified, "IsModified");
    return modified_;
}

bool CDBNode::SetProperty(const std::string& name, const std::string& value)
{
    Variant key = Variant::ofText(name);
    Variant text = Variant::ofText(value);
    const bool set = isTrue(call(ids_[kSetProperty], "SetProperty", plat::VT_BOOL, {&key, &text}));
    // A value the model refused does not mark the node as modified.
    if (set)
        modified_ = true;
    return set;
}

// The pointer lasts until the next GetProperty on this node, whatever name that asks for, so copy
// the text to compare two properties.
const char* CDBNode::GetProperty(const std::string& name)
{
    property_.clear();
    Variant key = Variant::ofText(name);
    property_ = plat::bstrToUtf8(call(ids_[kGetProperty], "GetProperty", plat::VT_BSTR, {&key}).bstrVal);
    return property_.c_str();
}

// The number of names rules: with 3 names and 2 values the third is sent empty, and with 2 names
// and 3 values the last is not sent. Unlike SetProperty this leaves modified_ alone, so IsModified
// still asks the model.
bool CDBNode::SetProperties(const std::vector<std::string>& names, const std::vector<std::string>& values)
{
    const auto count = static_cast<plat::ULONG>(names.size());
    ModelArray keys(plat::VT_BSTR, count), texts(plat::VT_BSTR, count);
    // A value array shorter than the names sends empty values for the rest.
    if (!keys.made() || !texts.made() || !putTexts(keys, names, count) || !putTexts(texts, values, count))
        return false;
    VARIANT keyArray = keys.reference(), textArray = texts.reference();
    return isTrue(call(ids_[kSetProperties], "SetProperties", plat::VT_BOOL, {&keyArray, &textArray}));
}

bool CDBNode::GetProperties(const std::vector<std::string>& names, std::vector<std::string>& values)
{
    const auto count = static_cast<plat::ULONG>(names.size());
    ModelArray keys(plat::VT_BSTR, count), texts(plat::VT_BSTR, count);
    if (!keys.made() || !texts.made() || !putTexts(keys, names, count))
        return false;
    VARIANT keyArray = keys.reference(), textArray = texts.reference();
    if (!isTrue(call(ids_[kGetProperties], "GetProperties", plat::VT_BOOL, {&keyArray, &textArray})))
        return false;
    // Takes no more values than names were asked for, even if the model enlarged the array. If it
    // shrank the array, fewer are added, so the caller must not assume one value for each name.
    appendTexts(texts, std::min<plat::LONG>(static_cast<plat::LONG>(count), texts.count()), values);
    return true;
}

bool CDBNode::GetAvailableProperties(std::vector<std::string>& names)
{
    return askNames(ids_[kGetAvailableProperties], "GetAvailableProperties", names);
}

bool CDBNode::GetPropertyInfo(const std::vector<std::string>& names, std::vector<std::int32_t>& first,
                              std::vector<std::int32_t>& second, std::vector<std::uint8_t>& bytes)
{
    const auto count = static_cast<plat::ULONG>(names.size());
    ModelArray keys(plat::VT_BSTR, count), one(plat::VT_I4, count), two(plat::VT_I4, count), three(plat::VT_UI1, count);
    if (!keys.made() || !one.made() || !two.made() || !three.made() || !putTexts(keys, names, count))
        return false;
    // All four arrays go by reference and in this order: the names, then the two number arrays and
    // the bytes to be filled.
    VARIANT a = keys.reference(), b = one.reference(), c = two.reference(), d = three.reference();
    if (!isTrue(call(ids_[kGetPropertyInfo], "GetPropertyInfo", plat::VT_BOOL, {&a, &b, &c, &d})))
        return false;
    // An entry the model's arrays do not hold reads as 0.
    const plat::LONG n1 = one.count(), n2 = two.count(), n3 = three.count();
    // Runs over the names and not over the model's arrays, so on success each output list grows by
    // exactly the number of names and their entries stay matched.
    for (plat::LONG i = 0; i < static_cast<plat::LONG>(count); ++i) {
        plat::LONG x = 0, y = 0;
        std::uint8_t z = 0;
        if (i < n1)
            one.get(i, &x);
        if (i < n2)
            two.get(i, &y);
        if (i < n3)
            three.get(i, &z);
        first.push_back(x);
        second.push_back(y);
        bytes.push_back(z);
    }
    return true;
}

// ---- CDBItem ------------------------------------------------------------------

CDBItem::CDBItem(CDBNode& from) noexcept : CDBNode(from) {}

bool CDBItem::flag(int which, const char* name) { return isTrue(call(ids_[which], name, plat::VT_BOOL)); }

const char* CDBItem::GetFileName(bool flag)
{
    VARIANT argument = boolArgument(flag);
    // Asked anew each time, because the answer can depend on the flag. BeginExport stores its
    // result in the same member, so either call ends the life of a pointer returned by the other.
    fileName_ = plat::bstrToUtf8(call(ids_[kGetFileName], "GetFileName", plat::VT_BSTR, {&argument}).bstrVal);
    return fileName_.c_str();
}

bool CDBItem::ReleaseFile(bool flag)
{
    VARIANT argument = boolArgument(flag);
    return isTrue(call(ids_[kReleaseFile], "ReleaseFile", plat::VT_BOOL, {&argument}));
}

const char* CDBItem::BeginExport()
{
    // Replaces the text last returned by GetFileName; copy that name first if both are needed.
    fileName_ = plat::bstrToUtf8(call(ids_[kBeginExport], "BeginExport", plat::VT_BSTR).bstrVal);
    return fileName_.c_str();
}

bool CDBItem::EndExport() { return flag(kEndExport, "EndExport"); }
bool CDBItem::CancelExport() { return flag(kCancelExport, "CancelExport"); }
bool CDBItem::CanAddCommentFile() { return flag(kCanAddCommentFile, "CanAddCommentFile"); }
bool CDBItem::CanLaunch() { return flag(kCanLaunch, "CanLaunch"); }
bool CDBItem::CanExport() { return flag(kCanExport, "CanExport"); }
bool CDBItem::LaunchFile() { return flag(kLaunchFile, "LaunchFile"); }

bool CDBItem::AddCommentFile(const std::string& path)
{
    Variant argument = Variant::ofText(path);
    return isTrue(call(ids_[kAddCommentFile], "AddCommentFile", plat::VT_BOOL, {&argument}));
}

const char* CDBItem::GetCommentFile(bool flag)
{
    VARIANT argument = boolArgument(flag);
    // Kept apart from fileName_, so a comment file's name and the item's own file name can be held
    // at the same time.
    commentFile_ = plat::bstrToUtf8(call(ids_[kGetCommentFile], "GetCommentFile", plat::VT_BSTR, {&argument}).bstrVal);
    return commentFile_.c_str();
}

bool CDBItem::ReleaseCommentFile(bool flag)
{
    VARIANT argument = boolArgument(flag);
    return isTrue(call(ids_[kReleaseCommentFile], "ReleaseCommentFile", plat::VT_BOOL, {&argument}));
}

// ---- CDBContainer -------------------------------------------------------------

CDBContainer::CDBContainer(CDBNode& from) noexcept : CDBNode(from) {}

bool CDBContainer::flag(int which, const char* name) { return isTrue(call(ids_[which], name, plat::VT_BOOL)); }

namespace {
// Takes the result by value, so that the object is removed from a variant this function owns and
// its reference passes to the new node. A result without an object gives null.
CDBNode* nodeOf(Variant result)
{
    plat::IDispatch* object = takeObject(result);
    return object ? CreateDBNode(object, false, true) : nullptr;
}
} // namespace

// The node returned is a new wrapper around the object the model answers with; neither this
// wrapper nor target is changed or deleted here. CopyInto works in the same way.
CDBNode* CDBContainer::MoveInto(CDBNode* target)
{
    VARIANT object = objectArgument(target);
    return nodeOf(call(ids_[kMoveInto], "MoveInto", plat::VT_DISPATCH, {&object}));
}

CDBNode* CDBContainer::CopyInto(CDBNode* target)
{
    VARIANT object = objectArgument(target);
    return nodeOf(call(ids_[kCopyInto], "CopyInto", plat::VT_DISPATCH, {&object}));
}

CDBNode* CDBContainer::CreateChildItem(const std::string& name)
{
    Variant argument = Variant::ofText(name);
    return nodeOf(call(ids_[kCreateChildItem], "CreateChildItem", plat::VT_DISPATCH, {&argument}));
}

CDBNode* CDBContainer::CreateChildContainer()
{
    return nodeOf(call(ids_[kCreateChildContainer], "CreateChildContainer", plat::VT_DISPATCH));
}

bool CDBContainer::CanAcceptChildren() { return flag(kCanAcceptChildren, "CanAcceptChildren"); }
bool CDBContainer::CanAddChildItem() { return flag(kCanAddChildItem, "CanAddChildItem"); }
bool CDBContainer::CanAddChildContainer() { return flag(kCanAddChildContainer, "CanAddChildContainer"); }

bool CDBContainer::CanAcceptObject(CDBNode* object)
{
    VARIANT argument = objectArgument(object);
    // Only asks whether the object would be taken; nothing is moved or copied by this class.
    return isTrue(call(ids_[kCanAcceptObject], "CanAcceptObject", plat::VT_BOOL, {&argument}));
}

bool CDBContainer::HasChildren(bool flag)
{
    VARIANT argument = boolArgument(flag);
    return isTrue(call(ids_[kHasChildren], "HasChildren", plat::VT_BOOL, {&argument}));
}

CDBObjectList* CDBContainer::GetChildren(bool flag)
{
    VARIANT argument = boolArgument(flag);
    // The result is a list object and not a node, so it goes to CreateDBObjectList; its entries
    // are fetched later through GetObject or GetListOfObjects.
    Variant list = call(ids_[kGetChildren], "GetChildren", plat::VT_DISPATCH, {&argument});
    plat::IDispatch* object = takeObject(list);
    return object ? CreateDBObjectList(object, false, true) : nullptr;
}

// ---- CDBObjectList ------------------------------------------------------------

CDBObjectList::CDBObjectList(plat::IDispatch* dispatch, bool autoRelease) noexcept : CDBObject(dispatch, autoRelease) {}

std::int32_t CDBObjectList::CurrentCount() { return call(ids_[kCurrentCount], "CurrentCount", plat::VT_I4).lVal; }
std::int32_t CDBObjectList::TotalCount() { return call(ids_[kTotalCount], "TotalCount", plat::VT_I4).lVal; }

CDBNode* CDBObjectList::GetObject(std::int32_t index)
{
    VARIANT argument = longArgument(index);
    // The index goes to the model unchanged and is not compared with CurrentCount first.
    return nodeOf(call(ids_[kGetObject], "GetObject", plat::VT_DISPATCH, {&argument}));
}

// Appends to objects without clearing it, and the caller owns each node added. The number added is
// what the model's array holds, which need not be count.
bool CDBObjectList::GetListOfObjects(std::int32_t start, std::int32_t count, std::vector<CDBNode*>& objects)
{
    ModelArray found(plat::VT_DISPATCH, 1);
    if (!found.made())
        return false;
    VARIANT from = longArgument(start), many = longArgument(count), array = found.reference();
    if (!isTrue(call(ids_[kGetListOfObjects], "GetListOfObjects", plat::VT_BOOL, {&from, &many, &array})))
        return false;
    const plat::LONG n = found.count();
    for (plat::LONG i = 0; i < n; ++i) {
        plat::IDispatch* object = nullptr;   // with a reference of its own
        found.get(i, &object);
        // An entry without a usable object is added as null, so positions still match the model's
        // array. CreateDBNode can throw from its IsItem question; the nodes added before that stay
        // in objects for the caller to delete.
        objects.push_back(object ? CreateDBNode(object, false, true) : nullptr);
    }
    return true;
}

bool CDBObjectList::GetRecommendedProperties(std::vector<std::string>& names)
{
    return askNames(ids_[kGetRecommendedProperties], "GetRecommendedProperties", names);
}

bool CDBObjectList::IsQueryFinished() { return isTrue(call(ids_[kIsQueryFinished], "IsQueryFinished", plat::VT_BOOL)); }

// ---- CDBIcon ------------------------------------------------------------------

CDBIcon::CDBIcon(plat::IDispatch* dispatch, bool autoRelease) noexcept : CDBObject(dispatch, autoRelease) {}

const char* CDBIcon::GetIDString()
{
    // Kept after the first answer that is not empty, so later calls return the same pointer
    // without asking the model.
    if (idString_.empty())
        idString_ = plat::bstrToUtf8(call(ids_[kGetIDString], "GetIDString", plat::VT_BSTR).bstrVal);
    return idString_.c_str();
}

bool CDBIcon::IsBitmap()
{
    // -1 means not asked yet. Both answers are remembered, so the model is asked once unless that
    // call fails.
    if (bitmap_ == -1)
        bitmap_ = isTrue(call(ids_[kIsBitmap], "IsBitmap", plat::VT_BOOL)) ? 1 : 0;
    return bitmap_ == 1;
}

std::int32_t CDBIcon::GetIcon(bool flag)
{
    VARIANT argument = boolArgument(flag);
    return call(ids_[kGetIcon], "GetIcon", plat::VT_I4, {&argument}).lVal;
}

std::int32_t CDBIcon::GetCursor() { return call(ids_[kGetCursor], "GetCursor", plat::VT_I4).lVal; }

// Builds a bitmap from a byte array sent by the model: a 24-byte header followed by the pixel
// rows. A refusal, a malformed array and a failed call all give null, so the caller cannot tell
// them apart.
plat::gdi::Bitmap* CDBIcon::GetBitmap(bool flag)
{
    try {
        ModelArray found(plat::VT_UI1, 1);
        if (!found.made())
            return nullptr;
        VARIANT argument = boolArgument(flag), array = found.reference();
        if (!isTrue(call(ids_[kGetBitmap], "GetBitmap", plat::VT_BOOL, {&argument, &array})))
            return nullptr;
        const plat::LONG size = found.count();
        // At least one byte must follow the header. This also guarantees that the header reads
        // below stay inside the array.
        if (size <= static_cast<plat::LONG>(kBitmapHeader))
            return nullptr;
        void* data = nullptr;
        // Locks the array while its bytes are read directly. The lock must be undone before found
        // goes out of scope, because a locked array cannot be destroyed.
        if (FAILED(plat::SafeArrayAccessData(found.array(), &data)))
            return nullptr;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        auto read32 = [bytes](std::size_t at) {
            std::int32_t v;
            // Copied byte by byte because the byte array promises no alignment for wider types.
            // The value is taken in the machine's own byte order.
            std::memcpy(&v, bytes + at, sizeof v);
            return v;
        };
        auto read16 = [bytes](std::size_t at) {
            std::uint16_t v;
            std::memcpy(&v, bytes + at, sizeof v);
            return v;
        };
        // Offsets within the header: width at 4, height at 8, bytes per row at 12, planes at 16
        // and bits per pixel at 18.
        const std::int32_t width = read32(4), height = read32(8), lineBytes = read32(12);
        const std::uint16_t planes = read16(16), depth = read16(18);
        // The header is the model's: its sizes must describe bytes it sent.
        plat::gdi::Bitmap* bitmap = nullptr;
        const long long need = static_cast<long long>(lineBytes) * planes * height;
        // For 32 by 32 pixels with 1 plane and 4 bytes per row, need is 4 * 1 * 32 = 128, so the
        // array must hold at least 128 + 24 = 152 bytes. Extra bytes at the end are ignored.
        if (width > 0 && height > 0 && width <= kMostBitmapSide && height <= kMostBitmapSide && lineBytes > 0 &&
            need <= size - static_cast<plat::LONG>(kBitmapHeader)) {
            bitmap = plat::gdi::createBitmap(width, height, planes, depth, nullptr);
            if (bitmap)
                plat::gdi::setBitmapBits(bitmap, static_cast<std::uint32_t>(need), bytes + kBitmapHeader);
        }
        // Reached whether the bitmap was made or refused, so the lock ends in both cases. The bits
        // have been handed over by now, and data must not be used after this.
        plat::SafeArrayUnaccessData(found.array());
        return bitmap;
    } catch (const DispatchError&) {
        return nullptr;
    }
}

// ---- factories ----------------------------------------------------------------

CDBNode* CreateDBNode(plat::IDispatch* dispatch, bool addRef, bool autoRelease)
{
    if (!dispatch)
        return nullptr;
    // With addRef the wrapper gets a reference of its own and the caller keeps the one it has.
    // Without it the caller's reference is passed on, as the methods above do with objects taken
    // from results.
    if (addRef)
        dispatch->AddRef();
    // Which class to build is known only after asking the object, and asking needs a wrapper, so a
    // temporary node puts the question.
    CDBNode probe(dispatch, autoRelease);
    if (!probe.IsValid())
        return nullptr;
    const bool item = probe.IsItem();   // a failure here is the caller's
    CDBNode* node = nullptr;
    try {
        // Building from the probe moves the object over with what was learnt about it, leaving the
        // probe without the object when it is destroyed at the end.
        node = item ? static_cast<CDBNode*>(new CDBItem(probe)) : new CDBContainer(probe);
        if (!node->IsValid()) {
            delete node;
            return nullptr;
        }
        return node;
    } catch (const DispatchError&) {
        // node is still null if the constructor itself threw, and deleting null does nothing.
        delete node;
        return nullptr;
    }
}

namespace {
// The common path for wrappers whose class is known beforehand, so no probe is needed. T must have
// a constructor taking the pointer and the release setting; a wrapper that is not valid is deleted
// and null returned.
template <class T>
T* createWrapper(plat::IDispatch* dispatch, bool addRef, bool autoRelease)
{
    if (!dispatch)
        return nullptr;
    // Comes before the wrapper is built, so that the reference the wrapper may release already
    // exists.
    if (addRef)
        dispatch->AddRef();
    T* wrapper = nullptr;
    try {
        wrapper = new T(dispatch, autoRelease);
        if (!wrapper->IsValid()) {
            delete wrapper;
            return nullptr;
        }
        return wrapper;
    } catch (const DispatchError&) {
        delete wrapper;
        return nullptr;
    }
}
} // namespace

CDBObjectList* CreateDBObjectList(plat::IDispatch* dispatch, bool addRef, bool autoRelease)
{
    return createWrapper<CDBObjectList>(dispatch, addRef, autoRelease);
}

CDBIcon* CreateDBIcon(plat::IDispatch* dispatch, bool addRef, bool autoRelease)
{
    CDBIcon* icon = createWrapper<CDBIcon>(dispatch, addRef, autoRelease);
    if (icon)
        icon->SetAutoRelease(autoRelease);
    return icon;
}

} // namespace viewer::automation
