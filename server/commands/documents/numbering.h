// server/commands/documents/numbering.h — document and revision numbers, and
// the checks that keep documents with the same key properties apart
// (uniqueness and active work-in-progress documents).
//
// Document numbers are drawn from a document-numbering configuration (kind
// 60) under the lock stored inside it: lock, draw, unlock. Several servers
// may draw from one configuration; the stored lock is taken by write, random
// wait and read-back, and on this machine each of those steps is also held
// under a named lock of the configuration, so that two processes can never
// both see the configuration free and both take it. Unlocking stores only
// the counter fields (last number, counts) into the configuration as it is
// stored, never the caller's whole copy.
//
// Revision numbers follow the major and minor schemes of the document's
// class and skip every revision already carried by another document with the
// same key property values (found by a document search).
//
// The add and the check-in call vyxcdtws_docnumberGenerateAndAssign,
// vyxcdtws_revisionnumberGetByDocId, vyxcdtws_documentVerifyUniqueness and
// vyxcdtws_documentVerifyNumOfActiveWips (declared in checkin.h).
#pragma once

#include "server/commands/documents/checkin.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// ---- failures -------------------------------------------------------------------------------

namespace cdtws {

inline constexpr HRESULT kKeyPropertyUnreadable = plat::hresult(0x80044801);   // status, name
inline constexpr HRESULT kKeyPropertyEmpty = plat::hresult(0x80044802);        // name
inline constexpr HRESULT kNoKeyCriteria = plat::hresult(0x80044803);
inline constexpr HRESULT kNoProfile = plat::hresult(0x80044804);
inline constexpr HRESULT kNoSearchCriteria = plat::hresult(0x80044805);
inline constexpr HRESULT kNotTheOnlyMatch = plat::hresult(0x80045101);
inline constexpr HRESULT kTooManyMatches = plat::hresult(0x80045102);
inline constexpr HRESULT kWipLimitReached = plat::hresult(0x80045103);          // limit, count
inline constexpr HRESULT kInvalidNumbering = plat::hresult(0x80045104);
inline constexpr HRESULT kSequenceOverflow = plat::hresult(0x80045105);         // the value
inline constexpr HRESULT kNoFreeRevision = plat::hresult(0x80045106);
inline constexpr HRESULT kNumberingLockPending = plat::hresult(0x80045107);
inline constexpr HRESULT kNumberingLockTimeout = plat::hresult(0x80045108);

// ---- sequence schemes --------------------------------------------------------------------------

// A scheme word: bits 0-3 the sequence type, bits 4-8 the width (0: the
// length of the current value).
enum SequenceType : LONG {
    kSequenceNone = 0,
    kSequenceNumeric = 1,
    kSequenceAlphabetic = 2,
    kSequenceAlphanumeric = 3,
    kSequenceUserDefined = 4,
    kSequenceGuid = 5,
};
inline LONG sequenceType(DWORD scheme) { return static_cast<LONG>(scheme & 0xFu); }
inline LONG sequenceWidth(DWORD scheme) { return static_cast<LONG>((scheme >> 4) & 0x1Fu); }

// Sizes of numbers and revisions (with their NUL).
inline constexpr std::size_t kNumberSize = 65;
inline constexpr std::size_t kRevisionSize = 65;

// ---- the document-numbering configuration (kind 60) --------------------------------------------

inline constexpr DWORD kDocNumberRenameFile = 1u << 4;   // DocNumberCfg::dwBits
inline constexpr DWORD kDocNumberLocked = 1u << 0;       // DocNumberCfg::dwFlags160
inline constexpr std::size_t kDocNumberOwnerSize = 65;   // as stored: 64 characters
// How long a foreign lock may stand before the next owner that sees it twice breaks it.
inline constexpr LONG kDocNumberStaleSeconds = 180;
inline constexpr LONG kDocNumberDefaultAttempts = 500;

// The fields by their meaning.
inline DWORD& numberScheme(DocNumberCfg* c) { return c->dwFlags; }
inline char* numberInitial(DocNumberCfg* c) { return c->achText61; }
inline char* numberPrefix(DocNumberCfg* c) { return c->achText70; }
inline char* numberSuffix(DocNumberCfg* c) { return c->achText71; }
inline char* numberLockUser(DocNumberCfg* c) { return c->achText150; }
inline char* numberLast(DocNumberCfg* c) { return c->achText151; }
inline char* numberLockOwner(DocNumberCfg* c) { return c->achText161; }
inline LONG& numberLockTime(DocNumberCfg* c) { return c->lValue152; }
inline LONG& numberLastCount(DocNumberCfg* c) { return c->lValue153; }
inline LONG& numberTotal(DocNumberCfg* c) { return c->lValue154; }

// ---- the class configuration (kind 9) -------------------------------------------------------

inline constexpr DWORD kClassSearchWithinClass = 1u << 0;   // ClassCfg::dwOptions
inline constexpr DWORD kKeyRequired = 1u << 0;              // ClassKeyProperty::dwFlags
inline constexpr DWORD kKeyRevision = 1u << 1;
inline constexpr LONG kKeyModeWithRevision = 2;             // key-property mode: the revision counts too
inline LONG keyPropertyMode(const ClassCfg* c) { return static_cast<LONG>(c->dwMode & 0x7u); }
inline LONG wipLimit(const ClassCfg* c) { return static_cast<LONG>((c->dwMode >> 3) & 0x7Fu); }
inline const char* classMajorInitial(const ClassCfg* c) { return c->achText744; }
inline const char* classMinorInitial(const ClassCfg* c) { return c->achText1073; }
inline const char* classSeparator(const ClassCfg* c) { return c->achText1330; }
inline const char* classNumberingCfg(const ClassCfg* c) { return c->achText2692; }
inline const char* classNumberProperty(const ClassCfg* c) { return c->achText2757; }

// ---- argument areas of commands 55, 213 and 232 -----------------------------------------------

inline constexpr std::size_t kNumberCmdOptions = 3828;        // BYTE
inline constexpr std::size_t kNumberCmdTemplate = 3832;       // DocId
inline constexpr std::size_t kNumberCmdCount = 4472;          // LONG
inline constexpr std::size_t kNumberCmdCfgName = 4737;        // char[65]
inline constexpr std::size_t kNumberCmdClass = 4802;          // char[65], not read here
inline constexpr std::size_t kNumberCmdProperty = 4867;       // char[65]
inline constexpr BYTE kNumberCmdCreateDocuments = 1u << 0;
inline constexpr BYTE kNumberCmdNameFiles = 1u << 1;

inline constexpr std::size_t kRevisionCmdValue = 3828;        // char[65], the result
inline constexpr std::size_t kRevisionCmdClass = 3893;        // char[65]
inline constexpr std::size_t kRevisionCmdOptions = 3960;      // DWORD
inline constexpr DWORD kRevisionCmdMajor = 1u << 1;
inline constexpr DWORD kRevisionCmdMinor = 1u << 2;

inline constexpr std::size_t kUniqueCmdOptions = 3828;        // BYTE, bit 0: only the document itself
inline constexpr std::size_t kUniqueCmdCount = 3832;          // LONG, the result
inline constexpr std::size_t kUniqueCmdAllowed = 3836;        // LONG
inline constexpr std::size_t kUniqueCmdClass = 3840;          // char[65]

} // namespace cdtws

