// viewer/document/commentfile.cpp — opening, making, committing and
// reverting a comment file, its summary and its storage messages.
#include "viewer/document/commentfile.h"

#include "viewer/document/filetitle.h"

#include "platform/profile.h"
#include "platform/winerror.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace viewer {
namespace {

constexpr const char* kTracePrefix = "CommentFile: ";
constexpr std::size_t kLongestMessage = 507;
constexpr HRESULT kNoInterface = plat::hresult(0x80004002);
constexpr HRESULT kOutOfMemory = plat::hresult(0x8007000E);

// Trace messages.
enum : plat::UINT {
    kTrWithTitle = 40000, kTrAdding = 40001, kTrAddFailed = 40002, kTrAdded = 40004, kTrReleaseFailed = 40005,
    kTrUnchanged = 40006, kTrChanged = 40007, kTrReleased = 40008, kTrLocal = 40009, kTrSummaryFailed = 40010,
    kTrOpening = 40011, kTrNotFound = 40012, kTrCreating = 40013, kTrNotCreating = 40014, kTrRetryReadOnly = 40015,
    kTrStorageError = 40016, kTrErrorCode = 40017, kTrCommitting = 40018, kTrCommitted = 40019,
    kTrReverted = 40020, kTrCreate = 40021, kTrCreateFailed = 40022, kTrInitFailed = 40023, kTrCreated = 40024,
    kTrThumbnails = 40025, kTrCannotAdd = 40026,
};

// Which storage errors each step tells with its own message; anything else
// is the general storage message with the code.
struct ErrorMessage {
    HRESULT error;
    plat::UINT id;
    bool open, retry, create, commit;
};
constexpr ErrorMessage kErrorMessages[] = {
    {kNoInterface, kMsgNoInterface, true, true, true, false},
    {plat::STG_E_TOOMANYOPENFILES, kMsgTooManyFiles, true, true, true, true},
    {plat::STG_E_ACCESSDENIED, kMsgAccessDenied, false, false, true, true},
    {plat::STG_E_INSUFFICIENTMEMORY, kMsgNoMemory, true, true, true, false},
    {kOutOfMemory, kMsgNoMemory, true, true, true, false},
    {plat::STG_E_DISKISWRITEPROTECTED, kMsgWriteProtected, true, false, true, true},
    {plat::STG_E_SHAREVIOLATION, kMsgShareViolation, true, false, false, false},
    {plat::STG_E_LOCKVIOLATION, kMsgShareViolation, false, false, true, false},
    {plat::STG_E_MEDIUMFULL, kMsgMediumFull, false, false, true, true},
    {plat::STG_E_NOTCURRENT, kMsgNotCurrent, false, false, false, true},
    {plat::STG_E_REVERTED, kMsgReverted, false, false, false, true},
    {plat::STG_E_OLDDLL, kMsgOldDll, true, true, true, false},
    {plat::STG_E_SHAREREQUIRED, kMsgShareRequired, true, true, true, false},
};

int gTraceSwitch = -1;

std::string hex(HRESULT value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
    return text;
}

// A resource text with its inserts: "%lx" (or "%x") takes the code, "%s" the
// name, "%%" a percent sign; any other '%' stays as it is. The library's
// texts are never used as a format.
std::string fillMessage(const std::string& text, HRESULT code, const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
        } else if (text.compare(i, 3, "%lx") == 0) {
            out += hex(code);
            i += 2;
        } else if (text.compare(i, 2, "%x") == 0) {
            out += hex(code);
            i += 1;
        } else if (text.compare(i, 2, "%s") == 0) {
            out += name;
            i += 1;
        } else if (text.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

plat::UINT storageMessageId(StorageStep step, HRESULT error) noexcept
{
    for (const ErrorMessage& m : kErrorMessages) {
        if (m.error != error)
            continue;
        const bool listed = step == StorageStep::open                ? m.open
                            : step == StorageStep::openReadOnlyRetry ? m.retry
                            : step == StorageStep::create            ? m.create
                                                                     : m.commit;
        return listed ? m.id : kMsgStorageError;
    }
    return kMsgStorageError;
}

CommentStorageCalls& commentStorageCalls() noexcept
{
    static CommentStorageCalls calls;
    return calls;
}

int CCommentFile::traceSwitch() noexcept { return gTraceSwitch; }
void CCommentFile::resetTraceSwitch() noexcept { gTraceSwitch = -1; }

CCommentFile::CCommentFile(CommentOwner* owner) : owner_(owner) { ResetSummary(); }

CCommentFile::~CCommentFile()
{
    if (borrowed_)
        ReturnStorage();
    releaseStorage();
    CommentRepositoryItem* item = owner_ ? owner_->RepositoryItem() : nullptr;
    if (item) {
        std::string withTitle;
        if (gTraceSwitch == 1) {
            const std::string title = item->Title();
            if (!title.empty())
                withTitle = documentString(kTrWithTitle) + title + " ";
        }
        auto trace = [&](const std::string& text) { WriteTrace(withTitle + text); };
        if (created_ && !heldInRepository_) {
            if (!name_.empty() && item->CanAddCommentFile() == 1) {
                trace(documentString(kTrAdding) + name_);
                if (!item->AddCommentFile(name_)) {
                    const std::string text = documentString(kTrAddFailed);
                    if (!ReportRepositoryError(text, item, 281))
                        showDocumentMessage(text);
                    trace(text);
                } else {
                    trace(documentString(kTrAdded) + name_);
                }
            } else if (!name_.empty()) {
                trace(name_ + documentString(kTrCannotAdd));
            }
        } else if (heldInRepository_) {
            const std::string state = documentString(changesWritten_ ? kTrChanged : kTrUnchanged);
            if (!item->ReleaseCommentFile(changesWritten_)) {
                const std::string text = documentString(kTrReleaseFailed) + state;
                if (!ReportRepositoryError(text, item, 354))
                    showDocumentMessage(text);
                trace(text);
            } else {
                trace(documentString(kTrReleased) + name_ + state);
            }
        } else {
            WriteTrace(documentString(kTrLocal) + name_);
        }
        owner_->DeleteRepositoryItem();
    }
    heldInRepository_ = false;
    name_.clear();
    summary_.Clear();
}

void CCommentFile::releaseStorage() noexcept
{
    if (storage_ && !borrowed_) {
        storage_->Revert();
        storage_->Release();
    }
    storage_ = nullptr;
}

void CCommentFile::traceMessage(plat::UINT id, std::string_view tail)
{
    if (gTraceSwitch == 1)
        WriteTrace(documentString(id) + std::string(tail));
}

void CCommentFile::traceError(plat::UINT id, HRESULT error)
{
    if (gTraceSwitch == 1)
        WriteTrace(documentString(id) + fillMessage(documentString(kTrErrorCode), error, name_) + " " + name_);
}

void CCommentFile::WriteTrace(std::string_view text) { commentTrace(gTraceSwitch, kTracePrefix, text); }

bool CCommentFile::ReportRepositoryError(const std::string& text, CommentRepositoryItem* item, int line)
{
    const std::int32_t code = item ? item->GetError() : 0;
    if (code == 0)
        return false;
    std::string message = "AddDBFile: ";
    if (!text.empty())
        message += text;
    char where[64];
    std::snprintf(where, sizeof where, "at line %d = 0x%lx ", line, static_cast<unsigned long>(std::uint32_t(code)));
    std::string detail = item->GetErrorString(code);
    message += std::string(" QuintrelError ") + where + (detail.empty() ? "Can't get error string" : detail);
    WriteTrace(message);
    showDocumentMessage(message);
    return true;
}

// ---- opening, making, closing ----------------------------------------------------------

bool CCommentFile::OpenCommentStorage(bool create)
{
    if (gTraceSwitch == -1)
        gTraceSwitch = readCommentTraceSwitch();
    if (name_.empty())
        return false;
    traceMessage(kTrOpening, " " + name_);
    lastError_ = 0;
    releaseStorage();
    const CommentStorageCalls& calls = commentStorageCalls();

    HRESULT hr = 0;
    if (readOnlyRequested_ || (owner_ && owner_->ReadOnlyComment())) {
        readOnlyState_ = true;
        if (SUCCEEDED(hr = calls.open(name_.c_str(), kReadOnlyMode, &storage_))) {
            writable_ = false;
            ReadSummary();
            return true;
        }
    } else if (SUCCEEDED(hr = calls.open(name_.c_str(), kReadWriteMode, &storage_))) {
        writable_ = true;
        ReadSummary();
        return true;
    }
    storage_ = nullptr;
    readOnlyState_ = true;
    if (hr == plat::STG_E_FILENOTFOUND) {
        traceMessage(kTrNotFound, " " + name_ + " not found");
        readOnlyState_ = false;
        if (create) {
            traceMessage(kTrCreating, " " + name_);
            return CreateCommentStorage();
        }
        traceMessage(kTrNotCreating, " " + name_);
        return false;
    }
    lastError_ = hr;
    if (hr == plat::STG_E_ACCESSDENIED || hr == plat::STG_E_LOCKVIOLATION) {
        traceMessage(kTrRetryReadOnly, " " + name_);
        const HRESULT retry = calls.open(name_.c_str(), kReadOnlyMode, &storage_);
        if (SUCCEEDED(retry)) {
            writable_ = false;
            ReadSummary();
            return true;
        }
        storage_ = nullptr;
        ShowStorageError(storageMessageId(StorageStep::openReadOnlyRetry, retry), retry);
        WriteTrace("Returning R/O state for " + name_ + " Error " + hex(retry));
        return false;
    }
    ShowStorageError(storageMessageId(StorageStep::open, hr), hr);
    traceError(kTrStorageError, hr);
    return false;
}

bool CCommentFile::CreateCommentStorage()
{
    lastError_ = 0;
    traceMessage(kTrCreate, " " + name_);
    releaseStorage();
    const HRESULT hr = commentStorageCalls().create(name_.c_str(), kCreateMode, &storage_);
    if (FAILED(hr)) {
        storage_ = nullptr;
        lastError_ = hr;
        readOnlyState_ = true;
        ShowStorageError(storageMessageId(StorageStep::create, hr), hr);
        traceError(kTrCreateFailed, hr);
        return false;
    }
    writable_ = true;
    madeInThisOpening_ = true;
    if (!InitSummary()) {
        traceError(kTrInitFailed, hr);
        return false;
    }
    ReadSummary();
    if (documentHost().buildThumbnails && !beingAdded_) {
        // The thumbnails close and open the file again: still the save that made it.
        const std::string raised = raisedTo_;
        BuildCommentThumbnails();
        madeInThisOpening_ = storage_ != nullptr;
        raisedTo_ = raised;
    }
    created_ = true;
    traceMessage(kTrCreated, " " + name_);
    return true;
}

bool CCommentFile::CloseCommentStorage(bool commit)
{
    if (!storage_)
        return true;
    // A read-only file cannot take the summary: it would only fail.
    if (changed_ && !readOnlyState_)
        SaveSummary();
    bool result = true;
    if (borrowed_) {
        // The storage is the caller's: it commits or reverts it itself.
    } else if (!commit || readOnlyState_) {
        storage_->Revert();
        changesWritten_ = false;
        traceMessage(kTrReverted, " " + name_);
    } else {
        traceMessage(kTrCommitting, " " + name_);
        const HRESULT hr = storage_->Commit(plat::STGC_ONLYIFCURRENT);
        if (FAILED(hr)) {
            // What this opening changed is dropped; the file keeps its last commit.
            storage_->Revert();
            ShowStorageError(storageMessageId(StorageStep::commit, hr), hr);
            traceError(kTrStorageError, hr);
            readOnlyState_ = true;
            lastError_ = hr;
            changesWritten_ = false;
            result = false;
        } else if (changed_) {
            changesWritten_ = true;
            traceMessage(kTrCommitted, " " + name_);
        }
    }
    if (!borrowed_)
        storage_->Release();
    storage_ = nullptr;
    madeInThisOpening_ = false;
    if (savesOpen_ == 0)
        raisedTo_.clear();
    return result;
}

void CCommentFile::BorrowStorage(IStorage* storage)
{
    if (!borrowed_)
        ownStorage_ = storage_;
    storage_ = storage;
    borrowed_ = true;
}

void CCommentFile::ReturnStorage()
{
    if (!borrowed_)
        return;
    storage_ = ownStorage_;
    ownStorage_ = nullptr;
    borrowed_ = false;
}

// ---- the summary -----------------------------------------------------------------------

void CCommentFile::BeginSave() noexcept
{
    if (savesOpen_++ > 0)
        return;
    // What was written before this save (a file made when it was opened and
    // kept open) was a save of its own.
    madeInThisOpening_ = false;
    raisedTo_.clear();
}

void CCommentFile::EndSave() noexcept
{
    if (savesOpen_ > 0 && --savesOpen_ == 0 && !madeInThisOpening_)
        raisedTo_.clear();
}

bool CCommentFile::SaveSummary()
{
    if (!changed_ || !storage_)
        return true;
    if (!WriteSummary())
        return false;
    changed_ = false;
    changesWritten_ = true;
    return true;
}

void CCommentFile::ResetSummary()
{
    summary_.Clear();
    summary_.text(SummaryInfo::revision) = "0";
    summary_.text(SummaryInfo::application) = documentHost().applicationName;
    summary_.times[SummaryInfo::created] = thumbs::fileTimeNow();
    summary_.classId = classIdBytes(documentHost().classId);
}

std::string CCommentFile::summaryFileTitle() const
{
    const std::string path = owner_ ? owner_->FilePath() : std::string();
    return fileTitle(path.empty() ? name_ : path);
}

void CCommentFile::fillSummaryGaps()
{
    if (summary_.text(SummaryInfo::title).empty()) {
        summary_.text(SummaryInfo::title) = summaryFileTitle();
        changed_ = true;
    }
    if (summary_.text(SummaryInfo::application).empty()) {
        summary_.text(SummaryInfo::application) = documentHost().applicationName;
        changed_ = true;
    }
    if (summary_.classId == ClassIdBytes{}) {
        summary_.classId = classIdBytes(documentHost().classId);
        changed_ = true;
    }
}

bool CCommentFile::InitSummary()
{
    summary_.text(SummaryInfo::title) = summaryFileTitle();
    fillSummaryGaps();
    summary_.times[SummaryInfo::created] = thumbs::fileTimeNow();
    // A document being added brings its count; else the count the file gave stands.
    if (initialPageCount_ != 0)
        summary_.counts[SummaryInfo::pages] = initialPageCount_;
    changed_ = true;
    // The first write is the summary's save: revision 1, nothing left to save.
    return SaveSummary();
}

bool CCommentFile::ReadSummary()
{
    if (!storage_ || summary_.ReadFromStorage(storage_) != S_OK)
        return false;
    fillSummaryGaps();
    std::string& revision = summary_.text(SummaryInfo::revision);
    if (revision.empty()) {
        if (summary_.times[SummaryInfo::lastSaved]) {
            revision = "1";
            changed_ = true;
        } else {
            revision = documentString(kStrDefaultRevision);
        }
    }
    return true;
}

bool CCommentFile::WriteSummary()
{
    std::string& revision = summary_.text(SummaryInfo::revision);
    const std::string old = revision;
    // Within one save the revision is raised once; a summary put in its
    // place since (the summary dialog's copy) is raised again.
    const bool oneSave = savesOpen_ > 0 || madeInThisOpening_;
    if (!oneSave || raisedTo_.empty() || revision != raisedTo_) {
        const unsigned long value = std::strtoul(revision.c_str(), nullptr, 10);
        revision = std::to_string(value + 1);
    }
    const std::uint64_t oldSaved = summary_.times[SummaryInfo::lastSaved];
    summary_.times[SummaryInfo::lastSaved] = thumbs::fileTimeNow();
    const HRESULT hr = storage_ ? summary_.WriteToStorage(storage_) : plat::STG_E_INVALIDPOINTER;
    if (FAILED(hr)) {
        revision = old;
        summary_.times[SummaryInfo::lastSaved] = oldSaved;
        ShowStorageError(kMsgStorageError, 0);
        traceMessage(kTrSummaryFailed, " " + name_);
        return false;
    }
    if (oneSave)
        raisedTo_ = revision;
    return true;
}

bool CCommentFile::BuildCommentThumbnails()
{
    thumbnailsBuilt_ = false;
    if (!owner_ || !owner_->HasEngineFile())
        return false;
    if (storage_)
        CloseCommentStorage(true);
    bool result = true;
    if (!readOnlyState_ && !documentHost().inPlace)
        result = owner_->BuildEngineThumbnails(name_);
    summary_.metafile.clear();
    OpenCommentStorage(false);
    thumbnailsBuilt_ = true;
    if (!readOnlyState_ && !writable_)
        created_ = true;
    traceMessage(kTrThumbnails, " " + name_);
    changesWritten_ = true;
    return result;
}

void CCommentFile::ShowStorageError(plat::UINT messageId, HRESULT error)
{
    if (messageId == kMsgAccessDenied) {
        char warn[16];
        plat::profileGetString("Storage Errors", "Warn Access Denied", "1", warn, sizeof warn,
                               documentHost().profile.c_str());
        if (std::strtol(warn, nullptr, 10) != 0)
            return;
    }
    std::string text = fillMessage(documentString(messageId), messageId == kMsgStorageError ? error : 0, name_);
    if (text.size() > kLongestMessage)
        text.resize(kLongestMessage);
    showDocumentMessage(text);
}

} // namespace viewer
