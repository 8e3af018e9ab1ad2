// client/commands/deletecmd.cpp — the delete command (18): the selected
// documents deleted in the library in batches after a confirmation, with
// Cancel between batches; and the user-defined menu entries, which run the
// plug-in configuration they name.

#include "client/commands/doccmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"

using namespace clcmd;

namespace {

constexpr UINT kDeleteCaption = 2049;
constexpr UINT kDeleteQuestion = 1174;
constexpr UINT kDeleteOneQuestion = 1175;
constexpr UINT kDeleteSomeQuestion = 1176;
constexpr std::size_t kNamesInQuestion = 5;
constexpr DWORD kDefaultBatch = 50;
constexpr DWORD kCheckoutOptionFlags = flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3;

// The question names what goes: the file name of each document, the first
// few of a larger selection and how many more; the bare question only where
// a document has no file name to show. No is its default button: an Enter
// pressed out of habit keeps the documents.
int askBeforeDeleting(HWND window, const utlVyxList& docs)
{
    constexpr UINT kQuestion = plat::MB_YESNO | plat::MB_DEFBUTTON2 | plat::MB_ICONQUESTION;
    const DWORD total = vyxutil_utlVyxListHeldCount(&docs, sizeof(DocId));
    const auto* ids = static_cast<const DocId*>(docs.pArray.get());
    std::string names;
    for (DWORD i = 0; i < total; ++i) {
        const std::string name(ids[i].achFileName, strnlen(ids[i].achFileName, sizeof ids[i].achFileName));
        if (name.empty())
            return vyxdmmsg_dialogsDisplayMsg(window, resources(), kQuestion, kDeleteCaption, kDeleteQuestion);
        if (i < kNamesInQuestion)
            names += (i ? ", " : "") + name;
    }
    if (total == 1)
        return vyxdmmsg_dialogsDisplayMsg(window, resources(), kQuestion, kDeleteCaption, kDeleteOneQuestion,
                                          names.c_str());
    if (total > kNamesInQuestion)
        names += " and " + std::to_string(total - kNamesInQuestion) + " more";
    const std::string count = std::to_string(total);
    return vyxdmmsg_dialogsDisplayMsg(window, resources(), kQuestion, kDeleteCaption, kDeleteSomeQuestion,
                                      count.c_str(), names.c_str());
}

} // namespace

HRESULT vyxdeletecmd_cmdDelete(utlVyxList* /*refresh*/, utlVyxList* docs, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxdeletecmd_cmdDelete");
    if (!lib || !cmd || !docs || docs->dwNumInList == 0 || !docs->pArray.get())
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const bool silent = (cmdFlags(cmd) & flag::kSilent) != 0;
    if (!silent || (actionOptions2(cmd) & 0x1)) {
        if (askBeforeDeleting(window, *docs) != plat::IDYES)
            return S_OK;
    }

    const DWORD total = vyxutil_utlVyxListHeldCount(docs, sizeof(DocId));
    SHORT cancelled = 0;
    if (total > 1)
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    const DWORD perBatch = wordAt(cmd, kCmdDocsPerBatch) ? wordAt(cmd, kCmdDocsPerBatch) : kDefaultBatch;
    DWORD position = 0;
    HRESULT result = S_OK;
    while (position < total) {
        const DWORD start = position;
        utlVyxList batch{};
        if (const HRESULT hr = vyxutilcmd_multidocBuildProcessList(&batch, &position, perBatch, docs); hr != S_OK) {
            result = hr;
            break;
        }
        vyxutil_utlPeekMessage();
        if (cancelled == 1) {
            vyxdmobj_DocIdListFree(&batch);
            break;
        }
        setCmdFlags(cmd, 0, kCheckoutOptionFlags);
        result = vyxlbcmd_cmdProcessDocumentCmd(&batch, cmd, nullptr, silent ? 0 : 1, window, lib);
        // The ids the library returns take the places of the batch's.
        const DWORD back = std::min(vyxutil_utlVyxListHeldCount(&batch, sizeof(DocId)), total - start);
        std::memcpy(static_cast<DocId*>(docs->pArray.get()) + start, batch.pArray.get(), back * sizeof(DocId));
        vyxdmobj_DocIdListFree(&batch);
    }
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}

HRESULT vyxusercmd_cmdUserDefined(const MenuItem* item, utlVyxList* docs, HWND parent, DmCmd* /*cmd*/,
                                  ClientLib* lib, IVyxDmsDesktop* desktop)
{
    const plat::TraceScope scope(trace(), "vyxusercmd_cmdUserDefined");
    const std::string plugin = item ? fieldText(item, offsetof(MenuItem, area.achText65), 65) : std::string();
    if (plugin.empty()) {
        plat::tracef(trace(), plat::kTraceError, "'pMenuItem->u.userdefined.achPluginCfg' length <= '0'.");
        return E_FAIL;
    }
    const HWND window = ownerOr(parent);
    HRESULT result = E_FAIL;
    if (lib) {
        result = vyxdmplg_clientProcessPluginCfg(plugin.c_str(), docs, 1, window, lib);
    } else if (!desktop) {
        plat::tracef(trace(), plat::kTraceError, "'pIVyxDmsDesktop' = NULL.");
    } else {
        auto active = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(active.get()), 0, sizeof *active);
        if (vyxdsktpcmd_libraryGetClientLib(active.get(), nullptr, desktop) != S_OK) {
            plat::tracef(trace(), plat::kTraceError,
                         "Function 'vyxdsktpcmd_libraryGetClientLib' returned not successful.");
        } else {
            result = vyxdmplg_clientProcessPluginCfg(plugin.c_str(), docs, 1, window, active.get());
        }
        vyxdmobj_ClientLibFree(active.get());
    }
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}
