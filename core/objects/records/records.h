// core/objects/records/records.h — the records of the kinds whose fields are known
// here. Kinds whose fields come with their own modules get their records
// there; until then the kind table's size is all that is needed of them.
#pragma once

#include "core/objects/errors/dmerror.h"
#include "core/objects/dmobj.h"

// Kinds 5, 30, 35, 36, 40 to 42 and 83: the header and the common block.
struct DmObjPlainCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
};
static_assert(sizeof(DmObjPlainCfg) == 500);

// A document property as a profile holds it: name, display name and value.
struct ProfileAttr {
    char achName[65];
    char achDisplayName[65];
    BYTE pad[2];
    LONG lValueSize;              // the value holds at most this many bytes with its NUL
    LONG lDefinitionWord;         // copied from the property definition
    DWORD dwFlags;                // kProfileAttr… bits
    plat::Slot<char> pchValue;    // owned value buffer (value size + 1 bytes), or empty
    DWORD dwLibTypeBits;          // library-type bits derived from the definition
};
static_assert(sizeof(ProfileAttr) == 152);
static_assert(offsetof(ProfileAttr, achDisplayName) == 65);
static_assert(offsetof(ProfileAttr, lValueSize) == 132);
static_assert(offsetof(ProfileAttr, dwFlags) == 140);
static_assert(offsetof(ProfileAttr, pchValue) == 144);
static_assert(offsetof(ProfileAttr, dwLibTypeBits) == 148);

inline constexpr DWORD kProfileAttrReadOnly = 1u << 1;
inline constexpr DWORD kProfileAttrApply = 1u << 5;

// Kind 31: a user, with the user's properties.
struct UserCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    utlVyxList attributes;   // ProfileAttr entries
};
static_assert(sizeof(UserCfg) == 508);
static_assert(offsetof(UserCfg, attributes) == 500);

// Service types of kind 43.
enum vyxServiceType : LONG {
    vyxServiceTypePrint = 0,
    vyxServiceTypeRendition = 1,
    vyxServiceTypeAlarm = 3,
    vyxServiceTypeProcess = 4,
    vyxServiceTypePublish = 5,
    vyxServiceTypeFenmarch = 6,
    vyxServiceTypeNotification = 7,
    vyxServiceTypeWip = 8,
    vyxServiceTypeTextFilter = 9,
};

// Kind 43: the configuration of one background service.
struct ServiceCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lServiceType;   // vyxServiceType
    BYTE reserved[4];
};
static_assert(sizeof(ServiceCfg) == 508);
static_assert(offsetof(ServiceCfg, lServiceType) == 500);

// Bits of the client preferences' flags word: show the path dialog when…
inline constexpr DWORD kPrefsPathDialogOnView = 1u << 0;
inline constexpr DWORD kPrefsPathDialogOnCopy = 1u << 1;
inline constexpr DWORD kPrefsPathDialogOnCheckOut = 1u << 2;
// Bits of the mail settings word.
inline constexpr DWORD kPrefsMailShowDialog = 1u << 0;
inline constexpr DWORD kPrefsMailSystemMask = 0xFu << 1;
inline constexpr DWORD kPrefsMailAttachMask = 0x3u << 5;
inline constexpr DWORD kPrefsMailCompress = 1u << 7;

// Element sizes of the lists a preferences record holds.
inline constexpr DWORD kDocIdSize = 640;
inline constexpr DWORD kPartialObjSize = 752;

