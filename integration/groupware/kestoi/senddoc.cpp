// integration/groupware/kestoi/senddoc.cpp — SendDoc, AttachDoc and
// ImportDoc: mail sent after saving it, its stored attachments replaced by a
// library pointer file; library documents attached as copies or one pointer
// file; a whole groupware document brought back from the library.

#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/filedir.h"
#include "platform/bstr.h"
#include "platform/file.h"
#include "platform/tracelog.h"

#include <cstring>
#include <filesystem>

namespace kestoi {
namespace {

namespace fs = std::filesystem;

constexpr UINT kNotAGroupwareFile = 14119, kNoRecipients = 14120;
constexpr UINT kStatusSavingMail = 14130, kStatusSending = 14136, kStatusMailHeading = 14139;
constexpr UINT kAttachFailed = 14151, kImportFailed = 14158, kSendFailed = 14159,
               kLinkFailed = 14165;
constexpr UINT kSendToItem = 18043, kRecipientsItem = 18143, kAttachItem = 18037;
constexpr std::size_t kClosingEntryMost = 270, kFileNamesMost = 10239, kFolderMost = 260;
constexpr uint32_t kCopyContent = 0x09, kCopyPointerFile = 0x49, kCopyForImport = 0x0B;
constexpr uint32_t kMostPicked = 50;
constexpr int kEmbeddedFileType = 1454;

// The user's own temporary folder: pointer files get names anyone can
// foresee, which in a folder shared with other users could be their links.
std::string temporaryFolder()
{
    std::string folder = plat::tempFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool storedInLibrary(const AttachmentEntry& a)
{
    static const DocId none{};
    return std::memcmp(&a.docId, &none, sizeof none) != 0;
}

// One copy operation (10) of the integration API with its u.doc fields.
struct CopyOperation : Operation {
    CopyOperation(HWND window, uint32_t flags, const std::string& fileSpec, const std::string& folder, uint32_t most)
        : Operation(vyxAppIntOpCmdCopy, window)
    {
        op.u.doc.opFlags = flags;
        putText(op.u.doc.achFileSpec, fileSpec);
        putText(op.u.doc.achPrompt, folder);
        op.u.doc.closeChoice = -1;
        op.u.doc.maxDocs = most;
    }
    std::string file(uint32_t i)
    {
        VyxAppIntDoc* e = entry(i);
        return e ? fieldText(e->achFileSpec, sizeof e->achFileSpec) : std::string();
    }
};

}  // namespace

std::string closingTextOf(const std::vector<const AttachmentEntry*>& linked)
{
    std::string text = "(";
    for (const AttachmentEntry* a : linked)
        text += ("[" + a->source + "] ").substr(0, kClosingEntryMost);
    return text + ") ";
}

// ---- Sending ---------------------------------------------------------------------------------

HRESULT processAttachment(SaveOptions& options, IDispatch* target, IDispatch* workspace, HWND window)
{
    const AttachmentEntry* first = nullptr;
    for (const AttachmentEntry& a : options.attachments)
        if (a.selected && first == nullptr)
            first = &a;
    if (first == nullptr)
        return S_OK;
    const std::string itemName = first->itemName;
    // Only what reached the library is linked and taken off the copy: an
    // attachment whose save failed stays on the mail.
    std::vector<const AttachmentEntry*> linked;
    for (const AttachmentEntry& a : options.attachments)
        if (a.selected && storedInLibrary(a))
            linked.push_back(&a);
    if (linked.empty())
        return S_OK;
    const int32_t running = api().desktopIsRunning();
    if (running >= -3 && running <= -1)
        return running;

    CopyOperation op(window, kCopyPointerFile, {}, temporaryFolder(), kMostPicked);
    op.op.callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
    for (const AttachmentEntry* a : linked) {
        VyxAppIntDoc e;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.docId, &a->docId, sizeof a->docId);
        putText(e.achLibrary, options.library);
        op.add(e, nullptr);
    }
    const HRESULT r = op.run();
    if (r != 0) {
        if (r != kUserCancelled)
            markFailureShown();
        return r == kUserCancelled ? S_OK : asHresult(r);
    }
    const std::string pointerFile = op.file(0);
    if (pointerFile.empty())
        return S_OK;
    const fs::path path(pointerFile);
    const std::string closing = closingTextOf(linked);

