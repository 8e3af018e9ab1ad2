// client/commands/transition.cpp — command 40: documents moved along their
// lifecycle. Without the user the caller's lifecycle request goes with every
// batch; with the user the transition dialog groups the documents by class
// and state, offers the user's roles and their routes, fills the request (or
// the vote) and shows what the library answered for each document.

#include "client/commands/transition.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "platform/viewservices.h"

#include <algorithm>

using namespace clcmd;
using namespace clcmd::lifecycle;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr std::size_t kCmdRequest = 3836;           // the lifecycle request in the command data
constexpr UINT kTransitionCheckedOutCaption = 8205;
constexpr UINT kTransitionCheckedOutText = 8206;
constexpr UINT kStatusText = 2200;                  // and 2201, 2202
constexpr UINT kStatusClass = 2203;
constexpr UINT kStatusMap = 2204;
constexpr UINT kNoVersionText = 8223;
constexpr std::size_t kStateValue = offsetof(StateCfg, achStateName);
constexpr std::size_t kStateSettings = offsetof(StateCfg, dwFlags3696);
constexpr std::size_t kWfNameSize = 65;
constexpr int kNoCursor = -1;
constexpr const char* kNoRoleText = "You have no role for these documents.";
constexpr int kRoleLabel = 2206, kRouteLabel = 2207;

// Request fields of a transition.
constexpr std::size_t kRequestFlags = 1140;
constexpr std::size_t kRequestKind = 1141;
constexpr std::size_t kRequestUser = 1144;
constexpr std::size_t kRequestGroup = 1209;
constexpr std::size_t kRequestClass = 1307;
constexpr std::size_t kRequestFrom = 1893;
constexpr std::size_t kRequestTo = 1958;
constexpr std::size_t kRequestRole = 2023;
// Command fields of a vote.
constexpr std::size_t kVoteRole = 3968;
constexpr std::size_t kVoteKind = 4040;
constexpr std::size_t kVoteUser = 3828;
constexpr std::size_t kVoteGroup = 3893;
constexpr std::size_t kVoteRoute = 4048;
constexpr std::size_t kVotePerDocument = 3960;

std::string docClass(const DocId& id) { return fieldText(&id, kDocClass, kWfNameSize); }
std::string docState(const DocId& id) { return fieldText(&id, kDocState, kWfNameSize); }

const DocId* idsOf(const utlVyxList* list)
{
    return list && list->pArray.get() ? static_cast<const DocId*>(list->pArray.get()) : nullptr;
}

std::string nameOf(const NameEntry& e) { return fieldText(&e, offsetof(NameEntry, achName), 257); }
std::string shownOf(const NameEntry& e) { return fieldText(&e, offsetof(NameEntry, achDisplayName), 257); }

void addName(utlVyxList* list, const std::string& name, const std::string& shown)
{
    NameEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name.c_str());
    vyxutil_utlSafeStrcpy(entry.achDisplayName, sizeof entry.achDisplayName, shown.c_str());
    vyxdmobj_NameListAdd(list, &entry);
}

const NameEntry* namesOf(const utlVyxList& list) { return static_cast<const NameEntry*>(list.pArray.get()); }

BYTE* routeAt(DmObj* map, DWORD i)
{
    auto* cfg = reinterpret_cast<WFMapCfg*>(map);
    return static_cast<BYTE*>(cfg->routes.pArray.get()) + static_cast<std::size_t>(i) * kRouteSize;
}

bool routeHasRole(const BYTE* route, const std::string& role)
{
    for (std::size_t r = 0; r < kRouteRoles; ++r) {
        const std::string name = fieldText(route, kRouteRoleTable + r * kRouteRoleSize, kRouteRoleNameSize);
        if (!name.empty() && equalsIgnoringCase(name, role))
            return true;
    }
    return false;
}

} // namespace

// ---- Helpers shared with the tests ---------------------------------------------------------------

namespace clcmd::lifecycle {

DWORD setVotersFromProperty(BYTE* route, const std::string& value)
{
    for (std::size_t r = 0; r < kRouteRoles; ++r)
        std::memset(route + kRouteRoleTable + r * kRouteRoleSize, 0, kRouteRoleSize);
    const std::string text = value.substr(0, std::min<std::size_t>(value.size(), 2048));
    DWORD named = 0;
    std::size_t start = 0;
    for (std::size_t r = 0; r < kRouteRoles && start <= text.size(); ++r) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string part = text.substr(start, comma - start);
        const auto first = part.find_first_not_of(" \t");
        part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(" \t") - first + 1);
        setFieldText(route, kRouteRoleTable + r * kRouteRoleSize, kRouteRoleNameSize, part);
        if (!part.empty())
            ++named;
        start = comma + 1;
    }
    return named;
}

