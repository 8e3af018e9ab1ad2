// designer/areas/process/reqdetails.cpp — the two read-only details dialogs
// of the process monitor.

#include "designer/areas/process/reqdetails.h"

#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/procmonitor.h"
#include "designer/areas/process/requestops.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/memory.h"
#include "core/util/vyxtime.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/winerror.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace cfgpc {
namespace {

using plat::ControlKind;
namespace st = plat::style;
namespace pq = processrec::process;
namespace aq = processrec::approval;
namespace qe = processrec::entry;

// Shows a stored request in one of two modal, read-only dialogs. Both entry points turn a list
// entry into a record that holds just the request's key, have the library fill it in with a read
// command, and give DetailsDialog a function that copies the fields into the controls when the
// dialog opens. That function captures the record and the texts by reference, so they have to stay
// alive until doModal returns. Step lists arrive as one string, which stepEntries cuts up and
// fillSteps puts into a list view. Nothing is written back to the library.
constexpr UINT kNoTimeText = 20003;
constexpr UINT kStepHeader = 27602;
constexpr UINT kStepKindHeader = 27651, kStepNameHeader = 27652;
constexpr LONG kRead = 1;
// Has to agree with the "Approval: " row of kKindLabels: requestDetailTexts shows such a step by
// its label alone.
constexpr LONG kApprovalKind = 63;
constexpr LONG kDocumentDataCommand = 216;
// Counted over label and name together, in bytes; the name by itself is not shortened to it.
constexpr std::size_t kMaxShown = 256;

struct KindLabel {
    LONG kind;
    const char* label;
};
// The labels end in a blank because the name is appended directly. A kind without a row here gets
// an empty label, so its name stands bare.
constexpr KindLabel kKindLabels[] = {{5, "Document: "}, {14, "Plugin: "},  {31, "User: "},
                                     {46, "Rule: "},    {47, "RuleSet: "}, {48, "Action: "},
                                     {50, "Job: "},     {62, "Process Request: "}, {63, "Approval: "}};

// A time of 0 means that none is set and shows the text kNoTimeText instead of a formatted date.
std::string timeText(LONG seconds) { return requestTimeText(seconds, kNoTimeText); }

HRESULT readRequest(DmObj* request, ClientLib* lib) { return readStoredRequest(request, lib); }

// The priority is the low four bits of the flags word; the other bits are masked off. Flags of
// 0x25, for example, give priority 5. The detour over DWORD keeps the mask away from the sign bit.
LONG priorityOf(const DmObj* r) { return static_cast<LONG>(static_cast<DWORD>(wordAt<LONG>(r, pq::kFlags)) & 0xFu); }

plat::ControlTemplate field(int id) { return {id, ControlKind::kEdit, "", st::kReadOnly}; }
plat::ControlTemplate label(int id, const char* text) { return {id, ControlKind::kStatic, text}; }

// Built once, on the first call, and handed out by reference afterwards. Each label's id is its
// field's id plus 30: the request id field is 27516 and its label 27546. Fields start at 27510 and
// labels at 27540, so a thirty-first field would collide with the first label.
const plat::DialogTemplate& requestTemplate()
{
    static const plat::DialogTemplate tpl{
        kRequestDetailsDialog, "Process Request Details",
        {label(kRdRequestId + 30, "Request:"), field(kRdRequestId),
         label(kRdParentName + 30, "Job:"), field(kRdParentName),
         label(kRdParent + 30, "Belongs to:"), field(kRdParent),
         label(kRdLockedBy + 30, "Locked by:"), field(kRdLockedBy),
         label(kRdCreated + 30, "Created:"), field(kRdCreated),
         label(kRdProcessTime + 30, "Runs at:"), field(kRdProcessTime),
         label(kRdPriority + 30, "Priority:"), field(kRdPriority),
         label(kRdStatus + 30, "Status:"), field(kRdStatus),
         label(kRdChildren + 30, "Document requests:"), field(kRdChildren),
         label(kRdChildrenDone + 30, "Done:"), field(kRdChildrenDone),
         label(kRdApprovals + 30, "Approvals given:"), field(kRdApprovals),
         label(kRdCollective + 30, "Step by step:"), field(kRdCollective),
         label(kRdCurrentStep + 30, "Current step:"), field(kRdCurrentStep),
         label(kRdCompleted + 30, "Steps done:"), {kRdCompleted, ControlKind::kListView},
         label(kRdRemaining + 30, "Steps to do:"), {kRdRemaining, ControlKind::kListView},
         {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton}}};
    return tpl;
}

// Holds both ways of naming a document: document, version and version part, or item and version.
// The fill function in showDocumentRequestDetails hides one of the two sets, finding the labels by
// field id plus 30, so that distance has to be kept here.
const plat::DialogTemplate& documentTemplate()
{
    static const plat::DialogTemplate tpl{
        kDocumentRequestDetailsDialog, "Document Request Details",
        {label(kDdDocumentId + 30, "Document:"), field(kDdDocumentId),
         label(kDdVersion1 + 30, "Version:"), field(kDdVersion1),
         label(kDdVersion2 + 30, "Version part:"), field(kDdVersion2),
         label(kDdItemId + 30, "Item:"), field(kDdItemId),
         label(kDdVersion + 30, "Version:"), field(kDdVersion),
         label(kDdTitle + 30, "Title:"), field(kDdTitle),
         label(kDdFile + 30, "File:"), field(kDdFile),
         label(kDdRequestId + 30, "Request:"), field(kDdRequestId),
         label(kDdParent + 30, "Belongs to:"), field(kDdParent),
         label(kDdLockedBy + 30, "Locked by:"), field(kDdLockedBy),
         label(kDdCreated + 30, "Created:"), field(kDdCreated),
         label(kDdProcessTime + 30, "Runs at:"), field(kDdProcessTime),
         label(kDdPriority + 30, "Priority:"), field(kDdPriority),
         label(kDdStatus + 30, "Status:"), field(kDdStatus),
         label(kDdCurrentStep + 30, "Current step:"), field(kDdCurrentStep),
         label(kDdCompleted + 30, "Steps done:"), {kDdCompleted, ControlKind::kListView},
         label(kDdRemaining + 30, "Steps to do:"), {kDdRemaining, ControlKind::kListView},
         {plat::IDOK, ControlKind::kButton, "Close", st::kDefaultButton}}};
    return tpl;
}

// A dialog that shows texts by control and fills its step lists.
class DetailsDialog : public plat::Dialog {
public:
    using Fill = std::function<void(plat::Dialog&)>;
    // The function is moved into the dialog, but what it captured by reference still belongs to
    // the caller.
    DetailsDialog(const plat::DialogTemplate& tpl, Fill fill) : plat::Dialog(tpl, areaResources()), fill_(std::move(fill))
    {
    }

protected:
    // The size is set before centring, so that the window is centred with its final size. The fill
    // function runs last, when the controls it looks up are there.
    bool onInitDialog() override
    {
        move(plat::Rect{0, 0, 560, 640});
        centerOn(owner());
        fill_(*this);
        return true;
    }

private:
    Fill fill_;
};

// With one column an entry is shown as it stands; with two it is split into the label of its kind
// and its name. An empty step string leaves a list with headers and no rows.
void fillSteps(plat::Dialog& d, int list, const std::string& steps, bool twoColumns)
{
    // The columns have to be added before the rows, because setItemText below writes into column
    // 1.
    plat::Control* c = d.control(list);
    if (twoColumns) {
        c->addColumn(areaString(kStepKindHeader), 60);
        c->addColumn(areaString(kStepNameHeader), 60);
    } else {
        c->addColumn(areaString(kStepHeader), 60);
    }
    cfgarea::sizeColumnsToHeaders(c);
    for (const std::string& entry : stepEntries(steps)) {
        if (!twoColumns) {
            c->addItem(entry);
            continue;
        }
        // An entry of "48", 0x05, "Sign" gives the kind 48, shown as "Action: ", and the name
        // "Sign". Without a 0x05 the whole entry is read as the number and the second column stays
        // empty.
        const std::size_t split = entry.find('\x05');
        // Text that does not start with a number gives 0, a kind without a label, so the first
        // column is then empty.
        const LONG kind = static_cast<LONG>(std::strtol(entry.substr(0, split).c_str(), nullptr, 10));
        const int row = c->addItem(kindLabel(kind));
        c->setItemText(row, 1, split == std::string::npos ? std::string() : entry.substr(split + 1));
    }
    cfgarea::widenColumnsToContents(c);
}

// The document's profile attributes that stand for its title and file.
void readDocument(ClientLib* lib, const DocId& doc, const char* titleName, const char* fileName, std::string* title,
                  std::string* file)
{
    // Every failure below leaves title and file as the caller passed them. The caller passes empty
    // strings, so the dialog opens with blank fields rather than an error.
    const LONG libType = lib->session.hdr.libType;
    RecordBuffer cmd(libType, vyxDmObjTypeDmCmd);
    cmd.as<DmCmd>()->cmdId = kDocumentDataCommand;
    // The command's profile lives in a block of the suite's allocator, as
    // the library's document data command reads and fills it there.
    void* block = nullptr;
    // Returning here is enough: the command has not been given a profile yet, and there is no
    // block to free.
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile))))
        return;
    auto* profile = static_cast<DmObj*>(block);
    // The fresh block has to be initialised as a document profile before the command points to it.
    vyxdmobj_ObjectInitialize(profile, libType, vyxDmObjTypeDocProfile, nullptr);
    cmd.as<DmCmd>()->pProfile = plat::Slot<DmObj>::adopt(profile);
    if (SUCCEEDED(vyxlbcmd_cmdProcessDocumentDataCmd(&doc, cmd.as<DmCmd>(), 1, 1, 0, 0, {}, lib))) {
        // Cleared first and sized for 2048 characters and the terminating zero. Title and file are
        // fetched independently, so one can be shown when the other is missing.
        char text[2049] = {};
        if (SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(text, sizeof text, titleName, profile)))
            *title = text;
        char path[2049] = {};
        if (SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(path, sizeof path, fileName, profile)))
            *file = path;
    }
    // The command lets go of the profile before it is freed; otherwise cmd would still hold a
    // pointer to freed memory when it goes out of scope. The object is then freed before the block
    // it lies in.
    cmd.as<DmCmd>()->pProfile.release();
    vyxdmobj_ObjectFree(profile);
    vyxutil_utlMemFree(&block);
}

} // namespace

