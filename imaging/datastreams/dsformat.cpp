// imaging/datastreams/dsformat.cpp — formats, format lists and arrays.

#include "imaging/datastreams/dsformat.h"

#include <new>

#undef VEXA_UNIT
// Keeps the records that describe formats and the containers that carry them. A DSFormat holds its
// names, its module and its abilities, and gathers failures from its constructors and name setters
// in status_, which callers read through pendingError. The lists and arrays store ListValue
// numbers that are really pointers, so the methods here do the casts and decide when an object is
// freed. One list holds copies of formats, another holds blank option entries, and the array holds
// format pointers that it may or may not own.
#define VEXA_UNIT "dsformat"

namespace vexa {

namespace {
// Errors from the lists and arrays carry this unit name and DSFormat's own carry VEXA_UNIT, which
// tells the two apart in a report.
constexpr const char* kListUnit = "dsfmtlst";

Error bothAbilitiesOff() { return makeError(kErrBadValue, VEXA_UNIT, __LINE__); }
} // namespace

// --- option entries ------------------------------------------------------

namespace {
// An option entry holds nothing: a node of its own so that the list rules
// (destroy what is owned) still apply.
struct OptionEntry {
    std::uint32_t reserved = 0;
};

// The memory comes from the toolkit's allocator, so an entry has to be freed with vexamem_Release
// and not with delete.
OptionEntry* newOption() { return static_cast<OptionEntry*>(vexamem_ObjectMemory(sizeof(OptionEntry))); }
} // namespace

Error DSFormatList::link(bool atEnd)
{
    OptionEntry* entry = newOption();
    if (!entry)
        return makeError(kErrNoMemory, kListUnit, __LINE__);
    const auto value = reinterpret_cast<ListValue>(entry);
    // Until the list accepts the entry nothing else points to it, so a failed link has to release
    // it here.
    if (Error e = atEnd ? List::append(value) : List::prepend(value)) {
        vexamem_Release(entry);
        return withSite(e, kListUnit, __LINE__);
    }
    return 0;
}

Error DSFormatList::append() { return link(true); }
Error DSFormatList::prepend() { return link(false); }

Error DSFormatList::removeFirst()
{
    ListValue value = 0;
    if (Error e = List::removeFirst(&value))
        return withSite(e, kListUnit, __LINE__);
    // The element is already off the list at this point: a null one is reported as an error, yet
    // the list is one shorter.
    if (!value)
        return makeError(kErrNullElement, kListUnit, __LINE__);
    vexamem_Release(reinterpret_cast<void*>(value));
    return 0;
}

Error DSFormatList::pop() { return removeFirst(); }

// An entry has no content to hand out, so the result just tells whether a usable first entry
// exists: 0 if so, an error if not.
Error DSFormatList::first() const
{
    ListValue value = 0;
    if (Error e = List::first(&value))
        return withSite(e, kListUnit, __LINE__);
    return value ? 0 : makeError(kErrNullElement, kListUnit, __LINE__);
}

Error DSFormatList::last() const
{
    ListValue value = 0;
    if (Error e = List::last(&value))
        return withSite(e, kListUnit, __LINE__);
    return value ? 0 : makeError(kErrNullElement, kListUnit, __LINE__);
}

void DSFormatList::clear()
{
    ListValue value = 0;
    // A failing removeFirst ends the loop even with entries left; going by the count alone could
    // repeat the same failure for ever.
    while (count() != 0 && List::removeFirst(&value) == 0) {
        if (value)
            vexamem_Release(reinterpret_cast<void*>(value));
    }
}

// --- formats -------------------------------------------------------------

DSFormat::DSFormat(const Str& name, const Str& moduleName, std::uint32_t attribute, std::uint32_t canParse,
                   std::uint32_t canGenerate)
    : name_(name), moduleName_(moduleName), attribute_(attribute), canParse_(canParse), canGenerate_(canGenerate)
{
    // A constructor cannot return an error, so failures collect in status_; BuiltinDsDescribe asks
    // for them right after making each format.
    passOn(status_, name_.pendingError(), VEXA_UNIT, __LINE__);
    passOn(status_, moduleName_.pendingError(), VEXA_UNIT, __LINE__);
    passOn(status_, options_.pendingError(), VEXA_UNIT, __LINE__);
    if (!canParse && !canGenerate)
        passOn(status_, bothAbilitiesOff(), VEXA_UNIT, __LINE__);
}

// options_ is not among the copied members, so a copy starts without options. module_ is copied as
// a pointer, and both formats then refer to the same module.
DSFormat::DSFormat(const DSFormat& other)
    : RasterObject(other), status_(other.status_), name_(other.name_), moduleName_(other.moduleName_),
      attribute_(other.attribute_), module_(other.module_), canParse_(other.canParse_),
      canGenerate_(other.canGenerate_)
{
    passOn(status_, name_.pendingError(), VEXA_UNIT, __LINE__);
    passOn(status_, moduleName_.pendingError(), VEXA_UNIT, __LINE__);
}

DSFormat& DSFormat::operator=(const DSFormat& other)
{
    // Without this test, assigning a format to itself would reach options_.clear() and lose its
    // options.
    if (this == &other)
        return *this;
    if (isError(other.status_)) {
        // The source's failure travels on under a record of its own; nothing else is taken.
        status_ = makeError(0, VEXA_UNIT, __LINE__, 0, other.status_);
        return *this;
    }
    status_ = other.status_;
    name_ = other.name_;
    moduleName_ = other.moduleName_;
    passOn(status_, name_.pendingError(), VEXA_UNIT, __LINE__);
    passOn(status_, moduleName_.pendingError(), VEXA_UNIT, __LINE__);
    attribute_ = other.attribute_;
    module_ = other.module_;
    canParse_ = other.canParse_;
    canGenerate_ = other.canGenerate_;
    // In step with the copy constructor: the target's old options go, and those of the other
    // format are not taken over.
    options_.clear();
    return *this;
}

Error DSFormat::queryName(Str& out) const
{
    out = name_;
    return out.pendingError() ? withSite(out.pendingError(), VEXA_UNIT, __LINE__) : 0;
}

Error DSFormat::queryModuleName(Str& out) const
{
    out = moduleName_;
    return out.pendingError() ? withSite(out.pendingError(), VEXA_UNIT, __LINE__) : 0;
}

// Returns the whole status_, so a failure left by an earlier call comes back even when this text
// was stored without trouble.
Error DSFormat::setName(const char* text)
{
    name_ = Str(text);
    if (Error e = name_.pendingError())
        status_ = withSite(e, VEXA_UNIT, __LINE__);
    return status_;
}

Error DSFormat::setModuleName(const char* text)
{
    moduleName_ = Str(text);
    if (Error e = moduleName_.pendingError())
        status_ = withSite(e, VEXA_UNIT, __LINE__);
    return status_;
}

void DSFormat::queryAbilities(std::uint32_t& canParse, std::uint32_t& canGenerate) const
{
    canParse = canParse_;
    canGenerate = canGenerate_;
}

Error DSFormat::setAbilities(std::uint32_t canParse, std::uint32_t canGenerate)
{
    // Tested before either field changes, so a refused call leaves the old pair in force. Unlike
    // in the constructor, the error is returned without being kept in status_.
    if (!canParse && !canGenerate)
        return bothAbilitiesOff();
    canParse_ = canParse;
    canGenerate_ = canGenerate;
    return 0;
}

Error DSFormat::setModule(DSModule* module)
{
    if (!module)
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    module_ = module;
    return 0;
}

// A format without a module matches no name, not even its own, so setModule has to come before any
// search by name.
bool DSFormat::matches(const Str& name) const { return module_ && name_ == name; }

// --- format lists --------------------------------------------------------

Error DSFmtList::linkCopy(const DSFormat& format, bool atEnd)
{
    // The list gets a copy of its own, without options, and the caller keeps the original.
    auto* copy = new DSFormat(format);
    if (!copy)
        return makeError(kErrNoMemory, kListUnit, __LINE__);
    const Error e = atEnd ? List::append(reinterpret_cast<ListValue>(copy))
                          : List::prepend(reinterpret_cast<ListValue>(copy));
    if (e) {
        delete copy;
        return withSite(e, kListUnit, __LINE__);
    }
    return 0;
}

Error DSFmtList::appendCopy(const DSFormat& format) { return linkCopy(format, true); }
Error DSFmtList::prependCopy(const DSFormat& format) { return linkCopy(format, false); }

Error DSFmtList::endCopy(DSFormat& out, bool head) const
{
    ListValue value = 0;
    if (Error e = head ? List::first(&value) : List::last(&value))
        return withSite(e, kListUnit, __LINE__);
    if (!value)
        return makeError(kErrNullElement, kListUnit, __LINE__);
    out = *reinterpret_cast<const DSFormat*>(value);
    // Assignment reports through the target's status, so the failure of a stored format reaches
    // the caller here.
    return out.pendingError();
}

Error DSFmtList::first(DSFormat& out) const { return endCopy(out, true); }
Error DSFmtList::last(DSFormat& out) const { return endCopy(out, false); }

Error DSFmtList::removeFirstFormat()
{
    ListValue value = 0;
    if (Error e = List::removeFirst(&value))
        return withSite(e, kListUnit, __LINE__);
    if (!value)
        return makeError(kErrNullElement, kListUnit, __LINE__);
    delete reinterpret_cast<DSFormat*>(value);
    return 0;
}

Error DSFmtList::pop(DSFormat& out)
{
    // The copy comes first: if it fails, the format is still in the list. After removeFirstFormat
    // the stored object is gone.
    if (Error e = endCopy(out, true))
        return e;
    return removeFirstFormat();
}

ListValue valueAt(const List& list, std::uint32_t index)
{
    ListCursor cursor(list);
    cursor.advance(index);
    // Running out of elements gives 0, which at() hands on as a null pointer. A pointer from at()
    // refers to the stored format itself, not to a copy.
    return cursor.hasMore() ? cursor.next() : 0;
}

DSFormat* DSFmtList::at(std::uint32_t index) const { return reinterpret_cast<DSFormat*>(valueAt(*this, index)); }

void DSFmtList::clear()
{
    ListValue value = 0;
    while (count() != 0 && List::removeFirst(&value) == 0) {
        // When owns_ is false the formats belong to someone else, and clearing drops just the
        // links to them.
        if (owns_)
            delete reinterpret_cast<DSFormat*>(value);
    }
}

// --- format arrays -------------------------------------------------------

Error DSFormatArray::resize(std::uint16_t size)
{
    if (Error e = pendingError())
        return e;
    while (count() > size) {
        // Elements go from the end: shrinking from 5 to 3 removes index 4, then index 3. An error
        // stops the loop with the earlier removals done.
        if (Error e = removeAt(count() - 1u))
            return e;
    }
    // The capacity requested is at least 1, so size 0 empties the array and still leaves room for
    // one element.
    return setCapacity(size ? size : 1);
}

Error DSFormatArray::removeAt(std::uint32_t index)
{
    if (index >= count())
        return makeError(kErrBadArgument, kListUnit, __LINE__);
    if (ownsElements())
        delete reinterpret_cast<DSFormat*>((*this)[index]);
    (*this)[index] = 0;
    // The slot was zeroed first so that remove does not meet the address of a format that has just
    // been deleted.
    return withSite(remove(index), kListUnit, __LINE__);
}

DSFormatArray* DSFormatArray::copy(Error& status)
{
    status = 0;
    const std::uint16_t n = count();
    // An empty array is copied into one with room for 1, the same lower limit as in resize. The
    // caller has to delete the result.
    auto* fresh = new (std::nothrow) DSFormatArray(n ? n : 1, shift(), false);
    if (!fresh) {
        status = makeError(kErrNoMemory, kListUnit, __LINE__);
        return nullptr;
    }
    if (Error e = fresh->pendingError()) {
        delete fresh;
        status = withSite(e, kListUnit, __LINE__);
        return nullptr;
    }
    // Pointers are copied, not formats. Both arrays refer to the same objects, so deleting a
    // format through one leaves a dead address in the other.
    for (std::uint16_t i = 0; i < n; ++i)
        (*fresh)[i] = (*this)[i];
    return fresh;
}

} // namespace vexa
