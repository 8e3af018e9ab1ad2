// library/cache/cacheread.cpp — typed configuration reads over the client
// cache: objects, lists, configuration links merged for a user and a group,
// actions and states, blank document profiles, desktop folder lists, user
// preferences, and the desktop INI file.

#include "library/cache/cacheinternal.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/session/session.h"
#include "core/objects/session/userprefs.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/system.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vyxcache;

namespace {

// Replaces the caller's name when readObjectInternal reads an object of kind vyxDmObjTypeLibCfg,
// so a name passed for that kind has no effect.
constexpr const char* kLibraryConfigurationName = "Library Configuration";
// Put into the client configuration list when neither the user's nor the group's links yield an
// entry.
constexpr const char* kDefaultClientCfgName = "Default Template";
constexpr const char* kViewPropertiesList = "viewprops";
constexpr const char* kRootFolder = "{VYXROOT}";
constexpr const char* kDesktopIni = "QanDsktp.ini";
// The command id is reached by this byte offset and not through a named field. commandIdOf reads
// it and vyxcache_clientReadClassUserGroupActionList copies it, so both depend on the layout of
// PartialObject staying as it is.
constexpr std::size_t kCommandIdOffset = 424;   // of an action's partial object

// Stops at the first terminator or at size, whichever comes first, so a fixed-size field filled to
// its last byte is not read past its end.
std::string bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

bool equalsIgnoringCase(const char* a, const char* b) { return vyxutil_utlStricmp(a, b) == 0; }

using ListDecoder = HRESULT (*)(utlVyxList*, const VARIANT*);

// Reads a list file through the client read and decodes it.
// A cache that holds no such file (or names no cache server to ask) is an
// answer the callers expect, which they meet by reading the library: only
// a read that went wrong is traced as an error.
void traceReadFailure(HRESULT hr)
{
    if (hr == VYXCACHE_E_NOT_AVAILABLE)
        plat::traceDetail(clientTrace(), "vyxcache_fileClientCacheFileRead: not in the cache");
    else if (hr == plat::CO_E_BAD_SERVER_NAME)   // a background service's login names none
        plat::traceDetail(clientTrace(), "vyxcache_fileClientCacheFileRead: no cache server to ask");
    else
        plat::tracef(clientTrace(), plat::kTraceError, "cacheread.cpp(%d) - vyxcache_fileClientCacheFileRead call failed: 0x%08X",
                     __LINE__, static_cast<unsigned>(hr));
}

// Fetches the file's bytes without decoding them. The result of the read goes back unchanged,
// which lets callers treat anything but S_OK as no list.
HRESULT readListForm(VARIANT* bytes, const std::string& relative, const char* library, const char* cacheMachine,
                     const char* soapUrl)
{
    // Lists put 1 where readObjectInternal puts the version number of the object's kind.
    const HRESULT hr = vyxcache_fileClientCacheFileRead(bytes, kCacheFileFormat | 1, nullptr, nullptr, 0,
                                                        relative.c_str(), library, cacheMachine, soapUrl, 0);
    if (hr != S_OK)
        traceReadFailure(hr);
    return hr;
}

// Common path of the typed list reads: empty the list, fetch the bytes, hand them to the decoder
// that fits the entries. The list is emptied before the read, so a caller that ignores a failed
// read still sees a count of zero.
HRESULT readList(utlVyxList* list, const std::string& relative, const char* library, const char* cacheMachine,
                 const char* soapUrl, ListDecoder decode, const char* decoderFailure)
{
    if (!list)
        return E_POINTER;
    *list = utlVyxList{};
    plat::Variant bytes;
    // Compared with S_OK rather than tested with FAILED: a success code of another value also
    // means there are no bytes to decode.
    if (const HRESULT hr = readListForm(&bytes, relative, library, cacheMachine, soapUrl); hr != S_OK)
        return hr;
    const HRESULT hr = decode(list, &bytes);
    if (FAILED(hr))
        VYXCACHE_CLIENT_ERROR(decoderFailure);
    return hr;
}

// Reads the list file of a kind (and list name) and decodes it.
HRESULT readKindList(utlVyxList* list, const char* library, const char* cacheMachine, const char* soapUrl, LONG kind,
                     const char* listName, ListDecoder decode, const char* decoderFailure)
{
    // Emptied here as well as in readList, because a path that cannot be built returns before
    // readList runs. A null list passes this point and is refused there with E_POINTER.
    if (list)
        *list = utlVyxList{};
    char relative[1024];
    if (const HRESULT hr = vyxcache_dirGetObjectListPath(relative, sizeof relative, library, kind, listName);
        hr != S_OK)
        return hr;
    return readList(list, relative, library, cacheMachine, soapUrl, decode, decoderFailure);
}

// Reads one object in four steps: initialise the record, build its relative path, fetch the file,
// decode it as the given kind. The caller must set hdr.libType beforehand, since the record is
// initialised again with the type it already carries. The callers here all pass 0 as readMode.
HRESULT readObjectInternal(DmObj* object, const char* library, const char* cacheMachine, const char* soapUrl,
                           LONG kind, const char* name, LONG readMode)
{
    if (!object)
        return E_POINTER;
    char objectName[kNameSize] = {};
    vyxutil_utlSafeStrcpy(objectName, sizeof objectName, kind == vyxDmObjTypeLibCfg ? kLibraryConfigurationName
                                                                                  : (name ? name : ""));
    // Done before the path and the read, so a miss in the cache leaves an initialised record of
    // the right kind rather than the caller's old contents.
    if (const HRESULT hr = vyxdmobj_ObjectInitialize(object, object->hdr.libType, kind, nullptr); FAILED(hr))
        return hr;
    char relative[1024];
    if (const HRESULT hr = vyxcache_dirGetObjectPath(relative, sizeof relative, library, kind, objectName);
        hr != S_OK)
        return hr;
    // The version of the kind is joined to the format word, so the read asks for the record layout
    // that the decoder below expects. For a version of 3 the word is kCacheFileFormat | 3.
    SHORT version = 0;
    vyxdmobj_ObjectGetVersion(&version, kind);
    plat::Variant bytes;
    // Filled by the read with the place of the local copy. It is needed after decoding, to find
    // the attached file's folder.
    char localPath[1024] = "";
    if (const HRESULT hr = vyxcache_fileClientCacheFileRead(&bytes, kCacheFileFormat | static_cast<WORD>(version),
                                                            nullptr, localPath, sizeof localPath, relative, library,
                                                            cacheMachine, soapUrl, readMode);
        hr != S_OK) {
        traceReadFailure(hr);
        return hr;
    }
    // The cache file comes from the cache server: a record of another kind
    // is not the one asked for, and a larger one would run past its place.
    if (const HRESULT hr = vyxdmobj_ObjectCreateFromVariantOfKind(object, &bytes, kind); FAILED(hr)) {
        VYXCACHE_CLIENT_ERROR("vyxdmobj_ObjectCreateFromVariant call failed");
        return hr;
    }
    if (object->hdr.dwFlags & kDmObjFlagHasFile) {
        // The attached file came with the cache file into the same folder.
        const std::string stored = bounded(object->hdr.achFilePath, sizeof object->hdr.achFilePath);
        // Only the last part of the stored path is kept. With "x/y/form.doc" stored and a local
        // copy in the folder "c/lib/", the record ends up naming "c/lib/form.doc".
        const std::string local = folderOf(localPath) + fileNameOf(stored);
        vyxutil_utlSafeStrcpy(object->hdr.achFilePath, sizeof object->hdr.achFilePath, local.c_str());
    }
    return S_OK;
}

// A configuration link of the given nodes: kind and name (null: no name).
struct LinkNode {
    LONG kind;
    const char* name;
};

// Builds the link that names a cached list of links. Nodes keep the order given, and they must fit
// in aNodes; the calls here pass one to three. In the calls for a user and a group the last node
// has no name, as it is the kind being looked for.
std::unique_ptr<CfgLink> makeLink(std::initializer_list<LinkNode> nodes)
{
    auto link = std::make_unique<CfgLink>();
    // Zeroing must come before the loop: it starts lNodeCount at 0, which then serves as both
    // index and count, and it leaves an empty name in the nodes given without one.
    std::memset(link.get(), 0, sizeof *link);
    link->hdr.objType = vyxDmObjTypeCfgLink;
    for (const LinkNode& node : nodes) {
        DmObjHeader& target = link->aNodes[link->lNodeCount++];
        target.objType = node.kind;
        if (node.name)
            vyxutil_utlSafeStrcpy(target.achName, sizeof target.achName, node.name);
    }
    return link;
}

// The links of the user (kind 31) merged with those of the group (kind 30)
// that the user's do not name already.
HRESULT buildUserGroupObjList(utlVyxList* result, const char* library, const char* cacheMachine,
                              const char* soapUrl, const CfgLink& source, const char* user, const char* group)
{
    *result = utlVyxList{};
    // Both reads work on this copy, so the caller's link is not handed to them.
    CfgLink link = source;
    // The result of the read is not looked at. A user without a list of links adds nothing, and
    // the merge goes on with the group.
    if (!empty(user))
        vyxcache_clientReadCfgLinksList(result, library, cacheMachine, soapUrl, asDmObj(&link),
                                        vyxDmObjTypeUserCfg, user);
    if (!empty(group)) {
        utlVyxList groups{};
        vyxcache_clientReadCfgLinksList(&groups, library, cacheMachine, soapUrl, asDmObj(&link),
                                        vyxDmObjTypeGroupCfg, group);
        // With no links of the user there is nothing to compare against, so the group's list is
        // taken over whole.
        if (countOf(result) == 0) {
            vyxdmobj_PartialObjectListFree(result);
            *result = groups;
            // The array now belongs to result. Without this reset the free at the end would
            // release entries that the caller is about to use.
            groups = utlVyxList{};
        } else {
            // Taken before anything is added, so group entries are compared with the user's
            // entries only. User links A, B and group links b, C give A, B, C: "b" is dropped
            // because case is ignored, and the user's spelling stays.
            const DWORD userCount = countOf(result);
            for (DWORD g = 0; g < countOf(&groups); ++g) {
                const PartialObject& entry = entriesOf<PartialObject>(&groups)[g];
                bool known = false;
                // The entries are fetched from result on each pass and not held in a pointer,
                // since adding to the list may move its array.
                for (DWORD u = 0; u < userCount && !known; ++u)
                    known = equalsIgnoringCase(entriesOf<PartialObject>(result)[u].hdr.achName, entry.hdr.achName);
                if (!known)
                    vyxdmobj_PartialObjectListAddObject(result, &entry);
            }
        }
        // Frees what is left of the group's list: the entries after a merge, or an empty list when
        // they were handed over.
        vyxdmobj_PartialObjectListFree(&groups);
    }
    // S_OK even when both reads failed. Callers that need to know whether something was found look
    // at the count.
    return S_OK;
}

// Copied out with memcpy, so the bytes at the offset need neither a declared field nor the
// alignment of a LONG.
LONG commandIdOf(const PartialObject& entry)
{
    LONG id = 0;
    std::memcpy(&id, reinterpret_cast<const BYTE*>(&entry) + kCommandIdOffset, sizeof id);
    return id;
}

// Brings commands that share one action down to a single id, the one used in the links and in
// kDefaultActions. So 59 becomes 4 and 50 becomes 10, while 30 has no case and stays 30.
LONG foldCommandId(LONG id)
{
    switch (id) {
    case 4: case 5: case 6: case 59: return 4;
    case 8: case 10: case 50: return 10;
    case 11: case 12: return 11;
    case 13: case 14: return 13;
    default: return id;
    }
}

// The action read for a command when the class, user and group links hold none. The ids must be
// folded ones: an entry for 5 would never be found, because foldCommandId has turned 5 into 4 by
// then.
struct DefaultAction {
    LONG commandId;
    const char* name;
};
constexpr DefaultAction kDefaultActions[] = {
    {4, "RZ - Add"},      {10, "RZ - Checkin"}, {11, "RZ - Checkout"}, {13, "RZ - Copy"},
    {30, "RZ - Modify"},  {37, "RZ - Revise"},  {42, "RZ - View"},     {46, "RZ - Version History"},
};

// A record of the kind, allocated and freed with its kind's functions.
struct OwnedObject {
    DmObj* object = nullptr;
    // A constructor cannot return the result of the allocation, so users of the type test object
    // for null before working with it.
    OwnedObject(LONG libType, LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr); }
    ~OwnedObject() { vyxdmobj_ObjectAllocFree(&object); }
    // Two copies would hold the same record and free it twice.
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
};

