// server/commands/documents/docnumber.cpp — document numbers: the sequences,
// the lock stored in a document-numbering configuration, drawing numbers,
// command 55 (numbers, optionally with a new document per number made from a
// template) and the number of a document being added or checked in.

#include "server/commands/documents/numbering.h"

#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/librarylock.h"
#include "server/drivers/librarylog.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/namedlock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace cdtws;

namespace {

constexpr LONG kCfgCmdModify = 5;
constexpr std::size_t kCfgCmdModifyOption = 1040;   // 1: the cache is not marked
// How long one step of the lock waits for another process's step on the
// same configuration (one read, one write and a short wait).
constexpr DWORD kStepLockWaitMs = 30000;

std::mt19937& randomSource()
{
    thread_local std::mt19937 source{std::random_device{}()};
    return source;
}

int randomMs(int lowMs, int highMs)
{
    std::uniform_int_distribution<int> pick(lowMs, highMs);
    return pick(randomSource());
}

void randomWait(int lowMs, int highMs) { std::this_thread::sleep_for(std::chrono::milliseconds(randomMs(lowMs, highMs))); }

// The unlocks of numbering configurations by the sessions of this process,
// counted by step-lock name. A session that found a configuration locked
// waits out its random pause, but tries again as soon as another session of
// this process lets go of that configuration: the sessions of one service
// then take the numbering in turn, rather than sleeping while it lies free.
// A holder in another process is waited for as before.
class LocalUnlocks {
public:
    std::uint64_t seen(const std::string& name)
    {
        std::lock_guard hold(lock_);
        return counts_[name];
    }
    void unlocked(const std::string& name)
    {
        {
            std::lock_guard hold(lock_);
            ++counts_[name];
        }
        changed_.notify_all();
    }
    // Waits up to ms, or until an unlock of the name after the count seen.
    void waitAfter(const std::string& name, std::uint64_t seen, int ms)
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return counts_[name] != seen; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::uint64_t> counts_;
};

LocalUnlocks& localUnlocks()
{
    static LocalUnlocks unlocks;
    return unlocks;
}

// ---- sequences ------------------------------------------------------------------------------

std::string trimmedText(const char* value, std::size_t size)
{
    std::string t = text(value, size);
    const auto first = t.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

std::string guidNumber(LONG width, const char* prefix, const char* suffix)
{
    char guid[65] = {};
    if (FAILED(vyxutil_utlGenerateGUID(guid, sizeof guid)))
        return {};
    std::string g = guid;
    if (width == 0)
        g.erase(std::remove(g.begin(), g.end(), '-'), g.end());
    return std::string(prefix ? prefix : "") + g + (suffix ? suffix : "");
}

// Advances value (already of its final width, upper case) by one step of
// the sequence; false when it runs past its first character.
bool advance(std::string& value, LONG type)
{
    const char limit = type == kSequenceNumeric ? '9' : 'Z';
    std::size_t pos = value.size();
    while (pos > 0 && value[pos - 1] >= limit)
        value[--pos] = '0';
    if (pos == 0)
        return false;
    char& c = value[pos - 1];
    if (c == '9')
        c = 'A';   // only reached below the limit "Z"
    else if (c == '0')
        c = type == kSequenceAlphabetic ? 'A' : '1';
    else
        ++c;
    return true;
}

// ---- the stored lock ----------------------------------------------------------------------

// The session's user name ("" when the driver cannot say) and its library.
std::string sessionUser(IVyxDmsLibrary* driver, std::string* library)
{
    auto session = std::make_unique<LibSession>();
    plat::Variant form;
    std::string user;
    if (driver && SUCCEEDED(driver->get_Session(&form)) &&
        SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(session.get()), &form))) {
        char name[261] = {};
        vyxdmobj_SessionGetUserAndGroup(name, sizeof name, nullptr, 0, session.get());
        user = name;
        if (library)
            *library = text(session->hdr.achName, sizeof session->hdr.achName);
    }
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(session.get()));
    return user;
}

