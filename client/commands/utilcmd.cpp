// client/commands/utilcmd.cpp — what the document commands share: a
// document's data and check-out state, the records-management open check,
// result texts, folders by command, the library choice, support files,
// batches of documents and their run under the status window, class and
// state of a profile, and the user and group pickers.

#include "client/commands/clcmdinternal.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/textutil.h"
#include "interfaces/cfgutilexports.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/ter/kwendo.h"
#include "platform/file.h"
#include "platform/imagelist.h"
#include "platform/module.h"
#include "platform/window.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>

using namespace clcmd;

namespace {

// Byte offset in the profile record of the word that getCheckoutStatusData translates: bits 0x2,
// 0x4 and 0x8 there become other bits of the document's settings word.
constexpr std::size_t kProfileState = 500;
constexpr const char* kLibraryCfgName = "Library Configuration";
// This field and the state's field after it hold names of profile attributes, not values: 33 bytes
// from 508 end where 541 begins. The class or state itself is then read from the profile under
// that name.
constexpr std::size_t kLibraryClassProperty = 508;
constexpr std::size_t kLibraryStateProperty = 541;
constexpr std::size_t kLibraryPropertySize = 33;
// Bit 0 of this word switches the records-management open check on for the library; with it clear,
// cmdGetRMOpenCheckStatus returns at once.
constexpr std::size_t kLibraryRMWord = 880;
// Characters without the terminator: the class and state readers are told the buffer has 257
// bytes, so a caller must hand in at least that much.
constexpr std::size_t kClassStateChars = 256;

constexpr UINT kStatusDocData = 8151;
constexpr UINT kStatusProfile = 8153;
constexpr UINT kCheckinCaption = 8126;
constexpr UINT kNotCheckedOutText = 8127;
constexpr UINT kCheckedOutToOtherText = 8128;
constexpr UINT kCheckinOtherQuestion = 8129;
constexpr UINT kCheckoutCaption = 8130;
constexpr UINT kCheckedOutText = 8131;
constexpr UINT kResultOkText = 8370;
constexpr UINT kResultCodeText = 8371;
constexpr UINT kPickFolderTitle = 8100;

constexpr const char* kPreferencesSection = "Preferences";

// The desktop INI key of each command's last folder.
struct LastFolderKey {
    LONG cmdId;
    const char* key;
};
// Commands 11 and 12 share one key, as do 13 and 14, so a folder stored under one of a pair is the
// starting folder of the other. A command without a row has no last folder and the lookup for it
// fails. The size is spelled out: a new row needs the 8 raised as well.
constexpr std::array<LastFolderKey, 8> kLastFolderKeys{{
    {4, "LastAddDirectory"},
    {11, "LastCheckoutDirectory"},
    {12, "LastCheckoutDirectory"},
    {13, "LastCopyDirectory"},
    {14, "LastCopyDirectory"},
    {42, "LastViewDirectory"},
    {69, "LastXMLExportDirectory"},
    {71, "LastXMLTransformDirectory"},
}};

// The check-out attributes of a profile by library type.
struct CheckoutAttributes {
    const char* fileName;
    const char* user;
    const char* group;   // null: none
};
// A library type without a case gets null for all three names; attribute() turns a null name into
// an empty string, so such a library simply shows no file name and no owner.
CheckoutAttributes checkoutAttributes(LONG type) noexcept
{
    switch (type) {
    case vyxLibTypeVelcorDoc: return {"FileName", "CheckedOutUserName", nullptr};
    case vyxLibTypeBrixomDS: return {"brxVerFileName", "brxCheckoutUser", "brxCheckoutGroup"};
    case vyxLibTypeHoldfastMgr: return {"FileName", "Checked_Out_UserID", nullptr};
    default: return {nullptr, nullptr, nullptr};
    }
}

// Gives an empty string for a null name, a failed read and an empty attribute alike, so callers
// can't tell these apart. chars is the longest value without its terminator.
std::string attribute(const DmObj* profile, const char* name, std::size_t chars)
{
    if (!name)
        return {};
    std::string value(chars + 1, '\0');
    if (vyxdmobj_DocProfileGetAttrValue(value.data(), value.size(), name, profile) != S_OK)
        return {};
    // Through c_str() the result ends at the first zero byte; returning the buffer itself would
    // give a string of chars + 1 bytes that never compares as empty.
    return value.c_str();
}

// Fills a profile the caller owns by lending it to a short-lived command, and shows two status
// lines while the library is read. Used by getCheckoutStatusData when it was given no profile.
HRESULT readProfile(DmObj* profile, const DocId* docId, HWND window, ClientLib* lib)
{
    CommandRecord cmd(libraryType(lib), 216);
    if (!cmd)
        return E_OUTOFMEMORY;
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kStatusDocData);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kStatusProfile);
    cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd.get(), 1, 1, 0, 1, window, lib);
    // Takes the lent profile out of the slot before cmd goes out of scope, on success and failure
    // alike; the caller's own record stays its owner.
    cmd.get()->pProfile.release();
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

} // namespace

