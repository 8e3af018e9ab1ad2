// designer/areas/common/queuedlg.h — the editor frame that print and
// rendition configurations share: a queue of requests with its name, type
// and state, general options, request priority and schedule, plug-in
// callbacks at four points and the replication page. The print and the
// rendition editors add the pages of their types.
#pragma once

#include "designer/areas/common/queuearea.h"

#include "core/objects/records/cfgrecords2.h"
#include "platform/window.h"

#include <string>
#include <utility>
#include <vector>

struct ClientLib;
struct DmObj;

namespace cfgarea {

// The fields the two kinds share, where each record holds them.
struct QueueRecord {
    DmObj* object;
    DWORD* flags1;       // bit 0 option A
    DWORD* flags2;       // bit 0 option B
    DWORD* priority;     // bits 0-3 the priority, bits 4 and 5 its options
    DWORD* schedule;     // kind, option, unit, frequency
    LONG* values;        // count, last run, day, start hour, duration
    NameTriple* callbacks[4];
    char* description;   // 257
    DWORD* settings;     // bits 0-3 the type, bits 4-7 the queue state
};

// The texts and lists of one editor.
struct QueueTexts {
    UINT dialogId;
    const char* title;
    UINT titles[4];   // New, Copy, Modify, View
    UINT tabGeneral, tabSchedule, tabType, tabCallbacks, tabReplication;
    UINT typeBase;    // the text of type t is typeBase + t
    std::vector<LONG> types;
    LONG defaultType;
    UINT kindBase, frequencyBase, unitMinutes, callbackColumns, callbackRows, noPlugin;
    UINT weekdayBase;   // seven names, days 1 to 7
    const char* typeLabel = "Type:";   // the caption of the type list, always in view
};

enum QueueControl : int {
    kQdTabs = 26700,
    kQdNameLabel, kQdName, kQdTypeLabel, kQdType, kQdStateLabel, kQdState, kQdDescriptionLabel, kQdDescription,
    kQdApply, kQdClose,
    kQdFirstPage,
    kQdOptionB = kQdFirstPage, kQdOptionA,
    kQdPriorityLabel, kQdPriority, kQdPriorityOption1, kQdPriorityOption2, kQdKindLabel, kQdKind,
    kQdCountLabel, kQdCount, kQdUnit, kQdLastRunLabel, kQdLastRun,
    kQdFrequencyLabel, kQdFrequency, kQdDayLabel, kQdDay, kQdHourLabel, kQdHour, kQdDurationLabel, kQdDuration,
    kQdScheduleOption,
    kQdCallbacks, kQdPlugin1, kQdPlugin2, kQdPlugin3, kQdSetCallbacks,
    kQdReplicatedFromLabel, kQdReplicatedFrom, kQdReplicatedTimeLabel, kQdReplicatedTime,
    kQdLastPage = kQdReplicatedTime,
    kQdFirstOwn = 26800,   // the editors' own controls from here
};

// The start hour as the clock has it: noon 12 pm, midnight (24) 12 am;
// empty outside 1 to 24. Reading takes only that form.
std::string queueHourText(LONG hour);
bool parseQueueHour(const std::string& text, LONG& hour);

class QueueCfgDialog : public plat::Dialog {
public:
    bool stored() const { return stored_; }
    // Stores the pages into the record and the library; false (the dialog
    // stays open) when a page refuses or the library does.
    bool save();
    // The clock the schedule's last run is counted from (tests set it).
    void setClock(long long (*now)()) { clock_ = now; }

protected:
    // own: the editor's controls (ids from kQdFirstOwn to ownLast), placed
    // between the common pages and the buttons.
    QueueCfgDialog(const QueueTexts& texts, std::vector<plat::ControlTemplate> own, int ownLast, ClientLib* lib,
                   QueueRecord record, LONG mode, std::string oldName);

    // The editors' parts.
    virtual bool callbacksOffered(LONG type) const = 0;
    virtual bool heldOffered(LONG type) const = 0;
    // The own controls shown with the general page and with a type's page.
    virtual std::vector<std::pair<int, int>> generalControls() const { return {}; }
    virtual std::vector<std::pair<int, int>> typeControls(LONG type) const = 0;
    virtual void initPages() {}
    virtual void typeShown(LONG) {}
    virtual void typeChanged(LONG) {}
    // An own control that View mode leaves usable (a switch between sub-pages).
    virtual bool usableInView(int) const { return false; }
    virtual void loadPages() {}
    virtual bool savePages(LONG type) = 0;
    // The type stored: the chosen one, or a stored type the list does not offer.
    LONG storedType() const { return keptType_ >= 0 ? keptType_ : chosenType(); }

    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onOK() override;
    void onEvent(const plat::ControlEvent& e) override;

    LONG chosenType() const { return static_cast<LONG>(selectedData(kQdType, static_cast<DWORD>(texts_.defaultType))); }
    DWORD selectedData(int combo, DWORD otherwise) const;
    void selectData(int combo, DWORD data);
    void refuse(UINT message, const char* insert = "");
    bool viewMode() const { return mode_ == kModeView; }
    void disableOwn();

    ClientLib* lib_;
    QueueRecord record_;
    LONG mode_;
    std::string oldName_;
    std::vector<std::string> plugins_;
    std::vector<std::string> propertyNames_;
    std::vector<std::string> propertyTexts_;
    bool firstFill_ = true;

private:
    void buildTabs(bool replication);
    void showPage();
    void changeType();
    void fillStates();
    void priorityChanged();
    void kindChanged();
    void frequencyChanged();
    void fillDays(LONG day);
    void clampNumber(int id);
    void loadRecord();
    void fillCallbacks();
    void showCallbackRow();
    void setCallbacks();
    void viewOnly();
    bool saveSchedule();

    QueueTexts texts_;
    int ownLast_;
    bool stored_ = false;
    int shownTab_ = -1;
    LONG keptType_ = -1;
    long long (*clock_)() = nullptr;
    LONG loadedCount_ = -1;
    DWORD loadedSchedule_ = 0;
};

} // namespace cfgarea