// Keeps just the bits of one 32-bit word that are set in keep. With ~0x3u a word of 7 becomes 4;
// with 0 the whole word is cleared. The offset counts bytes from the start of the profile.
void clearWord(DmObj* profile, std::size_t offset, DWORD keep)
{
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<BYTE*>(profile) + offset, sizeof word);
    word &= keep;
    std::memcpy(reinterpret_cast<BYTE*>(profile) + offset, &word, sizeof word);
}

// The profile made last on this thread, with what it was made from.
struct BlankProfileMade {
    // The first four members are the key, and all of them must match before profileForm is used
    // again.
    LONG libType = 0;
    DWORD clearWords = 0;
    // Stands for the choice that the take callback makes. Callbacks cannot be compared, so callers
    // that choose differently must pass different selections, or one would receive the profile
    // made for the other.
    std::string selection;
    // The whole undecoded definitions list, compared byte by byte, so a changed definition in the
    // cache leads to a new profile.
    std::vector<BYTE> definitionsForm;
    // The finished profile in its written form. Each reuse decodes a record of its own from it, so
    // no two profiles share memory.
    std::vector<BYTE> profileForm;
};

// One entry for each thread, which needs no lock. A call with another key replaces it.
thread_local BlankProfileMade lastBlankProfile;

// Copies the bytes out, so they outlive the variant they came from.
std::vector<BYTE> bytesOfForm(const VARIANT& form)
{
    const auto bytes = plat::bytesOf(&form);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A new profile of the library type without attributes, the repository's
// word cleared as clearWords asks.
HRESULT initialiseBlank(DmObj* profile, LONG libType, DWORD clearWords)
{
    // The record must have room for a whole DocProfile, not just a DmObj. Whatever it held is
    // wiped without being freed, so it must own nothing on entry.
    std::memset(profile, 0, sizeof(DocProfile));
    if (const HRESULT hr = vyxdmobj_ObjectInitialize(profile, libType, vyxDmObjTypeDocProfile, nullptr); FAILED(hr))
        return hr;
    const bool others = clearWords & kBlankProfileClearOtherWords;
    switch (libType) {
    // Only the two lowest bits go, and the rest of the word stays: 0x0F becomes 0x0C.
    case vyxLibTypeBrixomDS:
        if (others)
            clearWord(profile, 528, ~0x3u);
        break;
    case vyxLibTypeVelcorDoc:
        if (others)
            clearWord(profile, 848, 0);
        break;
    // This word has a flag of its own. vyxcache_clientCreateBlankDocProfile sets it, while the
    // variant that works from property names does not and so keeps what the initialisation put
    // there.
    case vyxLibTypeHoldfastMgr:
        if (clearWords & kBlankProfileClearHoldfastWord)
            clearWord(profile, 692, 0);
        break;
    // Other library types have no word to clear, so clearWords does nothing for them.
    default: break;
    }
    return S_OK;
}

// The library's session for a blank profile when it is logged in, the
// profile cleared first; null without a library, a profile or a login.
const LibSession* loggedInFor(DmObj* profile, const ClientLib* library)
{
    if (!profile || !library)
        return nullptr;
    // Comes before the login test, so a caller turned away for want of a login still gets a zeroed
    // profile.
    std::memset(profile, 0, sizeof(DocProfile));
    return library->session.lLoggedIn ? &library->session : nullptr;
}

// Terminated copies of the three session strings that a cache read needs. The c_str() pointers
// taken from it are good only while it lives, so it must stay in scope until the reads are done.
struct SessionPlace {
    std::string library, machine, url;
    explicit SessionPlace(const LibSession& session)
        : library(bounded(session.hdr.achName, sizeof session.hdr.achName)),
          machine(bounded(session.achClientCacheServer, sizeof session.achClientCacheServer)),
          url(bounded(session.achSOAPServerURL, sizeof session.achSOAPServerURL))
    {
    }
};

// Records in an object list lie kDmObjLargestSize bytes apart whatever their kind, so indexing by
// a record type would land in the wrong place. Record 2 starts at 2 * kDmObjLargestSize; the index
// is widened first so that the product is not cut to 32 bits.
const DmObj* definitionAt(const utlVyxList& definitions, DWORD i)
{
    return reinterpret_cast<const DmObj*>(static_cast<const BYTE*>(definitions.pArray.get()) +
                                          static_cast<std::size_t>(i) * kDmObjLargestSize);
}

// ---- the desktop INI file --------------------------------------------------------------

std::string redirectFolder() { return moduleFolder() + "redirect/"; }

// Chooses the INI file for both reading and writing values. With redirection on, the first use
// also creates the redirect folder and the user's file, so even a read can write to disk.
std::string desktopIniFile()
{
    const std::string main = moduleFolder() + kDesktopIni;
    char value[25] = "";
    // Read from the main file each time. The switch in a user's own copy therefore has no effect,
    // and a change in the main file counts from the next call.
    plat::profileGetString("Startup", "RedirectToUserLoginName", "", value, sizeof value, main.c_str());
    vyxutil_utlTrimSpace(value);
    // Only "1" or "TRUE" in any letter case turns redirection on; a missing value or a word such
    // as "yes" leaves the main file in use.
    if (!equalsIgnoringCase(value, "1") && !equalsIgnoringCase(value, "TRUE"))
        return main;
    char user[261];
    vyxutil_utlSafeStrcpy(user, sizeof user, plat::loginUserName().c_str());
    vyxutil_fileNameNormalize(user);   // a user name names one file, never a folder
    // For the user "ann" this is redirect/ann_QanDsktp.ini below the module's folder.
    const std::string perUser = redirectFolder() + user + "_" + kDesktopIni;
    vyxutil_fileCreatePathDirs(perUser.c_str());
    // The main file is only a starting point: it is copied when the user has no file yet, and
    // later changes to it do not reach users who already have one. The result of the copy is not
    // looked at, and the user's path is returned either way.
    if (!fileExists(perUser) && fileExists(main))
        plat::copyFile(main, perUser, true);
    return perUser;
}

} // namespace