std::vector<std::string> routeChoices(DmObj* map, const std::string& stateName, const std::string& role)
{
    std::vector<std::string> choices;
    const auto* cfg = reinterpret_cast<WFMapCfg*>(map);
    for (DWORD i = 0; map && i < cfg->routes.dwNumInList; ++i) {
        const BYTE* route = routeAt(map, i);
        const bool vote = (wordAt(route, 0) & kRouteTypeMask) == kRouteVote;
        const std::string from = fieldText(route, vote ? kRouteName : kRouteFrom, kWfNameSize);
        if (!equalsIgnoringCase(from, stateName) || !routeHasRole(route, role))
            continue;
        if (vote) {
            choices.push_back(fieldText(route, kRouteTo, kWfNameSize));
            choices.push_back(fieldText(route, kRouteRejectChoice, kWfNameSize));
        } else {
            choices.push_back(fieldText(route, kRouteName, kWfNameSize));
        }
    }
    return choices;
}

} // namespace clcmd::lifecycle

// ---- Command 40 ------------------------------------------------------------------------------------

HRESULT vyxtransitioncmd_cmdTransitionProcess(DWORD* lastBatchStart, utlVyxList* docIds, const DmObj* request,
                                              DmCmd* cmd, HWND window, ClientLib* lib)
{
    if (!docIds || !cmd || !lib)
        return E_FAIL;
    if (cmd->cmdId == 40 && request) {
        auto* slot = reinterpret_cast<DmObj*>(textAt(cmd, kCmdRequest));
        vyxdmobj_ObjectInitialize(slot, libraryType(lib), vyxDmObjTypeWipRequest, nullptr);
        std::memcpy(slot, request, sizeof(WipRequest));
    }
    struct Batches {
        DWORD sent = 0;
        DWORD lastStart = 0;
    } batches;
    const HRESULT hr = vyxutilcmd_multidocProcessDocumentCmd(
        docIds, cmd, window, lib, kStatusText, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1,
        [](utlVyxList* batch, void* context) {
            auto* b = static_cast<Batches*>(context);
            b->lastStart = b->sent;
            b->sent += batch->dwNumInList;
        },
        &batches, nullptr);
    if (lastBatchStart)
        *lastBatchStart = batches.lastStart;
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(hr));
    return hr;
}

HRESULT vyxtransitioncmd_cmdTransition(utlVyxList* /*refresh*/, utlVyxList* docIds, DmCmd* cmd, HWND window,
                                       ClientLib* lib)
{
    if (!lib || !docIds || docIds->dwNumInList == 0 || !cmd) {
        plat::tracef(trace(), plat::kTraceError,
                     "'pVyxLib' or 'pDocIdList' NULL) or 'pDocIdList->dwNumInLis' <= 0.");
        return E_FAIL;
    }
    if (!isInteractive(cmd)) {
        ObjectRecord request(libraryType(lib), vyxDmObjTypeWipRequest);
        if (!request)
            return E_OUTOFMEMORY;
        std::memcpy(request.get(), textAt(cmd, kCmdRequest), sizeof(WipRequest));
        return vyxtransitioncmd_cmdTransitionProcess(nullptr, docIds, request.get(), cmd, window, lib);
    }
    if (docIds->dwNumInList == 1 && (idsOf(docIds)[0].dwRowFlags & kDocIdSettingCheckedOut)) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONERROR, kTransitionCheckedOutCaption, kTransitionCheckedOutText);
        plat::tracef(trace(), plat::kTraceError, "Item is marked as checked out.");
        return E_FAIL;
    }
    TransitionDialog dialog(docIds, cmd, lib);
    dialog.doModal(ownerOr(window));
    return dialog.result;
}

// ---- The dialog ---------------------------------------------------------------------------------------

namespace clcmd {

const plat::DialogTemplate& transitionTemplate()
{
    static const plat::DialogTemplate tpl{
        kTransitionDialog,
        "Lifecycle Transition",
        {
            {kTransitionDocs, ControlKind::kListView, {}, style::kOwnerData | style::kMultiSelect},
            {kRoleLabel, ControlKind::kStatic, "Role:"},
            {kTransitionRoles, ControlKind::kCombo},
            {kTransitionNoRole, ControlKind::kStatic, kNoRoleText, style::kHidden},
            {kRouteLabel, ControlKind::kStatic, "Route:"},
            {kTransitionRoutes, ControlKind::kCombo},
            {kTransitionChoice1, ControlKind::kRadio, {}, style::kGroup | style::kHidden},
            {kTransitionChoice2, ControlKind::kRadio, {}, style::kHidden},
            {kTransitionNoRoute, ControlKind::kStatic, "The role has no route from this state.", style::kHidden},
            {kTransitionStatus, ControlKind::kListView},
            {kTransitionGo, ControlKind::kButton, "Transition"},
            {kTransitionViewMap, ControlKind::kButton, "View Lifecycle"},
            {kTransitionNext, ControlKind::kButton, "Next"},
            {kTransitionDone, ControlKind::kButton, "Done"},
        }};
    return tpl;
}

TransitionDialog::TransitionDialog(utlVyxList* docIds, DmCmd* cmd, ClientLib* lib)
    : Dialog(transitionTemplate(), resources()), docIds_(docIds), cmd_(cmd), lib_(lib),
      classCfg_(libraryType(lib), vyxDmObjTypeClassCfg), classMap_(libraryType(lib), vyxDmObjTypeWFMapCfg)
{
    char folder[kPathSize] = {};
    if (vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) == S_OK)
        tempFolder_ = folder;
}

