// integration/groupware/arvka/archive.h — handing groupware documents to the
// archive store: the library's archive rules, the working slots of one call,
// the options dialog (14540) and the job documents written.
#pragma once

#include "integration/groupware/arvka/rules.h"
#include "integration/groupware/kestoi/kestoi.h"

#include "platform/window.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace arvka {

using kestoi::HWND;

enum class Operation { kArchive = 0, kRetrieve = 1, kDelete = 2, kUpdate = 3 };

// Job flags and option flags of a slot.
inline constexpr DWORD kJobDeleteShift = 2, kJobAskRequestType = 1u << 4, kJobReuse = 1u << 5;

// The working record of one rule within one call.
struct RequestSlot {
    Operation operation = Operation::kArchive;
    std::string sourceServer, sourcePath;
    std::string matchName, matchValue, jobServer, jobDatabase;
    DWORD matchKind = 0;
    int32_t requestType = 0;
    DWORD jobFlags = 0;
    DWORD optionFlags = 0;
    int32_t rasterOption = 0, rasterFormat = 0, rasterFlags = 0;
    std::string targetFolder, targetDocument, targetField;

    void clear();
};
using Slots = std::array<RequestSlot, kRuleCount>;

inline DWORD twoBits(DWORD word, int shift) { return (word >> shift) & 3; }

// The rule's option fields into the slot, by the operation; whether the
// options dialog must ask something.
bool takeRuleOptions(RequestSlot& slot, const ArchiveRule& rule);

// The slot for a document: a reused one, else a cleared one filled from the
// first rule that matches (asking the options dialog when needed). None, with
// cancelled set, when no rule matches or the user cancelled.
HRESULT selectRule(Slots& slots, const Rules& rules, IDispatch* document, bool several, HWND window,
                   RequestSlot** chosen, bool* cancelled);

// The job document of one document (number n from 1 in a call over ids, 0
// for the open document). A document already archived (archive) or not
// archived (the others) is skipped with a message and S_OK.
HRESULT writeJob(const RequestSlot& slot, IDispatch* document, int n, HWND window, std::string* jobError);

// ArchiveDoc, RetrieveDocById, DeleteDocById, UpdateDocById.
HRESULT documentCall(HWND window, const VARIANT& ids, Operation operation);

// ---- The options dialog
inline constexpr UINT kOptionsDialog = 14540;
enum OptionsControl : int {
    kDeleteJobCheck = 14541, kRequestTypeLabel = 14542, kRequestTypeList = 14543, kDeleteOriginalCheck = 14544,
    kDeleteAttachmentsCheck = 14545, kStubCheck = 14546, kArchiveAgainCheck = 14547, kIntegrityCheck = 14548,
    kRasterLabel = 14549, kRasterList = 14550, kFormatLabel = 14551, kFormatEdit = 14552, kFlagsLabel = 14553,
    kFlagsEdit = 14554, kPlaceholdersCheck = 14555, kNativeAsNewCheck = 14556, kTargetFieldLabel = 14557,
    kTargetFieldEdit = 14558, kTargetFolderLabel = 14559, kTargetFolderEdit = 14560, kDeleteSourceCheck = 14561,
    kReuseCheck = 14562, kRowMarker1 = 14563, kRowMarker2 = 14564, kOptionsOk = 14565, kOptionsCancel = 14566,
};

class ArchiveOptionsDialog : public plat::Dialog {
public:
    ArchiveOptionsDialog(RequestSlot& slot, bool several);
    // The controls shown, in order from the top.
    const std::vector<int>& shown() const { return shown_; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void enableRows();
    int32_t selectedRequestType() const;
    void ok();

    RequestSlot& slot_;
    bool several_;
    std::vector<int> shown_;
};

}  // namespace arvka