// ---- objects and lists ---------------------------------------------------------------------

HRESULT vyxcache_clientReadObject(DmObj* object, const char* library, const char* cacheMachine, const char* soapUrl,
                                  LONG kind, const char* name)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return readObjectInternal(object, library, cacheMachine, soapUrl, kind, name, 0);
    });
}

HRESULT vyxcache_clientReadLibList(utlVyxList* libraries, const char* listName, const char* cacheMachine,
                                   const char* soapUrl)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        char relative[1024];
        // This path function returns nonzero for success, unlike vyxcache_dirGetObjectListPath,
        // whose success is S_OK and so zero.
        if (!vyxcache_dirGetLibListPath(relative, sizeof relative, listName))
            return VYXCACHE_E_PATH;
        return readList(libraries, relative, "", cacheMachine, soapUrl, vyxdmobj_ClientLibListCreateFromVariant,
                        "vyxdmobj_ClientLibListCreateFromVariant call failed");
    });
}

// Gives full records, spaced as definitionAt expects. The caller releases them with
// vyxdmobj_ObjectListFree.
HRESULT vyxcache_clientReadObjectList(utlVyxList* objects, const char* library, const char* cacheMachine,
                                      const char* soapUrl, LONG kind, const char* listName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return readKindList(objects, library, cacheMachine, soapUrl, kind, listName, vyxdmobj_ObjectListCreateFromVariant,
                            "vyxdmobj_ObjectListCreateFromVariant call failed");
    });
}