TransitionDialog::~TransitionDialog()
{
    vyxdmobj_NameListFree(&classes_);
    vyxdmobj_NameListFree(&states_);
    vyxdmobj_DocIdListFree(&groupDocs_);
    vyxdmobj_DocIdListFree(&shownDocs_);
    if (!tempFolder_.empty())
        vyxutil_fileDeleteDirAndAllFiles(tempFolder_.c_str());
}

bool TransitionDialog::onInitDialog()
{
    centerOn(owner());
    sessionUserAndGroup(lib_, 64, user_, group_);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    docList_.attach(control(kTransitionDocs), true, true, true, false);
    buildStatusColumns();
    buildClassList();
    processList();
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    return false;
}

void TransitionDialog::buildStatusColumns()
{
    plat::Control* list = control(kTransitionStatus);
    std::vector<UINT> headers;
    switch (libraryType(lib_)) {
    case vyxLibTypeBrixomDS: headers = {2210u, 2211u, 2212u}; break;
    case vyxLibTypeVelcorDoc: headers = {2215u, 2216u}; break;
    case vyxLibTypeHoldfastMgr: headers = {2220u, 2221u}; break;
    default: break;
    }
    // Each column starts 60 pixels wide and is then sized to its header.
    for (UINT id : headers) {
        const std::string header = rscText(id);
        const int column = list->addColumn(header, 60);
        SIZE extent{};
        if (plat::textExtent(handle(), header, &extent))
            list->setColumnWidth(column, std::max<int>(60, extent.cx + 16));
    }
}

void TransitionDialog::buildClassList()
{
    const DocId* ids = idsOf(docIds_);
    for (DWORD i = 0; ids && i < docIds_->dwNumInList; ++i) {
        const std::string cls = docClass(ids[i]);
        bool known = false;
        for (DWORD c = 0; c < classes_.dwNumInList && !known; ++c)
            known = nameOf(namesOf(classes_)[c]) == cls;
        if (!known)
            addName(&classes_, cls, cls);
    }
}

void TransitionDialog::buildStateList()
{
    vyxdmobj_NameListFree(&states_);
    const CacheKeys keys = cacheKeys(lib_);
    const std::string cls = currentClass();
    CfgLink query{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&query), libraryType(lib_), vyxDmObjTypeCfgLink, nullptr);
    query.lNodeCount = 1;
    query.aNodes[0].objType = vyxDmObjTypeClassCfg;
    vyxutil_utlSafeStrcpy(query.aNodes[0].achName, sizeof query.aNodes[0].achName, cls.c_str());
    utlVyxList linked{};
    vyxcache_clientReadCfgLinksList(&linked, keys.library, keys.cacheMachine, keys.soapUrl,
                                    reinterpret_cast<const DmObj*>(&query), vyxDmObjTypeStateCfg, nullptr);
    const auto* states = static_cast<const PartialObject*>(linked.pArray.get());
    ObjectRecord state(libraryType(lib_), vyxDmObjTypeStateCfg);
    const DocId* ids = idsOf(docIds_);
    for (DWORD i = 0; ids && state && i < docIds_->dwNumInList; ++i) {
        if (docClass(ids[i]) != cls)
            continue;
        const std::string value = docState(ids[i]);
        bool known = false;
        for (DWORD s = 0; s < states_.dwNumInList && !known; ++s)
            known = shownOf(namesOf(states_)[s]) == value;
        for (DWORD s = 0; !known && states && s < linked.dwNumInList; ++s) {
            const std::string name = fieldText(&states[s], offsetof(DmObjHeader, achName), kWfNameSize);
            if (vyxcache_clientReadObject(state.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                          vyxDmObjTypeStateCfg, name.c_str()) != S_OK)
                continue;
            if (fieldText(state.get(), kStateValue, kWfNameSize) == value) {
                addName(&states_, name, value);
                known = true;
            }
        }
    }
    vyxdmobj_PartialObjectListFree(&linked);
}

