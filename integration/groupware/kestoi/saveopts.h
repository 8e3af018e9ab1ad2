// integration/groupware/kestoi/saveopts.h — how a groupware document is
// saved: the form mappings, the save options built from them, the
// attachments, and the save options dialog (14110).
#pragma once

#include "integration/groupware/kestoi/kestoi.h"

#include "core/objects/session/docid.h"
#include "platform/window.h"

#include <array>
#include <string>
#include <vector>

namespace kestoi {

// ---- Save flags: bit fields of the save options' first word.
struct FlagField {
    int shift;
    DWORD mask;
};
inline constexpr FlagField kApplyToAll{0, 0x1};
inline constexpr FlagField kItemKind{2, 0xF};
inline constexpr FlagField kFormat{6, 0xF};
inline constexpr FlagField kNaming{10, 0x7};
inline constexpr FlagField kWholeDocument{13, 0x3};
inline constexpr FlagField kDeleteAfter{15, 0x3};
inline constexpr FlagField kSaveType{17, 0x7};
inline constexpr FlagField kNoAttachmentsOnly{20, 0x1};
inline constexpr FlagField kSaveBeforeSend{23, 0x3};
inline constexpr FlagField kSentAttachments{25, 0x3};
inline constexpr FlagField kPromptDetails{27, 0x3};

inline DWORD field(DWORD flags, FlagField f) { return (flags >> f.shift) & f.mask; }
inline void setField(DWORD& flags, FlagField f, DWORD value)
{
    flags = (flags & ~(f.mask << f.shift)) | ((value & f.mask) << f.shift);
}

inline constexpr DWORD kAsk = 1;
inline constexpr DWORD kYes = 2;
inline constexpr DWORD kSaveAttachmentsOnly = 0, kSaveDocumentOnly = 2, kSaveBoth = 3, kSaveAsChildren = 4;
inline constexpr DWORD kFormatText = 0, kFormatAsk = 1, kFormatNoWriter = 2, kFormatWhole = 3;
inline constexpr DWORD kNamingSeconds = 0, kNamingGiven = 1, kNamingTemplate = 2;

inline constexpr int kModeSave = 1, kModeSend = 2;

// ---- Form mapping, as the configuration holds it.
struct FormMapping {
    DWORD flags1 = 0;
    DWORD flags2 = 0;
    std::string name;        // 65
    std::string formNames;   // 259, "|" between them
    std::string nameText;    // 257
    std::string furtherText; // 65
};
FormMapping formMapping(const AppIntegrationCfg& cfg, std::size_t index);
// The save flags a mapping gives.
DWORD flagsOfMapping(const FormMapping& m);

struct AttachmentEntry {
    bool selected = true;
    std::string source;     // 260
    std::string itemName;   // 256
    IDispatch* object = nullptr;   // one reference held
    DocId docId{};
};

struct SaveOptions {
    DWORD flags = 0;
    std::string nameText;
    std::string furtherText;
    std::string mappingName;
    std::string library;
    std::vector<AttachmentEntry> attachments;

    SaveOptions() = default;
    SaveOptions(const SaveOptions&) = delete;
    SaveOptions& operator=(const SaveOptions&) = delete;
    SaveOptions(SaveOptions&& o) noexcept { *this = std::move(o); }
    SaveOptions& operator=(SaveOptions&& o) noexcept;
    ~SaveOptions() { releaseAttachments(); }
    void releaseAttachments();
};
using OptionsArray = std::array<SaveOptions, kFormMappingCount>;

HRESULT getSaveOpts(int* index, OptionsArray& options, const AppIntegrationCfg& cfg, IDispatch* document, int mode,
                    HWND window, const VARIANT& fieldName, bool several, bool fieldGiven, bool* cancelled);
HRESULT getDocAttachments(SaveOptions& options, IDispatch* document, const VARIANT& fieldName);
HRESULT getItemAttachments(SaveOptions& options, IDispatch* richText);
// Whether the dialog asks anything of these flags.
bool dialogNeeded(DWORD flags);
bool isGiven(const VARIANT& v);

// ---- The save options dialog.
inline constexpr UINT kSaveOptionsDialog = 14110;
enum SaveOptionsControl : int {
    kRowMarker1 = 14111, kRowMarker2 = 14112, kSaveBeforeSendCheck = 14113, kPromptCheck = 14114,
    kDeleteCheck = 14115, kSaveTypeLabel = 14116, kSaveTypeCombo = 14117, kFormatLabel = 14118,
    kFormatCombo = 14119, kNameLabel = 14120, kNameEdit = 14121, kWholeCheck = 14122, kSentLabel = 14123,
    kSentCombo = 14124, kAttachLabel = 14125, kAttachList = 14126, kSelectAll = 14127, kDeselectAll = 14128,
    kOptionsOk = 14129, kOptionsCancel = 14130, kApplyAllCheck = 14131,
};

class SaveOptionsDialog : public plat::Dialog {
public:
    SaveOptionsDialog(int mode, bool several, bool fieldGiven, SaveOptions& options);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void layOut();
    void fillContents();
    void applySaveType();
    void applySaveBeforeSend();
    void enableRange(int first, int last, bool on);
    int comboValue(int id) const;
    void selectComboValue(int id, DWORD value);
    void ok();

    int mode_;
    bool several_;
    bool fieldGiven_;
    SaveOptions& options_;
    std::vector<int> asked_;   // the controls shown
};

}  // namespace kestoi
