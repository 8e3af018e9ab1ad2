// viewer/overlays/ovfile.h — the overlay file: annotations kept as named
// blocks of structured-field records between a Begin Document and an End
// Document record, with one block of default attributes.
//
// CFileObject holds the file's bytes while it is open. A file opened to be
// read is opened read-only. Every change (an object written, removed or
// renamed, the defaults block, the End Document record of a new file) is
// written whole to a temporary file in the same folder, synced and renamed
// over the file, so a failure at any point leaves the old file as it was.
//
// The TLFile functions are the file object's C interface, looked up by name
// in this library; a handle is the 32-bit id of a live file object, and a
// handle that names none is refused.
#pragma once

#include "platform/export.h"
#include "viewer/overlays/ovrecords.h"
#include "viewer/overlays/ovsfields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzov {

class CqzOvBase;
class COvHost;

// The block of default attributes: a No Operation record starting with this name.
inline constexpr char kDefaultsBlockName[] = "qzOvDefaultsData";
inline constexpr std::size_t kDefaultsNameSize = 16;
inline constexpr std::size_t kBeginDocumentSize = sizeof(sf::kBeginDocumentRecord);
// The kind byte of an object header to the factory's type code; 0 for none.
std::uint16_t typeCodeOfKind(std::uint8_t kind) noexcept;
// Format codes of the object header.
std::uint16_t formatCodeOfVersion(std::uint32_t version) noexcept;
std::uint32_t versionOfFormatCode(std::uint16_t formatCode) noexcept;

class CFileObject {
public:
    CFileObject();
    ~CFileObject();
    CFileObject(const CFileObject&) = delete;
    CFileObject& operator=(const CFileObject&) = delete;

    static CFileObject* fromHandle(std::uint32_t handle) noexcept;
    std::uint32_t handle() const noexcept { return handle_; }

    // ---- file ----
    bool Open(const char* path, bool reading);
    // 0 when no file was open or its last change could not be saved.
    int Close();
    bool isOpen() const noexcept { return open_; }
    bool reading() const noexcept { return reading_; }
    const std::string& path() const noexcept { return path_; }

    // ---- defaults block ----
    int BeginDefaults();
    int EndDefaults(bool commit);

    // ---- image and objects ----
    int BeginImage(std::int32_t imageNumber, std::int32_t width, std::int32_t height, bool imageLevel,
                   std::int32_t xDpi, std::int32_t yDpi);
    int EndImage();
    // A new annotation of the named block, made for the manager and owned
    // by the caller; null when the block is missing or damaged.
    CqzOvBase* ReadObject(std::string_view name, COvHost* manager);
    int WriteObject(std::string_view name, CqzOvBase* annotation);
    int EndObject(bool commit);
    int RemoveObject(std::string_view name);
    int RenameObject(std::string_view oldName, std::string_view newName);
    // Names joined with '|', with the image numbers behind them when asked.
    bool ListNames(bool withImageNumbers, std::string& list);
    int ObjVersion(std::uint32_t* version);
    int ObjType(std::uint16_t* type);
    int ObjData(QzOvAttributes* record, bool raw);
    int ImgVersion(std::uint32_t* version);
    int ImgSize(std::int32_t* width, std::int32_t* height);
    bool imageLevel() const noexcept { return imageLevel_; }
    bool imageOpen() const noexcept { return imageNumber_ != -1; }
    std::int32_t imageNumber() const noexcept { return imageNumber_; }
    std::int32_t xResolution() const noexcept { return xDpi_; }
    std::int32_t yResolution() const noexcept { return yDpi_; }
    CqzOvBase* currentObject() const noexcept { return current_; }

    // ---- positioned transfer ----
    std::int64_t position() const noexcept { return open_ ? std::int64_t(pos_) : -1; }
    bool SetPosition(std::int64_t offset);
    // Reads (read mode) or writes (write mode) at the position.
    bool SeqData(plat::BYTE* buffer, std::size_t count);