    HRESULT hr = S_OK;
    {
        const plat::Variant item = textArg(itemName);
        hr = insertAttachment(path.filename().string(), path.parent_path().string(), target, workspace, item, closing.c_str());
    }
    if (FAILED(hr)) {
        plat::tracef(traceLog(), plat::kTraceError, "Insert attachement failed . [HRESULT: 0x%X]", static_cast<unsigned>(hr));
    } else if (field(options.flags, kSentAttachments) == kYes) {
        Dispatch item;
        std::vector<plat::Variant> a;
        a.push_back(textArg(itemName));
        std::string type;
        if (SUCCEEDED(hr = callObject(target, "GetFirstItem", &item, std::move(a))) && item.get() &&
            SUCCEEDED(hr = getText(item.get(), "Type", &type, 15)) && type == "1") {
            plat::Variant objects;
            if (SUCCEEDED(hr = getProperty(item.get(), "EmbeddedObjects", &objects))) {
                std::vector<plat::Variant> files = arrayElements(objects);
                // The last one is the pointer file just added.
                for (std::size_t i = 0; SUCCEEDED(hr) && i + 1 < files.size(); ++i) {
                    Dispatch file;
                    if (FAILED(hr = getDispatchFromVariant(file.out(), &files[i])))
                        break;
                    std::string fileType, source;
                    if (FAILED(hr = getText(file.get(), "Type", &fileType, 15)) ||
                        FAILED(hr = getText(file.get(), "Source", &source, 260)))
                        break;
                    if (fileType != std::to_string(kEmbeddedFileType))
                        continue;
                    for (const AttachmentEntry* l : linked)
                        if (sameTextIgnoringCase(l->source, source)) {
                            hr = callObject(file.get(), "Remove", nullptr, {});
                            break;
                        }
                }
            }
        }
    }
    if (SUCCEEDED(hr)) {
        std::vector<plat::Variant> save;
        save.push_back(missingArg());
        save.push_back(plat::Variant::ofBool(false));
        save.push_back(plat::Variant::ofBool(true));
        hr = callObject(target, "Save", nullptr, std::move(save));
    }
    std::error_code ec;
    fs::remove(path, ec);
    if (FAILED(hr) && !failureShown())
        showError(window, hr, kLinkFailed);
    return hr;
}

HRESULT sendOneDoc(OptionsArray& options, const AppIntegrationCfg& cfg, const std::string& library, IDispatch* workspace,
                   IDispatch* document, const VARIANT& fieldName, bool several, bool fieldGiven, HWND window)
{
    char recipients[kItemValueSize + 1] = {};
    // A mail without the item has no recipients there: it is told so, not
    // failed as an unreadable item.
    const auto readRecipients = [&](UINT item) -> HRESULT {
        const std::string name = rscText(item, 63);
        plat::Variant has;
        std::vector<plat::Variant> a;
        a.push_back(textArg(name));
        HRESULT r = callMethod(document, "HasItem", &has, 1, a.data());
        if (SUCCEEDED(r) && has.vt == VT_BOOL && has.boolVal != 0)
            r = getItemValue(recipients, sizeof recipients, name.c_str(), document);
        return r;
    };
    HRESULT hr = readRecipients(kSendToItem);
    if (SUCCEEDED(hr) && recipients[0] == '\0')
        hr = readRecipients(kRecipientsItem);
    if (FAILED(hr))
        return hr;
    if (recipients[0] == '\0') {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kCaption, kNoRecipients);
        return S_OK;
    }
    int index = -1;
    bool cancelled = false;
    hr = getSaveOpts(&index, options, cfg, document, kModeSend, window, fieldName, several, fieldGiven, &cancelled);
    if (FAILED(hr) || index < 0 || cancelled)
        return hr;
    SaveOptions& o = options[static_cast<std::size_t>(index)];
    Status status(window);
    const bool saveFirst = field(o.flags, kSaveBeforeSend) == kYes;
    Dispatch db, copy;
    if (saveFirst) {
        status.text(kStatusSavingMail);
        o.library = library;
        DocId saved{};
        if (FAILED(hr = saveNote(o, document, workspace, window, fieldName, &cancelled, &saved)) || cancelled)
            return hr;
        const DWORD sent = field(o.flags, kSentAttachments);
        if (sent == kYes || sent == 3) {
            std::vector<plat::Variant> all;
            if (SUCCEEDED(hr = currentDatabase(workspace, &db)) &&
                SUCCEEDED(hr = callObject(db.get(), "CreateDocument", &copy, {}))) {
                all.push_back(plat::Variant::ofBool(true));
                all.push_back(objectArg(copy.get()));
                if (SUCCEEDED(hr = callObject(document, "CopyAllItems", nullptr, std::move(all))))
                    hr = processAttachment(o, copy.get(), workspace, window);
            }
            if (FAILED(hr))
                return hr;
        }
    }
    status.text(kStatusSending);
    IDispatch* sent = copy.get() ? copy.get() : document;
    std::vector<plat::Variant> send;
    send.push_back(textArg(recipients));
    send.push_back(plat::Variant::ofBool(false));
    hr = callObject(sent, "Send", nullptr, std::move(send));
    if (copy.get()) {
        std::vector<plat::Variant> remove;
        remove.push_back(plat::Variant::ofBool(true));
        callObject(copy.get(), "Remove", nullptr, std::move(remove));
    }
    char helperText[kErrorTextSize] = {};
    if (SUCCEEDED(hr) && saveFirst && field(o.flags, kDeleteAfter) == kYes) {
        status.text(kStatusDeleting);
        hr = deleteKestoDocument(helperText, sizeof helperText, document, workspace, db.get(), window);
    }
    if (FAILED(hr) && !failureShown())
        showError(window, hr, helperText[0] ? kHelperText : kSendFailed, helperText);
    return hr;
}