// Fills whichever of the profile and the compound tree the caller passes; both may be null, and a
// filter without a tree is ignored. All of them are lent and stay the caller's. The document is
// copied into the command, so what the library changes in that copy does not come back through
// docId.
HRESULT vyxutilcmd_getDocumentData(const DocId* docId, DmObj* cpDocTree, void* cpDocFilter, DmObj* profile,
                                   void* /*extra*/, HWND parent, ClientLib* lib)
{
    if (!docId || !lib)
        return E_FAIL;
    CommandRecord cmd(libraryType(lib), 216);
    if (!cmd)
        return E_OUTOFMEMORY;
    if (profile)
        cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    if (cpDocTree)
        cmd.get()->pCpDoc = plat::Slot<DmObj>::adopt(cpDocTree);
    // The tree is filled through the filter that goes with it.
    if (cpDocTree && cpDocFilter)
        cmd.get()->pBlock = plat::Slot<BYTE>::adopt(static_cast<BYTE*>(cpDocFilter));
    std::memcpy(textAt(cmd.get(), kCmdDocArea), docId, sizeof *docId);
    // The read writes its line into the status window; a window the read
    // opened goes with it, as a caller that had none open would otherwise
    // keep "Reading the document's data..." over its own window. One the
    // caller opened stays the caller's.
    const HWND window = ownerOr(parent);
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, 0);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(docId, cmd.get(), 1, 1, 0, 1, window, lib);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    // No return lies between the lending and these releases, so the caller's objects are out of
    // the command on every path before it is destroyed. A new early return above would have to
    // release them too.
    cmd.get()->pProfile.release();
    cmd.get()->pCpDoc.release();
    cmd.get()->pBlock.release();
    return hr;
}

// Works in three steps: get a profile (the caller's, or one read here), carry its check-out state
// over into docId, then judge whether cmdId may go on. Ids other than 10, 11 and 12 only refresh
// the data, which is why the library update calls it first with 0 and then with 10. docId, user
// and group are already written when a command is refused.
HRESULT vyxutilcmd_getCheckoutStatusData(char* user, char* group, DocId* docId, DmObj* profile, LONG cmdId,
                                         ClientLib* lib, BOOL showMessages, HWND parent)
{
    if (!docId || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // Allocated on each call but checked only when it is needed: with a profile from the caller a
    // failed allocation here does no harm.
    ObjectRecord own(libraryType(lib), vyxDmObjTypeDocProfile);
    if (!profile) {
        if (!own)
            return E_OUTOFMEMORY;
        profile = own.get();
        if (const HRESULT hr = readProfile(profile, docId, window, lib); hr != S_OK)
            return hr;
    }
    const DWORD state = wordAt(profile, kProfileState);
    // The three bits are cleared first, so a document that has been checked in since loses its old
    // mark; the other bits stay. With settings 0x1201 and state 0x4 the mask leaves 0x1000 and the
    // result is 0x1002: not checked out, and bit 12, which the open check reads, survives.
    DWORD settings = wordAt(docId, kDocSettings) & ~(0x1u | 0x2u | 0x200u);
    if (state & 0x2)
        settings |= 0x1;
    if (state & 0x4)
        settings |= 0x2;
    if (state & 0x8)
        settings |= 0x200;
    setWordAt(docId, kDocSettings, settings);
    const bool checkedOut = (settings & 0x1) != 0;

    const CheckoutAttributes names = checkoutAttributes(libraryType(lib));
    // A profile without a file name leaves the name docId already has.
    const std::string file = attribute(profile, names.fileName, 260);
    if (!file.empty())
        vyxutil_utlSafeStrcpy(docId->achFileName, sizeof docId->achFileName, file.c_str());
    // Owner and group are asked for only while the document is checked out, so a name still
    // standing in the profile of a checked-in document is not reported. Otherwise both buffers
    // come back empty.
    const std::string owner = checkedOut ? attribute(profile, names.user, 64) : std::string();
    const std::string ownerGroup = checkedOut ? attribute(profile, names.group, 64) : std::string();
    // user and group must each hold 65 bytes: the 64 characters asked of the profile and the
    // terminator.
    if (user)
        vyxutil_utlSafeStrcpy(user, 65, owner.c_str());
    if (group)
        vyxutil_utlSafeStrcpy(group, 65, ownerGroup.c_str());

    const bool messages = showMessages != 0;
    // Command 10 needs a checked-out document. The order of the tests matters: first whether it is
    // checked out at all, then whether the session's user holds it, and only then the case of
    // another user.
    if (cmdId == 10) {
        if (!checkedOut) {
            if (messages)
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckinCaption,
                                           kNotCheckedOutText);
            return E_FAIL;
        }
        // With no owner known the command goes on as for the session's own user; this is also
        // where a library type without an owner attribute ends.
        if (owner.empty() || vyxdmobj_SessionCompareUser(owner.c_str(), &lib->session) == 1)
            return S_OK;
        // For this library type, with the word set, another user's check-out is a question and not
        // a refusal. Without messages nobody can be asked and the answer is taken as yes; in the
        // other cases below, showMessages changes only whether the box appears, not the result.
        if (libraryType(lib) == vyxLibTypeBrixomDS && wordAt(lib, 5696) != 0) {
            if (!messages)
                return S_OK;
            const HRESULT answer = vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_YESNO | plat::MB_ICONQUESTION,
                                                              kCheckinCaption, kCheckinOtherQuestion, owner.c_str());
            return answer == plat::IDYES ? S_OK : E_FAIL;
        }
        if (messages)
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckinCaption,
                                       kCheckedOutToOtherText, owner.c_str());
        return E_FAIL;
    }
    // The owner is not compared here: a document the session's own user has checked out is refused
    // for a second check-out as well.
    if ((cmdId == 11 || cmdId == 12) && checkedOut) {
        if (messages)
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckoutCaption, kCheckedOutText,
                                       owner.c_str());
        return E_FAIL;
    }
    return S_OK;
}

// Turns the status word a command left in docId into text for a list or message. The text is
// emptied first, so a null docId gives an empty string and S_OK; only a missing or zero-sized
// buffer fails.
HRESULT vyxutilcmd_cmdGetReturnStatusStringForDocId(char* text, DWORD size, const DocId* docId)
{
    if (!text || size == 0)
        return E_FAIL;
    text[0] = '\0';
    if (!docId)
        return S_OK;
    const HRESULT code = static_cast<HRESULT>(wordAt(docId, kDocStatus));
    std::string out;
    if (code == S_OK) {
        out = rscText(kResultOkText);
    } else {
        char product[513] = {};
        VyxErrorBlock block{};
        block.hrCode = code;
        vyxdmerror_formatVyxMsg(product, sizeof product, &block);
        // A code the formatter has no text for is shown as a number, so a failure does not end as
        // an empty status.
        out = product[0] ? std::string(product) : rscText(kResultCodeText, {static_cast<LONG>(code)});
    }
    vyxutil_utlSafeStrcpy(text, size, out.c_str());
    return S_OK;
}