// ---- sequences -------------------------------------------------------------------------------

// The next value of a sequence, in place (value holds size bytes). Type 5
// gives prefix, a new GUID and suffix. 0, 0x80045104 for no sequence or an
// empty value (value unchanged), 0x80045105 when the value overflows its
// width (the value is then all "0").
HRESULT vyxcdtws_docnumberGenerateNextInSequence(VyxErrorBlock* error, char* value, DWORD size, LONG type, LONG width,
                                                 const char* prefix, const char* suffix);
// The first value of a sequence into value (at least 33 bytes): "0"s and
// "1" (or "A" for an alphabetic sequence), never shorter than two characters.
HRESULT vyxcdtws_revisionnumberGetInitialDefaultValue(char* value, LONG type, LONG width);

// ---- document numbers --------------------------------------------------------------------------

// Draws count numbers from the configuration (which must be locked by the
// caller) and appends each to docIds as a document id whose file name is
// the number; the configuration's last number and counts follow.
HRESULT vyxcdtws_docnumberGetNumber(VyxErrorBlock* error, utlVyxList* docIds, LONG count, DocNumberCfg* cfg,
                                    IVyxDmsLibrary* driver);
// Takes (lock 1) or gives back (lock 0) the configuration's stored lock for
// the owner number (the tick count of the command's start). Taking it makes
// cfg the stored configuration; giving it back stores cfg's last number and
// counts. At most `attempts` tries (500 when 0 or less); 0x80045108 when the
// lock could not be had.
HRESULT vyxcdtws_docnumberLockObject(VyxErrorBlock* error, DocNumberCfg* cfg, DWORD owner, LONG attempts, LONG lock,
                                     IVyxDmsLibrary* driver);