// Same file as vyxcache_clientReadObjectList, left undecoded. vyxcache_clientMakeBlankDocProfile
// compares these bytes first and decodes them only when they have changed.
HRESULT vyxcache_clientReadObjectListForm(VARIANT* form, const char* library, const char* cacheMachine,
                                          const char* soapUrl, LONG kind, const char* listName)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!form)
            return E_POINTER;
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetObjectListPath(relative, sizeof relative, library, kind, listName);
            hr != S_OK)
            return hr;
        return readListForm(form, relative, library, cacheMachine, soapUrl);
    });
}

// The function it calls takes any kind despite its name, so the result is a list of partial
// objects, not of NameEntry records as the name might suggest.
HRESULT vyxcache_clientReadObjectNamesList(utlVyxList* names, const char* library, const char* cacheMachine,
                                           const char* soapUrl, LONG kind)
{
    return vyxcache_clientReadHoldCfgList(names, library, cacheMachine, soapUrl, kind, nullptr);
}

// Shares its path building with vyxcache_clientReadObjectList and vyxcache_clientReadHoldCfgList;
// only the decoder differs. The one chosen must fit what the list file of that kind holds.
HRESULT vyxcache_clientReadNameList(utlVyxList* names, const char* library, const char* cacheMachine,
                                    const char* soapUrl, LONG kind, const char* listName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return readKindList(names, library, cacheMachine, soapUrl, kind, listName, vyxdmobj_NameListCreateFromVariant,
                            "vyxdmobj_NameListCreateFromVariant call failed");
    });
}

// The file is found from the nodes of the link together with the target kind and name. targetName
// may be null, as when the states of a class are read.
HRESULT vyxcache_clientReadCfgLinksList(utlVyxList* links, const char* library, const char* cacheMachine,
                                        const char* soapUrl, const DmObj* link, LONG targetKind,
                                        const char* targetName)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        return readList(links, cfgLinksListName(library, link, targetKind, targetName), library, cacheMachine,
                        soapUrl, vyxdmobj_PartialObjectListCreateFromVariant,
                        "vyxdmobj_PartialObjectListCreateFromVariant call failed");
    });
}

HRESULT vyxcache_clientReadHoldCfgList(utlVyxList* names, const char* library, const char* cacheMachine,
                                       const char* soapUrl, LONG kind, const char* listName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return readKindList(names, library, cacheMachine, soapUrl, kind, listName, vyxdmobj_PartialObjectListCreateFromVariant,
                            "vyxdmobj_PartialObjectListCreateFromVariant call failed");
    });
}

HRESULT vyxcache_clientReadDocPropDefList(utlVyxList* objects, const char* library, const char* cacheMachine,
                                          const char* soapUrl, LONG libType, LONG viewFlag)
{
    // The view flag counts only for this one library type. The others get the ordinary list
    // whatever the flag says.
    const char* list = libType == vyxLibTypeVelcorDoc && viewFlag ? kViewPropertiesList : nullptr;
    return vyxcache_clientReadObjectList(objects, library, cacheMachine, soapUrl, vyxDmObjTypeDocPropDef, list);
}

// The values of a property are stored as an object whose name is a fixed prefix followed by the
// property's name. The joined name is cut to kNameSize when it is too long.
HRESULT vyxcache_clientReadLibPropCvlList(DmObj* object, const char* library, const char* cacheMachine,
                                          const char* soapUrl, LONG kind, const char* propertyName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        char name[kNameSize];
        vyxutil_utlSafeStrcpy(name, sizeof name, (kPropertyValueListPrefix + std::string(propertyName ? propertyName : ""))
                                                     .c_str());
        return readObjectInternal(object, library, cacheMachine, soapUrl, kind, name, 0);
    });
}

// ---- links merged for a user and a group -----------------------------------------------------

HRESULT vyxcache_clientReadUserGroupClientCfgList(utlVyxList* list, const char* library, const char* cacheMachine,
                                                  const char* soapUrl, const char* user, const char* group)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_POINTER;
        // The link is a temporary that lives until the end of this statement, long enough for the
        // call that borrows it.
        buildUserGroupObjList(list, library, cacheMachine, soapUrl, *makeLink({{vyxDmObjTypeClientCfg, nullptr}}),
                              user, group);
        // Makes sure that callers get a configuration to work with even when neither the user nor
        // the group has a link. The hold and job variants do without this and may return an empty
        // list with S_OK.
        if (countOf(list) == 0) {
            PartialObject fallback{};
            fallback.hdr.objType = vyxDmObjTypeClientCfg;
            vyxutil_utlSafeStrcpy(fallback.hdr.achName, sizeof fallback.hdr.achName, kDefaultClientCfgName);
            vyxdmobj_PartialObjectListAddObject(list, &fallback);
        }
        return S_OK;
    });
}

// An empty list is an ordinary answer here, as a failed read of the links is not told apart from
// there being none.
HRESULT vyxcache_clientReadUserGroupHoldCfgList(utlVyxList* list, const char* library, const char* cacheMachine,
                                                const char* soapUrl, const char* user, const char* group)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_POINTER;
        return buildUserGroupObjList(list, library, cacheMachine, soapUrl,
                                     *makeLink({{vyxDmObjTypeHoldCfg, nullptr}}), user, group);
    });
}

