// viewer/overlays/ovapp.cpp — the library state: settings, language
// library, error records, factory, defaults and their storage.

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovfile.h"

#include "viewer/overlays/ovarchive.h"
#include "viewer/overlays/ovstorage.h"

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/gdisurface.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qzov {

namespace {

// Holds the library's shared state: settings, language strings, error records, the default
// annotation of each kind, the stamp list and the custom colours. constructOvKind makes an object
// by type code, MakeAnnotation attaches it to a manager and records failures, and
// PrepareForManager fills gaps in the defaults. LoadDefaults loads the language library and
// settings first and then the lists, from an object file when that mode and a file name are set,
// else from a compound file; SaveDefaults takes the same two routes back. A failed transfer is
// noted in the library's own error record.
constexpr const char* kProfile = "lumoview.ini";
constexpr int kNotInProfile = 99;

// The ten kinds: created by dragging a rectangle, and the text shown when
// one cannot be made.
constexpr OvKindInfo kKinds[kOvTypeCount] = {
    {kOvText, false, 856},      {kOvLine, true, 857},  {kOvArrow, true, 854}, {kOvRectangle, true, 859},
    {kOvEllipse, true, 858},    {kOvHighlight, true, 855}, {kOvStamp, false, 853}, {kOvPen, false, 852},
    {kOvHyperlink, true, 860},  {kOvNote, false, 856},
};

// The class defaults of each kind, for the kinds whose own class is not
// registered: an annotation of the base class with these values.
struct PlainDefaults {
    // COLORREF has red in the low byte: 0x0000FF is red, 0xFF0000 blue.
    COLORREF fill, line;
    std::uint16_t width;
    int transparent, rotateWithImage;
    std::uint16_t headAngle, headLength;
    std::int32_t minimumWidth, minimumHeight;
};
// Found by type code minus 1, as kKinds is, so the rows must stay in the order of the codes.
constexpr PlainDefaults kPlainDefaults[kOvTypeCount] = {
    {0xFFFFFF, 0xFF0000, 0, 1, 0, 0, 0, 8, 8},     // text
    {0xFFFFFF, 0x0000FF, 10, 0, 1, 0, 0, 0, 0},    // line
    {0xFFFFFF, 0x0000FF, 10, 0, 1, 20, 25, 0, 0},  // arrow
    {0xFFFFFF, 0xFF0000, 5, 1, 1, 0, 0, 8, 8},     // rectangle
    {0xFFFFFF, 0x00FF00, 5, 1, 1, 0, 0, 8, 8},     // ellipse
    {0x00FFFF, 0x000000, 0, 1, 1, 0, 0, 8, 8},     // highlight
    {0xFFFFFF, 0x0000FF, 5, 1, 1, 0, 0, 8, 8},     // stamp
    {0xFFFFFF, 0xFF0000, 8, 0, 1, 0, 0, 8, 8},     // pen
    {0xFFFFFF, 0xFF0000, 5, 1, 1, 0, 0, 8, 8},     // hyperlink
    {0x00FFFF, 0x000000, 1, 0, 0, 0, 0, 8, 8},     // note
};

class COvPlainKind final : public CqzOvBase {
public:
    // The code must lie between 1 and kOvTypeCount, since it picks the row unchecked;
    // constructOvKind has tested it.
    explicit COvPlainKind(std::uint16_t code) : d_(kPlainDefaults[code - 1])
    {
        typeCode = code;
        minimumWidth = d_.minimumWidth;
        minimumHeight = d_.minimumHeight;
    }
    std::uint16_t GetTypeCode() const override { return typeCode; }
    COLORREF DefaultFillColor() const override { return d_.fill; }
    COLORREF DefaultLineColor() const override { return d_.line; }
    std::uint16_t DefaultLineWidth() const override { return d_.width; }
    int DefaultTransparent() const override { return d_.transparent; }
    int DefaultRotateWithImage() const override { return d_.rotateWithImage; }
    std::uint16_t DefaultHeadAngle() const override { return d_.headAngle; }
    std::uint16_t DefaultHeadLength() const override { return d_.headLength; }

private:
    PlainDefaults d_;
};

// By type code minus 1; where it is null, constructOvKind makes a COvPlainKind.
OvKindMaker g_makers[kOvTypeCount] = {};

int profileInt(const char* section, const char* key, int fallback)
{
    char buffer[32] = {};
    // An empty entry gives the fallback just as an absent one does.
    if (plat::profileGetString(section, key, "", buffer, sizeof buffer, kProfile) == 0)
        return fallback;
    return std::atoi(buffer);   // as the profile's integer read: leading digits, else 0
}

template <class T>
T* newZeroed(std::size_t count) noexcept
{
    // The () starts the elements at zero. Null means a count of 0 or no memory.
    return count ? new (std::nothrow) T[count]() : nullptr;
}

template <class T>
void adoptInto(plat::Slot<T>& slot, std::size_t count)
{
    // A buffer the slot already has is kept, so a second call neither replaces nor leaks it.
    if (!slot.empty() || !count)
        return;
    if (T* p = newZeroed<T>(count)) {
        slot = plat::Slot<T>::adopt(p);
        if (slot.empty())
            delete[] p;
    }
}

template <class T>
void releaseFrom(plat::Slot<T>& slot) noexcept
{
    delete[] slot.release();
}

} // namespace

// The order must be that of OvFileEntry, whose values pick the looked-up addresses in
// TransferObjectFile.
const char* const kOvFileEntryNames[kOvFileEntryCount] = {
    "TLFileOpen",       "TLFileBeginDefaults", "TLFileEndDefaults", "TLFileBeginImage",   "TLFileEndImage",
    "TLFileEndObject",  "TLFileSeqData",       "TLFileRemoveObject", "TLFileRenameObject", "TLFileEnumObjects",
    "TLFileImgListNames", "TLFileImgVersion",  "TLFileImgSize",     "TLFileObjVersion",   "TLFileObjType",
    "TLFileObjData",    "TLFileGetPointer",    "TLFileSetPointer",  "TLFileClose",
};

const OvKindInfo* ovKindInfo(std::uint16_t code) noexcept
{
    return code >= 1 && code <= kOvTypeCount ? &kKinds[code - 1] : nullptr;
}

OvKindMaker registerOvKind(std::uint16_t code, OvKindMaker maker) noexcept
{
    if (!ovKindInfo(code))
        return nullptr;
    // The old maker goes back to the caller, who can register it again later; null puts the kind
    // back to COvPlainKind.
    return std::exchange(g_makers[code - 1], maker);
}

// Running out of memory leaves here as std::bad_alloc; MakeAnnotation turns it into null.
CqzOvBase* constructOvKind(std::uint16_t code)
{
    if (!ovKindInfo(code))
        return nullptr;
    if (OvKindMaker make = g_makers[code - 1])
        return make();
    return new COvPlainKind(code);
}

// Three sizes have a height of their own; 9, or 0 for an absent entry, gives 0.
std::int32_t ovMinimumNoteFontHeight(int points) noexcept
{
    switch (points) {
    case 8: return -11000;
    case 10: return -13000;
    case 12: return -16000;
    default: return 0;
    }
}

bool isOvLanguageTag(std::string_view tag) noexcept
{
    // An empty tag fails too, so LoadResources called with null loads nothing.
    if (tag.empty() || tag.size() > 8)
        return false;
    return std::all_of(tag.begin(), tag.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// ---- error records ----

CqzOvErrorList::CqzOvErrorList()
{
    // Before the first call the library's record holds -1, which errorString answers without
    // asking the language library.
    library_.code = -1;
    library_.severity = kSeverityError;
}

// The pointer leads into managers_ and ends with the next add or remove.
OvErrorRecord* CqzOvErrorList::find(const COvHost* manager) noexcept
{
    if (!manager)
        return nullptr;
    for (OvErrorRecord& r : managers_)
        if (r.manager == manager)
            return &r;
    return nullptr;
}

void CqzOvErrorList::add(const COvHost* manager)
{
    if (manager && !find(manager)) {
        OvErrorRecord r;
        r.manager = manager;
        managers_.push_back(std::move(r));
    }
}

// Compares addresses without touching the manager, which may be gone already.
void CqzOvErrorList::remove(const COvHost* manager) noexcept
{
    std::erase_if(managers_, [manager](const OvErrorRecord& r) { return r.manager == manager; });
}

// A manager that is not live or has no record shares the library's, so there is a record to write
// to in each case.
OvErrorRecord& CqzOvErrorList::select(const COvHost* manager) noexcept
{
    if (COvHost::isLive(manager))
        if (OvErrorRecord* r = find(manager))
            return *r;
    return library_;
}

// The details stay: errorString still adds one when asked for its code.
void CqzOvErrorList::clear(const COvHost* manager) noexcept
{
    OvErrorRecord& r = select(manager);
    r.code = 0;
    r.severity = kSeverityNone;
}

void CqzOvErrorList::record(const COvHost* manager, std::int32_t code, int detailId, std::uint16_t severity)
{
    recordText(manager, code, detailId ? ovApp().String(detailId) : std::string(), severity);
}

void CqzOvErrorList::recordText(const COvHost* manager, std::int32_t code, const std::string& detail,
                                std::uint16_t severity)
{
    OvErrorRecord& r = select(manager);
    r.code = code;
    // Severity 0 leaves the choice to the code: 0 means none, another code an error.
    r.severity = severity ? severity : (code ? kSeverityError : kSeverityNone);
    // An older detail of the same code then stays as it was.
    if (detail.empty())
        return;
    for (auto& [c, text] : r.details)
        if (c == code) {
            text = detail;
            return;
        }
    r.details.emplace_back(code, detail);
}

// The text lies in the record, so the pointer holds until the next call for the same record or
// until the record goes. Literals come back where there is no record or no memory for it.
const char* CqzOvErrorList::errorString(const COvHost* manager, std::int32_t code)
{
    if (COvHost::isLive(manager) && !find(manager))
        return "Unknown error: Invalid Image ID passed to \"qzOverlayGetErrorString\".";
    OvErrorRecord& r = select(manager);
    try {
        r.text.clear();
        // Only the low 16 bits decide: 0x10000 counts as no error, like 0.
        if ((code & 0xFFFF) == 0)
            return r.text.c_str();
        if (code == -1 || !ovApp().LoadString(code, r.text))
            r.text = "Unknown error: Cannot load resource string.";
        for (const auto& [c, detail] : r.details)
            if (c == code) {
                r.text += "\r\n\r\n";
                r.text += detail;
            }
    } catch (const std::bad_alloc&) {
        r.text.clear();
        return "Unknown error: Extremely low memory - cannot retrieve the error string.";
    }
    return r.text.c_str();
}

// ---- the state object ----

CqzOvApp& ovApp()
{
    // Built at the first call, and once even if several threads come together.
    static CqzOvApp app;
    return app;
}

CqzOvApp::CqzOvApp() = default;

CqzOvApp::~CqzOvApp()
{
    // Emptied by hand, as the members' own destructors run after the library is unloaded.
    defaults_.clear();
    stamps_.clear();
    if (resources_)
        plat::unloadModule(resources_);
}

bool CqzOvApp::SaveDc(plat::gdi::Dc* dc)
{
    if (!dc)
        return false;
    const int state = dc->saveDC();
    if (state == 0)
        return false;
    // One context is remembered at a time, so a RestoreDc must come before the next SaveDc.
    guardedDc_ = dc;
    guardedState_ = state;
    return true;
}

void CqzOvApp::RestoreDc()
{
    if (guardedDc_)
        guardedDc_->restoreDC(guardedState_);
    guardedDc_ = nullptr;
    guardedState_ = 0;
}

bool CqzOvApp::SetDefaultsFileName(const char* path)
{
    if (!path) {
        errors.record(nullptr, kErrBadArgument, 0);
        return false;
    }
    // With object file mode on, a name that is not empty sends ReadDefaults and WriteDefaults to
    // this file and makes their path argument unused.
    defaultsFileName = path;
    return true;
}

int CqzOvApp::BindObjectFileFunctions()
{
    // The lookup runs once. Later calls return 1 even if an entry was missing, which
    // TransferObjectFile then finds out for itself.
    if (bindingCount_++ >= 1)
        return 1;
    boundModule_ = plat::moduleOfAddress(reinterpret_cast<const void*>(&ovApp));
    if (!boundModule_)
        boundModule_.id = ~0u;   // the mode holds even where the module cannot be named
    bool all = true;
    for (int i = 0; i < kOvFileEntryCount; ++i) {
        fileEntries_[i] = plat::moduleSymbol(boundModule_, kOvFileEntryNames[i]);
        all = all && fileEntries_[i];
    }
    return all ? 1 : 0;
}

bool CqzOvApp::SetVersion(std::uint32_t version)
{
    if (!isOvVersion(version)) {
        errors.record(nullptr, kErrBadVersion, 0);
        return false;
    }
    writeVersion_ = version;
    return true;
}

// ---- the factory ----

namespace {

// Without a detail the text is empty, and recordText then stores none.
std::string composedDetail(const CqzOvApp& app, int leadId, int detailId)
{
    if (!detailId)
        return {};
    return app.String(leadId) + app.String(detailId) + app.String(kIdComposedClose);
}

} // namespace

CqzOvBase* CqzOvApp::MakeAnnotation(COvHost* manager, std::uint32_t typeCode, int detailId, int* dragFlag)
{
    // The upper half is dropped: 0x10003 asks for type 3.
    const auto code = static_cast<std::uint16_t>(typeCode & 0xFFFF);
    // An error for a manager that is not live goes to the library's record.
    const COvHost* recordIn = COvHost::isLive(manager) ? manager : nullptr;
    const OvKindInfo* info = ovKindInfo(code);
    if (!info) {
        errors.recordText(recordIn, kErrUnknownType, composedDetail(*this, kIdComposedOpen, detailId));
        return nullptr;
    }
    // Owned here until release at the end, so a return on failure deletes the object.
    std::unique_ptr<CqzOvBase> made;
    try {
        made.reset(constructOvKind(code));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!made)
        return nullptr;
    // Without a manager, as when a defaults file is read, the object stays unattached and is not
    // asked whether it is ready.
    if (manager) {
        const int attached = made->Attach(manager);
        const bool stamp = code == kOvStamp;
        // Set before the failure tests, so a stamp that was not cancelled also clears a flag left
        // from an earlier one.
        if (stamp && COvHost::isLive(manager))
            manager->setCancelled(made->GetCreationCancelled() != 0);
        if (stamp && made->GetCreationCancelled())
            return nullptr;   // the user cancelled the stamp choice: nothing to report
        if (!attached || !made->IsReady()) {
            errors.recordText(recordIn, kErrCannotMake, composedDetail(*this, info->creationFailureTextId, detailId));
            return nullptr;
        }
    }
    // On failure the caller's flag keeps its old value.
    if (dragFlag)
        *dragFlag = info->createdByDragging ? 1 : 0;
    return made.release();
}

// Each lookup, found or not, also moves lastDefaultIndex, which the whole library shares.
CqzOvBase* CqzOvApp::FindDefault(std::uint32_t typeCode)
{
    const auto code = static_cast<std::uint16_t>(typeCode & 0xFFFF);
    for (std::size_t i = 0; i < defaults_.size(); ++i)
        // The constructor's code: a hyperlink area's type query answers the rectangle's.
        if (defaults_[i] && defaults_[i]->GetStoredTypeCode() == code) {
            lastDefaultIndex = static_cast<std::int32_t>(i);
            return defaults_[i].get();
        }
    lastDefaultIndex = -1;
    return nullptr;
}

// Makes what is missing and leaves the rest. Each object is attached to the manager while it is
// set up and then cut loose, because the lists outlive the manager and must not point to it.
bool CqzOvApp::PrepareForManager(COvHost* manager)
{
    if (stamps_.empty()) {
        std::unique_ptr<CqzOvBase> stamp;
        try {
            stamp.reset(constructOvKind(kOvStamp));
        } catch (const std::bad_alloc&) {
        }
        // A stamp that cannot be made is passed over; a missing default below ends the call.
        if (stamp && stamp->Attach(manager)) {
            stamp->ApplyClassDefaults();
            stamp->manager = nullptr;
            stamp->attachedToManager = 0;
            stamps_.push_back(std::move(stamp));
        }
    }
    for (const OvKindInfo& kind : kKinds) {
        if (FindDefault(kind.typeCode))
            continue;
        std::unique_ptr<CqzOvBase> made(MakeAnnotation(manager, kind.typeCode, kIdMakeDefaultDetail, nullptr));
        // The defaults made so far stay, so the next call goes on with the kinds still missing.
        if (!made)
            return false;
        made->ApplyClassDefaults();
        made->manager = nullptr;
        made->attachedToManager = 0;
        defaults_.push_back(std::move(made));
    }
    return true;
}

int CqzOvApp::MakeDefaultFrom(COvHost* manager, CqzOvBase* annotation)
{
    if (!CqzOvBase::isLive(annotation))
        return 0;
    const std::uint16_t code = annotation->GetStoredTypeCode();
    CqzOvBase* target = FindDefault(code);
    if (!target)
        return 0;
    if (code != kOvStamp) {
        // Each kind's copy takes what that kind keeps as its defaults.
        target->CopyFrom(*annotation);
    } else {
        const bool live = COvHost::isLive(manager);
        const bool wasCreating = live && manager->creating();
        // Attach must not take this copy for an interactive creation, so the flag is off around it
        // and put back before failure is tested.
        if (live)
            manager->setCreating(false);
        std::unique_ptr<CqzOvBase> stamp(constructOvKind(kOvStamp));
        const bool attached = stamp && stamp->Attach(manager);
        if (live)
            manager->setCreating(wasCreating);
        if (!attached)
            return 0;
        stamp->CopyFrom(*annotation);
        stamp->manager = nullptr;
        stamp->attachedToManager = 0;
        const std::string own = stamp->GetText() ? *stamp->GetText() : std::string();
        // Finds the first stamp whose text is not smaller. Between "Copy" and "Paid", "Draft"
        // takes index 1; "copy" goes to the end, as small letters come after capitals. An equal
        // text goes in front of the one already there, and both stay.
        auto at = std::find_if(stamps_.begin(), stamps_.end(), [&](const std::unique_ptr<CqzOvBase>& s) {
            const std::string other = s && s->GetText() ? *s->GetText() : std::string();
            return other >= own;   // byte order, case-sensitive: the list stays sorted by text
        });
        // The insertion makes the old iterator invalid, so the new place is taken from its result.
        at = stamps_.insert(at, std::move(stamp));
        target->CopyFrom(**at);
    }
    // The place on the page belongs to the annotation, not to the default.
    target->objectRect = {};
    return 1;
}

bool CqzOvApp::RemoveStamp(std::size_t index)
{
    if (index >= stamps_.size())
        return false;
    stamps_.erase(stamps_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CqzOvApp::ForgetDefaults() noexcept
{
    defaults_.clear();
    stamps_.clear();
    customColours_.clear();
    lastDefaultIndex = -1;
}

// ---- record buffers ----

void CqzOvApp::AllocateRecordBuffers(QzOvAttributes& r)
{
    // The caller has filled in the counts, by a first GetAttributes or a first read. A count of 0
    // allocates nothing.
    adoptInto(r.userData, r.userDataSize);
    if (r.rowCount && r.rows.empty()) {
        adoptInto(r.rows, r.rowCount);
        if (std::uint32_t* rows = r.rows.get())
            for (std::uint16_t i = 0; i < r.rowCount; ++i) {
                plat::Slot<char> row;
                // One more byte for the terminator: a longest row of 20 gives each row 21.
                adoptInto(row, std::size_t(r.longestRow) + 1);
                if (row.empty())
                    break;   // what was allocated stays; the record says how far it got
                // rows holds ids and not pointers. From here the id is the one trace of the
                // buffer, until FreeRecordBuffers turns it back into a slot.
                rows[i] = row.id();
            }
    }
    // Four numbers for each row, so 3 rows take 12.
    adoptInto(r.rowRects, std::size_t(r.rowCount) * 4);
    adoptInto(r.stampText, r.stampTextLength ? std::size_t(r.stampTextLength) + 1 : 0);
    adoptInto(r.penPoints, r.penPointCount);
    adoptInto(r.title, r.titleLength ? std::size_t(r.titleLength) + 1 : 0);
}

void CqzOvApp::FreeRecordBuffers(QzOvAttributes& r)
{
    releaseFrom(r.userData);
    // The rows go first, since their ids are lost with the array; rowCount must still be what it
    // was at the allocation.
    if (std::uint32_t* rows = r.rows.get())
        for (std::uint16_t i = 0; i < r.rowCount; ++i) {
            plat::Slot<char> row = plat::Slot<char>::fromId(rows[i]);
            releaseFrom(row);
            rows[i] = 0;
        }
    releaseFrom(r.rows);
    releaseFrom(r.rowRects);
    releaseFrom(r.stampText);
    releaseFrom(r.penPoints);
    releaseFrom(r.title);
}

// ---- language library and settings ----

bool CqzOvApp::LoadResources(const char* language)
{
    const std::string tag = language ? language : "";
    const std::string file = "lumov" + tag + ".dll";
    // Only letters reach the library's name: nothing else of a language code can name a file.
    plat::ModuleHandle loaded = isOvLanguageTag(tag) ? plat::openLanguageLibrary("lumov", tag.c_str())
                                                     : plat::ModuleHandle{};
    // On failure the library loaded before stays in use.
    if (!loaded) {
        std::string text = "Unable to road resources: %s";
        text.replace(text.find("%s"), 2, file);
        plat::messageBox({}, text, "", plat::MB_OK | plat::MB_ICONERROR);
        return false;
    }
    if (resources_)
        plat::unloadModule(resources_);
    resources_ = loaded;
    // The help file lies under ZUVROOT, else under ZUVHELP.
    const std::string leaf = String(kIdHelpFile);
    helpFile_ = plat::environmentVariable("ZUVROOT").value_or("") + "/" + leaf;
    // The second path is taken without a look whether the file is there.
    if (plat::fileAttributes(helpFile_) == plat::kInvalidAttributes)
        helpFile_ = plat::environmentVariable("ZUVHELP").value_or("") + "/" + leaf;
    return true;
}

bool CqzOvApp::LoadString(int id, std::string& text) const
{
    // String ids have 16 bits, so a wider one is refused and not cut down to another string's id.
    if (!resources_ || id < 0 || id > 0xFFFF)
        return false;
    return plat::loadString(resources_, plat::UINT(id), text) == 0;
}

std::string CqzOvApp::String(int id) const
{
    std::string text;
    LoadString(id, text);
    return text;
}

void CqzOvApp::ReadSettings()
{
    makeTransparentWhite = profileInt("PRINT", "MakeTransparent white", kNotInProfile);
    if (makeTransparentWhite == kNotInProfile)
        plat::profileWriteString("PRINT", "MakeTransparent white", "0", kProfile);
    minimumNoteFontHeight = ovMinimumNoteFontHeight(profileInt("View Options", "MinimumNoteFontSize", 0));
    transparentStickyNotes = profileInt("View Options", "Transparent Sticky Notes", kNotInProfile);
    // An absent entry is written as 0 and also counts as 0 in this run.
    if (transparentStickyNotes == kNotInProfile) {
        plat::profileWriteString("View Options", "Transparent Sticky Notes", "0", kProfile);
        transparentStickyNotes = 0;
    }
}

// ---- defaults transfer ----

int CqzOvApp::LoadDefaults(const char* path, const char* language)
{
    // A language library that cannot be loaded leaves the settings as they are, but the defaults
    // are still read.
    if (LoadResources(language))
        ReadSettings();
    BindObjectFileFunctions();
    return ReadDefaults(path) ? 1 : 0;
}

int CqzOvApp::SaveDefaults(const char* path)
{
    BindObjectFileFunctions();
    return WriteDefaults(path) ? 1 : 0;
}

bool CqzOvApp::ReadDefaults(const char* path)
{
    // Reading puts the file's version into writeVersion_; the caller's is put back, so the next
    // save is not tied to the file read last.
    const std::uint32_t kept = writeVersion_;
    const bool ok = objectFileMode() && !defaultsFileName.empty() ? TransferObjectFile(true)
                                                                  : TransferCompound(path, true);
    writeVersion_ = kept;
    // Runs after a failed read too, which can leave a list partly filled.
    PurgeLists();
    return ok;
}

bool CqzOvApp::WriteDefaults(const char* path)
{
    const std::uint32_t kept = writeVersion_;
    const bool ok = objectFileMode() && !defaultsFileName.empty() ? TransferObjectFile(false)
                                                                  : TransferCompound(path, false);
    writeVersion_ = kept;
    return ok;
}

namespace {

void writeList(OvArchive& ar, const std::vector<std::unique_ptr<CqzOvBase>>& list)
{
    // Empty entries are not written, so they must not be counted: the reader takes the count at
    // its word.
    std::uint16_t count = 0;
    for (const auto& a : list)
        count = static_cast<std::uint16_t>(count + (a ? 1 : 0));
    ar.writeU16(count);
    for (const auto& a : list) {
        if (!a)
            continue;
        ar.writeU16(a->GetTypeCode());
        ar.writeU16(CqzOvBase::kSchema);
        a->Serialize(ar);
    }
}

void readList(OvArchive& ar, std::vector<std::unique_ptr<CqzOvBase>>& list, CqzOvApp& app)
{
    const std::uint16_t count = ar.readU16();
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t code = ar.readU16();
        // Tested before the object is made, as Serialize could not follow another layout.
        if (ar.readU16() != CqzOvBase::kSchema)
            throwArchive(kArchiveBadSchema);
        std::unique_ptr<CqzOvBase> made(app.MakeAnnotation(nullptr, code, 0, nullptr));
        if (!made)
            throwArchive(kArchiveBadClass);
        made->Serialize(ar);
        // Entries are replaced by position. With 10 in the list and 3 in the file, indexes 3 to 9
        // stay; what was read before a failure stays as well.
        if (list.size() <= i)
            list.resize(std::size_t(i) + 1);
        list[i] = std::move(made);
    }
}

} // namespace

bool CqzOvApp::TransferCompound(const char* path, bool reading)
{
    const int detail = reading ? kIdDefaultsRead : kIdDefaultsWrite;
    auto fail = [&](int code) {
        errors.record(nullptr, code, detail, kSeverityInformation);
        return false;
    };
    COvRootStorage root;
    std::unique_ptr<COvStorage> storage;
    std::unique_ptr<OvArchive> archive;
    try {
        root.Open(path, reading, false);
    } catch (const OvException&) {
        return fail(kErrDefaultsFile);
    }
    // A failure leaves storage null and is dealt with below, outside the handler.
    try {
        storage = root.OpenSubStorage(String(kIdDefaultsStorage).c_str(), false);
    } catch (const OvException&) {
    }
    if (!storage) {
        root.Close(false);
        return fail(kErrDefaultsStorage);
    }
    try {
        archive = storage->OpenArchive(String(kIdDefaultsStream).c_str());
    } catch (const OvException&) {
    }
    if (!archive) {
        storage.reset();
        root.Close(false);
        return fail(kErrDefaultsStream);
    }
    int failure = 0;
    try {
        if (reading) {
            const std::uint32_t version = archive->readU32();
            if (!isOvVersion(version))
                throwArchive(kArchiveBadSchema);
            writeVersion_ = version;
            readList(*archive, defaults_, *this);
            readList(*archive, stamps_, *this);
            const std::uint16_t colours = archive->readU16();
            std::vector<COLORREF> read;
            for (std::uint16_t i = 0; i < colours; ++i)
                read.push_back(archive->readU32());
            // The colours change only once the whole list is in; the two lists above change entry
            // by entry.
            customColours_ = std::move(read);
        } else {
            archive->writeU32(writeVersion_);
            writeList(*archive, defaults_);
            writeList(*archive, stamps_);
            archive->writeU16(static_cast<std::uint16_t>(customColours_.size()));
            for (COLORREF c : customColours_)
                archive->writeU32(c);
        }
    } catch (const OvException& e) {
        // A wrong schema inside a record is reported like a wrong file version, since both throw
        // the same cause.
        failure = !reading ? kErrDefaultsWrite
                  : e.kind == OvException::archive && e.cause == kArchiveBadSchema ? kErrDefaultsVersion
                                                                                    : kErrDefaultsRead;
    } catch (const std::bad_alloc&) {
        failure = reading ? kErrDefaultsRead : kErrDefaultsWrite;
    }
    // Closing can still fail a write whose records all went through, so its result counts as well.
    const bool written = COvStorage::CloseArchive(std::move(archive));
    if (!failure && !reading && !written)
        failure = kErrDefaultsWrite;
    // True goes along only for a write without failure; a read passes false.
    closeOvStorage(std::move(storage), !failure && !reading);
    root.Close(!failure && !reading);
    return failure ? fail(failure) : true;
}

// The object file's functions are reached through the entry table only; an
// entry the module does not export makes the route fail as an unopened file.
bool CqzOvApp::TransferObjectFile(bool reading)
{
    // The typed pointer gives the type alone; the address called comes from the table.
    auto entry = [this](OvFileEntry e, auto* typed) {
        using F = std::remove_pointer_t<decltype(typed)>;
        return reinterpret_cast<F*>(fileEntries_[e]);
    };
    auto open = entry(kTLFileOpen, &TLFileOpen);
    auto beginDefaults = entry(kTLFileBeginDefaults, &TLFileBeginDefaults);
    auto endDefaults = entry(kTLFileEndDefaults, &TLFileEndDefaults);
    auto seqData = entry(kTLFileSeqData, &TLFileSeqData);
    auto objData = entry(kTLFileObjData, &TLFileObjData);
    auto getPointer = entry(kTLFileGetPointer, &TLFileGetPointer);
    auto setPointer = entry(kTLFileSetPointer, &TLFileSetPointer);
    auto close = entry(kTLFileClose, &TLFileClose);
    if (!open || !beginDefaults || !endDefaults || !seqData || !objData || !getPointer || !setPointer || !close) {
        errors.record(nullptr, kErrObjectFileOpen, 0, kSeverityInformation);
        return false;
    }
    const TLFILE_HANDLE file = open(defaultsFileName.c_str(), reading ? 1 : 0);
    if (!file) {
        errors.record(nullptr, kErrObjectFileOpen, 0, kSeverityInformation);
        return false;
    }
    // The handle is freed on every way out.
    struct Handle {
        TLFILE_HANDLE h;
        ~Handle() { TLFileDelete(h); }
    } owned{file};
    if (!beginDefaults(file)) {
        errors.record(nullptr, reading ? kErrDefaultsRead : kErrDefaultsWrite, 0, kSeverityInformation);
        close(file);
        return false;
    }
    // seqData reads or writes by the way the file was opened, so the same helper serves both
    // directions.
    auto u16 = [&](std::uint16_t& v) { return seqData(file, &v, 2) == 1; };
    auto u32 = [&](std::uint32_t& v) { return seqData(file, &v, 4) == 1; };
    int failure = 0;
    auto writeList = [&](const std::vector<std::unique_ptr<CqzOvBase>>& list) {
        std::uint16_t count = 0;
        for (const auto& a : list)
            count = static_cast<std::uint16_t>(count + (a ? 1 : 0));
        if (!u16(count))
            return false;
        for (const auto& a : list) {
            if (!a)
                continue;
            std::uint16_t type = a->GetTypeCode();
            QzOvAttributes record{};
            // The first call gives the counts, the second fills the buffers allocated from them.
            a->GetAttributes(&record);
            AllocateRecordBuffers(record);
            a->GetAttributes(&record);
            const bool ok = u16(type) && objData(file, &record, 1) == 1;
            // Freed before the result is tested, so a failed write leaves no buffers behind.
            FreeRecordBuffers(record);
            if (!ok)
                return false;
        }
        return true;
    };
    auto readList = [&](std::vector<std::unique_ptr<CqzOvBase>>& list) {
        std::uint16_t count = 0;
        if (!u16(count))
            return false;
        for (std::uint16_t i = 0; i < count; ++i) {
            std::uint16_t type = 0;
            if (!u16(type))
                return false;
            std::unique_ptr<CqzOvBase> made(MakeAnnotation(nullptr, type, 0, nullptr));
            if (!made)
                return false;
            QzOvAttributes record{};
            made->GetAttributes(&record);
            // The record is read twice: the first pass brings the counts, then the file goes back
            // here and the second pass fills the buffers.
            const std::int32_t at = getPointer(file);
            bool ok = objData(file, &record, 1) == 1;
            if (ok) {
                AllocateRecordBuffers(record);
                ok = setPointer(file, at) == 1 && objData(file, &record, 1) == 1;
                if (ok)
                    made->SetAttributes(&record);
                FreeRecordBuffers(record);
            }
            if (!ok)
                return false;
            if (list.size() <= i)
                list.resize(std::size_t(i) + 1);
            list[i] = std::move(made);
        }
        return true;
    };

    std::uint32_t version = writeVersion_;
    if (!u32(version)) {
        failure = reading ? kErrDefaultsRead : kErrDefaultsWrite;
    } else if (!isOvVersion(version)) {
        failure = reading ? kErrDefaultsVersion : kErrDefaultsWrite;
    } else if (reading) {
        writeVersion_ = version;
        std::uint16_t colours = 0;
        // The order is the file's, and && stops at the first failure, as what follows could not be
        // placed.
        bool ok = readList(defaults_) && readList(stamps_) && u16(colours);
        std::vector<COLORREF> read;
        for (std::uint16_t i = 0; ok && i < colours; ++i) {
            std::uint32_t c = 0;
            ok = u32(c);
            read.push_back(c);
        }
        if (ok)
            customColours_ = std::move(read);
        else
            failure = kErrDefaultsRead;
    } else {
        // The count has 16 bits: of 70000 colours, 65535 are written.
        std::uint16_t colours = static_cast<std::uint16_t>(std::min<std::size_t>(customColours_.size(), 0xFFFF));
        bool ok = writeList(defaults_) && writeList(stamps_) && u16(colours);
        for (std::uint16_t i = 0; ok && i < colours; ++i)
            ok = u32(customColours_[i]);
        if (!ok)
            failure = kErrDefaultsWrite;
    }
    // endDefaults is told of a failure by 0 and runs in either case, and so does close.
    const bool ended = endDefaults(file, failure ? 0 : 1) == 1;
    close(file);
    if (!failure && !ended)
        failure = reading ? kErrDefaultsRead : kErrDefaultsWrite;
    if (failure) {
        errors.record(nullptr, failure, reading ? kIdDefaultsRead : kIdDefaultsWrite, kSeverityInformation);
        return false;
    }
    return true;
}

void CqzOvApp::PurgeLists()
{
    auto purge = [](std::vector<std::unique_ptr<CqzOvBase>>& list) {
        std::erase_if(list, [](const std::unique_ptr<CqzOvBase>& a) { return !a || !CqzOvBase::isLive(a.get()); });
        list.shrink_to_fit();
    };
    purge(defaults_);
    purge(stamps_);
}

} // namespace qzov
