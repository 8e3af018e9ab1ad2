// integration/office/outlook/mailsave.cpp — what a window handler asks of the
// client (operation records), saving an item and its attachments into a
// library, and attaching library documents to an item.

#include "integration/office/framework/filename.h"
#include "integration/office/outlook/attachname.h"
#include "integration/office/outlook/maildialogs.h"
#include "integration/office/outlook/outlook.h"

#include "client/commands/macrocmd.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/textutil.h"
#include "core/util/langdll.h"
#include "platform/slot.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

namespace outlook {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTrackingLibrary = "VYXLibraryName";
constexpr int32_t kProfileObjectType = 73;   // a document profile
constexpr uint32_t kOpFlagMailItem = 0x20;
constexpr int32_t kCpDocInitialise = 9, kCpDocLink = 1, kRelationAttachment = 5;
constexpr std::size_t kNodeParent = 3180, kNodeChild = 3820, kNodeRelation = 4460;
constexpr UINT kSaveFailed = 13317;
constexpr UINT kNameRefused = 13174;   // the office hosts' text: the same rule, the same words

void copyText(char* out, std::size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

std::string fieldText(const char* p, std::size_t size) { return std::string(p, strnlen(p, size)); }

// A record as every operation starts one; a profile lent to its entries is
// taken back before the record is freed.
struct Record {
    VyxAppIntOperation op;
    const office::ClientApi& api;
    bool lent = false;
    Record(const office::ClientApi& a, mail::Application* app, int32_t cmd) : op(), api(a)
    {
        std::memset(&op, 0, sizeof op);
        op.callFlags = VYXAPPINT_CALL_SET;
        if (app) {
            const std::string name = app->name();
            if (!name.empty())
                copyText(op.achAppName, sizeof op.achAppName, name);
        }
        op.appType = kAppTypeMail;
        op.hWndParent = plat::activeWindow().id;
        op.opCmd = cmd;
    }
    ~Record()
    {
        if (lent)
            for (uint32_t i = 0; i < op.docList.dwNumInList; ++i)
                if (auto* e = entry(i); e && e->pProfile) {
                    plat::Slot<DmObj>::fromId(e->pProfile).release();
                    e->pProfile = 0;
                }
        api.operationFree(&op);
    }
    void add(VyxAppIntDoc& doc, DmObj* profile)
    {
        if (profile) {
            doc.pProfile = plat::Slot<DmObj>::adopt(profile).id();
            lent = true;
        }
        op.callFlags |= VYXAPPINT_CALL_DOCS_GIVEN;
        api.docListAddDoc(&op.docList, &doc);
    }
    VyxAppIntDoc* entry(uint32_t i) { return static_cast<VyxAppIntDoc*>(api.listItem(&op.docList, i, sizeof(VyxAppIntDoc))); }
    int32_t process() { return api.operationProcess(&op); }
};

// A profile the exchange made, freed with the save.
struct OwnedProfile {
    DmObj* p = nullptr;
    const office::ClientApi& api;
    explicit OwnedProfile(const office::ClientApi& a) : api(a) {}
    ~OwnedProfile()
    {
        if (p)
            api.objectAllocFree(&p);
    }
};

// A folder of this save's own under the system's temporary folder, removed
// with everything in it when the save ends.
struct PrivateFolder {
    std::string path;
    PrivateFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qanmail-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

bool desktopDown(int32_t running)
{
    return running == vyxAppIntOpStatusFailed || running == vyxAppIntOpStatusNotRunning ||
           running == vyxAppIntOpStatusTimeOut;
}

struct NameTag {
    UINT tagText;
    int itemClass;
    const char* property;
};
// In the order each kind reads them.
constexpr NameTag kNameTags[] = {
    {13344, mail::kClassAppointment, "Subject"}, {13344, mail::kClassJournal, "Subject"},
    {13344, mail::kClassMail, "Subject"},        {13344, mail::kClassPost, "Subject"},
    {13344, mail::kClassTask, "Subject"},        {13345, mail::kClassContact, "FullName"},
    {13345, mail::kClassDistList, "DLName"},     {13346, mail::kClassMail, "ReceivedByName"},
    {13347, mail::kClassMail, "SenderName"},     {13348, mail::kClassMail, "ReceivedTime"},
    {13349, mail::kClassMail, "SentOn"},         {13350, mail::kClassContact, "CompanyName"},
    {13351, mail::kClassContact, "FirstName"},   {13352, mail::kClassContact, "LastName"},
    {13353, mail::kClassTask, "Owner"},
};

struct FormatRow {
    int code;
    int format;
    const char* extension;
    UINT listText;
};
constexpr FormatRow kFormats[] = {{1, mail::kSaveText, ".txt", 13320},   {2, mail::kSaveRtf, ".rtf", 13321},
                                  {3, mail::kSaveTemplate, ".oft", 13322}, {4, mail::kSaveMsg, ".msg", 13323},
                                  {5, mail::kSaveVCard, ".vcf", 13324},  {6, mail::kSaveVCal, ".vcs", 13325}};

} // namespace

// ---- tables ------------------------------------------------------------------------------------

int saveFormatOfCode(int code)
{
    for (const FormatRow& r : kFormats)
        if (r.code == code)
            return r.format;
    return -1;
}

const char* extensionOfFormat(int format)
{
    for (const FormatRow& r : kFormats)
        if (r.format == format)
            return r.extension;
    return "";
}

bool presetOfAttachmentRule(int e, int n, OptionPreset* preset)
{
    switch (e) {
    case 0:
        if (n == 0)
            return false;
        *preset = {3, true, true};
        return true;
    case 1: *preset = n == 0 ? OptionPreset{0, false, true} : OptionPreset{1, false, false}; return true;
    case 3: *preset = n == 0 ? OptionPreset{0, false, true} : OptionPreset{2, true, true}; return true;
    case 4: *preset = n == 0 ? OptionPreset{0, false, true} : OptionPreset{1, true, true}; return true;
    default: *preset = {0, false, true}; return true;
    }
}

std::string timeStampName(long long utcSeconds)
{
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[80];
    std::snprintf(out, sizeof out, "%d_%d_%d_%d_%d_%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return out;
}

// ---- operations --------------------------------------------------------------------------------

int32_t Handler::librarySelect(std::string& library)
{
    Record r(api_, app_, vyxAppIntOpCmdLibrarySelect);
    const int32_t hr = r.process();
    if (hr == 0 && r.op.opStatus == vyxAppIntOpStatusSuccess)
        library = fieldText(r.op.u.library.achLibrary, sizeof r.op.u.library.achLibrary);
    return hr != 0 ? hr : r.op.opStatus;
}

int32_t Handler::docAdd(VyxAppIntDoc* docId, const std::string& file, const std::string& library, DmObj* profile)
{
    if (const int32_t running = api_.desktopIsRunning(); desktopDown(running))
        return running;
    if (file.empty() || !vyxutil_fileDoesFileExist(file.c_str()))
        return 0;
    VyxAppIntDoc doc;
    std::memset(&doc, 0, sizeof doc);
    copyText(doc.achFileSpec, sizeof doc.achFileSpec, file);
    doc.hostDocCode = kHostDocMail;
    {
        Record t(api_, app_, vyxAppIntOpCmdGetTrackingValue);
        copyText(t.op.u.tracking.achValueName, sizeof t.op.u.tracking.achValueName, kTrackingLibrary);
        copyText(t.op.u.tracking.achFileSpec, sizeof t.op.u.tracking.achFileSpec, file);
        const std::string tracked =
            t.process() == 0 ? fieldText(t.op.u.tracking.achValue, sizeof t.op.u.tracking.achValue) : std::string();
        copyText(doc.achLibrary, sizeof doc.achLibrary, tracked.empty() ? library : tracked);
    }
    // The handler ignores the item's events while the client works.
    struct Closing {
        bool& flag;
        ~Closing() { flag = false; }
    } closing{closing_};
    closing_ = true;
    Record r(api_, app_, vyxAppIntOpCmdAddDocument);
    r.op.u.doc.opFlags = kOpFlagMailItem;
    if (docType_ != -1)
        r.op.u.doc.opFlags |= static_cast<uint32_t>(docTypes_[docType_].rule.itemTypeCode()) & VYXAPPINT_OP_MAIL_KIND_MASK;
    if (!doc.achLibrary[0]) {
        std::string chosen;
        if (librarySelect(chosen) != 0)
            return -1;
        copyText(doc.achLibrary, sizeof doc.achLibrary, chosen);
    }
    r.add(doc, profile);
    if (r.process() != 0 || r.op.opStatus != 0)
        return -1;
    if (docId)
        if (VyxAppIntDoc* first = r.entry(0)) {
            std::memcpy(docId->docId, first->docId, sizeof docId->docId);
            std::memcpy(docId->achLibrary, doc.achLibrary, sizeof docId->achLibrary);
        }
    return 0;
}

// Every document a save adds goes into the folder the mail configuration
// names, so the saved mails are found together in the library's tree.
bool Handler::fileIntoSaveFolder(const VyxAppIntDoc& added)
{
    if (saveFolder_.empty())
        return true;
    DocId id;
    static_assert(sizeof id == sizeof added.docId);
    std::memcpy(&id, added.docId, sizeof id);
    const std::string library = fieldText(added.achLibrary, sizeof added.achLibrary);
    return vyxmacrocmd_fileIntoFolderPath(library.empty() ? nullptr : library.c_str(), &id, saveFolder_.c_str(),
                                          plat::activeWindow()) == 0;
}

int32_t Handler::linkCompoundChild(const VyxAppIntDoc& parent, const VyxAppIntDoc& child, const std::string& library)
{
    Record r(api_, app_, vyxAppIntOpCmdCpDoc);
    r.op.u.cpdoc.cpdocOp = kCpDocInitialise;
    std::memcpy(r.op.u.cpdoc.cpDoc + kNodeRelation, &kRelationAttachment, sizeof kRelationAttachment);
    if (const int32_t hr = r.process(); hr != 0)
        return hr;
    DocId parentId, childId;
    static_assert(sizeof parentId == sizeof parent.docId);
    std::memcpy(&parentId, parent.docId, sizeof parentId);
    std::memcpy(&childId, child.docId, sizeof childId);
    copyText(parentId.achDisplay1, sizeof parentId.achDisplay1, library);
    copyText(childId.achDisplay1, sizeof childId.achDisplay1, library);
    std::memcpy(r.op.u.cpdoc.cpDoc + kNodeParent, &parentId, sizeof parentId);
    std::memcpy(r.op.u.cpdoc.cpDoc + kNodeChild, &childId, sizeof childId);
    r.op.u.cpdoc.cpdocOp = kCpDocLink;
    return r.process();
}

int32_t Handler::vyxCmdFunc(const office::CommandData& command)
{
    Record r(api_, app_, vyxAppIntOpCmdRunCommand);
    r.op.u.menuItem.cmdId = command.cmdId;
    std::memcpy(r.op.u.menuItem.achText1, command.text1, sizeof command.text1);
    std::memcpy(r.op.u.menuItem.achText2, command.text2, sizeof command.text2);
    return r.process();
}

int32_t Handler::copyToLocal(std::string& file, int op, bool bit1, bool bit5)
{
    std::vector<std::string> files;
    const int32_t status = copyLocal(files, op, 1, bit1, bit5, false);
    file = files.empty() ? std::string() : files.front();
    return status;
}

int32_t Handler::copyManyToLocal(std::vector<std::string>& files, int op, bool bit1, bool bit5, bool bit6)
{
    return copyLocal(files, op, kAttachmentLimit, bit1, bit5, bit6);
}

int32_t Handler::copyLocal(std::vector<std::string>& files, int op, int maxDocs, bool bit1, bool bit5, bool bit6)
{
    Record r(api_, app_, op);
    r.op.callFlags &= ~VYXAPPINT_CALL_DOCS_GIVEN;
    r.op.u.doc.maxDocs = static_cast<uint32_t>(maxDocs);
    r.op.u.doc.opFlags = VYXAPPINT_OP_OPEN | VYXAPPINT_OP_SELECT;
    if (bit1)
        r.op.u.doc.opFlags |= VYXAPPINT_OP_OTHER_FILES;
    if (bit5)
        r.op.u.doc.opFlags |= VYXAPPINT_OP_ASK_COPY;
    if (bit6)
        r.op.u.doc.opFlags |= VYXAPPINT_OP_POINTER_FILE;
    r.process();
    files.clear();
    for (uint32_t i = 0; i < r.op.docList.dwNumInList && i < static_cast<uint32_t>(kAttachmentLimit); ++i)
        if (VyxAppIntDoc* e = r.entry(i))
            files.push_back(fieldText(e->achFileSpec, sizeof e->achFileSpec));
    return r.op.opStatus;
}

bool Handler::openFromLibrary(int op, bool bit1, bool bit5)
{
    if (desktopDown(api_.desktopIsRunning()))
        return false;
    for (;;) {
        std::string file;
        const int32_t status = copyToLocal(file, op, bit1, bit5);
        if (status == vyxAppIntOpStatusCancel)
            return true;
        if (status == vyxAppIntOpStatusUseHostOpen || status == vyxAppIntOpStatusFailed)
            return false;
        if (status == vyxAppIntOpStatusBadFileType)
            continue;
        return !file.empty() && vyxutil_fileDoesFileExist(file.c_str());
    }
}

HRESULT Handler::getItemProperty(const std::string& name, std::string& text)
{
    if (!item_)
        return E_FAIL;
    try {
        text = item_->property(name);
        return S_OK;
    } catch (const HostError& e) {
        return e.hr;
    }
}

HRESULT Handler::queryExchanges(DmObj** profile, const std::string& library)
{
    constexpr DWORD kDirectionMask = 0x7, kLibToApp = 2;
    VyxList names{};
    int32_t code = api_.propertyExchangeGetList(&names, library.c_str(), kAppTypeMail);
    if (code != 0)
        return code > 0 ? static_cast<HRESULT>(0x80070000u | (code & 0xFFFF)) : code;
    bool asking = true, fetched = false;
    auto cfg = std::make_unique<ProfUpdateCfg>();
    for (uint32_t n = 0; code == 0 && n < names.dwNumInList; ++n) {
        auto* named = static_cast<const DmObj*>(api_.listItem(&names, n, sizeof(DmObjHeader)));
        if (!named)
            break;
        const std::string cfgName = fieldText(named->hdr.achName, sizeof named->hdr.achName);
        std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
        if (api_.propertyExchangeGetCfg(reinterpret_cast<DmObj*>(cfg.get()), library.c_str(), cfgName.c_str()) != 0)
            continue;
        const DWORD mode = (cfg->dwFlags >> 5) & 0x3;
        if ((cfg->dwFlags & 0x1F) != static_cast<DWORD>(kAppTypeMail) || mode == 0)
            continue;
        for (const ProfileUpdateEntry& m : cfg->entries) {
            const DWORD way = m.dwFlags & kDirectionMask;
            const std::string attribute = fieldText(m.achText1, sizeof m.achText1);
            const std::string spec = fieldText(m.achText2, sizeof m.achText2);
            if (way == 0 || way == kLibToApp || attribute.empty())
                continue;
            if (mode == 1 && asking) {
                const int answer = vyxdmmsg_dialogsYesAllNoneQuestion(
                    {}, vyxutil_utilGetLanguageDllHandle("QanRscs"), 13149, attribute.c_str(), spec.c_str());
                if (answer == office::kAnswerAll)
                    asking = false;
                else if (answer == office::kAnswerNo)
                    continue;
                else if (answer == office::kAnswerNone) {
                    api_.partialObjectListFree(&names);
                    return S_OK;
                }
            }
            if (!fetched) {
                // The client reads the profile's blocks by their allocation
                // headers when the add sends it on: it is allocated as the
                // client allocates its records, never by the C heap.
                if (!*profile && (FAILED(api_.objectAllocInitialize(profile, 0, kProfileObjectType, nullptr)) || !*profile)) {
                    code = E_OUTOFMEMORY;
                    break;
                }
                Record r(api_, app_, vyxAppIntOpCmdGetProfile);
                VyxAppIntDoc doc;
                std::memset(&doc, 0, sizeof doc);
                r.add(doc, *profile);
                const int32_t hr = r.process();
                if ((code = hr != 0 ? hr : r.op.opStatus) != 0)
                    break;
                fetched = true;
            }
            char value[1057] = {};
            if (spec.empty()) {
                copyText(value, sizeof value, fieldText(m.achText3, sizeof m.achText3));
            } else {
                // Each tag of the tag list names an item property.
                char expanded[1057];
                copyText(expanded, sizeof expanded, spec);
                bool failed = false;
                char tag[kAttrUpdateFieldSize];
                int start = 0, length = 0;
                for (int guard = 0; guard < 64 &&
                                    SUCCEEDED(vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &start,
                                                                                            &length, expanded, 0));
                     ++guard) {
                    std::string property;
                    if (FAILED(getItemProperty(tag, property))) {
                        failed = true;
                        break;
                    }
                    if (property.size() > 2057)
                        property.resize(2057);
                    char part[2058];
                    vyxutil_utlAttrUpdateBuildStringFromSpec(part, sizeof part, property.c_str(), start, length);
                    if (FAILED(vyxutil_utlAttrUpdateReplaceStringByIndex(expanded, sizeof expanded, part, 0)))
                        break;
                }
                if (failed)
                    continue;
                copyText(value, sizeof value, expanded);
            }
            int32_t changed = 0;
            if ((code = api_.assignValueToProfile(&changed, *profile, &m, kAppTypeMail, value)) != 0)
                break;
        }
    }
    api_.partialObjectListFree(&names);
    return code > 0 ? static_cast<HRESULT>(0x80070000u | (code & 0xFFFF)) : code;
}

// ---- saving an item -------------------------------------------------------------------------

std::string Handler::askName()
{
    try {
        if (inspector_)
            return inspector_->caption();
        if (item_)
            return item_->property("Subject");
    } catch (const HostError&) {
    }
    return {};
}

bool Handler::saveItem()
{
    mail::Item* item = itemOfKind();
    if (!item)
        return false;
    const std::string name = askName();
    mail::Attachments& attachments = item->attachments();
    const int count = attachments.count();
    SaveOptions options;
    if (!prepareSaveOptions(options, &attachments, count))
        return false;
    if (!saveToLibrary(options))
        return false;
    const bool inInspector = inspector_ != nullptr;
    if (inInspector) {
        closing_ = true;   // stays set: the item's close events are the handler's own
        item->close(mail::kCloseSave);
    }
    if (sending_)
        return true;
    if (docType_ != -1) {
        const int rule = docTypes_[docType_].rule.deleteRule();
        if ((rule == 1 && owner_.ask(13314, plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2, {name}) ==
                              plat::IDYES) ||
            rule == 2)
            item->remove();
    }
    if (inInspector)
        item_ = nullptr;
    return true;
}

bool Handler::prepareSaveOptions(SaveOptions& o, mail::Attachments* attachments, int count)
{
    const RuleWord rule = docType_ != -1 ? docTypes_[docType_].rule : RuleWord{};
    const int fixed = saveFormatOfCode(rule.saveFormatCode());
    o.formatFixed = fixed >= 0;
    o.format = o.formatFixed ? fixed : mail::kSaveMsg;
    o.fileName = buildFileName();
    o.nameFixed = rule.namingMode() != 1;
    OptionPreset preset{};
    if (!presetOfAttachmentRule(rule.attachmentRule(), count, &preset))
        return false;
    o.option = preset.option;
    o.optionsFixed = preset.fixed;
    o.attachments = attachments;
    o.count = count;
    o.attachmentNames.clear();
    for (int i = 0; i < count && i < kAttachmentLimit; ++i) {
        o.attachmentNames.push_back(attachments ? attachments->item(i + 1).displayName() : std::string());
        o.flags[i] = preset.allSelected;
    }
    if (rule.attachmentRule() != 1 && o.formatFixed && rule.namingMode() != 1)
        return true;
    o.formats.clear();
    const auto add = [&](int format) {
        for (const FormatRow& r : kFormats)
            if (r.format == format)
                o.formats.push_back({owner_.text(r.listText), format});
    };
    add(mail::kSaveText);
    if (itemClass_ != mail::kClassMail)
        add(mail::kSaveRtf);
    add(mail::kSaveTemplate);
    add(mail::kSaveMsg);
    if (itemClass_ == mail::kClassContact)
        add(mail::kSaveVCard);
    else if (itemClass_ == mail::kClassAppointment)
        add(mail::kSaveVCal);
    o.preselected = 2;
    SaveOptionsDialog dialog(owner_, o);
    return dialog.doModal(plat::activeWindow()) == plat::IDOK;
}

std::string Handler::buildFileName()
{
    const std::string stamp = timeStampName(static_cast<long long>(std::time(nullptr)));
    const DocType* type = docType_ != -1 ? &docTypes_[docType_] : nullptr;
    const int mode = type ? type->rule.namingMode() : 0;
    char name[261] = {};
    if (mode == 0) {
        copyText(name, sizeof name, stamp);
    } else if (mode == 1) {
        const char* property = itemClass_ == mail::kClassContact    ? "FullName"
                               : itemClass_ == mail::kClassDistList ? "DLName"
                                                                    : "Subject";
        std::string value;
        if (SUCCEEDED(getItemProperty(property, value)) && !value.empty())
            copyText(name, sizeof name, value);
        else
            copyText(name, sizeof name, owner_.text(18028) + stamp);
    } else if (mode == 2) {
        copyText(name, sizeof name, type->nameTemplate);
        for (const NameTag& t : kNameTags) {
            if (t.itemClass != itemClass_)
                continue;
            const std::string tagName = owner_.text(t.tagText);
            int index = 0;
            if (tagName.empty() || FAILED(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, name, tagName.c_str())))
                continue;
            std::string value;
            if (FAILED(getItemProperty(t.property, value)))
                continue;
            if (value.size() > 260)
                value.resize(260);
            int start = 0, length = 0;
            char found[kAttrUpdateFieldSize];
            vyxutil_utlAttrUpdateExtractSpecStringByIndex(found, sizeof found, &start, &length, name, index);
            vyxutil_utlAttrUpdateReplaceSpecWithValue(name, sizeof name, value.c_str(), tagName.c_str(), start, length);
        }
        if (!name[0])
            copyText(name, sizeof name, owner_.text(18028) + stamp);
    }
    vyxutil_fileNameNormalize(name);
    // Made from the item's own text, the name is the host's, not the
    // person's: what the library cannot carry in a name goes, before the
    // save options show it.
    return office::replaceUncarriedCharacters(name, "");
}

std::string Handler::saveItemAs(const std::string& path, int format)
{
    const std::string full = path + extensionOfFormat(format);
    try {
        item_->saveAs(full, format);
    } catch (const HostError&) {
        return {};
    }
    return full;
}

bool Handler::saveToLibrary(SaveOptions& o)
{
    // A name the person typed is theirs: refused with the reason rather
    // than stored as some other name, as the office hosts refuse theirs.
    if (o.option != 3 && !office::libraryCarriesName(o.fileName)) {
        owner_.ask(kNameRefused, plat::MB_OK | plat::MB_ICONEXCLAMATION,
                   {office::replaceUncarriedCharacters(o.fileName, " ")});
        return false;
    }
    PrivateFolder folder;
    if (folder.path.empty()) {
        owner_.reportError(kSaveFailed, E_FAIL, true);
        return false;
    }
    char normalized[261];
    copyText(normalized, sizeof normalized, o.fileName);
    vyxutil_fileNameNormalize(normalized);
    // The item's own name is cut to a plain file name as an attachment's is.
    const std::string path = folder.path + "/" + cleanAttachmentName(normalized);
    std::string library;
    if (librarySelect(library) != 0)
        return false;
    OwnedProfile profile(api_);
    if (FAILED(queryExchanges(&profile.p, library)))
        return false;
    const auto failed = [&] {
        owner_.reportError(kSaveFailed, E_FAIL, true);
        return false;
    };
    VyxAppIntDoc itemId;
    std::memset(&itemId, 0, sizeof itemId);
    std::set<std::string> taken;
    if (o.option != 3) {
        const std::string file = saveItemAs(path, o.format);
        // Nothing written is nothing stored: the caller must not act as if it were.
        if (file.empty() || !vyxutil_fileDoesFileExist(file.c_str()))
            return failed();
        taken.insert(fs::path(file).filename().string());
        if (docAdd(&itemId, file, library, profile.p) != 0 || !fileIntoSaveFolder(itemId))
            return failed();
    }
    if (o.option == 0 || !o.attachments)
        return true;
    for (int i = 0; i < o.count && i < kAttachmentLimit; ++i) {
        if (!o.flags[i])
            continue;
        std::string file;
        mail::Attachment& a = o.attachments->item(i + 1);
        std::string name;
        try {
            name = numberedName(cleanAttachmentName(a.fileName()), taken);
            file = folder.path + "/" + name;
            a.saveAsFile(file);
        } catch (const HostError&) {
            return failed();
        }
        if (!vyxutil_fileDoesFileExist(file.c_str()))
            return failed();
        VyxAppIntDoc childId;
        std::memset(&childId, 0, sizeof childId);
        if (docAdd(&childId, file, library, profile.p) != 0 || !fileIntoSaveFolder(childId))
            return failed();
        if (o.option == 1 && linkCompoundChild(itemId, childId, library) != 0)
            return failed();
    }
    return true;
}

// ---- attachments ------------------------------------------------------------------------------

bool Handler::saveAttachments()
{
    mail::Item* item = itemOfKind();
    if (!item)
        return false;
    mail::Attachments& attachments = item->attachments();
    const int count = attachments.count();
    if (count == 0) {
        owner_.reportError(13336, E_FAIL, true);
        return false;
    }
    std::vector<std::string> names;
    for (int i = 1; i <= count && i <= kAttachmentLimit; ++i)
        names.push_back(attachments.item(i).displayName());
    AttachmentDialog dialog(owner_, names);
    if (dialog.doModal(plat::activeWindow()) != plat::IDOK)
        return false;
    return saveAttachmentsToLibrary(dialog.flags(), attachments, count);
}

bool Handler::saveAttachmentsToLibrary(const std::array<bool, kAttachmentLimit>& flags, mail::Attachments& attachments,
                                       int count)
{
    SaveOptions o;
    o.option = 3;
    o.attachments = &attachments;
    o.count = count;
    o.flags = flags;
    return saveToLibrary(o);
}

void Handler::attachLibraryDocuments()
{
    bool pointerFile = false;
    switch (attachMode_) {
    case 0: pointerFile = owner_.ask(13343, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES; break;
    case 1: return;
    case 2: pointerFile = pointerFileSetting_ == 0; break;
    default: pointerFile = false; break;
    }
    attachFiles(pointerFile);
}

void Handler::attachFiles(bool pointerFile)
{
    if (desktopDown(api_.desktopIsRunning()))
        return;
    std::vector<std::string> files;
    for (;;) {
        const int32_t status = copyManyToLocal(files, vyxAppIntOpCmdCopy, false, false, pointerFile);
        if (status == vyxAppIntOpStatusCancel || status == vyxAppIntOpStatusUseHostOpen ||
            status == vyxAppIntOpStatusFailed)
            return;
        if (status != vyxAppIntOpStatusBadFileType)
            break;
    }
    for (const std::string& file : files) {
        if (file.empty())
            break;
        if (!vyxutil_fileDoesFileExist(file.c_str()))
            continue;
        attachFileToItem(file);
        vyxutil_fileDeleteFile(file.c_str());
    }
}

HRESULT Handler::attachFileToItem(const std::string& path)
{
    mail::Item* item = itemOfKind();
    if (!item)
        return E_FAIL;
    try {
        item->attachments().add(path);
        return S_OK;
    } catch (const HostError& e) {
        return e.hr;
    }
}

} // namespace outlook