HRESULT vyxcache_clientReadUserGroupJobCfgList(utlVyxList* list, const char* library, const char* cacheMachine,
                                               const char* soapUrl, const char* user, const char* group)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_POINTER;
        return buildUserGroupObjList(list, library, cacheMachine, soapUrl,
                                     *makeLink({{vyxDmObjTypeJobCfg, nullptr}}), user, group);
    });
}

HRESULT vyxcache_clientReadClassUserGroupActionList(utlVyxList* list, const char* library, const char* cacheMachine,
                                                    const char* soapUrl, const char* className, const char* user,
                                                    const char* group)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_POINTER;
        buildUserGroupObjList(list, library, cacheMachine, soapUrl,
                              *makeLink({{vyxDmObjTypeClassCfg, className}, {vyxDmObjTypeActionCfg, nullptr}}), user,
                              group);
        // Without entries there is nothing to give an id to, which saves the second read.
        if (countOf(list) == 0)
            return S_OK;
        // The links carry no command ids: they come from the names list of the actions.
        utlVyxList actions{};
        // If this read fails, actions stays empty and the entries keep the id bytes they came
        // with.
        vyxcache_clientReadObjectNamesList(&actions, library, cacheMachine, soapUrl, vyxDmObjTypeActionCfg);
        for (DWORD i = 0; i < countOf(list); ++i) {
            PartialObject& entry = entriesOf<PartialObject>(list)[i];
            for (DWORD a = 0; a < countOf(&actions); ++a) {
                const PartialObject& action = entriesOf<PartialObject>(&actions)[a];
                // Matched by name, since that is what the two lists have in common. The first
                // action of that name supplies the id.
                if (equalsIgnoringCase(action.hdr.achName, entry.hdr.achName)) {
                    std::memcpy(reinterpret_cast<BYTE*>(&entry) + kCommandIdOffset,
                                reinterpret_cast<const BYTE*>(&action) + kCommandIdOffset, sizeof(LONG));
                    break;
                }
            }
        }
        vyxdmobj_PartialObjectListFree(&actions);
        return S_OK;
    });
}

HRESULT vyxcache_clientReadClassUserGroupRoleList(utlVyxList* list, const char* library, const char* cacheMachine,
                                                  const char* soapUrl, const char* className, const char* stateName,
                                                  const char* user, const char* group)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_POINTER;
        // Class and state narrow the search, and the role node without a name says what is wanted.
        // The order class, state, role is part of the link.
        return buildUserGroupObjList(list, library, cacheMachine, soapUrl,
                                     *makeLink({{vyxDmObjTypeClassCfg, className},
                                                {vyxDmObjTypeStateCfg, stateName},
                                                {vyxDmObjTypeRole, nullptr}}),
                                     user, group);
    });
}

// Finds the action for a command in two stages: first among the links of the class for the user
// and group, then in kDefaultActions. The name found either way is then read as an action object.
HRESULT vyxcache_clientReadGetActionCfg(DmObj* action, const char* className, const char* library,
                                        const char* cacheMachine, const char* soapUrl, const char* user,
                                        const char* group, LONG commandId)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!action)
            return E_FAIL;
        // Comes before the arguments are tested, so the E_FAIL returns below leave an initialised
        // action behind. Its libType must be set by the caller.
        vyxdmobj_ObjectInitialize(action, action->hdr.libType, vyxDmObjTypeActionCfg, nullptr);
        // The library must not be empty. The class, machine, user and group may be empty strings
        // but not null.
        if (!className || empty(library) || !cacheMachine || !user || !group) {
            VYXCACHE_CLIENT_ERROR("error in vyxcache_clientReadGetActionCfg");
            return E_FAIL;
        }
        // A commandId of 50 is looked up as 10: a linked action with id 10 is taken if there is
        // one, otherwise "RZ - Checkin".
        const LONG folded = foldCommandId(commandId);
        utlVyxList actions{};
        vyxcache_clientReadClassUserGroupActionList(&actions, library, cacheMachine, soapUrl, className, user, group);
        std::string match;
        for (DWORD i = 0; i < countOf(&actions); ++i) {
            const PartialObject& entry = entriesOf<PartialObject>(&actions)[i];
            // The merged list holds the user's entries first and the group's after them. When a
            // user's action and a differently named one of the group both carry the id, the
            // group's is therefore the one read.
            if (commandIdOf(entry) == folded)
                match = bounded(entry.hdr.achName, sizeof entry.hdr.achName);   // the last one counts
        }
        vyxdmobj_PartialObjectListFree(&actions);
        if (match.empty()) {
            for (const DefaultAction& fallback : kDefaultActions)
                if (fallback.commandId == folded)
                    match = fallback.name;
            // Ids without a default, 99 for instance, end here unless a link matched.
            if (match.empty())
                return E_FAIL;
        }
        // The defaults stand in for a missing link, not for a failed read: when a linked action
        // cannot be read, that result is returned and no default is tried.
        return readObjectInternal(action, library, cacheMachine, soapUrl, vyxDmObjTypeActionCfg, match.c_str(), 0);
    });
}

// The links give object names, while the caller has the name shown to users. So each state linked
// to the class is read in turn until one has that display name.
HRESULT vyxcache_clientReadStateObjectByClassAndStateDisplayName(DmObj* state, const char* library,
                                                                 const char* cacheMachine, const char* soapUrl,
                                                                 const char* className, const char* displayName)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!state || empty(className) || empty(displayName)) {
            VYXCACHE_CLIENT_ERROR("error in vyxcache_clientReadStateObjectByClassAndStateDisplayName");
            return E_FAIL;
        }
        utlVyxList states{};
        const std::unique_ptr<CfgLink> link = makeLink({{vyxDmObjTypeClassCfg, className}});
        vyxcache_clientReadCfgLinksList(&states, library, cacheMachine, soapUrl, asDmObj(link.get()),
                                        vyxDmObjTypeStateCfg, nullptr);
        // States are read into a record of their own, so the caller's stays untouched until one
        // matches.
        OwnedObject candidate(state->hdr.libType, vyxDmObjTypeStateCfg);
        HRESULT found = E_FAIL;
        // Stops at the first match. If the candidate could not be allocated, the loop is skipped
        // and the last read below still gets its chance.
        for (DWORD i = 0; i < countOf(&states) && found != S_OK && candidate.object; ++i) {
            const PartialObject& entry = entriesOf<PartialObject>(&states)[i];
            if (!entry.hdr.achName[0])
                continue;
            // A linked state that cannot be read is passed over, so one missing cache file does
            // not hide the states after it.
            if (readObjectInternal(candidate.object, library, cacheMachine, soapUrl, vyxDmObjTypeStateCfg,
                                   entry.hdr.achName, 0) != S_OK)
                continue;
            const StateCfg* record = reinterpret_cast<const StateCfg*>(candidate.object);
            if (equalsIgnoringCase(bounded(record->achStateName, sizeof record->achStateName).c_str(), displayName)) {
                vyxdmobj_ObjectCopy(state, candidate.object);
                found = S_OK;
            }
        }
        vyxdmobj_PartialObjectListFree(&states);
        if (found == S_OK)
            return S_OK;
        // No linked state matched, so the display name is tried as the object name itself, which
        // succeeds where the two are the same.
        return readObjectInternal(state, library, cacheMachine, soapUrl, vyxDmObjTypeStateCfg, displayName, 0);
    });
}