// Lets the user pick a folder, starting from the command's last one, and remembers the choice.
// folder must hold kPathSize bytes and is left untouched when the user cancels.
HRESULT vyxutilcmd_inifileGetPathByCmdId(char* folder, LONG cmdId, HWND parent)
{
    if (!folder)
        return E_FAIL;
    char path[kPathSize] = {};
    // The result is not looked at: a command without a row in kLastFolderKeys leaves path empty,
    // the picker still opens, and the choice is returned though it is not remembered.
    vyxutilcmd_inifileGetLastDirectoryByCmdId(path, cmdId, 1);
    if (vyxdmmsg_dialogsPickDirectory(path, ownerOr(parent), resources(), kPickFolderTitle) != S_OK || !path[0])
        return E_FAIL;
    vyxutilcmd_inifileGetLastDirectoryByCmdId(path, cmdId, 0);
    vyxutil_utlSafeStrcpy(folder, kPathSize, path);
    return S_OK;
}

// Runs command 53 over the list. The library and client configurations are read first because the
// command must carry the names under which this library keeps class and state in a profile;
// without them it is not sent.
HRESULT vyxutilcmd_cmdFullyValidateDocIdList(utlVyxList* docIds, HWND parent, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    std::string user, group;
    sessionUserAndGroup(lib, 256, user, group);
    const CacheKeys keys = cacheKeys(lib);
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!library || !client)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(library.get(), client.get(), keys.library,
                                                                          keys.cacheMachine, keys.soapUrl,
                                                                          user.c_str(), group.c_str());
        hr != S_OK)
        return hr;
    CommandRecord validate(libraryType(lib), 53);
    if (!validate)
        return E_OUTOFMEMORY;
    setFieldText(validate.get(), kCmdData1, 65, fieldText(library.get(), kLibraryClassProperty, kLibraryPropertySize));
    setFieldText(validate.get(), 3893, 65, fieldText(library.get(), kLibraryStateProperty, kLibraryPropertySize));
    // Sets five words to 1: 3960, 3964, 3968, 3972 and 3976. The state name before them fills 3893
    // to 3957, so the first word is the next multiple of four.
    for (std::size_t offset = 3960; offset <= 3976; offset += 4)
        setWordAt(validate.get(), offset, 1);
    return vyxlbcmd_cmdProcessDocumentCmd(docIds, validate.get(), nullptr, 1, ownerOr(parent), lib);
}

// Replaces each plain file name in the list, in place, by a full path, so each entry must be
// kPathSize bytes wide. A file is looked for in the first support folder, then in the second; what
// neither has is collected as a download node and fetched in one command at the end. Entries
// skipped for their name keep their text. S_OK does not mean that each file is there.
HRESULT vyxutilcmd_cmdGetSupportFiles(utlVyxList* fileNames, LONG /*unused*/, HWND parent, ClientLib* lib)
{
    if (!fileNames || !lib)
        return E_FAIL;
    const std::string home = plat::dataHome();
    const std::string server = home + "/daveruva/support/";
    const std::string client = home + "/zevozizi/support/";
    ObjectRecord missing(libraryType(lib), vyxDmObjTypeCpDocLink);
    if (!missing)
        return E_OUTOFMEMORY;
    auto* root = reinterpret_cast<CpDoc*>(missing.get());
    auto* names = static_cast<char(*)[kPathSize]>(fileNames->pArray.get());
    for (DWORD i = 0; names && i < fileNames->dwNumInList; ++i) {
        // Read with its size as limit, so an entry without a terminator can't run into the next
        // one.
        const std::string name = fieldText(names[i], 0, kPathSize);
        // Only plain file names: a name is never a way out of the support folders.
        if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
            continue;
        std::string chosen = server + name;
        if (vyxutil_fileDoesFileExist(chosen.c_str()) != 1) {
            chosen = client + name;
            // The conditions run in this order: the download node is added only when the second
            // folder lacks the file too, and the trace is written only when adding it failed.
            if (vyxutil_fileDoesFileExist(chosen.c_str()) != 1 && vyxdmobj_CpDocAddDownloadNode(root, chosen.c_str()) != S_OK)
                plat::tracef(trace(), plat::kTraceError, "A missing support file is not asked for: %s", name.c_str());
        }
        // Written for a missing file as well: its entry then names the second support folder,
        // which is also the path its download node asks for.
        vyxutil_utlSafeStrcpy(names[i], kPathSize, chosen.c_str());
    }
    // Without a node there is nothing to fetch, and the library is not called.
    if (root->children.dwNumInList == 0)
        return S_OK;
    CommandRecord fetch(libraryType(lib), 234);
    if (!fetch)
        return S_OK;
    setWordAt(fetch.get(), kDmCmdCpDocCmdId, 13);
    setWordAt(fetch.get(), kDmCmdPromptChildren, 0);   // every file has its folder: nobody is asked
    setWordAt(fetch.get(), kDmCmdCompound, 1);
    setWordAt(fetch.get(), kDmCmdAutoCompress, 1);
    setWordAt(fetch.get(), kDmCmdCompressK, 10);
    fetch.get()->pCpDoc = plat::Slot<DmObj>::adopt(missing.get());
    // A file the library cannot give leaves its entry pointing where it would be.
    if (vyxlbcmd_cmdProcessDocumentCmd(nullptr, fetch.get(), nullptr, 0, ownerOr(parent), lib) != S_OK)
        plat::tracef(trace(), plat::kTraceError, "The library did not give every missing support file.");
    // The tree was lent to the command and belongs to the record missing, which frees it on
    // return.
    fetch.get()->pCpDoc.release();
    return S_OK;
}

