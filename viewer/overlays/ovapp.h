// viewer/overlays/ovapp.h — the overlay library's process-wide state: the
// settings of "lumoview.ini", the language library, the error records, the
// binding of the object-file functions, the write version, the factory of
// annotation kinds, one default annotation per kind, the stamps and the
// custom colours; and the transfer of defaults, stamps and colours to a
// defaults file (a compound file, or an object file once bound).
//
// Kinds: each kind's module registers its maker (registerOvKind, usually from
// a static object in its own source file). A type code without a registered
// maker is made as a plain annotation of that code with the base class's
// behaviour, so the library works before every kind is there.
#pragma once

#include "viewer/overlays/ovbase.h"

#include "platform/module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::gdi {
class Dc;
}

namespace qzov {

// ---- error records ----

struct OvErrorRecord {
    std::int32_t code = 0;          // 0 none; also the id of its message text
    std::uint16_t severity = 0;     // 0 none, 1 information, 2 error
    std::string text;               // what the last error-string call built
    std::vector<std::pair<std::int32_t, std::string>> details;   // one detail text per code
    const COvHost* manager = nullptr;   // null for the library's record
};

inline constexpr std::uint16_t kSeverityNone = 0;
inline constexpr std::uint16_t kSeverityInformation = 1;
inline constexpr std::uint16_t kSeverityError = 2;

class CqzOvErrorList {
public:
    CqzOvErrorList();

    OvErrorRecord& libraryRecord() noexcept { return library_; }
    // The record of a manager; null when it has none.
    OvErrorRecord* find(const COvHost* manager) noexcept;
    void add(const COvHost* manager);
    void remove(const COvHost* manager) noexcept;
    // The record a handle selects: the manager's own for a live manager that
    // has one, else the library's.
    OvErrorRecord& select(const COvHost* manager) noexcept;
    void clear(const COvHost* manager) noexcept;
    // Severity 0 with a non-zero code stores 2; a detail id of 0 adds no text.
    void record(const COvHost* manager, std::int32_t code, int detailId, std::uint16_t severity = 0);
    void recordText(const COvHost* manager, std::int32_t code, const std::string& detail,
                    std::uint16_t severity = 0);
    // The message text of a code: its resource string, and after two line
    // breaks its detail text. Points into the record's text buffer.
    const char* errorString(const COvHost* manager, std::int32_t code);

private:
    OvErrorRecord library_;
    std::vector<OvErrorRecord> managers_;
};

// ---- kinds ----

using OvKindMaker = CqzOvBase* (*)();

struct OvKindInfo {
    std::uint16_t typeCode;
    bool createdByDragging;
    int creationFailureTextId;
};
// The ten kinds in type-code order.
const OvKindInfo* ovKindInfo(std::uint16_t typeCode) noexcept;
// Returns the maker it replaces.
OvKindMaker registerOvKind(std::uint16_t typeCode, OvKindMaker maker) noexcept;
// A new annotation of the kind, without a manager; null for an unknown code.
CqzOvBase* constructOvKind(std::uint16_t typeCode);

// ---- the object-file entry table ----

enum OvFileEntry : int {
    kTLFileOpen,
    kTLFileBeginDefaults,
    kTLFileEndDefaults,
    kTLFileBeginImage,
    kTLFileEndImage,
    kTLFileEndObject,
    kTLFileSeqData,
    kTLFileRemoveObject,
    kTLFileRenameObject,
    kTLFileEnumObjects,
    kTLFileImgListNames,
    kTLFileImgVersion,
    kTLFileImgSize,
    kTLFileObjVersion,
    kTLFileObjType,
    kTLFileObjData,
    kTLFileGetPointer,
    kTLFileSetPointer,
    kTLFileClose,
    kOvFileEntryCount
};
extern const char* const kOvFileEntryNames[kOvFileEntryCount];

// ---- resource ids ----

inline constexpr int kIdComposedOpen = 842;
inline constexpr int kIdComposedClose = 843;
inline constexpr int kIdFileErrorText = 844;
inline constexpr int kIdMakeDefaultDetail = 851;
inline constexpr int kIdDefaultsRead = 834;
inline constexpr int kIdDefaultsWrite = 835;
inline constexpr int kIdDefaultsStream = 877;
inline constexpr int kIdDefaultsStorage = 878;
inline constexpr int kIdReservedHeader = 879;
inline constexpr int kIdPageStorageFormat = 895;
inline constexpr int kIdHelpFile = 1165;

// ---- errors of the library state ----

inline constexpr int kErrInvalidManager = 1;
inline constexpr int kErrUnknownType = 3;
inline constexpr int kErrCannotMake = 6;
inline constexpr int kErrBadArgument = 8;
inline constexpr int kErrDefaultsRead = 13;
inline constexpr int kErrDefaultsWrite = 14;
inline constexpr int kErrDefaultsFile = 15;
inline constexpr int kErrDefaultsStorage = 16;
inline constexpr int kErrDefaultsStream = 17;
inline constexpr int kErrUserDataAlloc = 27;
inline constexpr int kErrDefaultsVersion = 31;
inline constexpr int kErrBadVersion = 34;
inline constexpr int kErrObjectFileOpen = 44;

// "MinimumNoteFontSize" to the minimum note font height.
std::int32_t ovMinimumNoteFontHeight(int points) noexcept;
// A language code usable in a library name: 1 to 8 ASCII letters.
bool isOvLanguageTag(std::string_view tag) noexcept;

class CqzOvApp {
public:
    CqzOvApp();
    ~CqzOvApp();
    CqzOvApp(const CqzOvApp&) = delete;
    CqzOvApp& operator=(const CqzOvApp&) = delete;

