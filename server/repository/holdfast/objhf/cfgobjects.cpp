// server/repository/holdfast/objhf/cfgobjects.cpp — configuration objects and
// configuration links, each one VYXCfg item.
//
// A configuration object's keyed text lies in VYXTextData while it fits;
// longer texts go, with their NUL, into a ".dat" file packed into a ".Vpz"
// archive that is kept as the object's stored file, and the flags word in
// VYXText1 says so. Every kind spills the same way. An object that carries an
// associated file keeps that file as its stored file, so its text package is
// kept beside it under the title key followed by 0x05 and "Text".

#include "server/repository/holdfast/objhf/objstore.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/archive.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/filelist.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

using namespace objhf;

namespace {

// Writing an object of this kind first creates the indexes, and its associated file is not kept
// (cfgObjWrite tests for it twice).
constexpr LONG kLibCfgKind = 1;
// Its presence among the repository's attribute definitions decides what cfgObjRead puts into a
// library configuration's record indicator.
constexpr const char* kRecordsAttribute = "eKastel";

// A server working folder removed when the scope ends.
class WorkFolder {
public:
    // Creation can fail, so a user of the folder must test result() before using file() or path().
    WorkFolder() { result_ = vyxobjhf_CreateServerTempDir(path_, sizeof path_, plat::ModuleHandle{}); }
    ~WorkFolder()
    {
        // A folder that was never created is not deleted: path_ may then be empty or half filled,
        // and deleting by it could hit something else.
        if (SUCCEEDED(result_))
            vyxutil_fileDeleteDirAndAllFiles(path_);
    }
    // A copy would delete the same folder a second time, and while the first still uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    HRESULT result() const { return result_; }
    // Joins without adding a separator, so path_ has to end in one already.
    std::string file(const std::string& name) const { return std::string(path_) + name; }
    const char* path() const { return path_; }

private:
    char path_[261] = {};
    HRESULT result_ = E_FAIL;
};

// Turns errno into an HRESULT by putting its low 16 bits under 0x8007: errno 28 gives 0x8007001C.
// An errno of 0 is replaced by 5, giving 0x80070005, so a failure that set no code still comes
// back as a failure. Callers clear errno before the file work, or a stale code from an earlier
// call would be reported.
HRESULT lastFileError()
{
    const int code = errno ? errno : 5;
    return plat::hresult(0x80070000u | (static_cast<unsigned>(code) & 0xFFFFu));
}

}  // namespace

