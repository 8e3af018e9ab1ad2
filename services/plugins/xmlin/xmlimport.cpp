// services/plugins/xmlin/xmlimport.cpp — QanXMLIn, the XML import chain: the
// reader, filter, selection and storage stages run in order over one parser
// document, as the XML import settings say, with the plug-ins they name
// before and after each stage.
//
// Every call keeps its own state (settings, document, input folder, stage
// modules): imports on several threads do not meet. A reader or storage
// stage that fails, a stage module that cannot be loaded and a plug-in that
// fails make the import's result a failure; the chain still runs on where
// its settings say so.

#include "library/plugin/vyxdmplg.h"
#include "library/plugin/vyxxmlplugin.h"
#include "services/plugins/xmlcommon/xmlcommon.h"

#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "platform/xml/xmldom.h"

#include <cstring>
#include <filesystem>
#include <string>

using namespace xmlplg;

namespace {

// Checks the caller's arguments, then builds one Chain whose run() reads the settings record and
// walks the stage numbers upward from reader to storage. runStage takes each enabled block through
// its before plug-ins, the choice between a named processor and the default module, and its after
// plug-ins. The stages meet in the chain's members: the parser document, the folder that the
// reader stage leaves for storage, and a failure flag that is set but never cleared. Only a reader
// that returns an error ends the walk early.
QanTraceLog& trace()
{
    static QanTraceLog log("QanXMLIn");
    return log;
}

constexpr UINT kChainStarts = 15700;
constexpr UINT kPluginMissing = 15750;
constexpr UINT kPluginFailed = 15751;

// The values index kStages and, up to kSelection, the settings' groups array; run() also counts
// through them, so they must stay consecutive and in running order.
enum Stage { kReader = 0, kFilter = 1, kSelection = 2, kStorage = 3 };

// The texts and default module of a stage.
struct StageTexts {
    UINT before;
    UINT byDefault;
    UINT named;
    UINT after;
    UINT missing;
    const char* module;
    const char* entry;
};
// Rows stand in the order of Stage. The filter row has no module, entry or missing text because
// runStage returns before it would use them.
constexpr StageTexts kStages[] = {
    {15711, 15712, 15713, 15714, 15715, "QanInRdr.dll", "vyxxml_xmlRead"},
    {15720, 15721, 15722, 15723, 0, nullptr, nullptr},
    {15730, 15731, 15732, 15733, 15734, "QanInSel.dll", "vyxxml_xmlSelect"},
    {15740, 15741, 15742, 15743, 15744, "QanInStr.dll", "vyxxml_xmlStore"},
};

// Tested against a block's dwFlags: 3 & 1 is 1, so the stage runs; 2 & 1 is 0, so it is skipped
// along with its plug-ins.
constexpr DWORD kStageRuns = 1u << 0;

// Storage keeps its block in lastGroup, outside the groups array, so kStorage must never be used
// as an index there.
const XmlImportGroup& blockOf(const XMLImportCfg& cfg, int stage)
{
    return stage == kStorage ? cfg.lastGroup : cfg.groups[stage].group;
}

// A stage module loaded for one stage, freed when it goes.
class StageModule {
public:
    // The address of trace, a function of this library, tells the loader which module is asking.
    explicit StageModule(const char* file)
        : module_(vyxutil_fileLoadDLL(file, plat::moduleOfAddress(reinterpret_cast<const void*>(&trace))))
    {
    }
    ~StageModule()
    {
        if (module_)
            plat::unloadModule(module_);
    }
    // A copy would unload the same handle a second time.
    StageModule(const StageModule&) = delete;
    StageModule& operator=(const StageModule&) = delete;
    explicit operator bool() const { return static_cast<bool>(module_); }
    // The returned pointer is usable only while this StageModule lives. Callers name the function
    // type themselves and test the result for null.
    template <class Entry>
    Entry entry(const char* name) const
    {
        return plat::moduleFunction<Entry>(module_, name);
    }

private:
    plat::ModuleHandle module_;
};

class Chain {
public:
    Chain(ClientLib* lib, const Status& status, std::string input, std::string second)
        : lib_(lib), status_(status), input_(std::move(input)), second_(std::move(second)),
          libType_(libraryType(lib)), settings_(libType_, vyxDmObjTypeXMLImportCfg),
          plugin_(libType_, vyxDmObjTypePluginCfg), document_(plat::XmlDocumentRef::adopt(plat::XmlDocument::create()))
    {
    }
    HRESULT run(const std::string& settingsName);

private:
    void runPlugins(int stage, const NameTriple& names, UINT text);
    void runStage(int stage, const XmlImportGroup& block, bool* stop);