namespace {

constexpr int kTreeImageSize = 16;
constexpr int kTreeImageGrowth = 37;
constexpr UINT kTreeStandInIcon = 100;
// The library tree's icons, in the order of the tree's image indexes.
constexpr std::array<UINT, 37> kLibraryTreeIcons{101, 148, 149, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
                                                 120, 121, 122, 123, 124, 125, 126, 127, 132, 133, 134, 135, 136,
                                                 137, 138, 139, 140, 141, 142, 143, 130, 131, 146, 147};

} // namespace

// Builds a new image list on each call and hands it to the tree. A handle without a control or a
// failed list creation leaves the tree with the images it had.
void vyxutilcmd_loadLibraryTreeViewImages(HWND treeView)
{
    plat::Control* tree = plat::controlFromHandle(treeView);
    if (!tree)
        return;
    const plat::ImageListHandle images = plat::createImageList(kTreeImageSize, kTreeImageSize, kTreeImageGrowth);
    if (!images)
        return;
    // An empty picture keeps the later icons at their indexes when neither
    // an icon nor its stand-in can be had.
    plat::Image nothing;
    // 16 by 16 pixels, all 256 of them zero.
    nothing.width = nothing.height = kTreeImageSize;
    nothing.pixels.assign(kTreeImageSize * kTreeImageSize, 0);
    // The position in the array is the image index: icon 101 gets 0, 110 gets 3 and 130 gets 33.
    // One image is therefore added per turn whatever happens, as skipping one would shift all
    // later icons by one.
    for (const UINT id : kLibraryTreeIcons) {
        std::optional<plat::Image> icon = plat::loadIcon(resources(), id, kTreeImageSize);
        if (!icon)
            icon = plat::loadIcon(resources(), kTreeStandInIcon, kTreeImageSize);
        plat::imageListAdd(images, icon ? *icon : nothing);
    }
    // The old list is destroyed only after the tree has taken the new one, so the tree does not
    // hold a list that is gone, and repeated calls don't pile lists up.
    if (const plat::ImageListHandle previous = tree->setImageList(images))
        plat::destroyImageList(previous);
}

// ---- Utilities ------------------------------------------------------------------------------

HRESULT vyxutilcmd_inifileGetLastDirectoryByCmdId(char* folder, LONG cmdId, LONG direction)
{
    // direction 1 reads the folder into the buffer, which must hold kPathSize bytes; any other
    // value stores the buffer's text under the command's key.
    const auto found = std::find_if(kLastFolderKeys.begin(), kLastFolderKeys.end(),
                                    [&](const LastFolderKey& k) { return k.cmdId == cmdId; });
    // An unknown command and a null buffer end the same way, before the buffer is touched.
    if (found == kLastFolderKeys.end() || !folder) {
        plat::tracef(trace(), plat::kTraceError, "tcslen (achVariable) <= '0'");
        return E_FAIL;
    }
    if (direction == 1) {
        char value[kPathSize] = {};
        // value starts zeroed and the call's result is not checked, so a setting that can't be
        // read gives an empty folder with S_OK.
        vyxcache_clientGetDesktopIniValue(value, sizeof value, kPreferencesSection, found->key);
        std::string trimmed(value);
        // For a value of blanks only, the first search finds nothing and the whole string is
        // erased; the second then gives npos, which plus 1 wraps to 0 and is a valid position in
        // the empty string.
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        vyxutil_utlSafeStrcpy(folder, kPathSize, trimmed.c_str());
    } else {
        vyxcache_clientSetDesktopIniValue(folder, kPreferencesSection, found->key);
    }
    return S_OK;
}

// Gives the folder the user's preferences name for commands 11, 13 and 42, and whether the
// matching flag bit is set. For other commands, 12 and 14 among them, folder comes back empty,
// *ask is not written and the result is still S_OK, so a caller should set ask beforehand.
HRESULT vyxutilcmd_userprefGetPathByCmdId(char* folder, LONG* ask, LONG cmdId, HWND /*parent*/, ClientLib* lib)
{
    if (!folder || !lib)
        return E_FAIL;
    folder[0] = '\0';
    std::string user, group;
    sessionUserAndGroup(lib, 257, user, group);
    ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
    if (!prefs)
        return E_OUTOFMEMORY;
    const CacheKeys keys = cacheKeys(lib);
    vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, libraryType(lib),
                                 user.c_str(), 0);
    const auto* p = reinterpret_cast<const ClientPrefsCfg*>(prefs.get());
    const char* preferred = nullptr;
    DWORD bit = 0;
    if (cmdId == 11) {
        preferred = p->achCheckOutFolder;
        bit = 0x4;
    } else if (cmdId == 13) {
        preferred = p->achCopyFolder;
        bit = 0x2;
    } else if (cmdId == 42) {
        preferred = p->achViewFolder;
        bit = 0x1;
    }
    // The flag is reported even when the preferred folder is empty; folder then stays the empty
    // string set at the start.
    if (preferred) {
        if (preferred[0])
            vyxutil_utlSafeStrcpy(folder, kPathSize, preferred);
        if (ask)
            *ask = (p->dwFlags & bit) ? 1 : 0;
    }
    return S_OK;
}