// Writes the text into "<name>.dat", packs it into "<name>.Vpz" and stores the
// archive under titleKey.
HRESULT vyxobjhf_TextPackageSave(const char* name, const char* text, const std::string& titleKey,
                                 HfConnection* connection)
{
    // Both files live only as long as this scope, so the archive has to be stored under its title
    // key before the function returns. The text must not be null: its length is taken without a
    // test, and cfgObjWrite checks it beforehand.
    WorkFolder folder;
    if (FAILED(folder.result()))
        return folder.result();
    // A null or empty name would leave files called just ".dat" and ".Vpz", so a fixed base name
    // takes its place.
    const std::string base = name && name[0] ? name : "VyxObject";
    const std::string dat = folder.file(base + ".dat");
    const std::string vpz = folder.file(base + ".Vpz");
    {
        // The block ends before the packing starts, which closes the stream and so flushes the
        // text to the file the archive is made from.
        errno = 0;
        std::ofstream out(dat, std::ios::binary);
        // The NUL goes into the file too: "abc" is written as 4 bytes. vyxobjhf_TextPackageLoad
        // cuts the text at it.
        out.write(text, static_cast<std::streamsize>(std::strlen(text) + 1));
        if (!out)
            return lastFileError();
    }
    HRESULT hr = vyxutil_zipAddFileSpec(vpz.c_str(), dat.c_str(), 1);
    if (FAILED(hr))
        return hr;
    hr = vyxobjhf_VyxResourceSaveFileByTitleKey(vpz.c_str(), titleKey.c_str(), connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving file");
    return hr;
}

// Reads the text of the package stored under titleKey, up to its NUL.
HRESULT vyxobjhf_TextPackageLoad(std::string* text, const std::string& titleKey, HfConnection* connection)
{
    // Holds both the fetched archive and what is expanded from it; the text is copied out into the
    // caller's string before the folder goes.
    WorkFolder folder;
    if (FAILED(folder.result()))
        return folder.result();
    hf::ItemPtr item;
    HRESULT hr = vyxobjhf_VyxResourceGetByTitleKey(&item, nullptr, titleKey.c_str(), false, true, connection);
    // A lookup that succeeds but finds no item counts as a failure here, since the caller was told
    // by the flags word that a package exists.
    if (FAILED(hr) || !item) {
        OBJHF_FAIL("Error getting resource");
        return FAILED(hr) ? hr : E_FAIL;
    }
    char archive[261] = {};
    hr = vyxobjhf_VyxResourceGetFile(archive, sizeof archive, folder.path(), item, connection);
    if (FAILED(hr))
        return hr;
    // A subfolder of its own keeps the expanded files apart from the archive, which lies in the
    // folder above.
    const std::string expanded = folder.file("x/");
    if (FAILED(vyxutil_fileCreatePathDirs(expanded.c_str())))
        return E_FAIL;
    utlVyxList names{};
    vyxutil_fileFileNameListCreate(&names, 0);
    hr = vyxutil_zipExpand(archive, expanded.c_str(), &names);
    const char* first = vyxutil_fileFileNameListEntry(&names, 0);
    // Copied before the list is freed, as the entry may point into it.
    std::string firstPath = first ? first : "";
    vyxutil_fileFileNameListFree(&names);
    // The list of expanded names is what tells whether there is a text to read; only its first
    // entry is used, as a package holds one file. An archive that yields no name ends here.
    if (firstPath.empty()) {
        OBJHF_FAIL("No files in list");
        return E_FAIL;
    }
    errno = 0;
    std::ifstream in(firstPath, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    if (!in)
        return lastFileError();
    *text = whole.str();
    // Drops the NUL written by vyxobjhf_TextPackageSave and whatever follows it: 4 bytes of "abc"
    // and NUL become 3 characters. A file without a NUL is taken whole.
    const std::size_t end = text->find('\0');
    if (end != std::string::npos)
        text->resize(end);
    return S_OK;
}

// Last step of writing an object: its associated file, then the item itself. The file is saved
// only if the caller allows it, the object is flagged as having one, the path exists on disk and
// the command asks for files. Flag and path come from the DmObj, while the data object goes along
// to the file save.
HRESULT vyxobjhf_VyxObjSaveWithFile(ObjectCmd* command, const DmObj* object, const DataObj* data, bool withFile,
                                    const hf::ItemPtr& item, bool created, const HfObjectInfo* row,
                                    HfConnection* connection)
{
    if (withFile && (object->hdr.dwFlags & kHfFlagAssociatedFile) &&
        vyxutil_fileDoesFileExist(object->hdr.achFilePath) && asksForFiles(command))
        vyxobjhf_VyxObjFileSave(object->hdr.achFilePath, data, row, connection);
    const HRESULT hr = vyxobjhf_VyxObjSave(item, created, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving object");
    return hr;
}

namespace {

// The package's inner files are named after the object, but it is found again by titleKey alone.
// The data object must hold a text.
HRESULT savePackage(const DataObj* data, const std::string& titleKey, HfConnection* connection)
{
    return vyxobjhf_TextPackageSave(data->hdr.achName, data->pchText.get(), titleKey, connection);
}

// Reads the text of the package stored under titleKey into the data object.
HRESULT loadPackage(DataObj* data, const std::string& titleKey, HfConnection* connection)
{
    std::string text;
    HRESULT hr = vyxobjhf_TextPackageLoad(&text, titleKey, connection);
    if (FAILED(hr))
        return hr;
    // The buffer is kept if the text and its NUL fit. A text of 5,000 characters needs 5,001
    // bytes, so a buffer of 5,000 is replaced by one of exactly 5,001.
    if (!data->pchText.get() || static_cast<std::size_t>(data->lTextSize) < text.size() + 1) {
        vyxutil_utlMemFree(&data->pchText);
        hr = vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(text.size() + 1));
        if (FAILED(hr))
            return hr;
        // lTextSize has to follow the buffer, since it is the size this test and the inline read
        // in cfgObjRead go by.
        data->lTextSize = static_cast<LONG>(text.size() + 1);
    }
    std::memcpy(data->pchText.get(), text.c_str(), text.size() + 1);
    return S_OK;
}

// Sets the property on the item in memory; the writers here save the item afterwards, in one go.
HRESULT setItemField(LONG field, const std::string& text, const hf::ItemPtr& item, HfConnection* connection)
{
    const plat::Variant value = plat::Variant::ofText(text);
    return vyxobjhf_VyxObjPropSetValue(field, &value, item, connection);
}

HRESULT setLong(LONG field, LONG number, const hf::ItemPtr& item, HfConnection* connection)
{
    const plat::Variant value = plat::Variant::ofI4(number);
    return vyxobjhf_VyxObjPropSetValue(field, &value, item, connection);
}

// Reads back the flags word that cfgObjWrite stores as signed decimal text. A word with its top
// bit set is stored as a negative number (0x80000000 as -2147483648) and the cast to DWORD
// restores it. The buffer starts zeroed, so a property that yields no text reads as 0, no flags.
LONG storedFlags(const hf::ItemPtr& item, HfConnection* connection)
{
    char text[257] = {};
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, text, sizeof text, item, connection);
    return static_cast<LONG>(std::strtol(text, nullptr, 10));
}

// Fills in the item's properties step by step and saves it last, so a failure on the way returns
// before the item is saved. Where the text goes is decided here, and the flags word stored with it
// is the only record of that decision for cfgObjRead.
HRESULT cfgObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    if (object->hdr.objType == kLibCfgKind)
        vyxobjhf_VyxCreateIndexes(connection);
    // Taken once, so the caller's object and the item's kHfFieldNumber8 carry the same time. The
    // object keeps the new time even if the write fails later.
    object->hdr.lStoreTime = static_cast<LONG>(std::time(nullptr));
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = convertAndFind(&data, &item, &created, object, true, row, connection);
    if (FAILED(hr))
        return hr;
    if (!data->pchText.get()) {   // the item made is never added
        OBJHF_FAIL("Data object is NULL");
        return E_FAIL;
    }
    // Both names share one property, joined by kKeyedTagEnd; cfgObjRead splits them at the first
    // one it meets. An object without a second name gets no separator.
    std::string name = data->hdr.achName;
    if (data->hdr.achName2[0])
        name += std::string(1, kKeyedTagEnd) + data->hdr.achName2;
    hr = setItemField(kHfFieldObjName, name, item, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error setting property value");
        return hr;
    }
    // Has to be read before kHfFieldText1 is overwritten below, because it tells where the text
    // lay until now. A new item has no earlier flags.
    const LONG previous = created ? 0 : storedFlags(item, connection);
    const std::size_t length = std::strlen(data->pchText.get());
    // The NUL counts towards the limit: with a limit of 1,000, a text of 998 characters stays in
    // the property and one of 999 goes into a package.
    if (static_cast<LONG>(length + 1) >= static_cast<LONG>(kTextDataLimit)) {
        data->hdr.dwFlags |= kHfFlagTextInFile;
        // The title key depends on the flags, so it is built from the same word that is stored
        // below; cfgObjRead builds it from the stored word and arrives at the same key.
        hr = savePackage(data.get(), vyxobjhf_VyxObjPackageTitleKey(data.get(), data->hdr.dwFlags), connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error occurred");
            return hr;
        }
    } else {
        data->hdr.dwFlags &= ~kHfFlagTextInFile;
        hr = setItemField(kHfFieldTextData, data->pchText.get(), item, connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error setting property value data in the field");
            return hr;
        }
        // The text has shrunk enough to fit the property again, so its old package is dropped. Its
        // key comes from the previous flags, since the new ones could lead to another key.
        if (previous & kHfFlagTextInFile)
            vyxobjhf_VyxResourceDeleteFileByTitleKey(
                vyxobjhf_VyxObjPackageTitleKey(data.get(), static_cast<DWORD>(previous)).c_str(), connection);
    }
    char flags[32] = {};
    std::snprintf(flags, sizeof flags, "%ld", static_cast<long>(static_cast<LONG>(data->hdr.dwFlags)));
    hr = setItemField(kHfFieldText1, flags, item, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error setting property value in the cfg settings");
        return hr;
    }
    hr = setLong(kHfFieldNumber8, object->hdr.lStoreTime, item, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error setting property value in the cfg last modified");
        return hr;
    }
    // A library configuration passes false here, so a file attached to it is not saved.
    return vyxobjhf_VyxObjSaveWithFile(command, object, data.get(), object->hdr.objType != kLibCfgKind, item,
                                       created, row, connection);
}

// Finds the item by the object's key, collects names and text in a data object, then rebuilds the
// caller's object from it. What can only be known at read time (record indicator, associated file)
// is added to the finished object.
HRESULT cfgObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    // Kept aside because the object is freed and filled anew below; the caller gets back the name
    // it asked with.
    char requested[65] = {};
    vyxutil_utlSafeStrcpy(requested, sizeof requested, object->hdr.achName);
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = convertAndFind(&data, &item, nullptr, object, false, row, connection);
    if (FAILED(hr))
        return hr;
    char name[257] = {};
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldObjName, name, sizeof name, item, connection);
    // Cuts the stored name in two in place: the separator becomes the NUL that ends the first
    // name, and second points just behind it. Without a separator the second name is empty.
    char* second = std::strchr(name, kKeyedTagEnd);
    if (second)
        *second++ = '\0';
    vyxutil_utlSafeStrcpy(data->hdr.achName, sizeof data->hdr.achName, name);
    vyxutil_utlSafeStrcpy(data->hdr.achName2, sizeof data->hdr.achName2, second ? second : "");
    // The stored flags, not those in the caller's object, say where the text lies.
    const LONG flags = storedFlags(item, connection);
    if (flags & kHfFlagTextInFile) {
        hr = loadPackage(data.get(), vyxobjhf_VyxObjPackageTitleKey(data.get(), static_cast<DWORD>(flags)), connection);
        if (FAILED(hr)) {
            OBJHF_FAIL("Error occurred");
            return hr;
        }
    } else {
        // The conversion may have left no text buffer; the property is then read into a new one,
        // with lTextSize as its bound.
        if (!data->pchText.get()) {
            hr = vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize));
            if (FAILED(hr))
                return hr;
            data->lTextSize = kDataObjTextBufferSize;
        }
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldTextData, data->pchText.get(),
                                          static_cast<std::size_t>(data->lTextSize), item, connection);
        std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    }
    // The old contents go before the object is filled again. A conversion that fails after this
    // leaves the caller without them.
    vyxdmobj_ObjectFree(object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data.get(), vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    char typeName[kDataObjNameSize] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(typeName, row->objType);
    if (vyxutil_utlStricmp(typeName, "VYXLibCfg") == 0) {
        auto* libCfg = reinterpret_cast<LibCfg*>(object);
        bool defined = false;
        // Looked up afresh at each read, so the indicator follows the repository's present
        // definitions and not the stored text. Without a repository connection it is left empty.
        if (hf::Connection* repository = datastoreOf(connection))
            OBJHF_GUARDED(connection, [&]() -> HRESULT {
                defined = repository->definitions().attribute(kRecordsAttribute).has_value();
                return S_OK;
            });
        vyxutil_utlSafeStrcpy(libCfg->properties.achRecordIndicator, sizeof libCfg->properties.achRecordIndicator,
                              defined ? kRecordsAttribute : "");
        vyxobjhf_OstraObjRetrieveConfig(connection, libCfg);
    }
    if ((object->hdr.dwFlags & kHfFlagAssociatedFile) && asksForFiles(command) && filesOf(command)->achFolder[0]) {
        // A file that cannot be fetched does not fail the read: the flag and the path are cleared
        // instead, so that the caller does not look for a file that was not delivered.
        if (FAILED(vyxobjhf_VyxObjFileGet(object, filesOf(command)->achFolder, data.get(), connection))) {
            object->hdr.dwFlags &= ~kHfFlagAssociatedFile;
            std::memset(object->hdr.achFilePath, 0, sizeof object->hdr.achFilePath);
        }
    }
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, requested);
    return S_OK;
}

