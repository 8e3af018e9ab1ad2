// imaging/datastreams/dsmodule.cpp — format-module records, binding and the
// module loader.

#include "imaging/datastreams/dsmodule.h"

#include "imaging/datastreams/builtin.h"
#include "platform/module.h"

#undef VEXA_UNIT
// Keeps a record for each format module and binds its four entry points, either straight to the
// built-in functions or by name from a shared library. Constructing a DSModule binds it, has the
// describe entry hand over the formats and links each into the given list. LoadFormatModule runs
// again before later uses and binds only if library_ is still 0. Library calls go through a
// replaceable ModuleLoader, and a library is unloaded only when binding it fails halfway.
#define VEXA_UNIT "dsmgr"

namespace vexa {

namespace {

constexpr const char* kLoadUnit = "dsmgrdep";

class PlatformModuleLoader : public ModuleLoader {
public:
    std::uint32_t load(const char* path, std::uint32_t& systemError) override
    {
        const plat::ModuleHandle h = plat::loadModule(path);
        systemError = h ? 0 : plat::moduleErrorCode();
        return h.id;
    }
    void* symbol(std::uint32_t library, const char* name, std::uint32_t& systemError) override
    {
        void* address = plat::moduleSymbol(plat::ModuleHandle{library}, name);
        systemError = address ? 0 : plat::moduleErrorCode();
        return address;
    }
    void unload(std::uint32_t library) override { plat::unloadModule(plat::ModuleHandle{library}); }
};

ModuleLoader* gLoader = nullptr;

ModuleLoader& loader() { return gLoader ? *gLoader : platformModuleLoader(); }

// Code 1 when the system ran out of memory, else 1025; the detail is the
// system's number.
Error loadFailure(std::uint32_t systemError, int line)
{
    const std::uint16_t code = systemError == kSystemNoMemory ? std::uint16_t{kErrNoMemory} : std::uint16_t{kErrModuleNotLoadable};
    return makeError(code, kLoadUnit, line, systemError);
}

} // namespace

ModuleLoader& platformModuleLoader()
{
    static PlatformModuleLoader platform;
    return platform;
}

// Only the pointer is kept, so the loader must live as long as it is set. Do not swap it during a
// bind: loader() is evaluated at each step, and a library number belongs to the loader that gave
// it.
void setModuleLoader(ModuleLoader* l) { gLoader = l; }

DSModule::DSModule(const Str& name, DSFmtList& formatList) : name_(name)
{
    if (Error e = name_.pendingError()) {
        status_ = withSite(e, VEXA_UNIT, __LINE__);
        return;
    }
    Error result = 0;
    if (!passOn(result, LoadFormatModule(*this), VEXA_UNIT, __LINE__) &&
        !passOn(result, describe_(&formats_, &formatCount_), VEXA_UNIT, __LINE__)) {
        // Breaking out leaves the earlier formats linked in formatList although this record owns
        // them, so on an error the caller must drop that list too.
        for (std::uint32_t i = 0; i < formatCount_; ++i) {
            DSFormat* f = formats_ ? formats_[i] : nullptr;
            if (!f) {
                passOn(result, makeError(kErrBadValue, VEXA_UNIT, __LINE__), VEXA_UNIT, __LINE__);
                break;
            }
            if (passOn(result, f->setModule(this), VEXA_UNIT, __LINE__) ||
                passOn(result, formatList.append(reinterpret_cast<ListValue>(f)), VEXA_UNIT, __LINE__))
                break;
        }
        passOn(result, release(), VEXA_UNIT, __LINE__);
    }
    // A library that cannot be loaded is passed over: the record stays, unbound.
    if (isError(result) && codeOf(result) == kErrModuleNotLoadable)
        result = vexamem_CreateError(kVexaSeverityWarning, kErrModuleNotLoadable, 0, result, __LINE__, VEXA_UNIT);
    // Running out of memory stays an error and stops initialize. A relative name such as "fmt.so"
    // fails with detail 123 and code 1025, which has become a warning by now, so the start goes
    // on.
    status_ = result;
}

DSModule::~DSModule()
{
    // Deletes the full count, also when registration stopped early. The array itself is a
    // memory-library block, hence vexamem_Free, which takes the address of the pointer.
    if (formats_) {
        for (std::uint32_t i = 0; i < formatCount_; ++i)
            delete formats_[i];
        void* block = formats_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error DSModule::bindLibrary()
{
    // Only a path from the root is loaded: a bare or relative name would be
    // found wherever the system's search leads.
    if (name_.text()[0] != '/')
        return loadFailure(kSystemInvalidName, __LINE__);
    std::uint32_t systemError = 0;
    const std::uint32_t library = loader().load(name_.text(), systemError);
    if (!library)
        return loadFailure(systemError, __LINE__);
    library_ = library;
    ++loadCount_;
    struct Entry {
        const char* name;
        void** slot;
    } entries[] = {
        {kDescribeEntryName, reinterpret_cast<void**>(&describe_)},
        {kGenerateEntryName, reinterpret_cast<void**>(&generate_)},
        {kParseEntryName, reinterpret_cast<void**>(&parse_)},
        {kDetermineEntryName, reinterpret_cast<void**>(&determine_)},
    };
    for (Entry& entry : entries) {
        void* address = loader().symbol(library, entry.name, systemError);
        // It is all four or none: if DsParse is missing, describe_ and generate_ already point
        // into the library being unloaded, so every slot is cleared. With library_ back at 0 the
        // next LoadFormatModule tries again.
        if (!address) {
            loader().unload(library);
            library_ = 0;
            loadCount_ = 0;
            describe_ = nullptr;
            generate_ = nullptr;
            parse_ = nullptr;
            determine_ = nullptr;
            return loadFailure(systemError, __LINE__);
        }
        *entry.slot = address;
    }
    return status_;
}

Error LoadFormatModule(DSModule& m)
{
    // Only an error stops here; a record left with warning 1025 goes on to another bind attempt.
    if (isError(m.status_))
        return m.status_;
    if (m.library_ != 0) {
        ++m.loadCount_;
        return m.status_;
    }
    if (m.name_.length() == 0) {
        ++m.loadCount_;
        // Just a non-zero mark for "bound"; no library stands behind it and it is not passed to
        // the loader.
        m.library_ = 1;
        m.describe_ = BuiltinDsDescribe;
        m.generate_ = BuiltinDsGenerate;
        m.parse_ = BuiltinDsParse;
        m.determine_ = BuiltinDsDetermine;
        return m.status_;
    }
    return m.bindLibrary();
}

DSModule* DSModuleList::at(std::uint32_t index) const { return reinterpret_cast<DSModule*>(valueAt(*this, index)); }

// A failed removal ends the loop. Each delete also destroys the module's formats, so a list that
// points at them must be emptied before.
void DSModuleList::clear()
{
    ListValue value = 0;
    while (count() != 0 && List::removeFirst(&value) == 0)
        delete reinterpret_cast<DSModule*>(value);
}

} // namespace vexa