// Cuts the next piece out of master and moves *position behind it, so repeated calls walk the
// list. With 120 documents and a size of 50 the pieces start at 0, 50 and 100 and hold 50, 50 and
// 20. Without position the whole list is copied. The caller frees batch, and master is not
// changed.
HRESULT vyxutilcmd_multidocBuildProcessList(utlVyxList* batch, DWORD* position, DWORD batchSize,
                                            const utlVyxList* master)
{
    if (!master || master->dwNumInList == 0 || !batch) {
        plat::tracef(trace(), plat::kTraceError,
                     "'pMasterDocIdList' = NULL or 'pMasterDocIdList->dwNumInList' <= '0'.");
        return E_FAIL;
    }
    // Frees what the last round left in batch, so the list must be zeroed before its first use.
    vyxdmobj_DocIdListFree(batch);
    const DWORD total = vyxutil_utlVyxListHeldCount(master, sizeof(DocId));
    DWORD start = 0;
    DWORD length = total;
    if (position) {
        // A position past the end is pulled back to total, which gives an empty piece and keeps
        // total - start from wrapping below zero. A batch size of 0 means 50.
        start = std::min(*position, total);
        length = std::min(batchSize == 0 ? 50u : batchSize, total - start);
    }
    if (const HRESULT hr = vyxdmobj_DocIdListCreate(batch, length); hr != S_OK) {
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxdmobj_DocIdListCreate' returned not successful.");
        return hr;
    }
    if (length > 0)
        std::memcpy(batch->pArray.get(), static_cast<const DocId*>(master->pArray.get()) + start,
                    length * sizeof(DocId));
    if (position)
        *position = start + length;
    return S_OK;
}

// The three status texts must have consecutive ids: textId for a lone document, textId + 1 for a
// batch of one, textId + 2 for a range.
HRESULT vyxutilcmd_multidocProcessDocumentCmd(utlVyxList* master, DmCmd* cmd, HWND parent, ClientLib* lib,
                                              UINT textId, BOOL showErrors, VyxBatchStep step, void* context,
                                              DWORD* processed)
{
    return clcmd::multidocRun(master, cmd, parent, lib, {textId, textId + 1, textId + 2}, showErrors, step, context,
                              processed, nullptr);
}

namespace clcmd {

// Sends master through the library in batches of the command's size and writes the answered ids
// back over it. A failing batch does not end the run and the result is that of the last batch
// sent, so a caller that needs each outcome must look at the documents or use step. processed
// counts the documents sent, failed ones included.
HRESULT multidocRun(utlVyxList* master, DmCmd* cmd, HWND parent, ClientLib* lib, BatchTexts texts, BOOL showErrors,
                    VyxBatchStep step, void* context, DWORD* processed, DWORD* lastStart)
{
    if (!master || !cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const DWORD total = master->dwNumInList;
    const DWORD perBatch = wordAt(cmd, kCmdDocsPerBatch);
    SHORT cancelled = 0;
    LONG opened = 0;
    DWORD position = 0;
    HRESULT result = S_OK;
    if (processed)
        *processed = 0;
    // Cancelling is offered from two documents on. The address of the local flag is handed over
    // here, so each way out of the loop has to pass the call below that takes it back.
    if (total > 1)
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    while (true) {
        utlVyxList own{};
        utlVyxList* batch = master;
        const DWORD start = position;
        // A list smaller than one batch is sent as it is, without a copy, and the library works on
        // master directly. A list of exactly the batch size already goes through a copy. With
        // perBatch 0 the test is false and the builder's 50 applies.
        if (total < perBatch) {
            position = total;
        } else if (const HRESULT hr = vyxutilcmd_multidocBuildProcessList(&own, &position, perBatch, master);
                   hr != S_OK) {
            result = hr;
            break;
        } else {
            batch = &own;
        }
        // Taken before the call, since the library may change the batch's count while processing
        // it.
        const DWORD length = batch->dwNumInList;
        if (lastStart)
            *lastStart = start;
        // With 101 documents in batches of 50 the lines carry 1, 50, 101, then 51, 100, 101, and
        // the last batch of one carries 101, 101.
        if (total < 2)
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, texts.single);
        else if (length == 1)
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, texts.one,
                                             start + 1, total);
        else
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, texts.range,
                                             start + 1, position, total);
        vyxutil_utlPeekMessage();
        // Cancel is looked at once per batch, before it is sent: batches already done stay done
        // and result keeps the value of the last one. lastStart then names the batch that was not
        // sent.
        if (cancelled == 1) {
            if (batch == &own)
                vyxdmobj_DocIdListFree(&own);
            break;
        }
        result = vyxlbcmd_cmdProcessDocumentCmd(batch, cmd, nullptr, showErrors ? 1 : 0, window, lib);
        if (processed)
            *processed += length;
        // step sees the batch after the library has answered and before it is copied back, so
        // changes it makes to the entries reach master. It must not keep the pointer, as a copied
        // batch is freed right after.
        if (step)
            step(batch, context);
        if (batch != &own)
            break;
        // The answer may hold more or fewer documents than were sent. Limiting it to the rest of
        // master keeps the copy inside the array: at start 100 of 120, an answer of 25 copies 20.
        // A shorter answer leaves the remaining entries as they were.
        const DWORD back = std::min(own.dwNumInList, total - start);
        std::memcpy(static_cast<DocId*>(master->pArray.get()) + start, own.pArray.get(), back * sizeof(DocId));
        vyxdmobj_DocIdListFree(&own);
        if (position >= total)
            break;
    }
    // cancelled dies with this function, so its address has to be withdrawn before the return.
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return result;
}

} // namespace clcmd

namespace {

HRESULT readLibraryCfg(DmObj* library, ClientLib* lib)
{
    const CacheKeys keys = cacheKeys(lib);
    const HRESULT hr = vyxcache_clientReadObject(library, keys.library, keys.cacheMachine, keys.soapUrl,
                                                 vyxDmObjTypeLibCfg, kLibraryCfgName);
    if (hr != S_OK)
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxcache_clientReadObject' returned not successful.");
    return hr;
}

} // namespace