// The owner text of a lock: "%s-%lu" of the user and the owner number. Two
// processes (or threads) that start a command in the same millisecond have
// the same number, so the process id and a mark of the thread follow (a
// process forked from another inherits its threads' marks), and the user is
// cut so that the whole text fits into what the configuration stores.
std::string ownerText(const std::string& user, DWORD number)
{
    thread_local const std::uint32_t mark = static_cast<std::uint32_t>(randomSource()());
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%lu-%ld-%08x", static_cast<unsigned long>(number),
                  static_cast<long>(::getpid()), mark);
    const std::size_t room = kDocNumberOwnerSize - 1 - std::strlen(tail);
    return user.substr(0, room) + tail;
}

// One configuration of kind 60, read from or written to the library.
class StoredCfg {
public:
    StoredCfg(const DocNumberCfg* like, IVyxDmsLibrary* driver)
        : driver_(driver), record_(like->hdr.libType, vyxDmObjTypeDocNumberCfg)
    {
        if (record_.object)
            vyxutil_utlSafeStrcpy(record_.object->hdr.achName, sizeof record_.object->hdr.achName, like->hdr.achName);
    }
    DocNumberCfg* get() const { return record_.as<DocNumberCfg>(); }
    // Reads it from the library, never from a cache.
    HRESULT read()
    {
        return record_.object ? vyxcduts_cfgRead(record_.object, driver_, 0) : E_OUTOFMEMORY;
    }
    HRESULT write()
    {
        OwnedObject command(libraryType(driver_), vyxDmObjTypeCfgCmd);
        if (!command.object || !record_.object)
            return E_OUTOFMEMORY;
        field<LONG>(command.object, kCfgCmdOperation) = kCfgCmdModify;
        field<LONG>(command.object, kCfgCmdModifyOption) = 1;
        return vyxlbcmd_cmdProcessServiceCfgCmd(record_.object, command.as<CfgCmd>(), driver_);
    }
    std::string owner() const { return text(numberLockOwner(get()), kDocNumberOwnerSize); }
    bool locked() const { return (get()->dwFlags160 & kDocNumberLocked) != 0; }

private:
    IVyxDmsLibrary* driver_;
    OwnedObject record_;
};

// The name of the lock of one configuration of one library, held for one
// step of the stored lock.
std::string stepLockName(const std::string& library, const DocNumberCfg* cfg)
{
    return "QanCdTwS.DocNumber." + library + "." + text(cfg->hdr.achName, sizeof cfg->hdr.achName);
}

void setLock(DocNumberCfg* cfg, const std::string& owner, const std::string& user)
{
    cfg->dwFlags160 |= kDocNumberLocked;
    vyxutil_utlSafeStrcpy(numberLockOwner(cfg), kDocNumberOwnerSize, owner.c_str());
    numberLockTime(cfg) = static_cast<LONG>(std::time(nullptr));
    vyxutil_utlSafeStrcpy(numberLockUser(cfg), kNumberSize, user.c_str());
}

void clearLock(DocNumberCfg* cfg)
{
    cfg->dwFlags160 &= ~kDocNumberLocked;
    std::memset(numberLockOwner(cfg), 0, kDocNumberOwnerSize);
    std::memset(numberLockUser(cfg), 0, kNumberSize);
}

// Unlock: the counter of the caller's copy goes into the configuration as it
// is stored, when this owner holds it.
HRESULT unlockStored(StoredCfg& stored, DocNumberCfg* cfg, const std::string& owner, VyxErrorBlock* error)
{
    if (!stored.locked() || stored.owner() != owner)
        return S_OK;   // not ours (any more): nothing is written
    DocNumberCfg* s = stored.get();
    vyxutil_utlSafeStrcpy(numberLast(s), kNumberSize, numberLast(cfg));
    numberLastCount(s) = numberLastCount(cfg);
    numberTotal(s) = numberTotal(cfg);
    clearLock(s);
    const HRESULT hr = stored.write();
    if (FAILED(hr)) {
        CDTWS_ERROR("The document numbering configuration could not be unlocked");
        return hr;
    }
    clearLock(cfg);
    if (error)
        std::memset(error, 0, sizeof *error);
    return S_OK;
}

// The outcome of one attempt at taking the lock.
enum class Attempt { kHeld, kBusy, kFailed };