    ClientLib* lib_;
    // Held by reference, so the Status must outlive the chain; vyxxml_xmlImport declares it first
    // for that reason.
    const Status& status_;
    std::string input_;
    std::string second_;
    // Must stay declared before settings_ and plugin_: members are initialized in declaration
    // order, and both records are built from it.
    LONG libType_;
    Record settings_;
    Record plugin_;
    plat::XmlDocumentRef document_;
    // Set by the default reader and passed to the default storage module. It stays empty if the
    // reader stage is off or names a processor.
    std::string inputFolder_;
    bool failed_ = false;
};

void Chain::runPlugins(int stage, const NameTriple& names, UINT text)
{
    // An empty slot is skipped and does not end the list, so names in the first and third slots
    // both run.
    for (const char* slot : {names[0], names[1], names[2]}) {
        const std::string name = fieldText(slot, kNameSize);
        if (name.empty())
            continue;
        status_.report(text, {name});
        if (stage == kFilter)
            continue;   // the filter's plug-ins are named only
        // One record serves all plug-ins in turn, so it is initialized again before the next
        // configuration is read into it.
        vyxdmobj_ObjectInitialize(plugin_.get(), libType_, vyxDmObjTypePluginCfg, nullptr);
        if (readCached(plugin_, lib_, vyxDmObjTypePluginCfg, name) != S_OK) {
            status_.report(kPluginMissing, {name});
            if (stage == kStorage)
                plat::traceError(trace(), __FILE__, __LINE__, "Client read object not a success");
            failed_ = true;
            continue;
        }
        const HRESULT hr = vyxdmplg_processPluginCfg(nullptr, 0, &plugin_.as<PluginCfg>(), lib_, 1, nullptr, nullptr,
                                                     status_.context());
        // Any result but S_OK counts as a failure, S_FALSE included; the remaining slots still
        // run.
        if (hr != S_OK) {
            status_.report(kPluginFailed, {name});
            if (stage == kStorage)
                plat::tracef(trace(), plat::kTraceDetail, "The plug-in %s failed", name.c_str());
            failed_ = true;
        }
        vyxdmobj_ObjectFree(plugin_.get());
    }
}

void Chain::runStage(int stage, const XmlImportGroup& block, bool* stop)
{
    const StageTexts& texts = kStages[stage];
    runPlugins(stage, block.names1, texts.before);
    const std::string processor = fieldText(block.achName);
    // A named processor takes the place of the default module: its name is reported, no module is
    // loaded, and the after plug-ins follow.
    if (!processor.empty()) {
        status_.report(texts.named, {processor});
        runPlugins(stage, block.names2, texts.after);
        return;
    }
    status_.report(texts.byDefault);
    if (stage == kFilter) {
        runPlugins(stage, block.names2, texts.after);
        return;
    }
    // Lives until runStage returns, so the module stays loaded while the after plug-ins run.
    StageModule module(texts.module);
    if (!module) {
        status_.report(texts.missing, {texts.module});
        failed_ = true;
        return;
    }
    const auto& cfg = settings_.as<XMLImportCfg>();
    int result = 0;
    switch (stage) {
    case kReader: {
        // A missing entry point fails the import but leaves stop unset, so later stages still run,
        // over a document nothing was read into.
        const auto read = module.entry<VyxXmlReadEntry>(texts.entry);
        if (!read) {
            plat::traceError(trace(), __FILE__, __LINE__, "lpfnXMLRead is NULL");
            failed_ = true;
            return;
        }
        const std::filesystem::path folder = std::filesystem::path(input_).parent_path();
        // For "in/a.xml" this gives "in/"; for a bare "a.xml" it gives an empty string.
        inputFolder_ = folder.empty() ? std::string() : folder.string() + "/";
        // The reader takes lValue as its validation mode. It releases the document pointer on its
        // way out, so it is given share() and not the chain's own reference.
        result = read(lib_, status_.context(), status_.callback(), input_.c_str(), second_.c_str(),
                      reinterpret_cast<const DWORD*>(&cfg.groups[kReader].lValue), document_.share());
        if (result != 0) {
            failed_ = true;
            *stop = true;   // no after plug-ins, no later stage
            return;
        }
        break;
    }
    case kSelection: {
        const auto select = module.entry<VyxXmlSelectEntry>(texts.entry);
        if (!select) {
            failed_ = true;
            return;
        }
        // The call's outcome is not examined, so selection fails an import only through its
        // module, its entry point or its plug-ins.
        select(lib_, status_.context(), status_.callback(),
               reinterpret_cast<const DWORD*>(&cfg.groups[kSelection].lValue), document_.share());
        break;
    }
    case kStorage: {
        const auto store = module.entry<VyxXmlStoreEntry>(texts.entry);
        if (!store) {
            failed_ = true;
            return;
        }
        result = store(lib_, status_.context(), status_.callback(), cfg.achName, document_.share(),
                       inputFolder_.c_str());
        // Unlike a reader error, this still lets the after plug-ins run.
        if (result != 0)
            failed_ = true;
        break;
    }
    default: break;
    }
    runPlugins(stage, block.names2, texts.after);
}

HRESULT Chain::run(const std::string& settingsName)
{
    // The constructor has no result to return, so records or a document that could not be made are
    // caught here.
    if (!settings_ || !plugin_ || !document_)
        return E_OUTOFMEMORY;
    if (readCached(settings_, lib_, vyxDmObjTypeXMLImportCfg, settingsName) != S_OK) {
        plat::traceError(trace(), __FILE__, __LINE__, "error occured while reading object");
        return E_FAIL;
    }
    status_.report(kChainStarts, {settingsName});
    // Refers into settings_, which must stay unchanged during the walk; plug-in configurations are
    // read into plugin_ instead.
    const auto& cfg = settings_.as<XMLImportCfg>();
    for (int stage = kReader; stage <= kStorage; ++stage) {
        const XmlImportGroup& block = blockOf(cfg, stage);
        if (!(block.dwFlags & kStageRuns))
            continue;
        bool stop = false;
        runStage(stage, block, &stop);
        if (stop)
            break;
    }
    return failed_ ? E_FAIL : S_OK;
}

} // namespace

QAN_EXPORT_C int vyxxml_xmlImport(ClientLib* lib, plat::HWND context, VyxXmlStatusCallback status,
                                  const char* inputFile, const char* secondFile, const char* settingsName)
{
    plat::TraceScope scope(trace(), "vyxxml_xmlImport");
    HRESULT hr = E_FAIL;
    // Null file names are accepted and become empty strings, which the default reader rejects.
    if (lib && settingsName) {
        try {
            const Status report(context, status);
            Chain chain(lib, report, inputFile ? fieldText(inputFile, kPathChars) : std::string(),
                        secondFile ? fieldText(secondFile, kPathChars) : std::string());
            hr = chain.run(fieldText(settingsName, kNameSize - 1));
        } catch (...) {
            plat::traceError(trace(), __FILE__, __LINE__, "ERROR: exception in the XML import");
            hr = E_FAIL;
        }
    }
    plat::tracef(trace(), plat::kTraceDetail, "Returning : %d", static_cast<int>(hr));
    return hr;
}