// A link has no text to spill and no file, so its four values go straight into properties of the
// item.
HRESULT cfgLinkWrite(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    bool created = false;
    HRESULT hr = convertAndFind(&data, &item, &created, object, true, row, connection);
    if (FAILED(hr))
        return hr;
    const DataObjCfgLinkView* link = cfgLinkView(data.get());
    struct Step {
        HRESULT hr;
        const char* failure;
    };
    // All four properties are set while this array is built, before any result is looked at. The
    // loop then reports the first failure in this order and returns, so the item is not saved with
    // only some of them.
    const Step steps[] = {
        {setItemField(kHfFieldText1, link->achParent, item, connection), "Error setting property value for parent path"},
        {setItemField(kHfFieldText2, link->achChild, item, connection), "Error setting property value for child path"},
        {setLong(kHfFieldNumber1, link->lNumber, item, connection),
         "Error setting property value for sequence number"},
        {setItemField(kHfFieldText3, link->achText, item, connection), "Error setting property value for user data"},
    };
    for (const Step& step : steps)
        if (FAILED(step.hr)) {
            OBJHF_FAIL(step.failure);
            return step.hr;
        }
    hr = vyxobjhf_VyxObjSave(item, created, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error saving object");
    return hr;
}

// Mirror of cfgLinkWrite: the same four properties, read into the data object, from which the
// caller's object is rebuilt.
HRESULT cfgLinkRead(DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    DataObjPtr data;
    hf::ItemPtr item;
    HRESULT hr = convertAndFind(&data, &item, nullptr, object, false, row, connection);
    if (FAILED(hr))
        return hr;
    DataObjCfgLinkView* link = cfgLinkView(data.get());
    // The conversion may have filled these from the caller's object; clearing them keeps such
    // values from passing for stored ones when a property yields nothing.
    std::memset(link->achParent, 0, sizeof link->achParent);
    std::memset(link->achChild, 0, sizeof link->achChild);
    link->lNumber = 0;
    std::memset(link->achText, 0, sizeof link->achText);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, link->achParent, sizeof link->achParent, item, connection);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText2, link->achChild, sizeof link->achChild, item, connection);
    vyxobjhf_VyxObjGetPropStringValue(kHfFieldText3, link->achText, sizeof link->achText, item, connection);
    // A link without a readable number is still a valid link, so this failure is only traced.
    if (FAILED(vyxobjhf_VyxObjGetPropLongValue(kHfFieldNumber1, &link->lNumber, item, connection))) {
        plat::traceDetail(traceLog(), "Could not get sequence number - setting sequence number to 0");
        link->lNumber = 0;
    }
    // Has to happen while the object still holds its header, that is, before it is freed.
    std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
    vyxdmobj_ObjectFree(object);
    if (FAILED(vyxdataobj_DmObjFromDataObj(object, data.get(), vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting data object to dm object");
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace

// Like the other entry points below, hands its work to operation together with its own name, the
// object and its row.
HRESULT vyxobjhf_CfgObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_CfgObjWrite", object, row,
                     [&] { return cfgObjWrite(command, object, row, connection); });
}

HRESULT vyxobjhf_CfgObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_CfgObjRead", object, row,
                     [&] { return cfgObjRead(command, object, row, connection); });
}

// Needs no lookup of the item: the full key built from the object names what to delete. If the key
// cannot be built nothing is deleted, and either failure is reported with the same message.
HRESULT vyxobjhf_CfgObjDelete(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_CfgObjDelete", object, row, [&]() -> HRESULT {
        char key[kDataObjNameSize] = {};
        HRESULT hr = vyxdataobj_DataObjBuildKeyFromDmObj(key, object, 0, object->hdr.objType, kDataObjKeyLetter,
                                                         vyxDataObjKeyFull);
        if (SUCCEEDED(hr))
            hr = vyxobjhf_VyxObjDelete(key, row, connection);
        if (FAILED(hr))
            OBJHF_FAIL("Error deleting object");
        return hr;
    });
}

// The command is not used: links carry no associated file, which is all the object functions
// consult it for.
HRESULT vyxobjhf_CfgLinkObjWrite(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_CfgLinkObjWrite", object, row,
                     [&] { return cfgLinkWrite(object, row, connection); });
}

HRESULT vyxobjhf_CfgLinkObjRead(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_CfgLinkObjRead", object, row,
                     [&] { return cfgLinkRead(object, row, connection); });
}
