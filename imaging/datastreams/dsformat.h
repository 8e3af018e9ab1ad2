// imaging/datastreams/dsformat.h — data-stream formats: what a format module
// says it can read and write, and the lists and arrays that hold formats.
//
// A format is asked for by its name, compared exactly. The manager's own
// list only points at the formats (their modules own them); a list the API
// fills with copies owns them. Lists and arrays that own their entries
// destroy each one when it is removed, cleared or the holder destroyed.
#pragma once

#include "imaging/foundation/array.h"
#include "imaging/foundation/list.h"
#include "imaging/foundation/str.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class DSModule;

// Every format of the built-in module carries this value.
constexpr std::uint32_t kBuiltinFormatAttribute = 0x10000;

// The option entries of a format; nothing in the toolkit adds one, so the
// list stays empty, but it keeps the list rules.
class DSFormatList : public List {
public:
    ~DSFormatList() override { clear(); }
    Error append();
    Error prepend();
    Error removeFirst();
    Error pop();
    Error first() const;
    Error last() const;
    void clear();

private:
    Error link(bool atEnd);
};

// The value of a list's entry by its place, 0 beyond the end.
ListValue valueAt(const List& list, std::uint32_t index);

class DSFormat : public RasterObject {
public:
    DSFormat(const Str& name, const Str& moduleName, std::uint32_t attribute, std::uint32_t canParse,
             std::uint32_t canGenerate);
    DSFormat(const DSFormat& other);
    DSFormat& operator=(const DSFormat& other);
    virtual ~DSFormat() = default;

    Error pendingError() const { return status_; }
    Error queryName(Str& out) const;
    Error queryModuleName(Str& out) const;
    Error setName(const char* text);
    Error setModuleName(const char* text);
    void queryAbilities(std::uint32_t& canParse, std::uint32_t& canGenerate) const;
    Error setAbilities(std::uint32_t canParse, std::uint32_t canGenerate);
    Error setModule(DSModule* module);
    // The name equals the text exactly and the format is bound to a module.
    bool matches(const Str& name) const;
    Error addOption() { return options_.append(); }

    const Str& name() const { return name_; }
    const Str& moduleName() const { return moduleName_; }
    std::uint32_t attribute() const { return attribute_; }
    DSModule* module() const { return module_; }
    bool canParse() const { return canParse_ != 0; }
    bool canGenerate() const { return canGenerate_ != 0; }
    std::uint32_t optionCount() const { return options_.count(); }

private:
    Error status_ = 0;
    Str name_;
    Str moduleName_;
    std::uint32_t attribute_ = 0;
    DSFormatList options_;
    DSModule* module_ = nullptr;
    std::uint32_t canParse_ = 0;
    std::uint32_t canGenerate_ = 0;
};

// An ordered list of formats: the manager's points at registered formats,
// the one the API fills owns its copies.
class DSFmtList : public List {
public:
    explicit DSFmtList(bool owns) : owns_(owns) {}
    ~DSFmtList() override { clear(); }
    bool ownsElements() const { return owns_; }

    Error appendCopy(const DSFormat& format);
    Error prependCopy(const DSFormat& format);
    // The entry at an end, copied into out by assignment; an empty list is
    // the list's warning.
    Error first(DSFormat& out) const;
    Error last(DSFormat& out) const;
    // Unlinks the first entry and destroys it, owning or not.
    Error removeFirstFormat();
    Error pop(DSFormat& out);
    // The entries as pointers, in list order (a null entry is a fault).
    DSFormat* at(std::uint32_t index) const;
    void clear();

    using List::append;
    using List::first;
    using List::last;
    using List::prepend;

private:
    Error linkCopy(const DSFormat& format, bool atEnd);
    Error endCopy(DSFormat& out, bool head) const;
    bool owns_;
};

// A growable array of format pointers (the manager's snapshot does not own).
class DSFormatArray : public OwnArray {
public:
    DSFormatArray(std::uint16_t capacity, std::uint16_t shift, bool owns)
        : OwnArray(capacity, shift, owns, disposeObject<DSFormat>)
    {
    }
    DSFormat* at(std::uint32_t index) { return index < count() ? reinterpret_cast<DSFormat*>((*this)[index]) : nullptr; }
    // Drops (and, owning, destroys) the entries beyond size, then sets the capacity.
    Error resize(std::uint16_t size);
    Error removeAt(std::uint32_t index);
    // A new array with the same shift, room for the count and the same
    // pointers, never owning them; null with error 1 when out of memory.
    DSFormatArray* copy(Error& status);
};

} // namespace vexa