HRESULT sendDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName)
{
    CallSetup setup;
    bool proceed = false;
    HRESULT hr = beginCall(window, ids, &setup, &proceed);
    if (!proceed)
        return hr;
    const bool fieldGiven = fieldName.vt == VT_BSTR;
    IDispatch* workspace = setup.workspace.get();
    Status status(window);
    if (isGiven(ids)) {
        std::vector<uint32_t> list;
        Dispatch db;
        if (SUCCEEDED(hr = idsOf(ids, &list)) && !list.empty())
            hr = currentDatabase(workspace, &db);
        const bool several = list.size() > 1;
        // The status window's Cancel sets this; it is the window's for the
        // whole process, so it must outlive the call.
        static SHORT cancelled;
        cancelled = 0;
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
        for (std::size_t n = 0; SUCCEEDED(hr) && n < list.size() && !cancelled; ++n) {
            Dispatch document;
            if (FAILED(hr = documentById(db.get(), list[n], &document)))
                break;
            if (document.get() == nullptr)
                continue;
            status.heading(kStatusMailHeading, static_cast<int>(n));
            hr = sendOneDoc(setup.options, *setup.cfg, setup.library, workspace, document.get(), fieldName, several,
                            fieldGiven, window);
        }
        vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    } else {
        Dispatch uiDoc, document;
        plat::Variant isNew;
        if (SUCCEEDED(hr = getObject(workspace, "CurrentDocument", &uiDoc)) &&
            SUCCEEDED(hr = getProperty(uiDoc.get(), "IsNewDoc", &isNew))) {
            if (isNew.vt == VT_BOOL && isNew.boolVal != 0) {
                vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kCaption, kNotSavedYet);
                return S_OK;
            }
            if (SUCCEEDED(hr = getObject(uiDoc.get(), "Document", &document))) {
                status.heading(kStatusMailHeading, 0);
                hr = sendOneDoc(setup.options, *setup.cfg, setup.library, workspace, document.get(), fieldName, false,
                                fieldGiven, window);
            }
        }
    }
    status.close();
    if (FAILED(hr) && !failureShown())
        showError(window, hr, kSendFailed);
    return hr;
}

// ---- Attaching -------------------------------------------------------------------------------

namespace {

// The files picked in the desktop: one pointer file, or copies in a folder
// of their own.
struct PickedFiles {
    std::string folder;
    std::string names;   // ";" between them
    bool single = false;
    ~PickedFiles()
    {
        std::error_code ec;
        if (single)
            fs::remove(fs::path(folder) / names, ec);
        else if (!folder.empty())
            vyxutil_fileDeleteDirAndAllFiles(folder.c_str());
    }
};

HRESULT pickFiles(HWND window, PickedFiles* picked)
{
    auto cfg = std::make_unique<AppIntegrationCfg>();
    if (const int32_t r = readConfiguration(cfg.get(), ""); r != 0)
        return asHresult(r);
    const DWORD word = cfg->area.settings.dwFlags1;
    const DWORD mode = word & 0x7;
    int choice = static_cast<int>((word >> 3) & 0x7);
    if (mode == 0) {
        if (askAttachChoice(plat::activeWindow(), &choice) != 1)
            return S_OK;
    } else if (mode != 2) {
        return S_OK;
    }
    const std::string filter =
        (cfg->area.settings.dwFlags2 & 1) ? fieldText(cfg->area.settings.achText, sizeof cfg->area.settings.achText)
                                          : std::string();
    if (choice == 0) {
        CopyOperation op(window, kCopyPointerFile, filter, temporaryFolder(), kMostPicked);
        if (op.run() != 0)
            return S_OK;   // reported by the integration API, or nothing picked
        const fs::path file(op.file(0));
        if (file.empty())
            return S_OK;
        picked->folder = file.parent_path().string().substr(0, kFolderMost);
        picked->names = file.filename().string();
        picked->single = true;
        return S_OK;
    }
    if (choice != 1)
        return S_OK;
    char folder[kFolderMost + 2] = {};
    if (const HRESULT hr = vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr); FAILED(hr))
        return hr;
    picked->folder = folder;
    while (picked->folder.size() > 1 && (picked->folder.back() == '/' || picked->folder.back() == '\\'))
        picked->folder.pop_back();
    CopyOperation op(window, kCopyContent, filter, picked->folder, kMostPicked);
    const HRESULT r = op.run();
    if (r == vyxAppIntOpStatusCancel || r == vyxAppIntOpStatusUseHostOpen)
        return S_OK;
    if (r != 0)
        return asHresult(r);
    for (uint32_t i = 0; i < kMostPicked; ++i) {
        const std::string file = op.file(i);
        if (file.empty())
            break;
        const std::string name = fs::path(file).filename().string();
        if (picked->names.size() + name.size() + 1 > kFileNamesMost)
            break;
        picked->names += (picked->names.empty() ? "" : ";") + name;
    }
    return S_OK;
}