// Kind 22: a user's client preferences.
struct ClientPrefsCfg {
    DmObjHeader hdr;                 // hdr.achName is the user
    DmObjCfgBlock cfg;
    DWORD dwFlags;                   // kPrefsPathDialog… bits
    char achDefaultClass[65];        // default document class for adding documents
    char achCheckOutFolder[261];
    char achViewFolder[261];
    char achCopyFolder[261];
    DWORD dwMailFlags;               // kPrefsMail… bits
    utlVyxList recentDocs;           // document ids
    utlVyxList favouriteDocs;        // document ids
    utlVyxList favouriteSearches;    // document ids
    char achDefaultPrinter[65];
    BYTE pad[3];
    utlVyxList favouritePrinters;    // partial objects
    DWORD dwReserved;
};
static_assert(sizeof(ClientPrefsCfg) == 1460);
static_assert(offsetof(ClientPrefsCfg, dwFlags) == 500);
static_assert(offsetof(ClientPrefsCfg, achDefaultClass) == 504);
static_assert(offsetof(ClientPrefsCfg, achCheckOutFolder) == 569);
static_assert(offsetof(ClientPrefsCfg, achViewFolder) == 830);
static_assert(offsetof(ClientPrefsCfg, achCopyFolder) == 1091);
static_assert(offsetof(ClientPrefsCfg, dwMailFlags) == 1352);
static_assert(offsetof(ClientPrefsCfg, recentDocs) == 1356);
static_assert(offsetof(ClientPrefsCfg, favouriteDocs) == 1364);
static_assert(offsetof(ClientPrefsCfg, favouriteSearches) == 1372);
static_assert(offsetof(ClientPrefsCfg, achDefaultPrinter) == 1380);
static_assert(offsetof(ClientPrefsCfg, favouritePrinters) == 1448);

// Kind 75: a configuration command for the library driver.
struct CfgCmd {
    DmObjHeader hdr;
    BYTE body[9004];
    VyxErrorBlock errorDesc;   // the failure, filled in by the driver
};
static_assert(sizeof(CfgCmd) == 10288);
static_assert(offsetof(CfgCmd, errorDesc) == 9428);
// Fields of the configuration command's body, by offset in the record.
inline constexpr std::size_t kCfgCmdWorkingFolder = 761;    // char[261], local folder of downloads
inline constexpr std::size_t kCfgCmdFileTransfer = 1024;    // LONG, 1: the object's file travels
inline constexpr std::size_t kCfgCmdAutoCompress = 1028;    // LONG, 1: compress transfers
inline constexpr std::size_t kCfgCmdCompressK = 1032;       // LONG, threshold in KB (0: always)
inline constexpr std::size_t kCfgCmdOperation = 1036;       // LONG, the sub-command
inline constexpr std::size_t kCfgCmdMode2 = 2736;           // LONG, second mode value of operation 22
// Lock of a request (operation 18): 1 asks that the request as given be
// stored whole in the lock's own write (its lease stamp and the holder's
// notes with the lock, where a second write would follow), 2 that only its
// lease stamp (the field operation 8 copies) be; the library answers 1 in
// the second word when it did.
inline constexpr std::size_t kCfgCmdLockStoresRequest = 1040;   // LONG
inline constexpr std::size_t kCfgCmdLockStoredRequest = 1044;   // LONG
inline constexpr LONG kCfgCmdLockStoresWhole = 1;
inline constexpr LONG kCfgCmdLockStoresLease = 2;

// Kind 79: a folder command.
struct FolderCmd {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lOperation;
    BYTE folderId[488];
    BYTE reserved[1008];
};
static_assert(sizeof(FolderCmd) == 2000);
static_assert(offsetof(FolderCmd, lOperation) == 500);
static_assert(offsetof(FolderCmd, folderId) == 504);

// Kind 80: an object command, sent with an object list to the driver.
struct ObjectCmd {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lOperation;   // 1 and 3 act on the objects sent; 2 reads them back
    BYTE reserved[268];
    VyxErrorBlock errorDesc;
};
static_assert(sizeof(ObjectCmd) == 1632);
static_assert(offsetof(ObjectCmd, lOperation) == 500);
static_assert(offsetof(ObjectCmd, errorDesc) == 772);
// The flags word that opens an object command's reserved area.
inline constexpr std::size_t kObjectCmdFlagsAt = offsetof(ObjectCmd, reserved);
inline constexpr DWORD kObjectCmdFilesTravel = 0x1;   // associated files go with the objects
// A write changes an object only while it is stored: one that another
// session deleted meanwhile fails as not found and is not made again.
inline constexpr DWORD kObjectCmdStoredOnly = 0x2;

// Kind 81: a failure handed to the client's error display.
struct ErrorDisplay {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    VyxErrorBlock errorDesc;
    BYTE reserved[8];
};
static_assert(sizeof(ErrorDisplay) == 1368);
static_assert(offsetof(ErrorDisplay, errorDesc) == 500);