bool TransitionDialog::processClassList()
{
    vyxdmobj_ObjectFree(classCfg_.get());
    vyxdmobj_ObjectInitialize(classCfg_.get(), libraryType(lib_), vyxDmObjTypeClassCfg, nullptr);
    vyxdmobj_ObjectFree(classMap_.get());
    vyxdmobj_ObjectInitialize(classMap_.get(), libraryType(lib_), vyxDmObjTypeWFMapCfg, nullptr);
    map_ = classMap_.get();
    vyxdmobj_DocIdListFree(&shownDocs_);
    docList_.clear();
    // What the previous class showed goes with it: its states, groups, roles
    // and routes are not this class's.
    vyxdmobj_NameListFree(&states_);
    vyxdmobj_DocIdListFree(&groupDocs_);
    stateIndex_ = kNoCursor;
    docIndex_ = kNoCursor;
    ++classIndex_;
    if (classIndex_ < 0 || static_cast<DWORD>(classIndex_) >= classes_.dwNumInList) {
        // Past the last class the walk has ended (the last group was sent or
        // passed with Next): the course of every session, not a fault.
        plat::tracef(trace(), classes_.dwNumInList > 0 ? plat::kTraceDetail : plat::kTraceError,
                     "'m_classList.dwNumInList' <= '0' or 'm_dwClassIndex' >= 'm_classList.dwNumInList'.");
        showLifecycleUnread({});
        return false;
    }
    const UtlWaitCursor wait;
    const CacheKeys keys = cacheKeys(lib_);
    const std::string cls = currentClass();
    vyxdmmsg_dialogsStatusMsgDisplay(handle(), nullptr, resources(), kVyxStatusSetText, 0, kStatusClass, cls.c_str());
    bool read = false;
    if (vyxcache_clientReadObject(classCfg_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                  vyxDmObjTypeClassCfg, cls.c_str()) != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxcache_clientReadObject' returned not successful.");
    } else {
        vyxdmmsg_dialogsStatusMsgDisplay(handle(), nullptr, resources(), kVyxStatusAddLine, 0, kStatusMap, cls.c_str());
        if (vyxcache_clientReadObject(classMap_.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                      vyxDmObjTypeWFMapCfg, cls.c_str()) == S_OK) {
            read = true;
            buildStateList();
            stateIndex_ = kNoCursor;
            processStateList();
        }
    }
    if (!read)
        showLifecycleUnread(cls);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return true;
}

bool TransitionDialog::processStateList()
{
    // A state whose documents are all checked out (or refused by the
    // validation) is an empty group: the walk passes on to the class's next
    // state, not over the rest of the class.
    for (;;) {
        ++stateIndex_;
        if (stateIndex_ < 0 || static_cast<DWORD>(stateIndex_) >= states_.dwNumInList) {
            // Before the first class is read (as the dialog opens) and past a
            // class's last state the walk goes on to the next class; a class
            // read whose lifecycle names none of its documents' states is a fault.
            const bool walkGoesOn = classIndex_ < 0 || states_.dwNumInList > 0;
            plat::tracef(trace(), walkGoesOn ? plat::kTraceDetail : plat::kTraceError,
                         "'m_stateList.dwNumInList' <= '0' or 'm_dwStateIndex' >= 'm_stateList.dwNumInList'.");
            return false;
        }
        buildDocIdList();
        docIndex_ = kNoCursor;
        if (processDocIdList())
            return true;
    }
}

void TransitionDialog::buildDocIdList()
{
    vyxdmobj_DocIdListFree(&groupDocs_);
    const std::string cls = currentClass();
    const std::string value = shownOf(namesOf(states_)[stateIndex_]);
    const DocId* ids = idsOf(docIds_);
    bool checked = false;
    for (DWORD i = 0; ids && i < docIds_->dwNumInList; ++i) {
        const DocId& id = ids[i];
        if (docClass(id) != cls || docState(id) != value || (id.dwRowFlags & kDocIdSettingCheckedOut))
            continue;
        if ((cmdFlags(cmd_) & flag::kValidate) && !checked) {
            DocId probe = id;
            if (vyxvalidatecmd_wipcmdValidate(&probe, 40, 1, handle(), lib_) != S_OK) {
                plat::tracef(trace(), plat::kTraceError,
                             "Function 'vyxvalidatecmd_wipcmdValidate' returned not successful.");
                return;
            }
            checked = true;
        }
        vyxdmobj_DocIdListAddObject(&groupDocs_, &id);
    }
}

