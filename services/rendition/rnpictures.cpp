// services/rendition/rnpictures.cpp — thumbnail and TIF renditions: the
// snapshot renderer QanPScrn started once per picture with its command file
// pscrncmd.ini, thumbnails packed into one ".Dix" set stored with the source
// document, a TIF handed to the outputs; and the starting of outside
// programs that the PDF rendition shares.

#include "services/rendition/rnpictures.h"

#include "services/common/vyx3scmn.h"

#include "core/objects/session/docprofile.h"
#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/fileprogram.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace rn {

namespace {

constexpr const char* kViewerProgram = "avwin.exe";
constexpr const char* kRendererProgram = "QanPScrn";
constexpr const char* kCommandFileName = "pscrncmd.ini";
constexpr const char* kCommandSection = "PScrnCmd";
constexpr int kRendererSeconds = 300;
constexpr DWORD kEndGraceMs = 5000;
constexpr LONG kRenditionCmd = 52;
constexpr LONG kRenditionAdd = 1;
constexpr LONG kThumbnailKind = 20;
constexpr int kTifDefaultSide = 400;

void write(const std::string& commandFile, const KeyValues& keys)
{
    std::vector<plat::ProfileWrite> writes;
    for (const auto& [key, value] : keys)
        writes.push_back({kCommandSection, key, value});
    plat::profileWriteStrings(writes, commandFile.c_str());
}

// Runs the renderer on the command file; true when the picture is there
// and complete.
bool renderPicture(const std::string& renderer, const std::string& commandFile, const std::string& picture)
{
    std::error_code ec;
    fs::remove(picture, ec);   // a picture of an earlier run is no answer
    executeApplication(renderer, {commandFile}, kRendererSeconds);
    if (!fs::exists(picture, ec))
        return false;
    return vyx3scmn_delayUntilFileDone(picture.c_str(), -1, -1, vyxrnprc_serviceCheckForStop) == S_OK;
}

HRESULT storeThumbnails(const std::string& archive, RequestWork& w)
{
    post(12337, 0);
    Object cmd(libTypeOf(w.lib()), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kRenditionCmd;
    cmdField<LONG>(&c, kCmdArgs) = kThumbnailKind;
    cmdField<LONG>(&c, kCmdArgs + 4) = kRenditionAdd;
    vyxutil_utlSafeStrcpy(cmdText(&c, kDmCmdLocalFile), 261, archive.c_str());
    std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
    const HRESULT hr = docCmd(&c, w.lib());
    if (FAILED(hr)) {
        const std::string error = errorTextOf(&c);
        if (!error.empty())
            post(12369, 1, error.c_str());
    }
    return hr;
}

} // namespace

DWORD executeApplication(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_executeApplication");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string shown = "\"" + program + "\"";
    for (const std::string& a : arguments)
        shown += " " + a;
    if (shown.size() > 512)
        shown.resize(512);
    post(12362, 0, shown.c_str());
    // The program's status records to the session's window are taken as they
    // come, as a wait that pumps the session's messages takes them.
    const ProgramRun run = runWithTimeLimit(argv, timeoutSeconds, kEndGraceMs, vyxservc_StatusWindowReadyHandle(),
                                            [] { vyxservc_CheckForShutdown(0); });
    if (run.startError) {
        post(12392, 0, static_cast<unsigned>(run.startError), shown.c_str());
        QAN_TRACE_ERROR(processLog(), "CreateProcess failed.");
        return run.startError;
    }
    if (run.timedOut) {
        // A program past its time is ended, not left running.
        post(40402, 0, shown.c_str());
        QAN_TRACE_ERROR(processLog(), "The program did not end in time.");
        lastExitCode() = run.exitCode ? run.exitCode : 1;
        return 0;
    }
    const DWORD code = run.exitCode;
    if (code != 0)
        post(40403, 1, static_cast<unsigned>(code), shown.c_str());
    lastExitCode() = code;
    return 0;
}

DWORD& lastExitCode()
{
    static thread_local DWORD code = 0;
    return code;
}

HRESULT buildPScrnPath(std::string& path)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_BuildPScrnPath");
    char viewer[261] = {};
    std::string folder;
    if (SUCCEEDED(vyxutil_fileGetExecutablePathFromRegistry(viewer, kViewerProgram)) && viewer[0])
        folder = fs::path(viewer).parent_path().string();
    // Without a registered viewer, this installation's own viewer control
    // and renderer in the module folder.
    if (folder.empty())
        folder = plat::moduleFolder();
    path = (fs::path(folder) / kRendererProgram).string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        post(12122, 0, 2u, path.c_str());
        QAN_TRACE_ERROR(processLog(), "File not found.");
        return plat::hresultFromWin32(2);
    }
    return S_OK;
}