// Under a step lock that every server of the library takes, no other
// writer of the lock can come between the write and the read back, so the
// read follows at once: the random pause before it only guards against a
// writer the step lock does not hold off (another machine, where the lock is
// this machine's own), and held under the step lock it would keep every
// other session from the numbering for its length.
Attempt tryLock(StoredCfg& stored, DocNumberCfg* cfg, const std::string& owner, const std::string& user,
                std::string& seenOwner, bool stepCoversEveryServer)
{
    const std::string current = stored.owner();
    if (!stored.locked() || current == owner || current.empty()) {
        setLock(stored.get(), owner, user);
        if (FAILED(stored.write()))
            return Attempt::kFailed;
        if (!stepCoversEveryServer)
            randomWait(50, 300);
        std::memset(numberLockUser(stored.get()), 0, kNumberSize);
        if (FAILED(stored.read()))
            return Attempt::kFailed;
        if (stored.locked() && stored.owner() == owner) {
            std::memcpy(cfg, stored.get(), sizeof(DocNumberCfg));
            return Attempt::kHeld;
        }
        return Attempt::kBusy;
    }
    if (current != seenOwner) {
        seenOwner = current;
    } else if (static_cast<LONG>(std::time(nullptr)) - numberLockTime(stored.get()) > kDocNumberStaleSeconds) {
        // The same foreign owner twice, and long ago: its server is gone.
        clearLock(stored.get());
        stored.write();
    }
    return Attempt::kBusy;
}

// ---- command 55 with a template -------------------------------------------------------------

// The extension of a file name: after its last "\" or "/" and its last ".".
std::string extensionOf(const std::string& path)
{
    const std::string name = fileNamePart(path.c_str());
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A number (from a configuration's prefix, suffix or values) names a file
// only when it is a plain name: a folder step would put the file elsewhere.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// An object lent to a command record for the life of this one.
struct LentObject {
    plat::Slot<DmObj> slot;
    explicit LentObject(DmObj* object) : slot(plat::Slot<DmObj>::adopt(object)) {}
    ~LentObject() { slot.release(); }
    LentObject(const LentObject&) = delete;
    LentObject& operator=(const LentObject&) = delete;
};

// One new document per number of the list, made from the template's file,
// profile and links; each entry becomes the new document's id.
HRESULT createFromTemplate(DmCmd* cmd, utlVyxList* numbers, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    DocId templ = field<DocId>(cmd, kNumberCmdTemplate);
    vyxcdtws_validateDocIdData(&templ, nullptr, 1, 1, 1, 1, 0, cmd, driver);
    WorkingFolder copies;
    WorkingFolder source;
    if (FAILED(copies.hr) || FAILED(source.hr))
        return FAILED(copies.hr) ? copies.hr : source.hr;
    char fetched[kPathSize] = {};
    VyxErrorBlock fetchError{};
    HRESULT hr =
        vyxcdtws_documentGetFromLibrary(&fetchError, fetched, source.path, &templ, -1, vyxDmDocCmdCopy, driver);
    if (FAILED(hr)) {
        std::memcpy(errorBlockOf(cmd), &fetchError, sizeof fetchError);
        return hr;
    }
    OwnedObject links(libType, vyxDmObjTypeCpDocLink);
    LentObject linkSet(links.object);
    if (links.object)
        gatherChildren(linkSet.slot, templ, 0, kRelationMaskDefault, 0, nullptr, driver);
    OwnedObject blank(libType, vyxDmObjTypeDocProfile);
    DmObj* profile = cmd->pProfile.get() ? cmd->pProfile.get() : blank.object;
    if (profile)
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 0);

    const bool nameFiles = (field<BYTE>(cmd, kNumberCmdOptions) & kNumberCmdNameFiles) != 0;
    const std::string extension = nameFiles ? extensionOf(fetched) : std::string();
    const std::string property = text(&field<char>(cmd, kNumberCmdProperty), kClassSize);
    const std::string templateName = fileNamePart(fetched);
    const DWORD count = vyxutil_utlVyxListHeldCount(numbers, sizeof(DocId));
    for (DWORD i = 0; i < count; ++i) {
        auto* entry = static_cast<DocId*>(vyxutil_utlVyxListItem(numbers, i, sizeof(DocId)));
        std::string number = text(entry->achFileName, sizeof entry->achFileName);
        if (!property.empty() && profile)
            vyxdmobj_DocProfileSetAttrValue(number.c_str(), property.c_str(), profile);
        if (nameFiles)
            number += extension;
        const std::string fileName = nameFiles && plainFileName(number) ? number : templateName;
        const std::string copy = std::string(copies.path) + fileName;
        if (FAILED(vyxutil_fileCopyFile(copy.c_str(), fetched))) {
            CDTWS_ERROR("The template file could not be copied");
            continue;
        }
        OwnedCmd add(libType, 4);
        if (!add)
            return E_OUTOFMEMORY;
        vyxutil_utlSafeStrcpy(localFileOf(add.get()), kPathSize, copy.c_str());
        // Each add takes a copy: the add leaves its profile changed.
        OwnedObject own(libType, vyxDmObjTypeDocProfile);
        if (!own.object || (profile && FAILED(vyxdmobj_ObjectCopy(own.object, profile))))
            return E_OUTOFMEMORY;
        LentObject lentOwn(own.object);
        add.lendProfile(lentOwn.slot);
        add.lendCpDoc(linkSet.slot);
        vyxcdtws_documentAdd(add.get(), 1, nullptr, driver);
        vyxutil_fileDeleteFile(copy.c_str());
        if (SUCCEEDED(failureOf(add.get()))) {
            std::memcpy(entry, &currentDocId(add.get()), sizeof(DocId));
            vyxutil_utlSafeStrcpy(entry->achFileName, sizeof entry->achFileName, number.c_str());
        }
    }
    return S_OK;
}

} // namespace