// Reads the library configuration first to learn under which attribute names this library keeps
// class and state, then looks those up in the profile. Either output may be null; one that is not
// must hold 257 bytes. S_OK says that the configuration was read, not that the profile has both
// attributes.
HRESULT vyxutilcmd_readClassAndStateFromProfile(char* className, char* stateName, const DmObj* profile,
                                                ClientLib* lib)
{
    if (!profile || !lib)
        return E_FAIL;
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    if (!library)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = readLibraryCfg(library.get(), lib); hr != S_OK)
        return hr;
    if (className)
        vyxdmobj_DocProfileGetAttrValue(className, kClassStateChars + 1,
                                        fieldText(library.get(), kLibraryClassProperty, kLibraryPropertySize).c_str(),
                                        profile);
    if (stateName)
        vyxdmobj_DocProfileGetAttrValue(stateName, kClassStateChars + 1,
                                        fieldText(library.get(), kLibraryStateProperty, kLibraryPropertySize).c_str(),
                                        profile);
    return S_OK;
}

// The writing counterpart: class and state go into the profile, under the attribute names from the
// library configuration. Null leaves an attribute alone, while an empty string is written.
HRESULT vyxutilcmd_setClassAndStateFromProfile(const char* className, const char* stateName, DmObj* profile,
                                               ClientLib* lib)
{
    if (!profile || !lib)
        return E_FAIL;
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    if (!library)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = readLibraryCfg(library.get(), lib); hr != S_OK)
        return hr;
    if (className)
        vyxdmobj_DocProfileSetAttrValue(
            className, fieldText(library.get(), kLibraryClassProperty, kLibraryPropertySize).c_str(), profile);
    if (stateName)
        vyxdmobj_DocProfileSetAttrValue(
            stateName, fieldText(library.get(), kLibraryStateProperty, kLibraryPropertySize).c_str(), profile);
    return S_OK;
}

namespace {

// The names of one folder, folded to lower case, kept while the folder is
// unchanged: the side files of a drawing are looked for after every add and
// check-in, and listing a folder of a thousand files for each costs more than
// the command's own work. A listing is kept only when the folder's last
// change is well before it was read, so that a change made since shows as a
// new stamp (a stamp's clock is coarse).
class KeptFolderNames {
public:
    // Whether the folder holds that name, ignoring case.
    bool holds(const std::string& folder, const std::string& leaf)
    {
        // Taken before the listing: if the folder changes while it is being read, the stored stamp
        // is the older one and the next call reads again.
        struct stat before {};
        if (::stat(folder.c_str(), &before) != 0 || !S_ISDIR(before.st_mode))
            return false;
        const std::string wanted = folded(leaf);
        // Held through the listing as well, so threads asking at the same time wait for one
        // reading and then share it. The class keeps a single folder; asking for two in turn reads
        // each time.
        const std::lock_guard<std::mutex> held(lock_);
        if (kept_ && folder_ == folder && sameStamp(stamp_, before))
            return names_.count(wanted) != 0;
        struct timespec readAt {};
        ::clock_gettime(CLOCK_REALTIME, &readAt);
        std::unordered_set<std::string> names;
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            return false;
        while (const dirent* entry = ::readdir(listing))
            names.insert(folded(entry->d_name));
        ::closedir(listing);
        // Must be settled before names is moved into the cache below.
        const bool found = names.count(wanted) != 0;
        // With a folder last changed at second 100, a reading at 103 is kept and one at 102 is
        // not, since 2 is not more than 2. When it is not kept, the flag also retires the listing
        // of an earlier folder; the answer for this call is still given from the fresh names.
        kept_ = readAt.tv_sec - before.st_mtim.tv_sec > kSettledSeconds;
        if (kept_) {
            folder_ = folder;
            stamp_ = before;
            names_ = std::move(names);
        }
        return found;
    }

private:
    static constexpr time_t kSettledSeconds = 2;