// The rich-text item a selected document gets the files in: the named one,
// else its first rich-text item; empty when it has none.
HRESULT attachItemOf(IDispatch* document, const std::string& wanted, std::string* name)
{
    name->clear();
    plat::Variant has;
    std::vector<plat::Variant> a;
    a.push_back(textArg(wanted));
    HRESULT hr = callMethod(document, "HasItem", &has, 1, a.data());
    if (FAILED(hr))
        return hr;
    if (has.vt == VT_BOOL && has.boolVal != 0) {
        *name = wanted;
        return S_OK;
    }
    plat::Variant items;
    if (FAILED(hr = getProperty(document, "Items", &items)))
        return hr;
    for (plat::Variant& v : arrayElements(items)) {
        Dispatch item;
        std::string type;
        if (FAILED(getDispatchFromVariant(item.out(), &v)) || FAILED(getText(item.get(), "Type", &type, 15)) || type != "1")
            continue;
        return getText(item.get(), "Name", name, 255);
    }
    return S_OK;
}

}  // namespace

HRESULT attachDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName)
{
    clearFailureShown();
    desktopReady(window);
    const int32_t running = api().desktopIsRunning();
    if (running == -1 || running == -2)
        return running;
    PickedFiles picked;
    HRESULT hr = pickFiles(window, &picked);
    if (FAILED(hr) || picked.names.empty())
        return hr;
    Dispatch workspace;
    if (SUCCEEDED(hr = getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"))) {
        if (isGiven(ids)) {
            const std::string wanted = rscText(kAttachItem, 63);
            std::vector<uint32_t> list;
            Dispatch db;
            if (SUCCEEDED(hr = idsOf(ids, &list)) && !list.empty())
                hr = currentDatabase(workspace.get(), &db);
            for (std::size_t n = 0; SUCCEEDED(hr) && n < list.size(); ++n) {
                Dispatch document;
                if (FAILED(hr = documentById(db.get(), list[n], &document)))
                    break;
                std::string item;
                if (document.get() == nullptr || FAILED(hr = attachItemOf(document.get(), wanted, &item)) || item.empty())
                    continue;
                const plat::Variant itemArg = textArg(item);
                if (FAILED(hr = insertAttachment(picked.names, picked.folder, document.get(), workspace.get(), itemArg, " ")))
                    break;
                std::vector<plat::Variant> save;
                save.push_back(plat::Variant::ofBool(false));
                save.push_back(plat::Variant::ofBool(false));
                save.push_back(plat::Variant::ofBool(true));
                hr = callObject(document.get(), "Save", nullptr, std::move(save));
            }
        } else {
            Dispatch uiDoc;
            if (SUCCEEDED(hr = getObject(workspace.get(), "CurrentDocument", &uiDoc)))
                hr = uiDoc.get() ? insertAttachment(picked.names, picked.folder, uiDoc.get(), workspace.get(), fieldName,
                                                    nullptr)
                                 : E_POINTER;
        }
    }
    if (FAILED(hr) && !failureShown())
        showError(window, hr, kAttachFailed);
    return hr;
}

// ---- Importing -------------------------------------------------------------------------------

HRESULT importDoc(HWND window)
{
    clearFailureShown();
    desktopReady(window);
    const int32_t running = api().desktopIsRunning();
    if (running == -1 || running == -2)
        return running;
    std::string file;
    {
        CopyOperation op(window, kCopyForImport, ".Vnd", temporaryFolder(), 1);
        const HRESULT r = op.run();
        if (r == vyxAppIntOpStatusCancel || r == vyxAppIntOpStatusUseHostOpen)
            return S_OK;
        if (r != 0)
            return asHresult(r);
        file = op.file(0);
    }
    if (file.empty())
        return S_OK;
    struct Remove {
        std::string path;
        ~Remove()
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } removeCopy{file};
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        !sameTextIgnoringCase(file.substr(dot), ".Vnd")) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kCaption, kNotAGroupwareFile);
        return S_OK;
    }
    char helperText[kErrorTextSize] = {};
    Dispatch workspace, db, document, uiDoc;
    uint32_t id = 0;
    HRESULT hr = getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace");
    if (SUCCEEDED(hr) &&
        SUCCEEDED(hr = restoreKestoDocument(helperText, sizeof helperText, file.c_str(), &id, workspace.get(), window)) &&
        SUCCEEDED(hr = currentDatabase(workspace.get(), &db)) && SUCCEEDED(hr = documentById(db.get(), id, &document))) {
        if (document.get() == nullptr)
            hr = E_FAIL;
        std::vector<plat::Variant> edit;
        edit.push_back(missingArg());
        edit.push_back(missingArg());
        edit.push_back(objectArg(document.get()));
        edit.push_back(plat::Variant::ofBool(false));
        if (SUCCEEDED(hr))
            hr = callObject(workspace.get(), "EditDocument", &uiDoc, std::move(edit));
    }
    if (FAILED(hr) && !failureShown())
        showError(window, hr, helperText[0] ? kHelperText : kImportFailed, helperText);
    return hr;
}