// ---- blank document profiles ---------------------------------------------------------------

HRESULT vyxcache_clientMakeBlankDocProfile(DmObj* profile, LONG libType, DWORD clearWords, const char* library,
                                           const char* cacheMachine, const char* soapUrl, const char* selection,
                                           BOOL (*take)(const DmObj* definition, void* context), void* context)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!profile || !take)
            return E_POINTER;
        // Done before the definitions are read, so a failed read leaves a valid profile without
        // attributes.
        if (const HRESULT hr = initialiseBlank(profile, libType, clearWords); FAILED(hr))
            return hr;
        plat::Variant form;
        // Read on every call, even when the last profile can be used again: comparing these bytes
        // is how a changed list is noticed. What a match saves is the decoding and the adding of
        // attributes.
        if (const HRESULT hr = vyxcache_clientReadObjectListForm(&form, library, cacheMachine, soapUrl,
                                                                 vyxDmObjTypeDocPropDef, nullptr);
            hr != S_OK)
            return hr;
        std::vector<BYTE> definitionsForm = bytesOfForm(form);
        const std::string chosen = selection ? selection : "";
        BlankProfileMade& last = lastBlankProfile;
        // On a match the take callback is not called at all, so callers must not count on changes
        // it would make to context. An empty form never matches, which also rules out the thread's
        // entry before its first use.
        if (!definitionsForm.empty() && last.libType == libType && last.clearWords == clearWords &&
            last.selection == chosen && last.definitionsForm == definitionsForm) {
            plat::Variant made;
            if (SUCCEEDED(plat::replaceWithByteArray(&made, last.profileForm.data(), last.profileForm.size()))) {
                // The profile initialised above is released first, because the next call builds it
                // again from the remembered form. If that form could not be wrapped, the code goes
                // on below and builds the profile anew.
                vyxdmobj_ObjectFree(profile);
                return vyxdmobj_ObjectCreateFromVariant(profile, &made);
            }
        }
        utlVyxList definitions{};
        if (const HRESULT hr = vyxdmobj_ObjectListCreateFromVariant(&definitions, &form); FAILED(hr)) {
            VYXCACHE_CLIENT_ERROR("vyxdmobj_ObjectListCreateFromVariant call failed");
            vyxdmobj_ObjectListFree(&definitions);
            return hr;
        }
        // Attributes are added in the order of the library's definitions. The pointer given to
        // take leads into this list, which is freed after the loop, so the callback must not keep
        // it.
        for (DWORD i = 0; i < countOf(&definitions); ++i)
            if (take(definitionAt(definitions, i), context))
                vyxdmobj_DocProfileAddAttrFromDefinition(profile, definitionAt(definitions, i));
        vyxdmobj_ObjectListFree(&definitions);
        // Cleared before the new form is written, so a failed write leaves nothing remembered
        // rather than an entry from an earlier call.
        last = {};
        plat::Variant made;
        // definitionsForm is moved from here and must not be used afterwards.
        if (!definitionsForm.empty() && SUCCEEDED(vyxdmobj_ObjectWriteToPlainVariant(&made, profile)))
            last = {libType, clearWords, chosen, std::move(definitionsForm), bytesOfForm(made)};
        return S_OK;
    });
}

HRESULT vyxcache_clientCreateBlankDocProfile(DmObj* profile, LONG unused, const ClientLib* library)
{
    (void)unused;
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        const LibSession* logged = loggedInFor(profile, library);
        if (!logged)
            return E_FAIL;
        const LibSession& session = *logged;
        const SessionPlace place(session);
        // Takes every definition, and the selection passed here stands for that. Another call on
        // the same thread with the same library type, clearWords and definitions is answered from
        // lastBlankProfile.
        const HRESULT hr = vyxcache_clientMakeBlankDocProfile(
            profile, session.hdr.libType, kBlankProfileClearHoldfastWord | kBlankProfileClearOtherWords,
            place.library.c_str(), place.machine.c_str(), place.url.c_str(), "",
            [](const DmObj*, void*) -> BOOL { return 1; }, nullptr);
        if (hr != S_OK)
            VYXCACHE_CLIENT_ERROR("vyxcache_clientReadDocPropDefList call failed");
        return hr;
    });
}

// Builds the profile from a given set of names and neither uses nor changes lastBlankProfile, so
// the definitions are decoded on each call.
HRESULT vyxcache_clientCreateBlankDocProfileFromPropertyNames(DmObj* profile, const utlVyxList* propertyNames,
                                                              const ClientLib* library)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        const LibSession* logged = loggedInFor(profile, library);
        if (!logged)
            return E_FAIL;
        const LibSession& session = *logged;
        // Only the other words are asked for, so a Holdfast profile keeps the word that
        // vyxcache_clientCreateBlankDocProfile clears.
        if (const HRESULT hr = initialiseBlank(profile, session.hdr.libType, kBlankProfileClearOtherWords); FAILED(hr))
            return hr;
        const SessionPlace place(session);
        utlVyxList definitions{};
        if (const HRESULT hr = vyxcache_clientReadObjectList(&definitions, place.library.c_str(), place.machine.c_str(),
                                                             place.url.c_str(), vyxDmObjTypeDocPropDef, nullptr);
            hr != S_OK) {
            VYXCACHE_CLIENT_ERROR("vyxcache_clientReadDocPropDefList call failed");
            vyxdmobj_ObjectListFree(&definitions);
            return hr;
        }
        // In the order of the names (a name may match several definitions).
        for (DWORD n = 0; n < countOf(propertyNames); ++n) {
            // The names form the outer loop because they set the order: names Title, Author with
            // definitions author, title add title first and author second. A name that matches no
            // definition is passed over without an error.
            const NameEntry& wanted = entriesOf<NameEntry>(propertyNames)[n];
            for (DWORD i = 0; i < countOf(&definitions); ++i) {
                const DmObj* definition = definitionAt(definitions, i);
                if (equalsIgnoringCase(definition->hdr.achName, wanted.achName))
                    vyxdmobj_DocProfileAddAttrFromDefinition(profile, definition);
            }
        }
        vyxdmobj_ObjectListFree(&definitions);
        return S_OK;
    });
}