    // Folds A to Z only and leaves other bytes alone, so the result does not depend on the locale.
    // The names read and the name asked for both pass through it, which the set lookup relies on.
    static std::string folded(std::string_view name)
    {
        std::string out(name);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Device and inode catch a folder replaced by another one at the same path; the two times,
    // down to the nanosecond, catch entries added, removed or renamed.
    static bool sameStamp(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    std::mutex lock_;
    // While this is false, the folder, stamp and names below are not to be relied on.
    bool kept_ = false;
    std::string folder_;
    struct stat stamp_ {};
    std::unordered_set<std::string> names_;
};

// One cache for the whole process, created on first use.
KeptFolderNames& keptFolderNames()
{
    static KeptFolderNames names;
    return names;
}

// Deletes a drawing's side file of that extension when one is there (its
// name found ignoring case, as before; the file of the name asked goes).
void deleteCadSideFile(const char* drawing, const char* extension)
{
    constexpr std::size_t kPathMax = 260;   // as every path buffer of the suite holds
    std::string side(drawing, strnlen(drawing, kPathMax));
    std::replace(side.begin(), side.end(), '\\', '/');
    const std::size_t slash = side.rfind('/');
    const std::size_t dot = side.rfind('.');
    // The dot counts only behind the last slash: "/a.b/plan" becomes "/a.b/plan" plus the
    // extension, while "/a.b/plan.dwg" loses its ".dwg" first.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        side.resize(dot);
    side += extension;
    if (side.size() > kPathMax)
        side.resize(kPathMax);
    const std::size_t cut = side.rfind('/');
    // Three cases: a bare name is looked for in the current folder, "/x.BAK" in the root, where
    // cutting at 0 would leave an empty path, and anything else in the part before the last slash.
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : side.substr(0, cut);
    // The exact name is tried first, as one lstat is cheaper than a listing; the folder's names
    // are consulted only when it fails. lstat looks at the entry itself, so a link whose target is
    // gone counts as present.
    struct stat exact {};
    if (::lstat(side.c_str(), &exact) != 0 &&
        !keptFolderNames().holds(folder, cut == std::string::npos ? side : side.substr(cut + 1)))
        return;
    // A failure is only traced: the cleanup follows a command that has done its work and does not
    // change its result.
    if (const DWORD e = plat::deleteFile(side); e != 0)
        plat::tracef(trace(), plat::kTraceError, "Failed to delete file %s (%u)", side.c_str(), e);
}

} // namespace

// For "plan.dwg" the files plan.BAK and plan.DWK go. The result is S_OK in each case, also for a
// null or empty path and for a file that could not be deleted.
HRESULT vyxutilcmd_fileCADFileCleanup(const char* path)
{
    if (path && std::strpbrk(path, "*?")) {   // a pattern of names: matched as the file routines match it
        vyxutil_fileDeleteAcadBakFile(path);
        vyxutil_fileCheckForAcadLockFile(path);
    } else if (path && path[0]) {
        deleteCadSideFile(path, ".BAK");
        deleteCadSideFile(path, ".DWK");
    }
    return S_OK;
}

// Folds each result other than S_OK into E_FAIL, so the caller can't tell a missing file from one
// in use.
HRESULT vyxutilcmd_checkFileExclusive(const char* path, LONG, LONG, LONG)
{
    if (!path)
        return E_FAIL;
    return vyxutil_fileExistsAndHaveExclusive(path) == S_OK ? S_OK : E_FAIL;
}

// Asks the library whether opening this document needs the records check. Where the library has
// the check switched off, *status is not written, nor is it on failure, so the caller must set it
// to 0 beforehand, as cmdRMOpenCheck does.
HRESULT vyxutilcmd_cmdGetRMOpenCheckStatus(DocId* docId, HWND parent, const DmObj* libraryCfg, ClientLib* lib,
                                           LONG* status)
{
    if (!docId || !libraryCfg || !lib)
        return E_FAIL;
    if ((wordAt(libraryCfg, kLibraryRMWord) & 0x1) == 0)
        return S_OK;
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    CommandRecord cmd(libraryType(lib), 216);
    if (!profile || !cmd)
        return E_OUTOFMEMORY;
    setWordAt(cmd.get(), kCmdData1, 1);
    cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    // Sets bit 0x2 and clears bit 0x10 while the command's other option bits stay as the record
    // was created with.
    setWordAt(cmd.get(), kCmdData2, (wordAt(cmd.get(), kCmdData2) | 0x2) & ~0x10u);
    std::memcpy(textAt(cmd.get(), kCmdDocArea), docId, sizeof *docId);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.get(), nullptr, 1, ownerOr(parent), lib);
    if (hr == S_OK) {
        // Brings the library's copy of the document back, with the settings word the next lines
        // read; on failure docId keeps its old content.
        std::memcpy(docId, textAt(cmd.get(), kCmdDocArea), sizeof *docId);
        // Bit 12 is the answer: settings 0x1001 give 1, settings 0x0001 give 0.
        if (status)
            *status = (wordAt(docId, kDocSettings) >> 12) & 0x1;
    } else {
        plat::tracef(trace(), plat::kTraceError,
                     "Function 'vyxlbcmd_cmdProcessDocumentCmd' returned not successful.");
    }
    cmd.get()->pProfile.release();
    return hr;
}

namespace {

constexpr const char* kRecordsClientFile = "QanTeR.dll";
constexpr UINT kRMCheckingText = 4775;
constexpr UINT kRMRecordLine = 4776;
constexpr UINT kRMWarnText = 4777;
constexpr UINT kRMWarnPlainText = 4778;
constexpr UINT kRMRefusedText = 4779;
constexpr UINT kRMRefusedPlainText = 4780;
constexpr UINT kRMCheckFailedText = 4785;
constexpr UINT kRMMessage = 2053;

} // namespace

// Loads the records module for this one call and passes the request on. records is filled by the
// module and freed by the caller; reply must be as large as the module's reply buffer,
// kKwendoSecurityBufferSize in the caller below.
HRESULT vyxutilcmd_GetRMRecordOpenData(const DmObj* libraryCfg, ClientLib* lib, const DocId* docId,
                                       utlVyxList* records, char* reply)
{
    if (!libraryCfg || !lib || !docId || !records || !reply)
        return E_FAIL;
    // The address of trace stands for the module this code is in, which is passed along as the one
    // asking for the load.
    const plat::ModuleHandle module =
        vyxutil_fileLoadDLL(kRecordsClientFile, plat::moduleOfAddress(reinterpret_cast<const void*>(&trace)));
    if (!module) {
        plat::tracef(trace(), plat::kTraceError, "The records-management module %s could not be loaded.",
                     kRecordsClientFile);
        return E_FAIL;
    }
    // Stays E_FAIL when the function is not found, so the module is unloaded and the caller still
    // sees a failure.
    HRESULT hr = E_FAIL;
    if (const auto read = QAN_MODULE_FUNCTION(module, kwendo_GetRMRecordOpenData))
        hr = read(nullptr, &lib->session, reinterpret_cast<const LibCfg*>(libraryCfg), docId, records, reply);
    else
        plat::tracef(trace(), plat::kTraceError, "Function 'kwendo_GetRMRecordOpenData' was not found.");
    plat::unloadModule(module);
    return hr;
}

// Builds one message from the records and the verdict, shows it, and reports the decision in
// *cancelled. S_OK means only that the check ran: a refusal also returns S_OK, so the caller has
// to look at cancelled. On failure *cancelled is not written.
HRESULT vyxutilcmd_cmdPerformRMOpenCheck(UINT commandNameId, DocId* docId, HWND parent, const DmObj* libraryCfg,
                                         ClientLib* lib, LONG* cancelled)
{
    utlVyxList records{};
    std::string reply(kKwendoSecurityBufferSize, '\0');
    if (const HRESULT hr = vyxutilcmd_GetRMRecordOpenData(libraryCfg, lib, docId, &records, reply.data());
        hr != S_OK) {
        // Freed on failure too, since the module may have added records before it failed.
        vyxutil_utlVyxListFree(&records, nullptr, sizeof(KwendoRecordOpenData));
        return hr;
    }
    std::string text;
    const auto* entries = static_cast<const KwendoRecordOpenData*>(records.pArray.get());
    for (DWORD i = 0; entries && i < records.dwNumInList; ++i) {
        // Records with this word at 0 add no line; the others are listed one per line ahead of the
        // verdict's text.
        if (entries[i].lSeveralVersions == 0)
            continue;
        if (!text.empty())
            text += '\n';
        text += rscText(kRMRecordLine, {fieldText(entries[i].achRecordId, 0, sizeof entries[i].achRecordId).c_str(),
                                        fieldText(entries[i].achVersions, 0, sizeof entries[i].achVersions).c_str()});
    }
    vyxutil_utlVyxListFree(&records, nullptr, sizeof(KwendoRecordOpenData));
    if (!text.empty())
        text += "\n\n";
    // The reply is two texts of equal size in one buffer: the reason first, the verdict right
    // behind it.
    const std::string reason = fieldText(reply.data(), 0, kKwendoSecurityTextSize);
    const std::string verdict = fieldText(reply.data(), kKwendoSecurityTextSize, kKwendoSecurityTextSize);
    UINT type = 0;
    bool refused = false;
    // "yes" adds no text of its own, so a box appears only if records were listed above.
    if (equalsIgnoringCase(verdict, "yes")) {
        type = plat::MB_ICONINFORMATION;
    } else if (equalsIgnoringCase(verdict, "no")) {
        text += reason.empty() ? rscText(kRMRefusedPlainText) : rscText(kRMRefusedText, {reason.c_str()});
        type = plat::MB_ICONSTOP;
        // Set before the box is shown: with "no", whatever the user answers, the opening stays
        // refused. With "warn" the box decides, and only Cancel refuses.
        refused = true;
    } else if (equalsIgnoringCase(verdict, "warn")) {
        text += reason.empty() ? rscText(kRMWarnPlainText) : rscText(kRMWarnText, {reason.c_str()});
        type = plat::MB_ICONQUESTION | plat::MB_OKCANCEL;
    }
    if (!text.empty() &&
        vyxdmmsg_dialogsDisplayMsg(ownerOr(parent), resources(), type, commandNameId, kRMMessage, text.c_str()) ==
            plat::IDCANCEL)
        refused = true;
    if (cancelled)
        *cancelled = refused ? 1 : 0;
    return S_OK;
}

// The whole check as a command calls it before opening: S_OK lets it go on, and E_FAIL covers a
// failed check, a refusal and the user's Cancel alike. First the library is asked whether a check
// is needed, and only then are the records module and the user involved.
HRESULT vyxutilcmd_cmdRMOpenCheck(UINT commandNameId, DocId* docId, HWND parent, ClientLib* lib)
{
    if (!docId || !lib)
        return E_FAIL;
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!library || !client)
        return E_OUTOFMEMORY;
    if (vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr) != S_OK)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, commandNameId);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusToTop, 0, 0);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kRMCheckingText);
    HRESULT result = S_OK;
    // Has to start at 0: the status call leaves it alone when the library has the check switched
    // off, and the records step is then skipped.
    LONG needed = 0;
    LONG cancelled = 0;
    if (vyxutilcmd_cmdGetRMOpenCheckStatus(docId, window, library.get(), lib, &needed) != S_OK) {
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kRMCheckFailedText);
        result = E_FAIL;
    } else if (needed) {
        if (vyxutilcmd_cmdPerformRMOpenCheck(commandNameId, docId, window, library.get(), lib, &cancelled) != S_OK) {
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kRMCheckFailedText);
            result = E_FAIL;
        } else if (cancelled) {
            // No status line is added here, as the user has already seen the message that led to
            // it.
            result = E_FAIL;
        }
    }
    // Reached on each path after the window was used, since the failures above set result and
    // don't return.
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return result;
}