    // ---- record transfer, for the annotations' structured fields ----
    // Write mode: writes the record. Read mode: reads as many bytes into it
    // and checks that they carry the same identifier.
    bool TransferRecord(plat::BYTE* record, std::size_t length);
    bool TransferFixed(const plat::BYTE* templ, std::size_t length);
    // Read mode: a whole record of that identifier, introducer included.
    bool ReadVariableRecord(std::uint16_t id, std::vector<plat::BYTE>& record);
    // Writes bytes at the position; refuses a record over 65535 bytes.
    bool WriteRecord(const std::vector<plat::BYTE>& record);
    // An attribute record in its raw little-endian form at the position.
    bool TransferRawAttributes(QzOvAttributes& record);

private:
    int scan(std::uint16_t target, std::uint16_t second, std::size_t& length);
    int findBlock(std::string_view name, std::size_t& blockOffset);
    bool blockEnd(std::size_t behindBeginPage, std::size_t& end);
    bool save();
    void ensureEndDocument();
    std::size_t endDocumentOffset() const;
    void detach();
    bool writeAt(const plat::BYTE* bytes, std::size_t count);

    std::uint32_t handle_ = 0;
    bool open_ = false;
    bool reading_ = true;
    bool dirty_ = false;
    std::string path_;
    std::vector<plat::BYTE> bytes_;
    std::size_t pos_ = 0;
    bool defaultsOpen_ = false;
    std::int64_t defaultsOffset_ = -1;
    std::int32_t imageNumber_ = -1;
    std::int32_t imageWidth_ = 0;
    std::int32_t imageHeight_ = 0;
    bool imageLevel_ = false;
    std::int32_t xDpi_ = 0;
    std::int32_t yDpi_ = 0;
    CqzOvBase* current_ = nullptr;
    std::string currentName_;
    std::int64_t replaceOffset_ = -1;   // the block a written object replaces
    std::size_t replaceLength_ = 0;
    std::size_t savedPos_ = 0;
};

// Writes bytes to a temporary file beside path, syncs it and renames it
// over path; false leaves path as it was.
bool replaceFileContents(const std::string& path, const std::vector<plat::BYTE>& bytes);

} // namespace qzov

typedef std::uint32_t TLFILE_HANDLE;

extern "C" {
QAN_EXPORT TLFILE_HANDLE TLFileOpen(const char* path, std::int32_t reading);
QAN_EXPORT std::int32_t TLFileBeginDefaults(TLFILE_HANDLE file);
QAN_EXPORT std::int32_t TLFileEndDefaults(TLFILE_HANDLE file, std::int32_t commit);
QAN_EXPORT std::int32_t TLFileBeginImage(TLFILE_HANDLE file, std::int32_t image, std::int32_t width,
                                         std::int32_t height, std::int32_t imageLevel, std::int32_t xDpi,
                                         std::int32_t yDpi);
QAN_EXPORT std::int32_t TLFileEndImage(TLFILE_HANDLE file, std::int32_t ignored);
QAN_EXPORT std::int32_t TLFileEndObject(TLFILE_HANDLE file, std::int32_t commit);
QAN_EXPORT std::int32_t TLFileSeqData(TLFILE_HANDLE file, void* buffer, std::int32_t count);
QAN_EXPORT std::int32_t TLFileRemoveObject(TLFILE_HANDLE file, const char* name);
QAN_EXPORT std::int32_t TLFileRenameObject(TLFILE_HANDLE file, const char* oldName, const char* newName);
// The list is copied only into a buffer of *size bytes that takes it whole;
// without a buffer *size receives the length it needs.
QAN_EXPORT std::int32_t TLFileEnumObjects(TLFILE_HANDLE file, char* buffer, std::uint32_t* size);
QAN_EXPORT std::int32_t TLFileImgListNames(TLFILE_HANDLE file, char* buffer, std::uint32_t* size);
QAN_EXPORT std::int32_t TLFileImgVersion(TLFILE_HANDLE file, std::uint32_t* version);
QAN_EXPORT std::int32_t TLFileImgSize(TLFILE_HANDLE file, std::int32_t* width, std::int32_t* height);
QAN_EXPORT std::int32_t TLFileObjVersion(TLFILE_HANDLE file, std::uint32_t* version);
QAN_EXPORT std::int32_t TLFileObjType(TLFILE_HANDLE file, std::uint16_t* type);
QAN_EXPORT std::int32_t TLFileObjData(TLFILE_HANDLE file, qzov::QzOvAttributes* record, std::int32_t raw);
QAN_EXPORT std::int32_t TLFileGetPointer(TLFILE_HANDLE file);
QAN_EXPORT std::int32_t TLFileSetPointer(TLFILE_HANDLE file, std::int32_t offset);
QAN_EXPORT std::int32_t TLFileClose(TLFILE_HANDLE file);
// Frees a handle made by TLFileOpen (closing its file first).
QAN_EXPORT std::int32_t TLFileDelete(TLFILE_HANDLE file);
} // extern "C"
