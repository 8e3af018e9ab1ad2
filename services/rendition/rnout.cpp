// services/rendition/rnout.cpp — the rendition by its type and what becomes
// of the file: each output configuration of the rendition configuration
// stores it in a library (rnlib.cpp) or copies it into a folder, adds it to
// the source's record when asked, and queues the notifications linked to the
// rendition configuration.

#include "services/rendition/rnpictures.h"

#include "services/common/vyx3scmn.h"

#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/ter/kwendo.h"
#include "platform/bstr.h"
#include "platform/killpoint.h"
#include "platform/procstat.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rn {

namespace {

constexpr LONG kDestinationLibrary = 1;
constexpr LONG kDestinationFolder = 2;
constexpr std::int32_t kNotificationFromRendition = 1;

// What the outputs of one list did.
struct OutputsDone {
    std::size_t stored = 0;
    std::size_t tried = 0;
};

bool stopping() { return vyxrnprc_serviceCheckForStop(0) != 0; }

HRESULT outputCfgList(std::vector<std::string>& names, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_outputCfgGetList");
    post(12340, 0);
    return linkedNames(names, vyxDmObjTypeRenditionCfg, text(w.cfg->hdr.achName), vyxDmObjTypeRenditionOutputCfg,
                       w.lib());
}

// Queues one notification request per notification configuration linked to
// the rendition configuration, for the new document or the request's own.
HRESULT queueNotifications(const DocId* newDocId, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processOutputCfgNotification");
    std::vector<std::string> links;
    HRESULT hr = linkedNames(links, vyxDmObjTypeRenditionCfg, text(w.cfg->hdr.achName), vyxDmObjTypeNotification,
                             w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The notification links could not be read.");
        return hr;
    }
    if (links.empty())
        return S_OK;
    RendRequest& r = *w.request;
    const DocId& docId = newDocId && !vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(newDocId)) ? *newDocId : r.docId;
    // Where the notification comes from: the rendition request and this
    // session, which the notification's texts may name.
    NotifyArea origin{};
    put(origin.common.achText1, text(requestUser(r)));
    put(origin.common.achText2, text(requestGroup(r)));
    put(origin.common.achText3, text(requestCfgName(r)));
    put(origin.common.achText4, w.session->processorName);
    origin.common.alValues[0] = requestProcessAfter(r);
    origin.common.alValues[1] = static_cast<LONG>(std::time(nullptr));
    origin.common.alValues[2] = requestTime(r);
    origin.common.alValues[3] = requestState(r);
    for (const std::string& name : links) {
        if (name.empty())
            continue;
        post(11595, 1, name.c_str());
        if (FAILED(vyx3scmn_QueueNotificationRequest(w.lib(), name.c_str(), &docId, kNotificationFromRendition,
                                                     &origin, requestUser(r), requestGroup(r), nullptr)))
            QAN_TRACE_ERROR(processLog(), "The notification request could not be added.");
    }
    return S_OK;
}

// The copying process as a part file names it: its id and its start time,
// since an id is given again once its process has ended.
struct PartFileOwner {
    long pid = 0;
    unsigned long long start = 0;
};

std::string partFileSuffix()
{
    const long self = static_cast<long>(::getpid());
    const std::optional<plat::ProcStat> stat = plat::readProcStat(self);
    return ".part" + std::to_string(self) + "-" + std::to_string(stat ? stat->start : 0);
}

// The owner a part file of a copy names (".<name>.part<pid>-<start>").
std::optional<PartFileOwner> partFileOwner(const std::string& name)
{
    const auto at = name.rfind(".part");
    if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at == 0)
        return std::nullopt;
    PartFileOwner owner;
    const char* end = name.data() + name.size();
    auto read = std::from_chars(name.data() + at + 5, end, owner.pid);
    if (read.ec != std::errc() || read.ptr == end || *read.ptr != '-' || owner.pid <= 0)
        return std::nullopt;
    read = std::from_chars(read.ptr + 1, end, owner.start);
    if (read.ec != std::errc() || read.ptr != end)
        return std::nullopt;
    return owner;
}

