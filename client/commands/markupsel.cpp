// client/commands/markupsel.cpp — the markups of a document for the
// integration operations: the ones tracked beside its local file, or the
// user's choice in the markup selection dialog, which can also fetch the
// markups stored in the library as compound children and attach further
// local files.

#include "client/commands/doccmd.h"

#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/dutl/dutl.h"
#include "core/util/msg/dmmsg.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <algorithm>
#include <filesystem>

using namespace clcmd;

namespace {

// Fields of an integration document entry (AppIntDoc).
constexpr std::size_t kEntryFileName = 905;     // char[261]
constexpr std::size_t kEntryLocalPath = 1187;   // char[261]
constexpr UINT kAddFilesTitle = 1331;
constexpr UINT kAddFilesFilter = 140;
constexpr std::size_t kFilterChars = 50;
constexpr DWORD kFileNamesSize = 20000;

std::string entryPath(const AppIntDoc& entry)
{
    return fieldText(&entry, kEntryLocalPath, kPathSize);
}

const DocId& entryId(const AppIntDoc& entry)
{
    return *reinterpret_cast<const DocId*>(entry.docId);
}

// The markups tracked for the document's local file, slot by slot up to the
// first empty slot.
std::vector<AppIntDoc> trackedMarkups(const AppIntDoc& doc)
{
    std::vector<AppIntDoc> out;
    const std::string parentPath = entryPath(doc);
    for (LONG slot = 0; slot < kTrackingMarkupSlots; ++slot) {
        AppIntDoc entry{};
        char path[kPathSize] = {};
        DocId parent = entryId(doc);
        if (vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, nullptr, 0,
                                                            reinterpret_cast<DocId*>(entry.docId), &parent, nullptr, 0,
                                                            nullptr, nullptr, parentPath.c_str(), slot) != S_OK ||
            !path[0])
            break;
        setFieldText(&entry, kEntryLocalPath, kPathSize, path);
        setFieldText(&entry, kEntryFileName, kPathSize, std::filesystem::path(plat::nativePath(path)).filename().string());
        out.push_back(entry);
    }
    return out;
}

void addEntries(utlVyxList* list, const std::vector<AppIntDoc>& entries)
{
    for (const AppIntDoc& e : entries)
        vyxdmobj_AppIntDocListAddDoc(list, &e);
}

} // namespace

HRESULT vyxmaincmd_markupListGet(utlVyxList* entries, const AppIntDoc* doc, ClientLib* /*lib*/)
{
    const plat::TraceScope scope(trace(), "vyxmaincmd_markupListGet");
    if (!entries || !doc)
        return E_FAIL;
    vyxdmobj_AppIntDocListFree(entries);
    addEntries(entries, trackedMarkups(*doc));
    return S_OK;
}