// Opens the group or user picker of a separate module, loaded for this one call. The result is
// S_OK whatever happens: another kind, a module that can't be loaded or a missing function leave
// names as it was, so the caller must judge by the list.
HRESULT vyxutilcmd_selectGroupOrUserList(utlVyxList* names, LONG kind, LONG mode, HWND parent, ClientLib* lib)
{
    // The two pickers have one type: either binds through its own declaration.
    static_assert(std::is_same_v<decltype(&vyxcfgutil_SelectGroups), decltype(&vyxcfgutil_SelectUsers)>);
    // Holds the exported name together with its function type, so the lookup below gives a pointer
    // of the right type; an empty optional stands for a kind without a picker.
    const auto entry = kind == vyxDmObjTypeGroupCfg  ? std::optional(QAN_EXPORT_NAME(vyxcfgutil_SelectGroups))
                       : kind == vyxDmObjTypeUserCfg ? std::optional(QAN_EXPORT_NAME(vyxcfgutil_SelectUsers))
                                                     : std::nullopt;
    if (!entry)
        return S_OK;
    const plat::ModuleHandle module = vyxutil_fileLoadDLL("QanCfgUt.dll", plat::moduleOfAddress(reinterpret_cast<const void*>(&trace)));
    if (!module) {
        plat::tracef(trace(), plat::kTraceError, "Function 'vyxutil_fileLoadDLL' returned NULL.");
        return S_OK;
    }
    if (const auto pick = plat::moduleFunction(module, *entry))
        pick(names, 10000, lib, mode, ownerOr(parent));
    else
        plat::tracef(trace(), plat::kTraceError, "Function '%s' was not found.", entry->name);
    plat::unloadModule(module);
    return S_OK;
}