// A service killed between its copy and its rename leaves its part file in
// the folder; the next copy into that folder removes the part files whose
// process has ended (never those of a copy still under way), though another
// process may have that one's id by then.
void removeDeadPartFiles(const fs::path& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::optional<PartFileOwner> owner = partFileOwner(entry.path().filename().string());
        if (!owner || !entry.is_regular_file(ec))
            continue;
        if (!plat::processStillRuns(owner->pid, owner->start)) {
            std::error_code removed;
            fs::remove(entry.path(), removed);
        }
    }
}

// A file copied to a folder under a temporary name, then renamed, so that no
// half-copied file ever carries the rendition's name.
HRESULT copyWhole(const std::string& to, const std::string& from)
{
    std::error_code ec;
    const fs::path target(to);
    removeDeadPartFiles(target.parent_path());
    const fs::path part = target.parent_path() / ("." + target.filename().string() + partFileSuffix());
    // The output folder may be one others write to: whatever lies under the
    // part file's name (a link among them) is removed, not written through,
    // and the part file is made anew.
    fs::remove(part, ec);
    fs::copy_file(from, part, fs::copy_options::none, ec);
    if (!ec) {
        plat::killPoint("rendition-copied");
        fs::rename(part, target, ec);
    }
    if (ec) {
        fs::remove(part, ec);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT outputToFolder(std::string& stored, const std::string& renditionFile, const RenditionOutputCfg& output,
                       const DmObj* profile)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processOutputCfgToDirectory");
    const std::string configured = text(output.output.achPath);
    if (configured.empty())
        return E_FAIL;
    std::string refused;
    const auto folderNow = [&] {
        return outputFolder(
            configured,
            [](const std::string& t) {
                char buffer[513] = {};
                vyxutil_utlSafeStrcpy(buffer, sizeof buffer, t.c_str());
                vyxutil_utlExpandEnvVariablesInString(buffer, sizeof buffer);
                return std::string(buffer);
            },
            [&](const std::string& field) {
                char buffer[513] = {};
                vyxutil_utlSafeStrcpy(buffer, sizeof buffer, field.c_str());
                vyxdmobj_DocProfileModifyString(buffer, sizeof buffer, profile);
                return std::string(buffer);
            },
            &refused);
    };
    const auto refuse = [&] {
        post(12395, 1, refused.c_str(), configured.c_str());
        QAN_TRACE_ERROR(processLog(), "A property value leads out of the output folder.");
        return E_FAIL;
    };
    const auto folder = folderNow();
    if (!folder)
        return refuse();
    post(12356, 1, folder->c_str());
    std::string path = *folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += fs::path(renditionFile).filename().string();
    if (FAILED(vyxutil_fileCreatePathDirs(path.c_str()))) {
        post(12388, 1, path.c_str());
        QAN_TRACE_ERROR(processLog(), "Error creating output path.");
        return E_FAIL;
    }
    // Others may write to the output folder: a folder of a value's that
    // became a link leading out while the folders were made is seen now.
    if (!folderNow())
        return refuse();
    if (FAILED(copyWhole(path, renditionFile))) {
        post(12388, 1, path.c_str());
        QAN_TRACE_ERROR(processLog(), "The rendition could not be copied into the output folder.");
        return E_FAIL;
    }
    stored = path;
    return S_OK;
}

HRESULT declareWithNative(ClientLib* lib, const DmObj* libraryCfg, const DocId& source, const DocId& added)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processDeclareWithNative");
    using AddToRecord = HRESULT (*)(IVyxDmsLibrary*, const LibSession*, const LibCfg*, const DocId*, const DocId*,
                                    BSTR*);
    plat::ModuleHandle ter = plat::loadModule("QanTeR.dll");
    if (!ter)
        ter = plat::loadModuleBeside(reinterpret_cast<const void*>(&declareWithNative), "QanTer");
    if (!ter) {
        QAN_TRACE_ERROR(processLog(), "Unable to load dll.");
        return E_FAIL;
    }
    const auto add = plat::moduleFunction<AddToRecord>(ter, "kwendo_AddToExistingRecord");
    if (!add) {
        QAN_TRACE_ERROR(processLog(), "Unable to find function within DLL.");
        plat::unloadModule(ter);
        return E_FAIL;
    }
    BSTR answer = nullptr;
    const HRESULT hr = add(nullptr, &lib->session, reinterpret_cast<const LibCfg*>(libraryCfg), &source, &added, &answer);
    if (hr != 0)
        QAN_TRACE_ERROR(processLog(), "Add to existing record failed.");
    if (answer)
        plat::SysFreeString(answer);
    plat::unloadModule(ter);
    return hr;
}