// ---- desktop folders ----------------------------------------------------------------------------

HRESULT vyxcache_clientReadDesktopFolderList(utlVyxList* folders, LONG securityFlags, const ClientLib* library,
                                             void* descriptor)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!folders || !library || !descriptor)
            return E_POINTER;
        *folders = utlVyxList{};
        BYTE* bytes = static_cast<BYTE*>(descriptor);
        // Brings the root folder to one spelling, so "{vyxroot}" and "{VYXROOT}" lead to the same
        // list path. This writes into the caller's descriptor, which must have kNameSize bytes
        // from offset 492. It is skipped when the lowest bit of the first byte is set.
        if (!(bytes[0] & 1) && equalsIgnoringCase(desktopFolderText(descriptor).c_str(), kRootFolder))
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + 492), kNameSize, kRootFolder);
        const LibSession& session = library->session;
        const std::string libraryName = bounded(session.hdr.achName, sizeof session.hdr.achName);
        const std::string machine = bounded(session.achClientCacheServer, sizeof session.achClientCacheServer);
        const std::string url = bounded(session.achSOAPServerURL, sizeof session.achSOAPServerURL);
        char relative[1024] = "";
        if (const HRESULT hr = vyxcache_dirGetDesktopFolderListPath(relative, sizeof relative, libraryName.c_str(),
                                                                    descriptor);
            hr != S_OK)
            return hr;
        utlVyxList cached{};
        if (const HRESULT hr = readList(&cached, relative, libraryName.c_str(), machine.c_str(), url.c_str(),
                                        vyxdmobj_CacheFolderListCreateFromVariant,
                                        "vyxdmobj_CacheFolderListCreateFromVariant call failed");
            hr != S_OK)
            return hr;
        // An empty cached list is a success with no folders, and the security filter is not looked
        // up for it.
        if (countOf(&cached) == 0) {
            vyxdmobj_CacheFolderListFree(&cached);
            return S_OK;
        }
        // The folder security filter of the object layer decides what the
        // user sees (advisory: the library decides what the user may do);
        // without it nothing is shown.
        const auto apply = QAN_MODULE_FUNCTION(
            plat::moduleOfAddress(reinterpret_cast<const void*>(&vyxdmobj_CacheFolderListFree)),
            vyxdmobj_DesktopFolderApplySecurity);
        // Without the filter, folders stays empty and the caller gets E_NOTIMPL. The cached list
        // is never handed out unfiltered.
        const HRESULT hr = apply ? apply(folders, &cached, securityFlags, &library->session, library->pIVyxDmsLibrary.get())
                                 : E_NOTIMPL;
        // Freed only after the filter has run, as the filter reads from it, and freed whatever the
        // filter returned.
        vyxdmobj_CacheFolderListFree(&cached);
        return hr;
    });
}

// ---- user preferences -----------------------------------------------------------------------------

namespace {

// The two places of one preferences file. Both are built from the same relative path, so the
// server copy and the local copy belong together.
struct UserPrefsNames {
    std::string serverRelative;   // "usrprefs/<server>/libs/…"
    char clientPath[1024] = "";
};

// The object name of a user's preferences: the user name with every "\"
// and "/" as "_".
std::string userPrefsObjectName(const char* user)
{
    char name[kNameSize];
    vyxutil_utlSafeStrcpy(name, sizeof name, user ? user : "");
    // One character replaces another, so the length stays the same: "DOM\ann" becomes "DOM_ann".
    // Without this a separator in the user name would add a folder level to the path.
    for (char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/')
            *c = '_';
    return name;
}

// The file name a user's preferences go under. Cache paths are lower-cased,
// while user names tell letter cases apart ("Bob" and "bob" are two users of
// a Holdfast library), so each capital is written as "^" and its small
// letter, and "^" itself as "^^": no two names share a file. A name without
// capitals or "^" keeps the file it had when the whole name was lower-cased.
std::string userPrefsFileName(const std::string& objectName)
{
    // "Bob^1" becomes "^bob^^1", while "bob" stays "bob". Only the letters A to Z are rewritten;
    // other characters go through as they are.
    std::string name;
    for (const char c : objectName) {
        if (c == '^')
            name += "^^";
        else if (c >= 'A' && c <= 'Z')
            name += {'^', static_cast<char>(c - 'A' + 'a')};
        else
            name += c;
    }
    return name;
}

HRESULT userPrefsNames(UserPrefsNames* names, const char* library, const char* cacheMachine, LONG kind,
                       const char* objectName)
{
    char relative[1024];
    const std::string fileName = userPrefsFileName(objectName ? objectName : "");
    if (const HRESULT hr = vyxcache_dirGetObjectPath(relative, sizeof relative, library, kind, fileName.c_str());
        hr != S_OK)
        return hr;
    char prefsRelative[1024];
    // Nonzero means success for this builder, while the client path builder below returns an
    // HRESULT.
    if (!vyxcache_fileUserPrefsFileBuildPath(prefsRelative, sizeof prefsRelative, relative, cacheMachine))
        return VYXCACHE_E_PATH;
    names->serverRelative = prefsRelative;
    return vyxcache_fileClientUserPrefsFileBuildPath(names->clientPath, sizeof names->clientPath, relative,
                                                     cacheMachine);
}

} // namespace

// Tries the local copy first, then fetches the server's copy and reads that. If neither can be
// read, the caller gets a blank record with the user's name in it.
HRESULT vyxcache_clientReadUserPrefs(DmObj* prefs, const char* library, const char* cacheMachine,
                                     const char* soapUrl, LONG libType, const char* user, LONG readMode)
{
    // The result of the body is dropped and S_OK returned, because missing preferences count as
    // default ones. Callers cannot learn from the result whether a file was found.
    guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!prefs)
            return E_POINTER;
        std::memset(prefs, 0, sizeof(ClientPrefsCfg));
        const std::string name = userPrefsObjectName(user);
        // Used twice: for the first setup, and to start afresh after a read that may have filled
        // part of the record.
        const auto initialise = [&] {
            vyxdmobj_ObjectInitialize(prefs, libType, vyxDmObjTypeClientPrefsCfg, nullptr);
            vyxutil_utlSafeStrcpy(prefs->hdr.achName, sizeof prefs->hdr.achName, name.c_str());
        };
        initialise();
        UserPrefsNames names;
        if (userPrefsNames(&names, library, cacheMachine, vyxDmObjTypeClientPrefsCfg, name.c_str()) != S_OK)
            return S_OK;
        ClientPrefsCfg* record = reinterpret_cast<ClientPrefsCfg*>(prefs);
        // A readMode of 1 passes over the local copy and goes to the server first.
        if (readMode != 1 && vyxuserprefs_readUserPrefs(record, names.clientPath) == S_OK) {
            plat::traceDetail(clientTrace(), "locally cached INI file read successfully");
            return S_OK;
        }
        // The result is not looked at, since the read that follows decides. When the fetch brings
        // nothing, an older local copy is still read, even with a readMode of 1.
        vyxcache_fileClientCacheFileGet(names.serverRelative.c_str(), names.clientPath, nullptr, cacheMachine,
                                        soapUrl);
        if (vyxuserprefs_readUserPrefs(record, names.clientPath) != S_OK) {
            // Freed before it is initialised again, so what the failed read attached to the record
            // is released.
            vyxdmobj_ObjectFree(prefs);
            initialise();
        } else {
            plat::traceDetail(clientTrace(), "server cached INI file read successfully");
        }
        return S_OK;
    });
    return S_OK;
}