std::string requestTimeText(LONG seconds, UINT zeroText)
{
    // With zeroText left at its default of 0, a time of 0 is formatted like any other.
    if (seconds == 0 && zeroText)
        return areaString(zeroText);
    // Starts as an empty string, because the formatter's result is not checked.
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, seconds);
    return text;
}

// The record is both input and output: it has to carry the request's key, as
// processRequestFromEntry or approvalRequestFromEntry leaves it, and the stored fields are read
// into it.
HRESULT readStoredRequest(DmObj* request, ClientLib* lib)
{
    RecordBuffer cmd(lib->session.hdr.libType, vyxDmObjTypeCfgCmd);
    setWordAt<LONG>(cmd.obj(), kCfgCmdOperation, kRead);
    return vyxlbcmd_cmdProcessCfgCmd(request, cmd.as<CfgCmd>(), {}, lib);
}

std::string kindLabel(LONG kind)
{
    for (const KindLabel& k : kKindLabels)
        if (k.kind == kind)
            return k.label;
    return {};
}

std::string labelledName(LONG kind, const std::string& name)
{
    // "Job: " has 5 characters, so a name of 251 is shown with its label (256), while one of 252
    // would make 257 and is shown alone.
    const std::string both = kindLabel(kind) + name;
    return both.size() > kMaxShown ? name : both;
}