// The same two on the configuration as a common object record (kind 60).
HRESULT vyxcdtws_docnumberGetNumber(VyxErrorBlock* error, utlVyxList* docIds, LONG count, DmObj* cfg,
                                    IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docnumberLockObject(VyxErrorBlock* error, DmObj* cfg, DWORD owner, LONG attempts, LONG lock,
                                     IVyxDmsLibrary* driver);

// ---- revision numbers ----------------------------------------------------------------------

// The next free revision of the document (or of the profile's key property
// values) for its class: next major, next minor or both. revision holds
// kRevisionSize bytes.
HRESULT vyxcdtws_revisionnumberGetNext(VyxErrorBlock* error, char* revision, DocId* docId, DmObj* profile,
                                       const char* className, LONG major, LONG minor, LONG reserved,
                                       IVyxDmsLibrary* driver);
HRESULT vyxcdtws_revisionnumberGetNextByStandard(VyxErrorBlock* error, char* revision, DocId* docId, DmObj* profile,
                                                 const ClassCfg* cls, const char* classProperty, LONG major,
                                                 LONG minor, IVyxDmsLibrary* driver);
// A user-defined scheme: nothing is generated. Always 0.
HRESULT vyxcdtws_revisionnumberGetNextByUserDefined(VyxErrorBlock* error, char* revision);
// The candidate after revision (in place, kRevisionSize bytes) by the
// class's schemes.
HRESULT vyxcdtws_revisionnumberBuildNext(VyxErrorBlock* error, char* revision, LONG reserved, DmObj* profile,
                                         const ClassCfg* cls, LONG major, LONG minor, IVyxDmsLibrary* driver);

// ---- document counts -------------------------------------------------------------------------

// Runs the document search (its criteria list must not be empty) through the
// driver's search command, under the administrator session when a user is
// given; *count is the number of documents found, whose ids land in docIds
// when it is given (replacing what it held).
HRESULT vyxcdtws_documentGetHitsBySearchCriteria(LONG* count, utlVyxList* docIds, VyxSearch* search,
                                                 const char* adminUser, const char* adminPassword,
                                                 IVyxDmsLibrary* driver);

// ---- what the numbering and the checks share ------------------------------------------------

namespace cdtws {

// The settings of the library configuration that the document searches use.
struct LibrarySettings {
    std::string classProperty;
    std::string stateProperty;
    std::string adminUser;       // empty unless searches run as the administrator
    std::string adminPassword;
};
LibrarySettings librarySettings(IVyxDmsLibrary* driver);

// Property = value criteria of a document search, joined by "and".
using Criteria = std::vector<std::pair<std::string, std::string>>;

// Which key properties of a class take part, and how.
struct KeyRules {
    bool withRevision = false;       // the revision property takes part
    bool revisionRequired = false;   // ... and must have a value
    bool emptyValues = false;        // an empty value is a criterion too
};
// The criteria of the class's key properties from the profile's values;
// the revision property's name into revisionProperty when given. 0, or
// 0x80044801 / 0x80044802 with the error block filled.
HRESULT keyCriteria(VyxErrorBlock* error, Criteria* criteria, std::string* revisionProperty, const ClassCfg* cls,
                    DmObj* profile, const KeyRules& rules);
// Counts the documents that meet every criterion (ids into docIds when
// given), as the library settings say (the administrator's session).
HRESULT countDocuments(LONG* count, utlVyxList* docIds, const Criteria& criteria, const LibrarySettings& library,
                       IVyxDmsLibrary* driver);

} // namespace cdtws
