// designer/areas/library/notifydlg.h — the editor of one notification
// configuration: the notification type and state, the schedule, the
// message, the sender program and the plug-ins run before and after sending.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "designer/areas/library/editorsupport.h"
#include "platform/window.h"

#include <ctime>
#include <string>
#include <vector>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kNotifyDialog = 25800;

enum NotifyControl : int {
    kNfNameLabel = 25600,
    kNfName,
    kNfDescriptionLabel,
    kNfDescription,
    kNfTypeLabel,
    kNfType,
    kNfStateLabel,
    kNfState,
    kNfTabs,
    // schedule page
    kNfPriorityLabel = 25610,
    kNfPriority,
    kNfKindLabel,
    kNfKind,
    kNfCountLabel,
    kNfCount,
    kNfCountSpin,
    kNfUnit,
    kNfLastRun,
    kNfFrequencyLabel,
    kNfFrequency,
    kNfDayLabel,
    kNfDay,
    kNfDaySpin,
    kNfHourLabel,
    kNfHour,
    kNfHourSpin,
    kNfDurationLabel,
    kNfDuration,
    kNfDurationSpin,
    // message page
    kNfAttachmentLabel = 25640,
    kNfAttachment,
    kNfMessagePriorityLabel,
    kNfMessagePriority,
    kNfPlaceholders,
    kNfSubjectLabel,
    kNfSubject,
    kNfFromDocument,
    kNfFromText,
    kNfReference,
    kNfText,
    // sender page
    kNfSenderLabel = 25660,
    kNfSender,
    // plug-in page: three lists before sending, three after
    kNfPreLabel = 25670,
    kNfPre1,
    kNfPre2,
    kNfPre3,
    kNfPostLabel,
    kNfPost1,
    kNfPost2,
    kNfPost3,
    // replication page
    kNfSourceLabel = 25690,
    kNfSource,
    kNfTimeLabel,
    kNfTime,
    // recipients page
    kNfRecipients = 25700,
    kNfRecipientKindLabel,
    kNfRecipientKind,
    kNfInputLabel,
    kNfAddress,
    kNfPropertyList,
    kNfUserList,
    kNfGroupList,
    kNfAddressBook,
    kNfAddressSourceLabel,
    kNfAddressSource,
    kNfAdd,
    kNfRemove,
    // message page: choosing the message's document
    kNfBrowse = 25720,
    kNfApply = 25698,
    kNfClose = 25699,
};

// The address sources the notification service can resolve a recipient of
// the kind by, for the notification type, in the order they are offered.
std::vector<int> notifyAddressSources(int kind, int type);

// The start hour of a processing window (1-24) as the clock shows it:
// 12 is noon ("12:00 pm"), 24 midnight ("12:00 am").
std::string notifyHourText(int hour);
// The reverse; false (and hour unchanged) when the text is no such time.
bool parseNotifyHour(const std::string& text, int& hour);

class NotifyDialog : public plat::Dialog {
public:
    NotifyDialog(ClientLib* lib, NotifyCfg* record, LONG mode, std::string oldName);
    bool stored() const { return stored_; }
    const NotifyCfg& record() const { return *record_; }
    bool save();
    // The clock saving reads (tests set it).
    void setClock(std::time_t (*clock)()) { clock_ = clock; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void fillPlugins();
    void load();
    void showPage();
    void applyFrequency(bool resetDay);
    void showDay(int day);
    void leaveNumber(int edit);
    int selectedData(int list, int fallback) const;
    int shownDay() const;
    void saveSchedule();
    void saveMessage();
    void savePlugins();
    // recipients
    void buildKindList();
    void kindChanged();
    const std::vector<PropertyName>& names(int kind);
    void appendRecipientRow(const NotifyRecipient& entry, int row);
    bool storeRecipient(DWORD flags, const std::string& name);
    void addRecipient();
    void removeRecipients();
    void addFromAddressBook();
    void enableRecipientButtons();
    void browseDocument();

    ClientLib* lib_;
    NotifyCfg* record_;
    LONG mode_;
    std::string oldName_;
    bool stored_ = false;
    std::time_t (*clock_)() = nullptr;
    DWORD loadedSchedule_ = 0;
    LONG loadedCount_ = 0;
    // The library's document properties, users and groups, each read once.
    std::vector<PropertyName> lists_[3];
    bool listLoaded_[3] = {};
};

} // namespace cfglb