bool TransitionDialog::processDocIdList()
{
    ++docIndex_;
    if (docIndex_ < 0 || static_cast<DWORD>(docIndex_) >= groupDocs_.dwNumInList) {
        // A group left empty (its documents checked out) is passed over.
        plat::tracef(trace(), plat::kTraceDetail,
                     "'m_dmDocIdList.dwNumInList' <= '0' or 'm_dwDocIdIndex' >= 'm_dmDocIdList.dwNumInList'.");
        return false;
    }
    if (adhocRouting()) {
        // Each document on its own; a document's own copy of the map would be
        // read here: the class map stands for it.
        buildTransitionDocIdList(docIndex_);
    } else {
        docIndex_ = static_cast<int>(groupDocs_.dwNumInList);
        buildTransitionDocIdList(kNoCursor);
    }
    buildRoleList();
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return true;
}

void TransitionDialog::buildTransitionDocIdList(int index)
{
    vyxdmobj_DocIdListFree(&shownDocs_);
    const DocId* ids = idsOf(&groupDocs_);
    for (DWORD i = 0; ids && i < groupDocs_.dwNumInList; ++i) {
        if (index >= 0 && static_cast<DWORD>(index) != i)
            continue;
        vyxdmobj_DocIdListAddObject(&shownDocs_, &ids[i]);
    }
    docList_.show(&shownDocs_, handle(), lib_);
}

// The shown document of the first chosen row (its id as the command has it).
const DocId* TransitionDialog::chosenDocument()
{
    utlVyxList chosen{};
    docList_.ids(&chosen, 0x2);
    const DocId* found = nullptr;
    const DocId* first = idsOf(&chosen);
    const DocId* shown = idsOf(&shownDocs_);
    for (DWORD i = 0; first && shown && !found && i < shownDocs_.dwNumInList; ++i)
        if (vyxdmobj_DocIdsAreSame(&shown[i], first))
            found = &shown[i];
    vyxdmobj_DocIdListFree(&chosen);
    return found;
}

void TransitionDialog::buildRoleList()
{
    plat::Control* roles = control(kTransitionRoles);
    roles->clearItems();
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList found{};
    vyxcache_clientReadClassUserGroupRoleList(&found, keys.library, keys.cacheMachine, keys.soapUrl,
                                              currentClass().c_str(), currentStateName().c_str(), user_.c_str(),
                                              group_.c_str());
    const auto* entries = static_cast<const PartialObject*>(found.pArray.get());
    for (DWORD i = 0; entries && i < found.dwNumInList; ++i)
        roles->addItem(fieldText(&entries[i], offsetof(DmObjHeader, achName), kWfNameSize));
    vyxdmobj_PartialObjectListFree(&found);
    if (adhocRouting())
        roles->addItem(user_);
    const int count = roles->itemCount();
    if (count > 0)
        roles->setSelection(adhocRouting() ? count - 1 : 0);
    for (int i = 0; i < count; ++i) {
        roles->setSelection(i);
        if (!routeChoices(map_, currentStateName(), roles->itemText(i)).empty())
            break;
        if (i == count - 1)
            roles->setSelection(0);
    }
    showControl(kRoleLabel, true);
    showControl(kRouteLabel, true);
    showControl(kTransitionRoles, count > 0);
    setItemText(kTransitionNoRole, kNoRoleText);
    showControl(kTransitionNoRole, count == 0);
    buildRouteList();
}

// A class whose lifecycle cannot be read (or the end of the walk, with no
// class) offers no role or route; the class is named with the reason.
void TransitionDialog::showLifecycleUnread(const std::string& cls)
{
    control(kTransitionRoles)->clearItems();
    control(kTransitionRoutes)->clearItems();
    for (int id : {kRoleLabel, kRouteLabel, kTransitionRoles, kTransitionRoutes, kTransitionChoice1, kTransitionChoice2,
                   kTransitionNoRoute})
        showControl(id, false);
    if (!cls.empty())
        setItemText(kTransitionNoRole, "The lifecycle of \"" + cls + "\" cannot be read.");
    showControl(kTransitionNoRole, !cls.empty());
    updateTransitionButton();
}

