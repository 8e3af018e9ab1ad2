// imaging/datastreams/dsmgr.cpp — the data-stream manager, its toolkit-wide
// tables and the module pipe.

#include "imaging/datastreams/dsmgr.h"

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/fontmap.h"
#include "imaging/datastreams/textopts.h"
#include "platform/environment.h"

#include <new>
#include <string>
#include <vector>

#undef VEXA_UNIT
// Keeps one process-wide set of tables (module records, the list of their formats, font mappings)
// and uses it to turn a byte source into a metaobject pipe and a document pipe into a byte source.
// initialize fills the tables, or else the first DSMgr constructed does, and shutdown empties
// them. Parsing finds a format by name or by asking the modules, binds its module, calls the parse
// entry and wraps the resulting pipe in a DSModulePipe; generating goes from name to module to
// generate entry. The font lookups read the tables directly and need no DSMgr object.
#define VEXA_UNIT "dsmgr"

namespace vexa {

namespace {

constexpr std::uint32_t kKindDSManager = 0;
constexpr std::uint32_t kDetailNoSource = 2;

// modules owns its records and, through them, the formats; formats only points at those same
// objects. initialised turns true only after a complete start.
struct Tables {
    bool initialised = false;
    bool fontMapRead = false;
    DSModuleList* modules = nullptr;
    DSFmtList* formats = nullptr;
    FontMapTables fontMap;
};

Tables& tables()
{
    static Tables t;
    return t;
}

// Also takes half-built tables, where either pointer may be null. The format list is emptied
// first, since deleting the modules destroys what it points at.
void dropModules(Tables& t)
{
    if (t.formats)
        t.formats->clear();
    delete t.formats;
    delete t.modules;   // each module destroys its formats
    t.formats = nullptr;
    t.modules = nullptr;
}

// The built-in module, then the libraries configuration names.
std::vector<std::string> moduleNames()
{
    std::vector<std::string> names{""};
    const std::optional<std::string> setting = plat::environmentVariable(kFormatModulesSetting);
    if (!setting)
        return names;
    std::size_t start = 0;
    // With "/a::/b" (size 6) the pieces end at 2, 3 and 6: "/a" is kept, the empty piece is
    // skipped because it would register the built-in module again, "/b" is kept, and start becomes
    // 7, which ends the loop. When no ':' is left, min turns npos into the size.
    while (start <= setting->size()) {
        const std::size_t end = std::min(setting->find(':', start), setting->size());
        if (end > start)
            names.push_back(setting->substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Old mappings go before the read and a failed read leaves none behind, so lookups do not work
// from half a file. fontMapRead is still false after a failure, so a later initialize may try
// again.
Error readFontMap(Tables& t, const char* path)
{
    t.fontMap.destroy();
    Error result = 0;
    if (passOn(result, ReadFontMappingFile(path, t.fontMap), VEXA_UNIT, __LINE__)) {
        t.fontMap.destroy();
        return result;
    }
    t.fontMapRead = true;
    return result;
}

} // namespace

// --- toolkit-wide state --------------------------------------------------

Error DSMgr::initialize(const char* fontMapPath)
{
    Tables& t = tables();
    if (t.initialised) {
        // Tables made by a manager before the toolkit's own start still
        // take the font-mapping file the start names.
        return fontMapPath && !t.fontMapRead ? readFontMap(t, fontMapPath) : 0;
    }
    t.modules = new (std::nothrow) DSModuleList;
    t.formats = new (std::nothrow) DSFmtList(false);
    if (!t.modules || !t.formats) {
        dropModules(t);
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    Error result = 0;
    // Warnings collect in result and do not stop the start. An error undoes everything, and as
    // initialised is still false the next call begins afresh.
    for (const std::string& name : moduleNames()) {
        auto* module = new DSModule(Str(name.c_str()), *t.formats);
        if (!module) {
            dropModules(t);
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        }
        const Error status = module->pendingError();
        if (isError(status)) {
            // Formats this module already linked into t.formats die with it, so dropModules has to
            // follow before that list is read.
            delete module;
            passOn(result, status, VEXA_UNIT, __LINE__);
            dropModules(t);
            return result;
        }
        passOn(result, status, VEXA_UNIT, __LINE__);
        if (passOn(result, t.modules->append(module), VEXA_UNIT, __LINE__)) {
            delete module;
            dropModules(t);
            return result;
        }
    }
    t.fontMap.defaultGrid = Str();
    t.fontMapRead = false;
    if (fontMapPath && passOn(result, readFontMap(t, fontMapPath), VEXA_UNIT, __LINE__)) {
        dropModules(t);
        return result;
    }
    t.initialised = true;
    return result;
}

// Deletes the formats and modules that DSMgr snapshots, DSModulePipe objects and results of
// determineFormat point at, so these must be finished with first. Without a start it does nothing
// and returns 0.
Error DSMgr::shutdown()
{
    Tables& t = tables();
    if (t.initialised) {
        dropModules(t);
        t.fontMap.destroy();
        t.fontMapRead = false;
        t.initialised = false;
    }
    return 0;
}

bool DSMgr::initialised() { return tables().initialised; }
const DSModuleList* DSMgr::modules() { return tables().modules; }
const DSFmtList* DSMgr::formats() { return tables().formats; }

// --- the manager object --------------------------------------------------

DSMgr::DSMgr() : Export(kKindDSManager), formats_(4, 2, false)
{
    if (Error e = formats_.pendingError()) {
        status_ = withSite(e, VEXA_UNIT, __LINE__);
        return;
    }
    // A constructor cannot return a failure, so it stays in status_, which copyFormats,
    // createDocFromSource and createDSSource hand back before they use any format.
    if (!tables().initialised && passOn(status_, initialize(nullptr), VEXA_UNIT, __LINE__))
        return;
    const DSFmtList* list = tables().formats;
    if (!list)
        return;
    const std::uint32_t n = list->count();
    // The array starts with room for 4; with 6 registered formats it is set to 6 before the loop
    // writes by index.
    if (n > formats_.capacity() && passOn(status_, formats_.setCapacity(static_cast<std::uint16_t>(n)), VEXA_UNIT, __LINE__))
        return;
    ListCursor cursor(*list);
    for (std::uint32_t i = 0; cursor.hasMore(); ++i)
        formats_[i] = cursor.next();
}

DSMgr::~DSMgr() = default;

// Works from the snapshot taken at construction. Entries copied before a failure stay in out, and
// any non-zero status from appendCopy ends the loop.
Error DSMgr::copyFormats(DSFmtList& out) const
{
    if (isError(status_))
        return status_;
    for (std::uint32_t i = 0; i < formats_.count(); ++i) {
        auto* f = reinterpret_cast<const DSFormat*>(const_cast<DSFormatArray&>(formats_)[i]);
        if (!f)
            return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        if (Error e = out.appendCopy(*f))
            return withSite(e, VEXA_UNIT, __LINE__);
    }
    return 0;
}

// Binds and asks one module after another; the first that recognises the source decides, and
// format then points at that module's own object. Answer 1104 moves on to the next module, 1105
// does so once, and other errors end the search.
Error DSMgr::determineFormat(ByteSrc* source, DSFormat*& format) const
{
    format = nullptr;
    const DSModuleList* modules = tables().modules;
    if (!source || !modules)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
    Error result = 0;
    Error firstShort = 0;
    ListCursor cursor(*modules);
    while (cursor.hasMore()) {
        auto* module = reinterpret_cast<DSModule*>(cursor.next());
        if (!module)
            return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        // A module whose library failed to load at registration is tried again whenever a search
        // reaches it, because its library_ is still 0.
        const Error loaded = LoadFormatModule(*module);
        if (isError(loaded)) {
            if (codeOf(loaded) != kErrModuleNotLoadable)
                return withSite(loaded, VEXA_UNIT, __LINE__);
            passOn(result, vexamem_CreateError(kVexaSeverityWarning, kErrModuleNotLoadable, 0, loaded, __LINE__, VEXA_UNIT),
                   VEXA_UNIT, __LINE__);
            continue;
        }
        if (!module->determine())
            continue;
        Str name;
        // Nothing here seeks back: the next module and the parser start at the right place only
        // because the determine entry leaves the source where it was.
        const Error answer = module->determine()(source, &name);
        module->release();
        if (!isError(answer)) {
            for (std::uint32_t i = 0; i < module->formatCount(); ++i) {
                DSFormat* f = module->format(i);
                if (f && f->matches(name)) {
                    format = f;
                    return result;
                }
            }
            return makeError(kErrFormatNotSupported, VEXA_UNIT, __LINE__);
        }
        if (codeOf(answer) == kErrDataEndedEarly) {
            // One module may need more bytes than the source has while another still knows it, so
            // the first 1105 is only noted. A second ends the search: after 1105, 1104, 1105 a
            // fourth module is not asked, and the first 1105 is passed on as the cause.
            if (firstShort)
                break;
            firstShort = answer;
            continue;
        }
        if (codeOf(answer) == kErrFormatNotSupported)
            continue;
        return makeError(0, VEXA_UNIT, __LINE__, 0, answer);
    }
    if (firstShort)
        return makeError(0, VEXA_UNIT, __LINE__, 0, firstShort);
    return makeError(kErrNoFormat, VEXA_UNIT, __LINE__);
}

// Until the parse entry is called, this method owns source and leaves through fail, which deletes
// it; fail(0) means the error is already in result. After that call the module owns source, and
// the error paths must not touch it.
Error DSMgr::createDocFromSource(const Str* name, ByteSrc* source, TextFormatOptions* options, MOPipe*& pipe,
                                 bool determineIfUnknown, std::uint32_t strict) const
{
    pipe = nullptr;
    if (!source)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, kDetailNoSource);
    Error result = 0;
    auto fail = [&](Error e) {
        delete source;
        passOn(result, e, VEXA_UNIT, __LINE__);
        return result;
    };
    if (isError(status_))
        return fail(status_);
    const DSFmtList* formats = tables().formats;
    if (!formats)
        return fail(makeError(kErrBadValue, VEXA_UNIT, __LINE__));
    DSFormat* chosen = nullptr;
    // A named format that cannot parse counts as unknown, like a name no format has. It goes to
    // recognition if determineIfUnknown is set and otherwise ends as 1024.
    if (name) {
        ListCursor cursor(*formats);
        while (cursor.hasMore() && !chosen) {
            auto* f = reinterpret_cast<DSFormat*>(cursor.next());
            if (f && f->matches(*name) && f->canParse())
                chosen = f;
        }
    }
    const Str* chosenName = name;
    if (!chosen && (!name || determineIfUnknown)) {
        if (passOn(result, determineFormat(source, chosen), VEXA_UNIT, __LINE__))
            return fail(0);
        // The parser gets the name of the format that was found, not the unknown one the caller
        // gave.
        chosenName = chosen ? &chosen->name() : nullptr;
    }
    if (!chosen)
        return fail(makeError(kErrNoFormat, VEXA_UNIT, __LINE__));
    DSModule* module = chosen->module();
    if (passOn(result, LoadFormatModule(*module), VEXA_UNIT, __LINE__))
        return fail(0);
    MOPipe* parsed = nullptr;
    // The source is the module's from here on.
    const Error parsedStatus = module->parse()(source, chosenName, options, strict, &parsed);
    if (passOn(result, parsedStatus, VEXA_UNIT, __LINE__) ||
        (parsed && passOn(result, parsed->pendingError(), VEXA_UNIT, __LINE__))) {
        delete parsed;
        module->release();
        return result;
    }
    if (!parsed) {
        module->release();
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    }
    auto* wrapper = new DSModulePipe(parsed, module);
    if (!wrapper) {
        delete parsed;
        module->release();
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    pipe = wrapper;
    return result;
}

// Uses the first format that has the name, can generate and whose module loads. One with an
// unloadable module is passed over with a warning, so another module offering the same name can
// still serve.
Error DSMgr::createDSSource(const Str& name, MOPipe* document, void* options, ByteSrc*& out) const
{
    out = nullptr;
    if (!document)
        return makeError(kErrNoFormat, VEXA_UNIT, __LINE__);
    Error result = 0;
    if (isError(status_) || !tables().formats) {
        delete document;
        return isError(status_) ? status_ : makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    }
    ListCursor cursor(*tables().formats);
    while (cursor.hasMore()) {
        auto* f = reinterpret_cast<DSFormat*>(cursor.next());
        if (!f || !f->matches(name) || !f->canGenerate())
            continue;
        DSModule* module = f->module();
        const Error loaded = LoadFormatModule(*module);
        if (isError(loaded) && codeOf(loaded) == kErrModuleNotLoadable) {
            passOn(result, vexamem_CreateError(kVexaSeverityWarning, kErrModuleNotLoadable, 0, loaded, __LINE__, VEXA_UNIT),
                   VEXA_UNIT, __LINE__);
            continue;
        }
        if (passOn(result, loaded, VEXA_UNIT, __LINE__)) {
            delete document;
            return result;
        }
        // The document pipe is the module's from here on.
        const Error generated = module->generate()(document, &name, options, &out);
        // Makes the delete after the loop do nothing once the module owns the pipe; if no
        // generator was called, that delete destroys it.
        document = nullptr;
        if (passOn(result, generated, VEXA_UNIT, __LINE__)) {
            delete out;
            out = nullptr;
            module->release();
            return result;
        }
        break;
    }
    delete document;
    // out is null when no format served, and also when a generator reported success without giving
    // a source; both end as 1024.
    if (!out)
        passOn(result, makeError(kErrNoFormat, VEXA_UNIT, __LINE__), VEXA_UNIT, __LINE__);
    return result;
}

// --- font mapping --------------------------------------------------------

Error DSMgr::mapCodePage(std::int32_t codePage, std::int32_t& mapped)
{
    mapped = mapNumber(tables().fontMap.codePages, codePage);
    return 0;
}

// The status is 0 even when nothing is found: -1 stands both for a name the table lacks and for no
// table at all.
Error DSMgr::mapCodePageName(const Str& name, std::int32_t& codePage)
{
    const NameMapTable* table = tables().fontMap.codePageNames;
    const NameMapNode* node = table ? table->find(name) : nullptr;
    codePage = node ? node->first : -1;
    return 0;
}

Error DSMgr::mapFontName(const Str& name, std::int32_t& typeface, std::int32_t& width)
{
    const NameMapTable* table = tables().fontMap.fontNames;
    const NameMapNode* node = table ? table->find(name) : nullptr;
    typeface = node ? node->first : -1;
    width = node ? node->second : -1;
    return 0;
}

// The typeface is first looked up alone; a match for the exact pair of typeface and width then
// replaces that result, and only a pair can give a width. Typeface 2000 with width 300 has the key
// 2000 * 65536 + 300 = 131072300. A width of -1 skips the pair.
Error DSMgr::mapFont(std::int32_t typeface, std::int32_t& mappedTypeface, std::int32_t width, std::int32_t& mappedWidth)
{
    const FontMapTables& map = tables().fontMap;
    mappedTypeface = mapNumber(map.typefaces, typeface);
    mappedWidth = -1;
    if (width != -1) {
        std::int32_t pairWidth = -1;
        // A document's identifiers run to 65535: the key is formed without
        // signed overflow (the file's, at most 9999, come out the same).
        const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(typeface) * 65536u +
                                                   static_cast<std::uint32_t>(width));
        const std::int32_t pairTypeface = mapNumber(map.typefaceWidths, key, &pairWidth);
        if (pairTypeface != -1) {
            mappedTypeface = pairTypeface;
            mappedWidth = pairWidth;
        }
    }
    return 0;
}

Error DSMgr::queryDefaultGrid(std::int32_t& characterSet, std::int32_t& codePage, std::int32_t& typeface,
                              std::int32_t& width)
{
    const Str& grid = tables().fontMap.defaultGrid;
    // The grid is four 16-bit numbers, high byte first, so any length but 8 counts as no grid.
    // Bytes 01 F4 at the start give characterSet 1 * 256 + 244 = 500.
    if (grid.length() != 8 || grid.pendingError()) {
        characterSet = codePage = typeface = width = -1;
        return 0;
    }
    auto be16 = [&](int at) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(grid.text());
        return std::int32_t(b[at] << 8 | b[at + 1]);
    };
    characterSet = be16(0);
    codePage = be16(2);
    typeface = be16(4);
    width = be16(6);
    return 0;
}

// --- the module pipe -----------------------------------------------------

DSModulePipe::DSModulePipe(MOPipe* inner, DSModule* module) : inner_(inner), module_(module)
{
    // The object stays usable without an inner pipe: getNext, seek and nextType return pending_,
    // and clone gives null.
    if (!inner_)
        pending_ = makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
}

DSModulePipe::~DSModulePipe()
{
    // The wrapper owns the inner pipe but not the module, whose record belongs to the tables.
    delete inner_;
    if (module_)
        module_->release();
}

Error DSModulePipe::getNext(Metaobj*& next)
{
    next = nullptr;
    if (!inner_)
        return pending_;
    return withSite(inner_->getNext(next), VEXA_UNIT, __LINE__);
}

Error DSModulePipe::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (!inner_)
        return pending_;
    return withSite(inner_->seek(offset, origin, position), VEXA_UNIT, __LINE__);
}

Error DSModulePipe::nextType(std::uint32_t& type)
{
    type = 0;
    if (!inner_)
        return pending_;
    return withSite(inner_->nextType(type), VEXA_UNIT, __LINE__);
}

MOPipe* DSModulePipe::clone()
{
    if (isError(pending_) || !inner_)
        return nullptr;
    MOPipe* innerClone = inner_->clone();
    if (!innerClone)
        return nullptr;
    auto* copy = new DSModulePipe(innerClone, module_);
    if (!copy) {
        delete innerClone;
        return nullptr;
    }
    if (module_)
        LoadFormatModule(*module_);
    return copy;
}

} // namespace vexa
