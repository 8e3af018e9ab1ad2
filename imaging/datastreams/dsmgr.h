// imaging/datastreams/dsmgr.h — the data-stream manager: the switchboard
// between byte streams and the document model.
//
// For the whole process it keeps the format modules and the formats they
// provide (built at initialisation, only read afterwards, not locked), and
// the font-mapping tables. It recognises the format of a byte source by
// asking the modules in registration order, starts a module's parser on a
// source (a metaobject pipe comes back) and a module's generator on a
// document's pipe (a byte source comes back). Every operation that takes a
// source or a pipe destroys it also when it fails.
//
// The built-in module is always registered first. Further module libraries
// are named by absolute path in QAN_IMAGING_FORMAT_MODULES (paths separated
// by ':'); another name is passed over with warning 1025.
#pragma once

#include "imaging/api/export.h"
#include "imaging/datastreams/dsformat.h"
#include "imaging/datastreams/dsmodule.h"
#include "imaging/model/mopipe.h"

#include <cstdint>

namespace vexa {

class ByteSrc;
struct TextFormatOptions;

// The setting that names further format modules.
constexpr const char* kFormatModulesSetting = "QAN_IMAGING_FORMAT_MODULES";

// The parser pipe of a module, kept with the module that made it.
class DSModulePipe : public MOPipe {
public:
    DSModulePipe(MOPipe* inner, DSModule* module);
    ~DSModulePipe() override;
    Error getNext(Metaobj*& next) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    Error nextType(std::uint32_t& type) override;
    // A wrapper over the inner pipe's clone; the module counts one more use.
    MOPipe* clone() override;
    DSModule* module() const { return module_; }

private:
    MOPipe* inner_;
    DSModule* module_;
};

class DSMgr : public Export {
public:
    // The toolkit-wide tables: made once (the font-mapping file, when a
    // path is given, is read also when the tables were made before
    // without one); shutdown releases them.
    static Error initialize(const char* fontMapPath);
    static Error shutdown();
    static bool initialised();

    DSMgr();
    ~DSMgr() override;

    Error pendingError() const { return status_; }
    // Appends a copy of every format, in registration order.
    Error copyFormats(DSFmtList& out) const;
    // The registered format the source holds (not a copy); the source is
    // left where it was.
    Error determineFormat(ByteSrc* source, DSFormat*& format) const;
    // Takes the source. A null name, or an unknown one with determine set,
    // recognises the format first.
    Error createDocFromSource(const Str* name, ByteSrc* source, TextFormatOptions* options, MOPipe*& pipe,
                              bool determineIfUnknown, std::uint32_t strict) const;
    // Takes the document pipe.
    Error createDSSource(const Str& name, MOPipe* document, void* options, ByteSrc*& out) const;

    // The font-mapping lookups; -1 where the file maps nothing.
    static Error mapCodePage(std::int32_t codePage, std::int32_t& mapped);
    static Error mapCodePageName(const Str& name, std::int32_t& codePage);
    static Error mapFontName(const Str& name, std::int32_t& typeface, std::int32_t& width);
    static Error mapFont(std::int32_t typeface, std::int32_t& mappedTypeface, std::int32_t width,
                         std::int32_t& mappedWidth);
    static Error queryDefaultGrid(std::int32_t& characterSet, std::int32_t& codePage, std::int32_t& typeface,
                                  std::int32_t& width);

    // The registered modules and formats, for the API's listings and tests.
    static const DSModuleList* modules();
    static const DSFmtList* formats();

private:
    Error status_ = 0;
    DSFormatArray formats_;
};

} // namespace vexa
