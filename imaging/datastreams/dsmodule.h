// imaging/datastreams/dsmodule.h — format modules: the four entry points a
// module offers, the record the manager keeps of each, and how a module is
// bound.
//
// The built-in module (the empty name) is bound directly, without any
// library. A further module is a shared library named in configuration by
// its absolute path and bound through the module loader below; a name that
// is not an absolute path is refused, so that no search path can make the
// toolkit load a library planted under a bare name. A bound module stays
// loaded while the manager's tables live.
#pragma once

#include "imaging/datastreams/dsformat.h"
#include "imaging/foundation/list.h"
#include "imaging/foundation/str.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class ByteSrc;
class MOPipe;
struct TextFormatOptions;

// Module errors and warnings.
enum : std::uint16_t {
    kErrNoFormat = 1024,          // no format or generator serves the request
    kErrModuleNotLoadable = 1025,   // warning after registration
    kErrFormatNotSupported = 1104,
    kErrDataEndedEarly = 1105,
    kErrBadOptionBlock = 1109,
};

// The system's error numbers that loading reports as detail.
enum : std::uint32_t {
    kSystemNoMemory = 8,
    kSystemInvalidName = 123,
};

// The entry points, looked up by these names in a module library.
constexpr const char* kDescribeEntryName = "DsDescribe";
constexpr const char* kGenerateEntryName = "DsGenerate";
constexpr const char* kParseEntryName = "DsParse";
constexpr const char* kDetermineEntryName = "DsDetermine";

extern "C" {
// Sets both outputs (first to null and 0); the array (a memory-library
// block) and its formats then belong to the module record.
using DsDescribeEntry = VexaError (*)(DSFormat*** formats, std::uint32_t* count);
// Takes the source; clears the out pipe first.
using DsParseEntry = VexaError (*)(ByteSrc* source, const Str* name, TextFormatOptions* options,
                                   std::uint32_t strict, MOPipe** pipe);
// Takes the document pipe; clears the out source first.
using DsGenerateEntry = VexaError (*)(MOPipe* document, const Str* name, void* options, ByteSrc** out);
// Names one of the module's formats; 1104 not recognised, 1105 too short;
// the source is left where it was.
using DsDetermineEntry = VexaError (*)(ByteSrc* source, Str* name);
}

// The system loader as the modules see it. A library is a non-zero 32-bit
// value; a failure gives 0 (or null) and the system's error number.
class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    virtual std::uint32_t load(const char* path, std::uint32_t& systemError) = 0;
    virtual void* symbol(std::uint32_t library, const char* name, std::uint32_t& systemError) = 0;
    virtual void unload(std::uint32_t library) = 0;
};

// The platform's module layer.
ModuleLoader& platformModuleLoader();
// The loader module records use from now on; null restores the platform's.
void setModuleLoader(ModuleLoader* loader);

class DSModule : public RasterObject {
public:
    // Registers the module: binds it, calls its describe entry and appends
    // each of its formats, bound to it, to formatList. A library that
    // cannot be loaded leaves a warning 1025 and no formats.
    DSModule(const Str& name, DSFmtList& formatList);
    // The record owns its formats: it is never copied.
    DSModule(const DSModule&) = delete;
    virtual ~DSModule();
    DSModule& operator=(const DSModule&) = delete;

    Error pendingError() const { return status_; }
    // Counts one more use; binds the module on its first.
    friend Error LoadFormatModule(DSModule& module);
    // After each use: the record's status; nothing is lowered or unloaded.
    Error release() const { return status_; }

    const Str& name() const { return name_; }
    std::uint32_t library() const { return library_; }
    std::uint32_t loadCount() const { return loadCount_; }
    std::uint32_t formatCount() const { return formatCount_; }
    DSFormat* format(std::uint32_t i) const { return i < formatCount_ && formats_ ? formats_[i] : nullptr; }
    DsDescribeEntry describe() const { return describe_; }
    DsGenerateEntry generate() const { return generate_; }
    DsParseEntry parse() const { return parse_; }
    DsDetermineEntry determine() const { return determine_; }

private:
    Error bindLibrary();

    Error status_ = 0;
    Str name_;
    std::uint32_t library_ = 0;
    std::uint32_t loadCount_ = 0;
    DSFormat** formats_ = nullptr;
    std::uint32_t formatCount_ = 0;
    DsDescribeEntry describe_ = nullptr;
    DsGenerateEntry generate_ = nullptr;
    DsParseEntry parse_ = nullptr;
    DsDetermineEntry determine_ = nullptr;
};

Error LoadFormatModule(DSModule& module);

// The manager's owning list of module records, in registration order.
class DSModuleList : public List {
public:
    ~DSModuleList() override { clear(); }
    DSModule* at(std::uint32_t index) const;
    Error append(DSModule* module) { return List::append(reinterpret_cast<ListValue>(module)); }
    void clear();
};

} // namespace vexa
