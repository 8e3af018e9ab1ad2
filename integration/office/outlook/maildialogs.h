// integration/office/outlook/maildialogs.h — the mail client's three dialogs:
// save options (13300), attachment selection (13320) and the send check
// (13330).
#pragma once

#include "integration/office/outlook/outlook.h"
#include "platform/window.h"

namespace outlook {

inline constexpr UINT kSaveOptionsDialog = 13300;
inline constexpr int kSaveNameLabel = 13301, kSaveFormatList = 13302, kSaveFileLabel = 13303, kSaveFileEdit = 13304;
inline constexpr int kSaveOptionItem = 13305, kSaveOptionCompound = 13306, kSaveOptionSeparate = 13307,
                     kSaveOptionAttachments = 13308, kSaveAttachmentList = 13309;

class SaveOptionsDialog : public plat::Dialog {
public:
    SaveOptionsDialog(MailResponse& owner, SaveOptions& options);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    SaveOptions& options_;
};

inline constexpr UINT kAttachmentDialog = 13320;
inline constexpr int kAttachmentList = 13321, kAttachmentLabel = 13322, kAttachmentCheck = 13323;

class AttachmentDialog : public plat::Dialog {
public:
    AttachmentDialog(MailResponse& owner, const std::vector<std::string>& names);
    const std::array<bool, kAttachmentLimit>& flags() const noexcept { return flags_; }
    bool checkState() const noexcept { return check_; }

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    const std::vector<std::string>& names_;
    std::array<bool, kAttachmentLimit> flags_{};
    bool check_ = false;
};

inline constexpr UINT kSendCheckDialog = 13330;
inline constexpr int kSendCheckText = 13331, kSendCheckSave = 13332, kSendCheckLink = 13333, kSendCheckNone = 13334;

class SendCheckDialog : public plat::Dialog {
public:
    explicit SendCheckDialog(MailResponse& owner);
    int choice() const noexcept { return choice_; }

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    int choice_ = -1;
};

} // namespace outlook