HRESULT vyxmaincmd_markupSelect(utlVyxList* entries, const AppIntDoc* doc, LONG mode, LONG /*unused*/, HWND parent,
                                ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxmaincmd_markupSelect");
    if (!entries || !doc)
        return E_FAIL;
    if (mode != 1)
        return vyxmaincmd_markupListGet(entries, doc, lib);
    MarkupSelectDialog dialog(entries, doc, lib);
    dialog.doModal(ownerOr(parent));
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

// ---- The dialog -----------------------------------------------------------------------------------

namespace {

const plat::DialogTemplate& markupTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kMarkupSelectDialog,
        "Markups",
        {
            {markupsel::kList, ControlKind::kListView, "", plat::style::kMultiSelect},
            {markupsel::kSelect, ControlKind::kButton, "Select", plat::style::kDefaultButton},
            {markupsel::kFromLibrary, ControlKind::kButton, "From the library"},
            {markupsel::kAddFiles, ControlKind::kButton, "Add files..."},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

} // namespace

namespace clcmd {

MarkupSelectDialog::MarkupSelectDialog(utlVyxList* out, const AppIntDoc* doc, ClientLib* lib)
    : Dialog(markupTemplate(), resources()), out_(out), doc_(doc), lib_(lib)
{
}

bool MarkupSelectDialog::onInitDialog()
{
    centerOn(owner());
    enableControl(markupsel::kSelect, false);
    plat::Control* list = control(markupsel::kList);
    list->addColumn(rscTextOr(3040, "Document"));
    list->addColumn(rscTextOr(3007, "Folder"));
    loadList();
    return true;
}

void MarkupSelectDialog::loadList()
{
    plat::Control* list = control(markupsel::kList);
    list->clearItems();
    tracked_ = trackedMarkups(*doc_);
    for (const AppIntDoc& entry : tracked_) {
        const int row = list->addItem(fieldText(&entry, kEntryFileName, kPathSize));
        list->setItemText(row, 1, std::filesystem::path(plat::nativePath(entryPath(entry))).parent_path().string());
    }
    enableControl(markupsel::kSelect, !list->selectedItems().empty());
}

void MarkupSelectDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == markupsel::kList && event.kind == plat::ControlEvent::kSelectionChanged)
        enableControl(markupsel::kSelect, !control(markupsel::kList)->selectedItems().empty());
    Dialog::onEvent(event);
}

void MarkupSelectDialog::onCommand(UINT id)
{
    switch (static_cast<int>(id)) {
    case markupsel::kSelect: select(); break;
    case markupsel::kFromLibrary: fromLibrary(); break;
    case markupsel::kAddFiles: addFiles(); break;
    default: Dialog::onCommand(id); break;
    }
}

void MarkupSelectDialog::select()
{
    vyxdmobj_AppIntDocListFree(out_);
    for (int row : control(markupsel::kList)->selectedItems()) {
        if (row < 0 || row >= static_cast<int>(tracked_.size()))
            continue;
        const DocId& wanted = entryId(tracked_[static_cast<std::size_t>(row)]);
        const auto found = std::find_if(tracked_.begin(), tracked_.end(), [&](const AppIntDoc& e) {
            return vyxdmobj_DocIdsAreSame(&entryId(e), &wanted) == 1;
        });
        if (found != tracked_.end())
            vyxdmobj_AppIntDocListAddDoc(out_, &*found);
    }
    endDialog(plat::IDOK);
}

void MarkupSelectDialog::fromLibrary()
{
    const LONG type = libraryType(lib_);
    const DocId& doc = entryId(*doc_);
    CpDoc start{};
    start.parent = doc;
    HeldLink tree(start, type);
    CommandBlock filter;
    CommandRecord read(type, 216);
    if (!tree.get() || !filter.get() || !read)
        return;
    setWordAt(filter.get(), 288, 1024);
    setWordAt(filter.get(), 292, 0x1);
    setWordAt(filter.get(), 296, 0x1);
    read.get()->pCpDoc = plat::Slot<DmObj>::adopt(tree.object());
    read.get()->pBlock = plat::Slot<BYTE>::adopt(filter.get());
    std::memcpy(textAt(read.get(), kCmdDocArea), &doc, sizeof doc);
    vyxlbcmd_cmdProcessDocumentDataCmd(&doc, read.get(), 1, 1, 1, 1, handle(), lib_);

    // The markup children that the library holds and that are not tracked
    // yet are fetched beside the document's local file. The choice among
    // the children is the compound-document children selection; until it is
    // part of this library every markup child is fetched as a copy.
    CpDoc* root = tree.get();
    const DWORD count = vyxutil_utlVyxListHeldCount(&root->children, sizeof(CpDoc));
    int fetched = 0;
    for (DWORD i = 0; i < count; ++i) {
        CpDoc& child = static_cast<CpDoc*>(root->children.pArray.get())[i];
        const bool tracked = std::any_of(tracked_.begin(), tracked_.end(), [&](const AppIntDoc& e) {
            return vyxdmobj_DocIdsAreSame(&entryId(e), &child.child) == 1;
        });
        child.lOperation = (child.lCommandId == kMarkupRelation && !tracked) ? 2 : 0;
        fetched += child.lOperation != 0;
    }
    if (fetched > 0) {
        root->lOperation = 0;
        CommandRecord download(type, 215);
        const std::string folder =
            std::filesystem::path(plat::nativePath(entryPath(*doc_))).parent_path().string();
        setWordAt(download.get(), kDmCmdPromptChildren, 1);
        setWordAt(download.get(), kDmCmdCompound, 1);
        setWordAt(download.get(), kDmCmdCpDocCmdId, 42);
        std::memcpy(textAt(download.get(), kCmdDocArea), &doc, sizeof doc);
        setFieldText(download.get(), kCmdDocArea + offsetof(DocId, achFileName), kPathSize, "");
        setFieldText(download.get(), kDmCmdWorkingFolder, kPathSize, folder);
        download.get()->pCpDoc = plat::Slot<DmObj>::adopt(tree.object());
        vyxlbcmd_cmdProcessDocumentCmd(nullptr, download.get(), nullptr, 1, handle(), lib_);
        download.get()->pCpDoc.release();
        for (DWORD i = 0; i < count; ++i) {
            const CpDoc& child = static_cast<const CpDoc*>(root->children.pArray.get())[i];
            const std::string path = fieldText(&child, kCpDocLocalPath, kPathSize);
            if (child.lCommandId != kMarkupRelation || child.lOperation == 0 || path.empty())
                continue;
            vyxtracking_markupAddByParentFileSpec(path.c_str(), fieldText(&child, 512, 65).c_str(), &child.child, &doc,
                                                  nullptr, entryPath(*doc_).c_str());
        }
        loadList();
    }
    read.get()->pCpDoc.release();
    read.get()->pBlock.release();
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
}

void MarkupSelectDialog::addFiles()
{
    std::vector<char> names(kFileNamesSize, '\0');
    const std::string start = entryPath(*doc_);
    std::snprintf(names.data(), names.size(), "%s", start.c_str());
    std::string filter = rscText(kAddFilesFilter);
    if (filter.size() > kFilterChars)
        filter.resize(kFilterChars);
    const std::string title = rscText(kAddFilesTitle);
    const int count = vyxdutl_fileMultiFileOpen(names.data(), static_cast<DWORD>(names.size()), title.c_str(),
                                                filter.c_str(), 0, 1, "|", handle());
    std::string rest(names.data(), strnlen(names.data(), names.size()));
    for (int i = 0; i < count; ++i) {
        const std::size_t bar = rest.find('|');
        std::string name = rest.substr(0, bar);
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty())
            break;
        AppIntDoc entry{};
        setFieldText(&entry, kEntryLocalPath, kPathSize, name);
        vyxdmobj_AppIntDocListAddDoc(out_, &entry);
    }
    endDialog(plat::IDOK);
}

} // namespace clcmd
