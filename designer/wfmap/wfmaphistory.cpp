// designer/wfmap/wfmaphistory.cpp — the document lifecycle history pages of
// the viewer: the events of the history file, the versions in the columns of
// a view, the step-by-step replay of the transitions on the map and the
// report of either list.

#include "core/objects/commands/dmcmd.h"
#include "interfaces/clcmdexports.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filepath.h"
#include "core/util/vyxtime.h"
#include "designer/wfmap/wfmapdlg.h"
#include "designer/wfmap/wfmapinternal.h"
#include "library/cache/vyxcache.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdio>

namespace wfmap {

namespace {

// Fills the history and version lists from the events of a history file, replays its transitions
// on the map and passes the list on the open page to a report. The columns of the version list
// come from the chosen view, so a change of view rebuilds the columns first and then has
// readEvents refill both lists. readEvents also sets eventCount and rewinds currentEvent, the two
// numbers the step-by-step replay runs on. The replay reads events from the file again by number
// and does not depend on the rows of the lists.
enum : int {
    kHistoryList = 31600, kVersionsList = 31610, kViewsCombo = 31612, kNextStep = 31508,
};
enum : UINT {
    kStrJob = 31601, kStrClassifyAuto = 31588, kStrClassifySelected = 31589, kStrClassifyByProperty = 31590,
    kStrRecordId = 31587, kStrStatusEvent = 31614, kStrVersionColumn = 31581, kStrHistoryTabText = 31503, kStrVersionsTabText = 31504,
};

// The command id decides which member of fields is read; a command with no case here leaves the
// details column blank.
std::string eventDetails(const DocHistoryEvent& e)
{
    switch (e.lCmdId) {
    case vyxDocHistoryCmdTransition:
    case vyxDocHistoryCmdStateChange:
        return textOf(e.fields.transition.achSourceState) + " --> " + textOf(e.fields.transition.achDestinationState);
    case vyxDocHistoryCmdPrint: return textOf(e.fields.achPrintCfg);
    case vyxDocHistoryCmdRendition: return textOf(e.fields.achRenditionCfg);
    case vyxDocHistoryCmdDeclareRecord: {
        const DocHistoryDeclaration& d = e.fields.declaration;
        if (d.lClassifyType == vyxDocHistoryClassifyAuto)
            return rscString(kStrClassifyAuto);
        // Whatever is neither automatic nor selected is worded as classified by property.
        const UINT how = d.lClassifyType == vyxDocHistoryClassifySelected ? kStrClassifySelected
                                                                          : kStrClassifyByProperty;
        // The text has the form "how: classification : record type [label:record id]"; an
        // automatic declaration has returned before this with its one string alone.
        return rscString(how) + ": " + textOf(d.achClassification) + " : " + textOf(d.achRecordType) + " ["
            + rscString(kStrRecordId) + ":" + textOf(d.achRecordId) + "]";
    }
    case vyxDocHistoryCmdNotification:
        return textOf(e.fields.notification.achNotificationCfg) + ": "
            + textOf(e.fields.notification.achRecipientList);
    case vyxDocHistoryCmdJobTask: return textOf(e.fields.job.achTaskType) + ":" + textOf(e.fields.job.achTaskName);
    default: return {};
    }
}

} // namespace

// Offers the view names of the first client configuration found for the session's user and group;
// further configurations in the list are not read.
void CVyxWFMapDlg::fillViewCombo()
{
    if (!lib)
        return;
    char user[128] = {};
    char group[128] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
    utlVyxList configurations{};
    vyxcache_clientReadUserGroupClientCfgList(&configurations, lib->session.hdr.achName,
                                              lib->session.achServerCacheMachine, lib->session.achSOAPServerURL,
                                              user, group);
    const DWORD n = vyxutil_utlVyxListHeldCount(&configurations, sizeof(PartialObject));
    const auto* entries = vyxutil_utlVyxListItems<PartialObject>(configurations);
    if (n > 0) {
        DmObj* client = nullptr;
        vyxdmobj_ObjectAllocInitialize(&client, lib->session.hdr.libType, vyxDmObjTypeClientCfg, nullptr);
        if (client) {
            putText(client->hdr.achName, textOf(entries[0].hdr.achName));
            if (vyxcache_clientReadObject(client, lib->session.hdr.achName, lib->session.achServerCacheMachine,
                                          lib->session.achSOAPServerURL, vyxDmObjTypeClientCfg,
                                          client->hdr.achName) == S_OK) {
                const auto* cfg = reinterpret_cast<const ClientCfg*>(client);
                for (const auto& view : cfg->names) {
                    // The names fill the array from the front, so the first blank one ends the
                    // list.
                    if (!view.achName[0])
                        break;
                    control(kViewsCombo)->addItem(textOf(view.achName));
                }
            }
            // Freed whether or not the read succeeded, because the object was allocated before it.
            vyxdmobj_ObjectAllocFree(&client);
        }
    }
    vyxdmobj_PartialObjectListFree(&configurations);
    // Picks the first view only when nothing is selected, so a choice already made survives a
    // refill.
    if (control(kViewsCombo)->itemCount() > 0 && control(kViewsCombo)->selection() < 0)
        control(kViewsCombo)->setSelection(0);
}

void CVyxWFMapDlg::OnViewChange()
{
    if (!documentMode || control(kViewsCombo)->selection() < 0)
        return;
    plat::Control* versions = control(kVersionsList);
    versions->clearItems();
    versions->clearColumns();
    // The version is column 0 and is added before the view is read, so the list can still show
    // version numbers when there is no library or the read fails.
    versions->addColumn(rscString(kStrVersionColumn), 60);
    if (lib) {
        DmObj* view = nullptr;
        vyxdmobj_ObjectAllocInitialize(&view, lib->session.hdr.libType, vyxDmObjTypeViewCfg, nullptr);
        if (view) {
            putText(view->hdr.achName, itemText(kViewsCombo));
            if (vyxcache_clientReadObject(view, lib->session.hdr.achName, lib->session.achServerCacheMachine,
                                          lib->session.achSOAPServerURL, vyxDmObjTypeViewCfg,
                                          view->hdr.achName) == S_OK) {
                const auto* v = reinterpret_cast<const ViewCfg*>(view);
                // The count comes from the stored record; clamping it to the array's size keeps
                // the loop inside achTexts, and a negative count gives no columns.
                const LONG count = std::clamp<LONG>(v->lTextCount, 0, static_cast<LONG>(std::size(v->achTexts)));
                // Blank texts are skipped, so a column's number can be lower than the index of its
                // text. addVersionRow therefore finds an attribute by the column's header and not
                // by position.
                for (LONG i = 0; i < count; ++i)
                    if (v->achTexts[i][0])
                        versions->addColumn(textOf(v->achTexts[i]), 60);
            }
            vyxdmobj_ObjectAllocFree(&view);
        }
    }
    widenColumns(versions);
    // The rows went with the old columns and are read again; this also puts the replay back to its
    // start.
    readEvents();
}

void CVyxWFMapDlg::readEvents()
{
    control(kHistoryList)->clearItems();
    control(kVersionsList)->clearItems();
    // Starting at 1 makes a missing history file count as no events: the file stores the next free
    // number, so 8 means seven events and 1 means none.
    LONG next = 1;
    if (!historyFile.empty())
        vyxdochistory_readNextEventNumber(&next, historyFile.c_str());
    eventCount = std::max<LONG>(next - 1, 0);
    currentEvent = 0;
    historyPage = eventCount > 0;
    // Event numbers start at 1, and counting down puts the newest first. With no events the body
    // never runs, so an empty file name is not read from here.
    for (LONG n = eventCount; n >= 1; --n) {
        statusLine(handle(), kStrStatusEvent, std::to_string(n));
        DocHistoryEvent event{};
        // An unreadable event is left out and the older ones still follow.
        if (vyxdochistory_readEventByNumber(&event, n, historyFile.c_str()) != S_OK)
            continue;
        // The number is set from the loop because addHistoryRow keeps it as the row's item data.
        event.lNumber = n;
        addHistoryRow(event);
        addVersionRow(event);
    }
    closeStatus();
}

void CVyxWFMapDlg::addHistoryRow(const DocHistoryEvent& e)
{
    plat::Control* list = control(kHistoryList);
    const int row = list->addItem(textOf(e.achDocVersion), static_cast<DWORD>(e.lNumber));
    char when[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, e.lTime);
    list->setItemText(row, 1, when);
    std::string command;
    // A job task is shown by its job's name and id; other commands get the name looked up for
    // their id, and the zeroed buffer leaves the column blank if nothing is written.
    if (e.lCmdId == vyxDocHistoryCmdJobTask) {
        command = rscString(kStrJob) + textOf(e.fields.job.achJobName) + ":" + textOf(e.fields.job.achJobId);
    } else {
        char name[256] = {};
        vyxdmobj_DmCmdGetNameFromVyxCmdId(name, e.lCmdId);
        command = name;
    }
    list->setItemText(row, 2, command);
    list->setItemText(row, 3, eventDetails(e));
    list->setItemText(row, 4, textOf(e.achUser));
    list->setItemText(row, 5, textOf(e.achGroup));
    list->setItemText(row, 6, textOf(e.achRoleName));
    widenColumns(list);
}

// Adds at most one row per version, filled with the attributes the view's columns ask for.
void CVyxWFMapDlg::addVersionRow(const DocHistoryEvent& e)
{
    plat::Control* list = control(kVersionsList);
    const std::string version = textOf(e.achDocVersion);
    // Skips events without a version, a list whose columns are not set up yet, and versions for
    // which the history file holds no profile.
    if (version.empty() || list->columnCount() == 0
        || vyxdochistory_verifyVersionProfileExists(&docId, version.c_str(), historyFile.c_str()) != 1)
        return;
    // Several events can carry the same version. As events arrive newest first, a version stands
    // where its newest event put it.
    for (int r = 0; r < list->itemCount(); ++r)
        if (list->itemText(r) == version)
            return;
    const int row = list->addItem(version);
    DmObj* profile = nullptr;
    // Without a library or a profile object the row keeps just its version number.
    if (lib && vyxdmobj_ObjectAllocInitialize(&profile, lib->session.hdr.libType, vyxDmObjTypeDocProfile, nullptr)
                   == S_OK) {
        vyxcache_clientCreateBlankDocProfile(profile, 0, lib);
        if (vyxdochistory_readVersionProfileByNumber(profile, &docId, version.c_str(), lib->session.hdr.libType,
                                                     historyFile.c_str())
            == S_OK) {
            // Column 0 already holds the version. The header text of each further column serves as
            // the attribute name, and a failed lookup or an empty value leaves the cell blank.
            for (int c = 1; c < list->columnCount(); ++c) {
                char value[1024] = {};
                if (vyxdmobj_DocProfileGetAttrValue(value, sizeof value, list->column(c)->text.c_str(), profile)
                        == S_OK
                    && value[0])
                    list->setItemText(row, c, value);
            }
        }
        vyxdmobj_ObjectAllocFree(&profile);
    }
    widenColumns(list);
}

// Rewinds to before the first event and enables the step button again, which OnNextEvent leaves
// disabled at the end of the history.
void CVyxWFMapDlg::OnResetPlayback()
{
    map.model.ClearHighlights();
    enableControl(kNextStep, true);
    currentEvent = 0;
}

void CVyxWFMapDlg::OnNextEvent()
{
    if (!documentMode)
        return;
    DocHistoryEvent event{};
    // currentEvent is 0 after a reset while events count from 1, so 0 and 1 both start at the
    // first event.
    LONG n = std::max<LONG>(currentEvent, 1);
    bool found = false;
    // Passes over unreadable events and other commands. With five events and transitions at 2 and
    // 4, the first step stops at 2, the second at 4, and the third runs past 5 and finds nothing.
    for (; n <= eventCount; ++n) {
        if (vyxdochistory_readEventByNumber(&event, n, historyFile.c_str()) == S_OK
            && event.lCmdId == vyxDocHistoryCmdTransition) {
            found = true;
            break;
        }
    }
    // Disabled before the flash, which pauses between repaints, and enabled below only while
    // events remain.
    enableControl(kNextStep, false);
    if (found) {
        int leg = -1;
        // A transition between states that no leg of the map joins is stepped over without a
        // flash.
        if (map.model.FindRoute(&leg, event.fields.transition.achSourceState,
                                event.fields.transition.achDestinationState) == S_OK)
            map.model.FlashRoute(leg);
    }
    // Points behind the event just handled; after a search without result n is eventCount + 1, so
    // the button stays disabled.
    currentEvent = n + 1;
    if (currentEvent <= eventCount)
        enableControl(kNextStep, true);
}

void CVyxWFMapDlg::OnReport()
{
    const plat::Control* tabs = control(31501);
    const std::string page = tabs->selection() >= 0 ? tabs->itemText(tabs->selection()) : std::string();
    int list = 0;
    // The page is recognised by its tab's text because the position of a tab depends on which
    // pages are shown.
    if (sameText(page, rscString(kStrHistoryTabText)))
        list = kHistoryList;
    else if (sameText(page, rscString(kStrVersionsTabText)))
        list = kVersionsList;
    // Other pages have no list to report, and an empty list gives no report.
    if (!list || control(list)->itemCount() == 0)
        return;
    plat::ModuleHandle commands = vyxutil_fileLoadDLL("QanClCmd.dll", rscModule());
    if (!commands)
        return;
    if (const auto report = QAN_MODULE_FUNCTION(commands, vyxreportcmd_cmdReport))
        report(controlHandle(list), 0, handle(), lib);
    // Unloaded after the report has returned, and also when the module lacks the function.
    plat::unloadModule(commands);
}

} // namespace wfmap