void TransitionDialog::buildRouteList()
{
    plat::Control* combo = control(kTransitionRoutes);
    std::string remembered;
    if (control(kTransitionChoice1)->isVisible() && combo->itemCount() == 2)
        remembered = isChecked(kTransitionChoice2) ? itemText(kTransitionChoice2) : itemText(kTransitionChoice1);
    else if (combo->selection() >= 0)
        remembered = combo->itemText(combo->selection());
    combo->clearItems();
    const int role = control(kTransitionRoles)->selection();
    std::vector<std::string> choices;
    if (role >= 0) {
        prepareVoters();
        choices = routeChoices(map_, currentStateName(), control(kTransitionRoles)->itemText(role));
    }
    for (const std::string& choice : choices)
        combo->addItem(choice);
    int selected = remembered.empty() ? -1 : combo->findItemText(remembered);
    if (selected < 0 || combo->itemText(selected) != remembered)
        selected = choices.empty() ? -1 : 0;
    combo->setSelection(selected);
    const int count = combo->itemCount();
    enableControl(kTransitionRoutes, count != 1);
    showControl(kTransitionRoutes, count != 2 && count != 0);
    const bool two = count == 2;
    showControl(kTransitionChoice1, two);
    showControl(kTransitionChoice2, two);
    if (two) {
        setItemText(kTransitionChoice1, choices[0]);
        setItemText(kTransitionChoice2, choices[1]);
        const bool second = remembered == choices[1];
        setChecked(kTransitionChoice1, second ? 0 : 1);
        setChecked(kTransitionChoice2, second ? 1 : 0);
    }
    showControl(kTransitionNoRoute, count == 0);
    // With the one choice there is nothing left to choose: Enter sends it.
    control(kTransitionGo)->setStyle(style::kDefaultButton, count == 1);
    if (count == 1)
        for (int other : {kTransitionNext, kTransitionDone})
            control(other)->setStyle(style::kDefaultButton, false);
    updateTransitionButton();
}

// Transition sends the documents the list shows, by the chosen route: with
// none left to send (the last group has gone), there is nothing to press.
// The keyboard then goes on to Next, or to Done once no group is left, and
// Enter presses that: left on the disabled button, Enter did nothing and
// the person who had pressed it there saw no way on.
void TransitionDialog::updateTransitionButton()
{
    const bool choice = control(kTransitionRoles)->itemCount() > 0 && control(kTransitionRoutes)->itemCount() > 0;
    const bool on = choice && shownDocs_.dwNumInList > 0;
    enableControl(kTransitionGo, on);
    const bool hadKeyboard = focus() == kTransitionGo || control(kTransitionGo)->hasStyle(style::kDefaultButton);
    if (on || sent == 0 || !hadKeyboard)
        return;
    const int next = control(kTransitionNext)->isEnabled() ? kTransitionNext : kTransitionDone;
    control(kTransitionGo)->setStyle(style::kDefaultButton, false);
    control(next)->setStyle(style::kDefaultButton, true);
    if (focus() == kTransitionGo || focus() == 0)
        setFocus(next);
}

// Voters named by a document property become the roles of such votes.
void TransitionDialog::prepareVoters()
{
    auto* cfg = reinterpret_cast<WFMapCfg*>(map_);
    const DocId* shown = idsOf(&shownDocs_);
    for (DWORD i = 0; map_ && shown && i < cfg->routes.dwNumInList; ++i) {
        BYTE* route = routeAt(map_, i);
        const std::string property = fieldText(route, kRouteVoterProperty, kWfNameSize);
        if ((wordAt(route, 0) & kRouteTypeMask) != kRouteVote ||
            (wordAt(route, kRouteDynamicMode) & 0x7) != kDynamicUserByDocProperty || property.empty())
            continue;
        if (!profile_) {
            profile_ = std::make_unique<ObjectRecord>(libraryType(lib_), vyxDmObjTypeDocProfile);
            if (!*profile_ ||
                vyxutilcmd_getDocumentData(&shown[0], nullptr, nullptr, profile_->get(), nullptr, handle(), lib_) !=
                    S_OK)
                continue;
        }
        std::string value(2049, '\0');
        vyxdmobj_DocProfileGetAttrValue(value.data(), value.size(), property.c_str(), profile_->get());
        value.resize(std::strlen(value.c_str()));
        setVotersFromProperty(route, value);
    }
}