HRESULT vyxcache_clientWriteUserPrefs(const DmObj* prefs, const char* library, const char* cacheMachine,
                                      const char* soapUrl, LONG send)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!prefs)
            return E_POINTER;
        UserPrefsNames names;
        // Kind and name come from the record itself. The name set by vyxcache_clientReadUserPrefs
        // already has its separators replaced, so preferences that were read and written back go
        // to the same file.
        if (const HRESULT hr = userPrefsNames(&names, library, cacheMachine, prefs->hdr.objType, prefs->hdr.achName);
            hr != S_OK)
            return hr;
        vyxutil_fileCreatePathDirs(names.clientPath);
        const HRESULT written =
            vyxuserprefs_writeUserPrefs(reinterpret_cast<const ClientPrefsCfg*>(prefs), names.clientPath);
        // Only a file that was written locally is sent, and only when send is exactly 1. In the
        // other cases the call ends here with S_OK, a failed local write included.
        if (written != S_OK || send != 1)
            return S_OK;
        // Sends the file just written and not the record, so the local write has to come first.
        const HRESULT hr = vyxcache_fileClientCacheFileUpdateServer(names.serverRelative.c_str(), names.clientPath,
                                                                    cacheMachine, soapUrl);
        if (FAILED(hr)) {
            plat::tracef(clientTrace(), plat::kTraceError, "%s(%d) - sending %s as %s to %s failed",
                         plat::traceSourceName(__FILE__), __LINE__, names.clientPath, names.serverRelative.c_str(),
                         cacheMachine ? cacheMachine : "");
            return hr;
        }
        return S_OK;
    });
}

// Works forwards instead of taking the path apart: it builds the path that the user's preferences
// would have and returns 1 when the given one is equal to it.
int vyxcache_fileIsUserPrefsFileOf(const char* relative, const char* library, const char* user)
{
    return guarded(0, [&]() -> int {
        const std::string name = userPrefsObjectName(user);
        if (!relative || name.empty())
            return 0;
        char object[1024];
        if (vyxcache_dirGetObjectPath(object, sizeof object, library, vyxDmObjTypeClientPrefsCfg,
                                      userPrefsFileName(name).c_str()) != S_OK)
            return 0;
        // The cache-server level is the client's own name for its cache
        // server: any one folder, or none.
        const std::string given = relative;
        char prefsFolder[64];
        // Built with an empty relative path and no server, this gives the folder that preferences
        // paths begin with.
        if (!vyxcache_fileUserPrefsFileBuildPath(prefsFolder, sizeof prefsFolder, "", nullptr))
            return 0;
        std::string server;
        if (given.compare(0, std::strlen(prefsFolder), prefsFolder) == 0) {
            const std::size_t start = std::strlen(prefsFolder);
            // The folder that follows is taken for the server's name. In a path without that level
            // this picks up the first folder of the object's own path, which is why a second form
            // is tried below.
            const std::size_t slash = given.find('/', start);
            if (slash != std::string::npos)
                server = given.substr(start, slash - start);
        }
        // Tries the path with the server level found above, then without one. With no such level
        // the first attempt puts in a folder too many and fails, and the second one matches.
        for (const char* level : {server.c_str(), ""}) {
            char expected[1024];
            // The whole path is compared, letter cases included, so a path that merely begins or
            // ends like the user's is not accepted.
            if (vyxcache_fileUserPrefsFileBuildPath(expected, sizeof expected, object, level) && given == expected)
                return 1;
        }
        return 0;
    });
}

// ---- the desktop INI file -----------------------------------------------------------------------------

void vyxcache_clientGetDesktopRedirectDir(char* folder, DWORD size)
{
    guarded(0, [&] {
        // Only names the folder: it is neither created nor checked, and it is given whether or not
        // redirection is on.
        if (folder && size)
            vyxutil_utlSafeStrcpy(folder, size, redirectFolder().c_str());
        return 0;
    });
}

// Reads from the main INI file or the user's copy, as desktopIniFile decides on each call.
HRESULT vyxcache_clientGetDesktopIniValue(char* value, DWORD size, const char* section, const char* key)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!value || size == 0)
            return E_FAIL;
        plat::profileGetString(section, key, "", value, size, desktopIniFile().c_str());
        vyxutil_utlTrimSpace(value);
        // A missing key and one holding only spaces both give E_FAIL, with an empty string in
        // value.
        return *value ? S_OK : E_FAIL;
    });
}

// With redirection on, the value goes into the user's own file and the main one stays as it is.
// S_OK comes back whether or not the write succeeded.
HRESULT vyxcache_clientSetDesktopIniValue(const char* value, const char* section, const char* key)
{
    guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::profileWriteString(section, key, value, desktopIniFile().c_str());
        return S_OK;
    });
    return S_OK;
}