// ---- sequences ------------------------------------------------------------------------------

HRESULT vyxcdtws_docnumberGenerateNextInSequence(VyxErrorBlock* error, char* value, DWORD size, LONG type, LONG width,
                                                 const char* prefix, const char* suffix)
{
    if (!value || size == 0)
        return E_POINTER;
    if (type == kSequenceGuid) {
        vyxutil_utlSafeStrcpy(value, size, guidNumber(width, prefix, suffix).c_str());
        return S_OK;
    }
    std::string next = trimmedText(value, size);
    if (type == kSequenceNone || next.empty()) {
        fail(error, kInvalidNumbering);
        return kInvalidNumbering;
    }
    const std::size_t w = width < 1 ? next.size() : static_cast<std::size_t>(width);
    if (next.size() > w)
        next.erase(0, next.size() - w);
    else
        next.insert(0, w - next.size(), '0');
    for (char& c : next)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const bool advanced = advance(next, type);
    vyxutil_utlSafeStrcpy(value, size, next.c_str());
    if (!advanced) {
        fail(error, kSequenceOverflow, value);
        return kSequenceOverflow;
    }
    return S_OK;
}

HRESULT vyxcdtws_revisionnumberGetInitialDefaultValue(char* value, LONG type, LONG width)
{
    if (!value)
        return E_POINTER;
    char last = 0;
    switch (type) {
    case kSequenceNumeric:
    case kSequenceAlphanumeric:
    case kSequenceUserDefined: last = '1'; break;
    case kSequenceAlphabetic: last = 'A'; break;
    default:
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: Invalid document numbering data specified: %d",
                     static_cast<int>(kInvalidNumbering));
        return kInvalidNumbering;
    }
    const std::string first = std::string(static_cast<std::size_t>(std::max<LONG>(1, width - 1)), '0') + last;
    std::memcpy(value, first.c_str(), first.size() + 1);
    return S_OK;
}

// ---- document numbers --------------------------------------------------------------------------