// vyxrnprc_processOutputCfgList.
HRESULT processOutputs(OutputsDone& done, const std::string& renditionFile, const std::vector<std::string>& outputs,
                       RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processOutputCfgList");
    const LONG libType = libTypeOf(w.lib());
    Object libraryCfg(libType, vyxDmObjTypeLibCfg, "Library Configuration");
    HRESULT hr = libraryCfg ? cfgRead(libraryCfg.get(), w.lib(), true) : E_OUTOFMEMORY;
    if (FAILED(hr))
        return hr;
    post(11602, 0);
    Object profile(libType, vyxDmObjTypeDocProfile);
    hr = cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
        post(11648, 0, static_cast<unsigned>(hr));
        return hr;
    }
    HRESULT previous = S_OK;
    for (const std::string& name : outputs) {
        ++done.tried;
        Object output(libType, vyxDmObjTypeRenditionOutputCfg, name.c_str());
        bool read = output && SUCCEEDED(cfgRead(output.get(), w.lib(), true));
        // Caches hold an output into another library without its login's
        // password: that one is read from the library itself.
        if (read && (output.as<RenditionOutputCfg>().dwFlags & 0x7) == kDestinationLibrary &&
            (output.as<RenditionOutputCfg>().output.type1.dwOptions & 1u) == 0)
            read = SUCCEEDED(cfgRead(output.get(), w.lib(), false));
        if (!read) {
            QAN_TRACE_ERROR(processLog(), "The output configuration could not be read.");
            previous = E_FAIL;
            continue;
        }
        post(12350, 0, name.c_str());
        const auto& out = output.as<RenditionOutputCfg>();
        DocId newId{};
        HRESULT stored = E_FAIL;
        switch (static_cast<LONG>(out.dwFlags & 0x7)) {
        case kDestinationLibrary:
            stored = storeAsNewDocument(&newId, renditionFile, out, profile.get(), w);
            if (SUCCEEDED(stored) && (static_cast<DWORD>(w.request->lValue3) & kRequestDeclare))
                declareWithNative(w.lib(), libraryCfg.get(), w.request->docId, newId);
            break;
        case kDestinationFolder: {
            std::string path;
            stored = outputToFolder(path, renditionFile, out, profile.get());
            break;
        }
        default:
            // Nothing is stored; its notifications follow the output before it.
            stored = previous;
            break;
        }
        const LONG destination = static_cast<LONG>(out.dwFlags & 0x7);
        if (SUCCEEDED(stored)) {
            if (destination == kDestinationLibrary || destination == kDestinationFolder)
                ++done.stored;
            post(11593, 0);
            queueNotifications(destination == kDestinationLibrary ? &newId : nullptr, w);
        }
        previous = stored;
    }
    return S_OK;
}

// The output configurations; false (posted) when there are none.
bool readOutputs(std::vector<std::string>& outputs, RequestWork& w)
{
    outputCfgList(outputs, w);
    if (!outputs.empty())
        return true;
    plat::tracef(processLog(), plat::kTraceDetail, "No output cfgs defined.");
    post(12380, 0, text(w.cfg->hdr.achName).c_str());
    return false;
}

// The outputs of a generator's file; none configured fails.
HRESULT toOutputs(OutputsDone& done, const std::string& renditionFile, RequestWork& w, bool* stopped)
{
    *stopped = false;
    std::vector<std::string> outputs;
    if (!readOutputs(outputs, w))
        return E_FAIL;
    if (stopping()) {
        *stopped = true;
        return S_OK;
    }
    const HRESULT hr = processOutputs(done, renditionFile, outputs, w);
    if (FAILED(hr))
        return hr;
    // Every output failing is a failure of the rendition, not a success.
    return done.stored == 0 ? E_FAIL : S_OK;
}

HRESULT deleteDocument(const DocId& id, ClientLib* lib)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_cmdDeleteDocId");
    constexpr LONG kDelete = 18;
    Object cmd(libTypeOf(lib), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    cmd.as<DmCmd>().cmdId = kDelete;
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &id);
    const HRESULT hr = docCmd(&cmd.as<DmCmd>(), lib, &ids);
    vyxdmobj_DocIdListFree(&ids);
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The source document could not be deleted.");
        post(12369, 1, errorTextOf(&cmd.as<DmCmd>()).c_str());
    }
    return hr;
}