bool TransitionDialog::transitionRouteAndRole(BYTE** route, std::string* role, std::string* target, LONG* vote)
{
    std::string chosen;
    if (control(kTransitionChoice1)->isVisible())
        chosen = isChecked(kTransitionChoice2) ? itemText(kTransitionChoice2) : itemText(kTransitionChoice1);
    else if (control(kTransitionRoutes)->selection() >= 0)
        chosen = control(kTransitionRoutes)->itemText(control(kTransitionRoutes)->selection());
    const int r = control(kTransitionRoles)->selection();
    *role = r >= 0 ? control(kTransitionRoles)->itemText(r) : std::string();
    auto* cfg = reinterpret_cast<WFMapCfg*>(map_);
    for (DWORD i = 0; map_ && i < cfg->routes.dwNumInList; ++i) {
        BYTE* candidate = routeAt(map_, i);
        const bool isVote = (wordAt(candidate, 0) & kRouteTypeMask) == kRouteVote;
        const std::string from = fieldText(candidate, isVote ? kRouteName : kRouteFrom, kWfNameSize);
        if (!equalsIgnoringCase(from, currentStateName()) || !routeHasRole(candidate, *role))
            continue;
        if (!isVote && equalsIgnoringCase(fieldText(candidate, kRouteName, kWfNameSize), chosen)) {
            *route = candidate;
            *target = fieldText(candidate, kRouteTo, kWfNameSize);
            *vote = 0;
            return true;
        }
        if (isVote && equalsIgnoringCase(fieldText(candidate, kRouteTo, kWfNameSize), chosen)) {
            *route = candidate;
            *target = fieldText(candidate, kRouteFrom, kWfNameSize);
            *vote = 1;
            return true;
        }
        if (isVote && equalsIgnoringCase(fieldText(candidate, kRouteRejectChoice, kWfNameSize), chosen)) {
            *route = candidate;
            *target = fieldText(candidate, kRouteRejectState, kWfNameSize);
            *vote = 2;
            return true;
        }
    }
    plat::tracef(trace(), plat::kTraceError, "'ppRoute' = NULL.");
    return false;
}

void TransitionDialog::onTransition()
{
    CommandRecord cmd(libraryType(lib_), 40);
    if (!cmd)
        return;
    std::memcpy(cmd.get(), cmd_, sizeof(DmCmd));
    BYTE* route = nullptr;
    std::string role, target;
    LONG vote = 0;
    if (!transitionRouteAndRole(&route, &role, &target, &vote)) {
        plat::tracef(trace(), plat::kTraceError, "Function 'GetTransitionRouteAndRole' returned not successful.");
        return;
    }
    if ((wordAt(route, 0) & kRouteAuthenticate) && vyxutilcmd_authenticateUser(lib_, 1, handle()) != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxutilcmd_authenticateUser' returned not successful.");
        return;
    }
    const CacheKeys keys = cacheKeys(lib_);
    ObjectRecord state(libraryType(lib_), vyxDmObjTypeStateCfg);
    DWORD perDocument = 0, value = 0;
    if (state && vyxcache_clientReadObject(state.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                           vyxDmObjTypeStateCfg, target.c_str()) == S_OK) {
        const DWORD settings = wordAt(state.get(), kStateSettings);
        perDocument = (settings >> 13) & 0x1;
        value = (settings >> 14) & 0x7;
    }
    ObjectRecord request(libraryType(lib_), vyxDmObjTypeWipRequest);
    const bool isVote = vote != 0;
    if (!isVote) {
        DWORD flags = wordAt(request.get(), kRequestFlags) & ~0xEFu;
        flags |= (wordAt(route, 0) >> 3) & 0xF;
        setWordAt(request.get(), kRequestFlags, flags);
        textAt(request.get(), kRequestKind)[0] = 40;
        setFieldText(request.get(), kRequestRole, kWfNameSize, role);
        setFieldText(request.get(), kRequestFrom, kWfNameSize, fieldText(route, kRouteFrom, kWfNameSize));
        setFieldText(request.get(), kRequestTo, kWfNameSize, fieldText(route, kRouteTo, kWfNameSize));
        setFieldText(request.get(), kRequestClass, kWfNameSize, currentClass());
        setFieldText(request.get(), kRequestUser, kWfNameSize, user_);
        setFieldText(request.get(), kRequestGroup, kWfNameSize, group_);
        cmd.get()->cmdId = 40;
    } else {
        for (std::size_t r = 0; r < kRouteRoles; ++r) {
            const BYTE* entry = route + kRouteRoleTable + r * kRouteRoleSize;
            if (equalsIgnoringCase(fieldText(entry, 0, kRouteRoleNameSize), role)) {
                std::memcpy(textAt(cmd.get(), kVoteRole), entry, kRouteRoleSize);
                break;
            }
        }
        setWordAt(cmd.get(), kVoteKind, static_cast<DWORD>(vote));
        setFieldText(cmd.get(), kVoteUser, kWfNameSize, user_);
        setFieldText(cmd.get(), kVoteGroup, kWfNameSize, group_);
        std::memcpy(textAt(cmd.get(), kVoteRoute), route + kRouteName, kRouteSize - kRouteName);
        cmd.get()->cmdId = 200;
    }
    const std::size_t words = isVote ? kVotePerDocument : kCmdData1;
    if (perDocument && value != 0) {
        const DocId* shown = idsOf(&shownDocs_);
        for (DWORD i = 0; shown && i < shownDocs_.dwNumInList; ++i) {
            IdList one(&shown[i]);
            setWordAt(cmd.get(), words, 1);
            setWordAt(cmd.get(), words + 4, value);
            result = processTransition(isVote ? nullptr : request.get(), &one.list, cmd.get());
        }
    } else {
        result = processTransition(isVote ? nullptr : request.get(), &shownDocs_, cmd.get());
    }
    profile_.reset();
    processList();
}