    // ---- device-context guard ----
    bool SaveDc(plat::gdi::Dc* dc);
    void RestoreDc();

    // ---- file names ----
    std::string objectFileName;
    std::string defaultsFileName;
    bool SetDefaultsFileName(const char* path);   // error 8 and false for a null path

    // ---- object-file functions ----
    // Binds once; the library is in object-file mode from then on.
    int BindObjectFileFunctions();
    bool objectFileMode() const noexcept { return boundModule_.id != 0; }
    void* fileEntry(OvFileEntry entry) const noexcept { return fileEntries_[entry]; }

    // ---- version ----
    std::uint32_t writeVersion() const noexcept { return writeVersion_; }
    // Error 34 in the library record, and false, for another version.
    bool SetVersion(std::uint32_t version);

    // ---- the factory ----
    // Null on failure, with the error recorded; the drag flag receives the
    // kind's "created by dragging".
    CqzOvBase* MakeAnnotation(COvHost* manager, std::uint32_t typeCode, int detailId, int* dragFlag);
    CqzOvBase* FindDefault(std::uint32_t typeCode);
    int MakeDefaultFrom(COvHost* manager, CqzOvBase* annotation);
    // The first stamp and one default per kind, for a new manager.
    bool PrepareForManager(COvHost* manager);
    const std::vector<std::unique_ptr<CqzOvBase>>& defaults() const noexcept { return defaults_; }
    const std::vector<std::unique_ptr<CqzOvBase>>& stamps() const noexcept { return stamps_; }
    std::vector<COLORREF>& customColours() noexcept { return customColours_; }
    // Deletes the stamp of the list at index; false when there is none.
    bool RemoveStamp(std::size_t index);
    // Library reset between tests: no defaults, stamps or colours.
    void ForgetDefaults() noexcept;

    // ---- defaults transfer ----
    int LoadDefaults(const char* path, const char* language);
    int SaveDefaults(const char* path);

    // ---- record buffers of an attribute record ----
    static void AllocateRecordBuffers(QzOvAttributes& record);
    static void FreeRecordBuffers(QzOvAttributes& record);

    // ---- language library and settings ----
    bool LoadResources(const char* language);
    bool LoadString(int id, std::string& text) const;
    std::string String(int id) const;
    plat::ModuleHandle resources() const noexcept { return resources_; }
    void ReadSettings();
    const std::string& helpFilePath() const noexcept { return helpFile_; }

    CqzOvErrorList errors;
    std::int32_t preferSelected = 1;
    std::int32_t lastDefaultIndex = -1;
    std::int32_t currentStampIndex = -1;
    std::int32_t makeTransparentWhite = 0;
    std::int32_t minimumNoteFontHeight = 0;
    std::int32_t transparentStickyNotes = 0;

private:
    bool ReadDefaults(const char* path);
    bool WriteDefaults(const char* path);
    bool TransferCompound(const char* path, bool reading);
    bool TransferObjectFile(bool reading);
    void PurgeLists();

    plat::gdi::Dc* guardedDc_ = nullptr;
    int guardedState_ = 0;
    void* fileEntries_[kOvFileEntryCount] = {};
    std::uint32_t writeVersion_ = kOvVersion20022;
    std::vector<std::unique_ptr<CqzOvBase>> defaults_;
    std::vector<std::unique_ptr<CqzOvBase>> stamps_;
    std::vector<COLORREF> customColours_;
    std::int32_t bindingCount_ = 0;
    plat::ModuleHandle boundModule_;
    plat::ModuleHandle resources_;
    std::string helpFile_;
};

// The library's one state object.
CqzOvApp& ovApp();

} // namespace qzov