HRESULT vyxcdtws_docnumberGetNumber(VyxErrorBlock* error, utlVyxList* docIds, LONG count, DocNumberCfg* cfg,
                                    IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docnumberGetNumber");
    if (!docIds || !cfg)
        return timing.end(E_POINTER), E_POINTER;
    const LONG type = sequenceType(numberScheme(cfg));
    const LONG width = sequenceWidth(numberScheme(cfg));
    HRESULT hr = S_OK;
    LONG drawn = 0;
    for (LONG i = 0; type != kSequenceNone && i < count; ++i) {
        char number[kNumberSize] = {};
        if (type == kSequenceGuid) {
            hr = vyxcdtws_docnumberGenerateNextInSequence(error, number, sizeof number, type, width,
                                                          text(numberPrefix(cfg), kNumberSize).c_str(),
                                                          text(numberSuffix(cfg), kNumberSize).c_str());
        } else if (type != kSequenceUserDefined) {
            const std::string last = text(numberLast(cfg), kNumberSize);
            const std::string initial = text(numberInitial(cfg), kNumberSize);
            if (last.empty() && !initial.empty()) {
                vyxutil_utlSafeStrcpy(number, sizeof number, initial.c_str());
            } else {
                vyxutil_utlSafeStrcpy(number, sizeof number, last.c_str());
                hr = vyxcdtws_docnumberGenerateNextInSequence(error, number, sizeof number, type, width, "", "");
            }
        }
        if (FAILED(hr))
            break;
        vyxutil_utlSafeStrcpy(numberLast(cfg), kNumberSize, number);
        DocId id{};
        id.lLibType = cfg->hdr.libType;
        vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, number);
        hr = vyxdmobj_DocIdListAddObject(docIds, &id);
        if (FAILED(hr))
            break;
        ++drawn;
    }
    numberTotal(cfg) += drawn;
    numberLastCount(cfg) = drawn;
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_docnumberLockObject(VyxErrorBlock* error, DocNumberCfg* cfg, DWORD owner, LONG attempts, LONG lock,
                                     IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docnumberLockObject");
    if (!cfg || !driver)
        return timing.end(E_POINTER), E_POINTER;
    std::string library;
    const std::string user = sessionUser(driver, &library);
    const std::string me = ownerText(user, owner);
    const LONG maximum = attempts > 0 ? attempts : kDocNumberDefaultAttempts;
    fail(error, kNumberingLockPending);

    const std::string stepName = stepLockName(library, cfg);
    std::string seenOwner;
    for (LONG attempt = 0; attempt < maximum; ++attempt) {
        Attempt outcome = Attempt::kFailed;
        // Counted before the configuration is read: an unlock after that read ends the wait below.
        const std::uint64_t unlocksSeen = localUnlocks().seen(stepName);
        {
            cduts::LibraryLock step(driver, stepName.c_str(), kStepLockWaitMs);
            StoredCfg stored(cfg, driver);
            if (!step.held() || FAILED(stored.read()))
                continue;   // only counts the attempt
            if (!lock) {
                const HRESULT hr = unlockStored(stored, cfg, me, error);
                if (SUCCEEDED(hr))
                    localUnlocks().unlocked(stepName);
                timing.end(hr);
                return hr;
            }
            outcome = tryLock(stored, cfg, me, user, seenOwner, step.coversEveryServer());
        }
        if (outcome == Attempt::kHeld) {
            if (error)
                std::memset(error, 0, sizeof *error);
            timing.end(S_OK);
            return S_OK;
        }
        localUnlocks().waitAfter(stepName, unlocksSeen, randomMs(300, 800));
    }
    fail(error, kNumberingLockTimeout);
    timing.end(kNumberingLockTimeout);
    return kNumberingLockTimeout;
}

namespace {
DocNumberCfg* numberingOf(DmObj* cfg)
{
    return cfg && cfg->hdr.objType == vyxDmObjTypeDocNumberCfg ? reinterpret_cast<DocNumberCfg*>(cfg) : nullptr;
}
} // namespace

HRESULT vyxcdtws_docnumberGetNumber(VyxErrorBlock* error, utlVyxList* docIds, LONG count, DmObj* cfg,
                                    IVyxDmsLibrary* driver)
{
    return vyxcdtws_docnumberGetNumber(error, docIds, count, numberingOf(cfg), driver);
}

HRESULT vyxcdtws_docnumberLockObject(VyxErrorBlock* error, DmObj* cfg, DWORD owner, LONG attempts, LONG lock,
                                     IVyxDmsLibrary* driver)
{
    return vyxcdtws_docnumberLockObject(error, numberingOf(cfg), owner, attempts, lock, driver);
}

