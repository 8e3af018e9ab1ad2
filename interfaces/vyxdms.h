// interfaces/vyxdms.h — the COM interfaces of the library drivers and of
// the cache manager, as their callers see them.
//
// A library driver (one class per repository type, and the SOAP client driver
// that forwards to a remote library) is reached through IVyxDmsLibrary. A
// library record holds one reference to it; each copy of the record takes a
// reference of its own and each free gives one back. Records travel between
// driver and caller as object variants (compressed byte-array VARIANTs).
//
// The cache manager (on the cache server machine, or the in-process cache
// SOAP client that forwards to it) is reached through IVyxDmsCache.
//
// Every method returns an HRESULT, negative on failure. Methods are declared
// in the order of their interface slots.
#pragma once

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/unknown.h"
#include "platform/variant.h"

// The multi-file transfer object that moves files with a command.
struct IVyxDmsTransferMulti;

// Interface ids.
inline constexpr IID IID_IVyxDmsLibrary = plat::guidLiteral("{51414E31-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsCache = plat::guidLiteral("{51414E22-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IQanCacheSoapClient = plat::guidLiteral("{51414E95-524B-11D3-A495-00104BF94A28}");

// Driver classes, by library type, and the SOAP client driver.
inline constexpr CLSID CLSID_VyxDmsLibraryVelcorDoc = plat::guidLiteral("{51414E39-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_VyxDmsLibraryBrixom = plat::guidLiteral("{51414E35-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_VyxDmsLibraryHoldfast = plat::guidLiteral("{51414E71-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_VyxDmsLibrarySoapClient = plat::guidLiteral("{51414E7D-524B-11D3-A495-00104BF94A28}");
// The cache manager and the cache SOAP client.
inline constexpr CLSID CLSID_VyxDmsCache = plat::guidLiteral("{51414E21-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_QanCacheSoapClient = plat::guidLiteral("{51414E94-524B-11D3-A495-00104BF94A28}");

// The driver of one library, a dual interface: its methods are reached
// through the vtable and by name through the dispatch interface. "Record
// variant" below means an object variant holding one record of the kind
// named. The transfers a method hands out or takes are multi-file transfer
// objects, passed as IUnknown.
struct QAN_EXPORT IVyxDmsLibrary : plat::IDispatch {
    // The driver's session (kind 74).
    virtual HRESULT get_Session(VARIANT* session) = 0;
    // Takes the session (kind 74) as its own, logging out a previous one.
    virtual HRESULT put_Session(const VARIANT* session) = 0;
    // 1 document library, 2 Brixom, 3 Holdfast; the SOAP client driver
    // answers the type of its session.
    virtual HRESULT get_LibraryType(LONG* libraryType) = 0;
    // The file version of the driver module (the SOAP client driver asks its
    // server); callers compare the first three numbers.
    virtual HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* revision) = 0;
    // Logs in with the session in the variant and replaces it with the
    // logged-in session, or on failure with the session whose error block
    // tells why. The password in it is decrypted by the driver.
    virtual HRESULT SessionLogin(VARIANT* session) = 0;
    // Ends the driver's session.
    virtual HRESULT SessionLogout() = 0;
    // Reads (operation 2), writes (1) or deletes (3) the configuration
    // objects of the list; the object command (kind 80) comes back with its
    // error block filled on failure.
    virtual HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) = 0;
    // A configuration search; the search record comes back with its paging
    // state.
    virtual HRESULT SearchForObjects(VARIANT* search, VARIANT* result) = 0;
    // A configuration command (kind 75) with its object list; files to fetch
    // come back in the download transfer, files to send are named in
    // uploadFiles.
    virtual HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) = 0;
    // The library's own search in its object layer.
    virtual HRESULT VyxSearch(VARIANT* search, VARIANT* result) = 0;
    // Archives configuration objects (kind 75 command); E_FAIL where the
    // driver offers no archive.
    virtual HRESULT CfgArchive(VARIANT* command, VARIANT* objects) = 0;
    // A document command (kind 76) on a document id list; the command's
    // error block carries the server's error.
    virtual HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                             BSTR uploadFiles) = 0;
    // Replicates the objects of the list, which it consumes, into the
    // destination driver.
    virtual HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) = 0;
    // A document command (kind 78); the second variant receives results.
    virtual HRESULT DocCmd(VARIANT* command, VARIANT* second) = 0;
    // A folder command (kind 79).
    virtual HRESULT FolderCmd(VARIANT* command, VARIANT* result) = 0;
    // A search (kind 77) through the command dispatcher; the search record
    // comes back with its more-results state.
    virtual HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) = 0;
    // A transfer object on the library machine with its own working folder.
    virtual HRESULT CreateUpload(IUnknown** upload) = 0;
    // Whether the calls use the library's administrator login.
    virtual HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_AdminEnabled(VARIANT_BOOL enabled) = 0;
    // Whether the library log of the session is on, and its file.
    virtual HRESULT get_LoggingEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT get_LogFileName(BSTR* fileName) = 0;

protected:
    ~IVyxDmsLibrary() = default;
};

// The cache manager, a dual interface (dispatch ids 1 to 6 in slot order).
// Relative names begin with "cache\" (or "usrprefs\" for user preference
// files) and are resolved under the server's cache folder.
struct QAN_EXPORT IVyxDmsCache : plat::IDispatch {
    // VARIANT_TRUE when the server's cache file exists and the write time in
    // its header equals time.
    virtual HRESULT IsCacheFileCurrent(BSTR name, LONG time, VARIANT_BOOL* current) = 0;
    // A transfer holding a copy of the server's cache file (and its attached
    // file when the header says it has one).
    virtual HRESULT GetCacheFile(BSTR name, IVyxDmsTransferMulti** transfer) = 0;
    // Stores the bytes of a whole cache file, header included, as the
    // server's file.
    virtual HRESULT SetCacheFile(BSTR name, const VARIANT* bytes) = 0;
    // Whether a support file is current for the file and product versions.
    virtual HRESULT IsSupportFileCurrent(BSTR name, BSTR fileVersion, BSTR productVersion,
                                         VARIANT_BOOL* current) = 0;
    // A transfer, as IUnknown, holding copies of those support files of the
    // file-name list in the variant that exist.
    virtual HRESULT GetSupportFiles(const VARIANT* names, IUnknown** transfer) = 0;
    // The version of the cache manager module.
    virtual HRESULT GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) = 0;

protected:
    ~IVyxDmsCache() = default;
};

// Set-up of the cache SOAP client, called once right after creating it.
struct QAN_EXPORT IQanCacheSoapClient : plat::IUnknown {
    virtual HRESULT Initialize(BSTR cacheMachine, BSTR soapServerUrl) = 0;

protected:
    ~IQanCacheSoapClient() = default;
};