HRESULT generateNative(const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generateNativeRenditions");
    OutputsDone done;
    bool stopped = false;
    const HRESULT hr = toOutputs(done, documentFile, w, &stopped);
    if (stopped)
        return S_OK;
    // The source goes only once every output holds its copy.
    constexpr DWORD kDeleteSource = 1u << 0;
    if (SUCCEEDED(hr) && (w.cfg->rendition.dwType6Flags & kDeleteSource) && done.stored == done.tried)
        deleteDocument(w.request->docId, w.lib());
    return hr;
}

HRESULT generateUserDefined(const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generateUserDefinedRenditions");
    post(12370, 0);
    // The plug-in names the file it made in the request's own working
    // folder; a fixed default name could be a stale file of another run.
    char path[261] = {};
    const fs::path working = fs::path(documentFile).parent_path();
    const std::string fresh = (working / ("rendition-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::time(nullptr)) + ".out")).string();
    vyxutil_utlSafeStrcpy(path, sizeof path, fresh.c_str());
    if (processCallback(w, 4, path, sizeof path) != 0) {
        QAN_TRACE_ERROR(processLog(), "vyxrnprc_processCallback() failed.");
        return E_FAIL;
    }
    if (stopping())
        return S_OK;
    if (!fs::is_regular_file(path)) {
        QAN_TRACE_ERROR(processLog(), "User defined output file not found.");
        post(12394, 0, path);
        return E_FAIL;
    }
    OutputsDone done;
    bool stopped = false;
    return toOutputs(done, path, w, &stopped);
}

HRESULT generateXmlPublish(RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generateXMLPublishRenditions");
    std::vector<std::string> outputs;
    if (!readOutputs(outputs, w))
        return E_FAIL;
    if (stopping())
        return S_OK;
    post(12367, 0);
    const RendType7& settings = w.cfg->rendition.type7;
    std::string exportName = text(settings.achName1);
    if ((settings.dwOptions & 0x3) == 1) {
        Object profile(libTypeOf(w.lib()), vyxDmObjTypeDocProfile);
        const HRESULT hr = cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib());
        if (FAILED(hr)) {
            QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
            post(11648, 0, static_cast<unsigned>(hr));
            return hr;
        }
        exportName = profileValue(profile.get(), exportName);
    }
    Object exportCfg(libTypeOf(w.lib()), vyxDmObjTypeXMLExportCfg, exportName.c_str());
    const HRESULT hr = exportCfg ? cfgRead(exportCfg.get(), w.lib(), true) : E_OUTOFMEMORY;
    if (FAILED(hr))
        QAN_TRACE_ERROR(processLog(), "vyxrnprc_cfgRead() failed.");
    return hr;
}

// A generator whose file goes to the outputs: the outputs are read first,
// so that nothing is made for a configuration without any.
HRESULT generateToOutputs(RequestWork& w, const std::function<HRESULT(std::string&)>& generate)
{
    std::vector<std::string> outputs;
    if (!readOutputs(outputs, w))
        return E_FAIL;
    if (stopping())
        return S_OK;
    std::string file;
    HRESULT hr = generate(file);
    if (hr == S_FALSE)   // a stop: the request stays
        return S_OK;
    if (FAILED(hr))
        return hr;
    OutputsDone done;
    hr = processOutputs(done, file, outputs, w);
    if (FAILED(hr))
        return hr;
    return done.stored == 0 ? E_FAIL : S_OK;
}

} // namespace

HRESULT processRendition(const std::string& documentFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processRendition");
    if (stopping())
        return E_FAIL;
    post(12332, 0);
    switch (renditionType(*w.cfg)) {
    case kTypePdf:
        return generateToOutputs(w, [&](std::string& file) { return generatePdf(file, documentFile, w); });
    case kTypeTif:
        return generateToOutputs(w, [&](std::string& file) { return generateTif(file, documentFile, w); });
    case kTypeThumbnail: return generateThumbnails(documentFile, w);
    case kTypeUserDefined: return generateUserDefined(documentFile, w);
    case kTypeNative: return generateNative(documentFile, w);
    case kTypeXmlPublish: return generateXmlPublish(w);
    default: return E_FAIL;
    }
}

} // namespace rn