HRESULT vyxcdtws_docnumberGenerateCmd(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docnumberGenerateCmd", cmd, [&]() -> HRESULT {
        if (!docIds)
            return kNoIdList;
        const DWORD owner = tickCount();
        OwnedObject numbering(libraryType(driver), vyxDmObjTypeDocNumberCfg);
        if (!numbering.object)
            return E_OUTOFMEMORY;
        auto* cfg = numbering.as<DocNumberCfg>();
        vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName,
                              text(&field<char>(cmd, kNumberCmdCfgName), kClassSize).c_str());
        VyxErrorBlock* error = errorBlockOf(cmd);
        HRESULT hr = vyxcdtws_docnumberLockObject(error, cfg, owner, 0, 1, driver);
        if (FAILED(hr))
            return hr;
        VyxErrorBlock drawError{};
        hr = vyxcdtws_docnumberGetNumber(&drawError, docIds, field<LONG>(cmd, kNumberCmdCount), cfg, driver);
        vyxcdtws_docnumberLockObject(error, cfg, owner, 0, 0, driver);
        if (FAILED(hr)) {
            std::memcpy(error, &drawError, sizeof drawError);
            return hr;
        }
        if (field<BYTE>(cmd, kNumberCmdOptions) & kNumberCmdCreateDocuments)
            return createFromTemplate(cmd, docIds, driver);
        return S_OK;
    });
}

HRESULT vyxcdtws_docnumberGenerateAndAssign(VyxErrorBlock* error, DmObj* profile, char* path, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docnumberGenerateAndAssign");
    if (!profile) {
        fail(error, kNoProfile);
        timing.end(kNoProfile);
        return kNoProfile;
    }
    const LONG libType = libraryType(driver);
    OwnedObject cls(libType, vyxDmObjTypeClassCfg);
    if (!cls.object)
        return timing.end(E_OUTOFMEMORY), E_OUTOFMEMORY;
    HRESULT hr = readClassCfg(cls.object, profileClass(profile, driver).c_str(), driver);
    const auto* classCfg = cls.as<ClassCfg>();
    const std::string cfgName = text(classNumberingCfg(classCfg), kClassSize);
    if (FAILED(hr) || cfgName.empty()) {
        timing.end(hr);
        return FAILED(hr) ? hr : S_OK;
    }
    OwnedObject numbering(libType, vyxDmObjTypeDocNumberCfg);
    if (!numbering.object)
        return timing.end(E_OUTOFMEMORY), E_OUTOFMEMORY;
    auto* cfg = numbering.as<DocNumberCfg>();
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, cfgName.c_str());
    const DWORD owner = tickCount();
    hr = vyxcdtws_docnumberLockObject(error, cfg, owner, 0, 1, driver);
    if (FAILED(hr))
        return timing.end(hr), hr;
    utlVyxList numbers{};
    VyxErrorBlock drawError{};
    hr = vyxcdtws_docnumberGetNumber(&drawError, &numbers, 1, cfg, driver);
    vyxcdtws_docnumberLockObject(error, cfg, owner, 0, 0, driver);
    std::string number;
    if (vyxutil_utlVyxListHeldCount(&numbers, sizeof(DocId)) > 0)
        number = static_cast<const DocId*>(vyxutil_utlVyxListItem(&numbers, 0, sizeof(DocId)))->achFileName;
    vyxdmobj_DocIdListFree(&numbers);
    if (FAILED(hr)) {
        if (error)
            std::memcpy(error, &drawError, sizeof drawError);
        return timing.end(hr), hr;
    }
    if (!number.empty()) {
        if ((cfg->dwBits & kDocNumberRenameFile) && path && path[0] && vyxutil_fileDoesFileExist(path) == 1 &&
            plainFileName(number)) {
            const std::string current = text(path, kPathSize);
            const std::string name = fileNamePart(current.c_str());
            const std::string renamed = current.substr(0, current.size() - name.size()) + number + extensionOf(name);
            if (renamed.size() < kPathSize && SUCCEEDED(vyxutil_fileRenameFile(renamed.c_str(), current.c_str())))
                vyxutil_utlSafeStrcpy(path, kPathSize, renamed.c_str());
            else
                CDTWS_ERROR("The file could not be given its document number as name");
        }
        const std::string property = text(classNumberProperty(classCfg), kClassSize);
        if (!property.empty())
            vyxdmobj_DocProfileSetAttrValue(number.c_str(), property.c_str(), profile);
    }
    timing.end(S_OK);
    return S_OK;
}