HRESULT TransitionDialog::processTransition(const DmObj* request, utlVyxList* docs, DmCmd* cmd)
{
    if (!docs || docs->dwNumInList == 0) {
        plat::tracef(trace(), plat::kTraceError, "'pDocIdList->dwNumInList' <= '0'.");
        return E_FAIL;
    }
    const HRESULT hr = vyxtransitioncmd_cmdTransitionProcess(nullptr, docs, request, cmd, handle(), lib_);
    ++sent;
    const DocId* ids = idsOf(docs);
    for (DWORD i = 0; ids && i < docs->dwNumInList; ++i)
        setStatusForDocument(ids[i]);
    (void)hr;
    return S_OK;
}

void TransitionDialog::setStatusForDocument(const DocId& id)
{
    char status[513] = {};
    vyxutilcmd_cmdGetReturnStatusStringForDocId(status, sizeof status, &id);
    char idText[128] = {}, version[32] = {};
    vyxdmobj_DocIdGetIdAndVersion(idText, sizeof idText, version, sizeof version, &id);
    const std::string named = documentName(id);
    plat::Control* list = control(kTransitionStatus);
    switch (libraryType(lib_)) {
    case vyxLibTypeBrixomDS:
        addResultRow(list, {named, version[0] ? std::string(version) : rscText(kNoVersionText), status}, handle());
        break;
    case vyxLibTypeVelcorDoc:
    case vyxLibTypeHoldfastMgr: addResultRow(list, {named, status}, handle()); break;
    default: break;
    }
}

void TransitionDialog::processList()
{
    const auto more = [](const utlVyxList& list, int cursor) {
        return list.dwNumInList > 1 && cursor < static_cast<int>(list.dwNumInList) - 1;
    };
    bool ok = more(groupDocs_, docIndex_) && processDocIdList();
    if (!ok)
        ok = processStateList();
    if (!ok)
        processClassList();
    enableControl(kTransitionNext,
                  more(classes_, classIndex_) || more(states_, stateIndex_) || more(groupDocs_, docIndex_));
    enableControl(kTransitionViewMap, !control(kTransitionDocs)->selectedItems().empty());
    updateTransitionButton();
}

void TransitionDialog::onCommand(UINT id)
{
    switch (id) {
    case kTransitionGo: onTransition(); return;
    case kTransitionDone:
    case plat::IDCANCEL: endDialog(plat::IDCANCEL); return;
    case kTransitionNext: processList(); return;
    case kTransitionViewMap: {
        if (const DocId* shown = chosenDocument()) {
            CommandRecord map(libraryType(lib_), 51);
            setCmdFlags(map.get(), 0x1820);
            setWordAt(map.get(), kCmdData3, 10);
            setWordAt(map.get(), kCmdOptionsBlock, 0);
            DocId doc = *shown;
            vyxwfmapcmd_cmdLifeCycleView(&doc, map.get(), handle(), lib_);
        }
        return;
    }
    default: Dialog::onCommand(id);
    }
}

void TransitionDialog::onEvent(const plat::ControlEvent& event)
{
    if (docList_.handle(event))
        return;
    if (event.controlId == kTransitionRoles && event.kind == plat::ControlEvent::kSelectionChanged)
        buildRouteList();
    if (event.controlId == kTransitionDocs && event.kind == plat::ControlEvent::kSelectionChanged)
        enableControl(kTransitionViewMap, !control(kTransitionDocs)->selectedItems().empty());
    Dialog::onEvent(event);
}

std::string TransitionDialog::currentClass() const
{
    return classIndex_ >= 0 && static_cast<DWORD>(classIndex_) < classes_.dwNumInList
               ? nameOf(namesOf(classes_)[classIndex_])
               : std::string();
}

std::string TransitionDialog::currentStateName() const
{
    return stateIndex_ >= 0 && static_cast<DWORD>(stateIndex_) < states_.dwNumInList
               ? nameOf(namesOf(states_)[stateIndex_])
               : std::string();
}

bool TransitionDialog::adhocRouting() const
{
    return map_ && (wordAt(map_, offsetof(WFMapCfg, dwOptions)) & kAllowAdhocRouting) != 0;
}

std::vector<std::string> TransitionDialog::shownItems() const
{
    std::vector<std::string> items;
    const DocId* ids = idsOf(&shownDocs_);
    for (DWORD i = 0; ids && i < shownDocs_.dwNumInList; ++i)
        items.emplace_back(ids[i].id.holdfast.achItemId);
    return items;
}

} // namespace clcmd