std::vector<std::string> stepEntries(const std::string& steps)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    // An empty string gives no entries, and a separator at the very end adds none, since from then
    // equals the size. Two separators in a row do give an empty entry between them.
    while (from < steps.size()) {
        const std::size_t end = steps.find('\x04', from);
        out.push_back(steps.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return out;
}

// Kept apart from the dialog, so that the texts can be had without a window. The record should
// have been read first; from a record with just its key the other fields come out as initialised.
std::vector<std::pair<int, std::string>> requestDetailTexts(const DmObj* r, const DmObj* held)
{
    const bool collective = (static_cast<std::uint32_t>(wordAt<LONG>(r, pq::kFlags)) & pq::kCollective) != 0;
    const LONG stepKind = wordAt<LONG>(r, pq::kTaskType);
    std::string step;
    // A request that does not go step by step gets an empty current step. For an approval step the
    // name is left out and the label stands alone.
    if (collective)
        step = stepKind == kApprovalKind ? kindLabel(stepKind)
                                         : labelledName(stepKind, textAt(r, pq::kTaskName, pq::kShortSize));
    return {
        {kRdLockedBy, textAt(r, pq::kLockId, pq::kShortSize)},
        {kRdCreated, timeText(wordAt<LONG>(r, pq::kRequestTime))},
        {kRdProcessTime, timeText(wordAt<LONG>(r, pq::kProcessAfter))},
        {kRdPriority, priorityText(priorityOf(r))},
        {kRdStatus, processStatusText(wordAt<LONG>(r, pq::kStatus))},
        {kRdParentName, textAt(r, pq::kObjName, pq::kNameSize)},
        {kRdRequestId, fieldText(r->hdr.achShortId)},
        {kRdParent, kindLabel(wordAt<LONG>(r, pq::kParentType)) + textAt(r, pq::kParentName, pq::kNameSize)},
        {kRdChildren, std::to_string(wordAt<LONG>(r, pq::kNumChildren))},
        {kRdApprovals, held ? std::to_string(wordAt<LONG>(held, aq::kApproved)) : std::string("n/a")},
        {kRdChildrenDone, std::to_string(wordAt<LONG>(r, pq::kCompletedChildren))},
        {kRdCollective, collective ? "Yes" : "No"},
        {kRdCurrentStep, step},
    };
}

// The request and the held approval are read afresh, so the dialog shows the stored values and not
// those of the monitor's last refresh.
void showRequestDetails(ClientLib* lib, const BYTE* entry, const BYTE* heldApproval, plat::HWND owner)
{
    const CVyxProcessRequestOps ops;
    RecordBuffer request(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
    ops.processRequestFromEntry(request.obj(), entry, lib);
    readRequest(request.obj(), lib);   // a failed read shows the key alone
    RecordBuffer held(lib->session.hdr.libType, vyxDmObjTypeApprovalRequest);
    // Without a held approval the record stays unused: the fill function passes null on, and the
    // approvals field shows "n/a".
    if (heldApproval) {
        ops.approvalRequestFromEntry(held.obj(), heldApproval, lib);
        readRequest(held.obj(), lib);
    }
    DmObj* r = request.obj();
    DetailsDialog dialog(requestTemplate(), [&](plat::Dialog& d) {
        for (const auto& [id, text] : requestDetailTexts(r, heldApproval ? held.obj() : nullptr))
            d.setItemText(id, text);
        const bool collective = (static_cast<std::uint32_t>(wordAt<LONG>(r, pq::kFlags)) & pq::kCollective) != 0;
        // For a request that is not collective the lists are still filled from an empty string, so
        // that they get their column headers.
        fillSteps(d, kRdCompleted, collective ? textAt(r, pq::kCompleted, pq::kNameSize) : std::string(), false);
        fillSteps(d, kRdRemaining, collective ? textAt(r, pq::kToDo, pq::kNameSize) : std::string(), false);
    });
    dialog.doModal(owner);
}

void showDocumentRequestDetails(ClientLib* lib, const BYTE* entry, bool approvalRow,
                                const std::vector<std::vector<BYTE>>& children, const BYTE* heldApproval,
                                plat::HWND owner)
{
    const CVyxProcessRequestOps ops;
    const LONG libType = lib->session.hdr.libType;
    RecordBuffer request(libType, vyxDmObjTypeProcessRequest);
    const std::vector<BYTE>* child = nullptr;
    // An approval row has the approval's own id, not that of the document's request, so the
    // request is looked for by document name, ignoring case, and kind. The listed children come
    // first and spare a search; with several matches the last one counts.
    if (approvalRow) {
        for (const auto& c : children)
            if (equalNoCase(textAt(c.data(), qe::kObjName, pq::kNameSize), textAt(entry, qe::kObjName, pq::kNameSize)) &&
                wordAt<LONG>(c.data(), qe::kObjType) == wordAt<LONG>(entry, qe::kObjType))
                child = &c;
        if (child)
            ops.processRequestFromEntry(request.obj(), child->data(), lib);
        else if (heldApproval)
            ops.findProcessRequestOfApproval(request.obj(), entry, heldApproval, lib);
    } else {
        ops.processRequestFromEntry(request.obj(), entry, lib);
    }
    readRequest(request.obj(), lib);
    DmObj* r = request.obj();
    // For a document's request the object name is the document id in text form, its parts
    // separated by 0x04.
    const std::string parentName = textAt(r, pq::kObjName, pq::kNameSize);
    DocId doc{};
    vyxdmobj_DocIdFromString(libType, &doc, parentName.c_str(), '\x04');
    std::string title, file;
    // The library type decides which attributes stand for title and file, and below which set of
    // id fields is shown. For a type not named here, title and file stay empty.
    const bool velcor = libType == vyxLibTypeVelcorDoc;
    if (velcor)
        readDocument(lib, doc, "Title", "FileName", &title, &file);
    else if (libType == vyxLibTypeBrixomDS)
        readDocument(lib, doc, "brxName", "brxVerFileName", &title, &file);
    else if (libType == vyxLibTypeHoldfastMgr)
        readDocument(lib, doc, "ITEMID", "VERSIONID", &title, &file);
    DetailsDialog dialog(documentTemplate(), [&](plat::Dialog& d) {
        char part[257] = {};
        // The buffer is shared between calls and emptied before each, so a part the id lacks shows
        // as blank and not as the part before it.
        auto partOf = [&](LONG n) {
            part[0] = '\0';
            vyxdmobj_DocIdGetPart(part, sizeof part, &doc, n);
            return std::string(part);
        };
        // Field and label are switched together; a label left visible would stand beside nothing.
        for (int id : {kDdDocumentId, kDdVersion1, kDdVersion2}) {
            d.showControl(id, velcor);
            d.showControl(id + 30, velcor);
        }
        for (int id : {kDdItemId, kDdVersion}) {
            d.showControl(id, !velcor);
            d.showControl(id + 30, !velcor);
        }
        // A library type not named here sees the item and version fields, but they stay empty.
        if (velcor) {
            d.setItemText(kDdDocumentId, partOf(1));
            d.setItemText(kDdVersion1, partOf(2));
            d.setItemText(kDdVersion2, partOf(3));
        } else if (libType == vyxLibTypeBrixomDS || libType == vyxLibTypeHoldfastMgr) {
            d.setItemText(kDdItemId, partOf(1));
            d.setItemText(kDdVersion, partOf(2));
        }
        d.setItemText(kDdTitle, title);
        d.setItemText(kDdFile, file);
        d.setItemText(kDdLockedBy, textAt(r, pq::kLockId, pq::kShortSize));
        d.setItemText(kDdCreated, timeText(wordAt<LONG>(r, pq::kRequestTime)));
        d.setItemText(kDdProcessTime, timeText(wordAt<LONG>(r, pq::kProcessAfter)));
        d.setItemText(kDdPriority, priorityText(priorityOf(r)));
        d.setItemText(kDdStatus, processStatusText(wordAt<LONG>(r, pq::kStatus)));
        d.setItemText(kDdRequestId, fieldText(r->hdr.achShortId));
        d.setItemText(kDdParent, labelledName(wordAt<LONG>(r, pq::kParentType), textAt(r, pq::kParentName,
                                                                                      pq::kNameSize)));
        d.setItemText(kDdCurrentStep, labelledName(wordAt<LONG>(r, pq::kTaskType), textAt(r, pq::kTaskName,
                                                                                         pq::kShortSize)));
        // Unlike the request details, the steps are shown here whether or not the request is
        // collective, with kind and name in separate columns.
        fillSteps(d, kDdCompleted, textAt(r, pq::kCompleted, pq::kNameSize), true);
        fillSteps(d, kDdRemaining, textAt(r, pq::kToDo, pq::kNameSize), true);
    });
    dialog.doModal(owner);
}

} // namespace cfgpc