// ---- The attach choice dialog ------------------------------------------------------------------

namespace {

constexpr int kMargin = 12, kWidth = 330, kLine = 24, kButtonWidth = 90;

}  // namespace

AttachChoiceDialog::AttachChoiceDialog() : Dialog(choiceTemplate(), resources()) { setPlacesControls(true); }

const plat::DialogTemplate& AttachChoiceDialog::choiceTemplate()
{
    static const plat::DialogTemplate t{
        kAttachChoiceDialog,
        "Attach Library Documents",
        {
            {kChoiceLabel, plat::ControlKind::kStatic, "Attach the library documents as:", 0, kChoiceLabel},
            {kChoicePointer, plat::ControlKind::kRadio, "Attach one library link file", 0, kChoicePointer},
            {kChoiceCopies, plat::ControlKind::kRadio, "Attach copies of the documents", 0, kChoiceCopies},
            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
        },
        kAttachChoiceDialog};
    return t;
}

bool AttachChoiceDialog::onInitDialog()
{
    const struct {
        int id;
        int top;
        int left;
        int width;
    } places[] = {
        {kChoiceLabel, kMargin, kMargin, kWidth - 2 * kMargin},
        {kChoicePointer, kMargin + kLine + 4, kMargin + 12, kWidth - 2 * kMargin - 12},
        {kChoiceCopies, kMargin + 2 * kLine + 8, kMargin + 12, kWidth - 2 * kMargin - 12},
        {plat::IDOK, kMargin + 3 * kLine + 24, kWidth - kMargin - 2 * kButtonWidth - 8, kButtonWidth},
        {plat::IDCANCEL, kMargin + 3 * kLine + 24, kWidth - kMargin - kButtonWidth, kButtonWidth},
    };
    for (const auto& p : places)
        if (plat::Control* c = control(p.id))
            c->setPlacement({p.left, p.top, p.left + p.width, p.top + kLine});
    plat::Rect r = rect();
    r.width = kWidth;
    r.height = kMargin + 4 * kLine + 24 + kMargin;
    move(r);
    if (plat::Control* c = control(kChoicePointer))
        c->setChecked(1);
    centerOn(owner());
    return true;
}

void AttachChoiceDialog::onCommand(UINT id)
{
    if (id == static_cast<UINT>(plat::IDOK)) {
        const plat::Control* copies = control(kChoiceCopies);
        choice = copies && copies->checked() ? 1 : 0;
        endDialog(1);
        return;
    }
    if (id == static_cast<UINT>(plat::IDCANCEL)) {
        endDialog(2);
        return;
    }
    Dialog::onCommand(id);
}

int askAttachChoice(HWND owner, int* choice)
{
    AttachChoiceDialog dialog;
    const int result = dialog.doModal(owner);
    if (result == 1)
        *choice = dialog.choice;
    return result == 1 ? 1 : 2;
}

}  // namespace kestoi