HRESULT generateThumbnails(const std::string& sourceFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generateThumbnailRenditions");
    std::string renderer;
    if (const HRESULT hr = buildPScrnPath(renderer); FAILED(hr))
        return hr;
    const fs::path sourceFolder = fs::path(sourceFile).parent_path();
    const std::string commandFile = (sourceFolder / kCommandFileName).string();
    char folder[261] = {};
    if (FAILED(vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, sourceFolder.c_str())))
        return E_FAIL;
    const ThumbnailPlan plan = thumbnailPlan(w.cfg->rendition.type2.dwOptions, w.cfg->rendition.type2.dwFlags);
    write(commandFile, thumbnailCommonKeys(sourceFile, plan));
    const auto pictureName = [&](LONG archive, LONG layout, LONG section) {
        char name[261] = {};
        vyxdmobj_DocIdBuildThumbnailFileName(name, sizeof name, folder, archive, layout, section, &w.request->docId);
        return std::string(name);
    };
    int made = 0;
    bool stopped = false;
    if (plan.whole) {
        post(12333, 0);
        const std::string picture = pictureName(0, 0, 0);
        write(commandFile, {{"NumSections", "1"}, {"Section", "1"}, {"OutputFile", picture}});
        if (renderPicture(renderer, commandFile, picture))
            ++made;
        else if (fs::exists(picture) && serviceStopping())
            stopped = true;
    }
    if (!stopped && plan.sections > 0) {
        const LONG layout = plan.sections == 4 ? 1 : plan.sections == 9 ? 2 : 3;
        write(commandFile, {{"NumSections", std::to_string(plan.sections)}});
        for (int k : plan.sectionRuns) {
            if (serviceStopping()) {
                stopped = true;
                break;
            }
            post(12334, 0, k, plan.sections);
            const std::string picture = pictureName(0, layout, k);
            write(commandFile, {{"Section", std::to_string(k)}, {"OutputFile", picture}});
            if (renderPicture(renderer, commandFile, picture))
                ++made;
        }
    }
    HRESULT result = S_OK;
    if (!stopped && !serviceStopping()) {
        if (made == 0) {
            // No picture at all is a failed rendition, not a done one.
            post(40404, 0, sourceFile.c_str());
            QAN_TRACE_ERROR(processLog(), "The renderer made no thumbnail.");
            result = E_FAIL;
        } else {
            post(12336, 0);
            const std::string archive = pictureName(1, 0, 0);
            const std::string files = (fs::path(folder) / "*.*").string();
            if (SUCCEEDED(vyxutil_zipAddFileSpec(archive.c_str(), files.c_str(), 1)) && fs::exists(archive))
                storeThumbnails(archive, w);
        }
    }
    vyxutil_fileDeleteDirAndAllFiles(folder);
    return result;
}

HRESULT tifSizeFromProfile(int& width, int& height, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processTIFGetSizeDataFromDocProfile");
    post(11602, 0);
    Object profile(libTypeOf(w.lib()), vyxDmObjTypeDocProfile);
    const HRESULT hr = profile ? cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib()) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
        post(11648, 0, static_cast<unsigned>(hr));
        return hr;
    }
    const RendType1& settings = w.cfg->rendition.type1;
    const auto size = tifSizeFromRules(settings.entries, kRendFileEntryCount,
                                       [&](const std::string& name) { return profileValue(profile.get(), name); });
    if (!size)
        return E_FAIL;
    width = size->first;
    height = size->second;
    return S_OK;
}

HRESULT generateTif(std::string& tifFile, const std::string& sourceFile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_generateTIFRenditions");
    std::string renderer;
    if (const HRESULT hr = buildPScrnPath(renderer); FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "Build exe path failed.");
        return hr;
    }
    const RendType1& settings = w.cfg->rendition.type1;
    tifFile = withExtension(sourceFile, "TIF");
    int width = settings.lValue1, height = settings.lValue2;
    if (((settings.dwOptions >> 4) & 0x7) != 1)
        tifSizeFromProfile(width, height, w);
    if (width <= 0)
        width = kTifDefaultSide;
    if (height <= 0)
        height = kTifDefaultSide;
    const std::string commandFile = (fs::path(sourceFile).parent_path() / kCommandFileName).string();
    write(commandFile, tifKeys(sourceFile, tifFile, width, height, static_cast<int>(settings.dwOptions & 0xF)));
    if (!renderPicture(renderer, commandFile, tifFile) || serviceStopping())
        return serviceStopping() ? S_FALSE : E_FAIL;
    return vyxutil_fileExistsAndHaveExclusive(tifFile.c_str()) == S_OK ? S_OK : E_FAIL;
}

} // namespace rn
