// viewer/overlays/ovfile.cpp — the overlay file object and its C interface.
#include "viewer/overlays/ovfile.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/ovconvert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qzov {

using sf::Byte;

namespace {

// ReadObject accepts an object header only when its length field equals this size exactly, so a
// change to the template makes files written before it unreadable here.
constexpr std::size_t kObjectHeaderSize = sizeof(sf::kObjectHeaderTemplate);
// The introducer plus the 8-byte name. A Begin Page record may be longer, and readers step over it
// by its own length field.
constexpr std::size_t kBeginPageSize = 16;
constexpr std::size_t kNameSize = 8;
// The introducer and the block name, the part in front of the payload. BeginDefaults in reading
// mode puts the position right behind it.
constexpr std::size_t kDefaultsIntroducer = sf::kIntroducerSize + kDefaultsNameSize;

struct KindType {
    std::uint8_t kind;
    std::uint16_t type;
};
// Links the kind byte stored at offset 30 of an object header to the type code. A kind that is not
// listed maps to 0, which ReadObject takes as a failure.
constexpr KindType kKindTypes[] = {{1, kOvNote},  {3, kOvHighlight}, {10, kOvArrow}, {11, kOvEllipse}, {12, kOvRectangle},
                                   {13, kOvLine}, {14, kOvText},     {15, kOvStamp}, {16, kOvPen}};

// The mutex and the map are function-local statics, so they exist from their first use, even when
// that use comes during static initialisation.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::uint32_t, CFileObject*>& registry()
{
    static std::map<std::uint32_t, CFileObject*> r;
    return r;
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed because tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The stored 8 bytes of a name, up to the first 0 byte.
std::string storedName(const Byte* p)
{
    const char* s = reinterpret_cast<const char*>(p);
    // A name that fills all 8 bytes has no terminator, so the search for it has to be bounded.
    return std::string(s, strnlen(s, kNameSize));
}

// The bytes are collected in a local vector and handed over after a complete read. On failure out
// keeps what it held, which in Open is an empty vector.
bool readWholeFile(const std::string& path, std::vector<Byte>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<Byte> bytes;
    Byte chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (ok)
        out = std::move(bytes);
    return ok;
}

} // namespace

std::uint16_t typeCodeOfKind(std::uint8_t kind) noexcept
{
    for (const KindType& k : kKindTypes)
        if (k.kind == kind)
            return k.type;
    return 0;
}

// Not a full round trip: version 20022 becomes code 1 and comes back, any other version becomes
// 0x00FF and comes back as 0.
std::uint16_t formatCodeOfVersion(std::uint32_t version) noexcept { return version == kOvVersion20022 ? 1 : 0x00FF; }
std::uint32_t versionOfFormatCode(std::uint16_t code) noexcept { return code == 1 ? kOvVersion20022 : 0; }

// Writes a temporary file and renames it over the target, so the path leads to the complete old or
// the complete new contents. The temporary file lies in the same folder because rename cannot
// cross file systems: "a/b.img" is written as "a/.b.img." plus six characters chosen by mkstemp.
bool replaceFileContents(const std::string& path, const std::vector<Byte>& bytes)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A rename needs write permission on the folder, not on the file it replaces, so the file's
    // own permission has to be asked for separately.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return false;   // a read-only file stays as it is
    // Replaces the six X in temp itself, so from here temp holds the real name that rename and
    // unlink need.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as a failure, as the loop would otherwise never end.
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    if (ok) {
        // mkstemp creates the file for its owner alone, so the mode has to be set: that of the
        // replaced file, or what a newly created file would get.
        mode_t mode = 0644;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            // The mask can be read only by setting it, so it is set to 0 and put back at once.
            // With a mask of 022 a new file gets 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        // The data is flushed before the rename. Otherwise a crash could leave the new name on
        // contents that never reached the disk.
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    }
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable. A failure here is not reported, because
    // the new contents are already in place under the path.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// ---- the file object ----

CFileObject::CFileObject()
{
    // The lock covers the counter as well as the map, so two objects made at the same time cannot
    // get the same handle.
    std::lock_guard lock(registryMutex());
    static std::uint32_t next = 0;
    do {
        // After 0xFFFFFFFF the counter wraps to 0, which is skipped because TLFileOpen returns 0
        // for failure. Handles still in use are skipped too.
        handle_ = ++next;
    } while (handle_ == 0 || registry().count(handle_));
    registry()[handle_] = this;
}

CFileObject::~CFileObject()
{
    // Runs before the lock is taken, so a last save does not hold up other handles. Its result is
    // lost here; whoever needs it calls Close first.
    Close();
    std::lock_guard lock(registryMutex());
    registry().erase(handle_);
}

// The lock covers the lookup alone. The caller has to see to it that the object is not deleted
// while the pointer is in use.
CFileObject* CFileObject::fromHandle(std::uint32_t handle) noexcept
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(handle);
    return it == registry().end() ? nullptr : it->second;
}

// Reading needs an existing file that starts with the Begin Document introducer. Writing creates
// the file if needed, adds a missing End Document record and saves such changes at once, so a path
// that cannot be written fails here and not at the first object.
bool CFileObject::Open(const char* path, bool reading)
{
    if (open_)
        Close();
    if (!path || !*path)
        return false;
    std::vector<Byte> bytes;
    const bool exists = readWholeFile(path, bytes);
    const bool framed = bytes.size() >= sf::kIntroducerSize &&
                        std::equal(bytes.begin(), bytes.begin() + sf::kIntroducerSize, sf::kBeginDocumentRecord);
    if (reading) {
        if (!exists || !framed)
            return false;
    } else {
        if (exists && ::access(path, W_OK) != 0)
            return false;
        bool changed = !exists;
        if (!framed || bytes.size() < kBeginDocumentSize) {
            // The copy below overwrites and does not extend, so an empty or short buffer is first
            // grown with zeros.
            if (bytes.size() < kBeginDocumentSize)
                bytes.resize(kBeginDocumentSize);
            std::copy(std::begin(sf::kBeginDocumentRecord), std::end(sf::kBeginDocumentRecord), bytes.begin());
            changed = true;
        }
        bytes_ = std::move(bytes);
        path_ = path;
        // The minimum size keeps the last introducer from overlapping the Begin Document record
        // when the end is compared.
        if (bytes_.size() < kBeginDocumentSize + sf::kIntroducerSize ||
            !std::equal(bytes_.end() - sf::kIntroducerSize, bytes_.end(), sf::kEndDocumentRecord)) {
            bytes_.insert(bytes_.end(), std::begin(sf::kEndDocumentRecord), std::end(sf::kEndDocumentRecord));
            changed = true;
        }
        // On success memory and disk agree, so dirty_ stays unset. On failure the object is left
        // closed, with no bytes and no path.
        if (changed && !replaceFileContents(path_, bytes_)) {
            bytes_.clear();
            path_.clear();
            return false;
        }
    }
    if (reading) {
        bytes_ = std::move(bytes);
        path_ = path;
    }
    reading_ = reading;
    open_ = true;
    pos_ = kBeginDocumentSize;
    return true;
}

// Ends whatever is still open without committing it, then writes unsaved bytes. Returns 0 when the
// file was not open, when the save failed, or when a file opened for reading does not end with an
// End Document record. The object stays registered and can be opened again.
int CFileObject::Close()
{
    if (!open_)
        return 0;
    // These steps come before open_ is cleared, because EndImage does nothing on a closed file. In
    // writing mode EndDefaults also saves.
    if (current_)
        EndObject(false);
    if (imageOpen())
        EndImage();
    if (defaultsOpen_)
        EndDefaults(false);
    int result = 1;
    if (!reading_) {
        ensureEndDocument();
        if (dirty_ && !save())
            result = 0;
    } else {
        result = bytes_.size() >= sf::kIntroducerSize &&
                         std::equal(bytes_.end() - sf::kIntroducerSize, bytes_.end(), sf::kEndDocumentRecord)
                     ? 1
                     : 0;
    }
    open_ = false;
    dirty_ = false;
    bytes_.clear();
    path_.clear();
    pos_ = 0;
    return result;
}

bool CFileObject::save()
{
    if (!replaceFileContents(path_, bytes_))
        return false;
    dirty_ = false;
    return true;
}

// Where new blocks go: the offset of the closing End Document record, or the size of the bytes
// when there is none. A 100-byte file that ends with an 8-byte record gives 92.
std::size_t CFileObject::endDocumentOffset() const
{
    if (bytes_.size() >= kBeginDocumentSize + sf::kIntroducerSize &&
        std::equal(bytes_.end() - sf::kIntroducerSize, bytes_.end(), sf::kEndDocumentRecord))
        return bytes_.size() - sf::kIntroducerSize;
    return bytes_.size();
}

void CFileObject::ensureEndDocument()
{
    // An offset equal to the size means that the record is absent, so a second call adds nothing.
    if (endDocumentOffset() == bytes_.size()) {
        bytes_.insert(bytes_.end(), std::begin(sf::kEndDocumentRecord), std::end(sf::kEndDocumentRecord));
        dirty_ = true;
    }
}

// An offset equal to the size is allowed; a write there appends.
bool CFileObject::SetPosition(std::int64_t offset)
{
    if (!open_ || offset < 0 || std::uint64_t(offset) > bytes_.size())
        return false;
    pos_ = std::size_t(offset);
    return true;
}

// Overwrites from the position on and grows the buffer when needed; it does not insert. Code that
// puts bytes in the middle has to cut off the tail first, as EndObject does. Nothing reaches the
// disk until save.
bool CFileObject::writeAt(const Byte* bytes, std::size_t count)
{
    if (pos_ + count > bytes_.size())
        bytes_.resize(pos_ + count);
    std::memcpy(bytes_.data() + pos_, bytes, count);
    pos_ += count;
    dirty_ = true;
    return true;
}

// The direction follows the mode in which the file was opened: the buffer is the source when
// writing and the target when reading. A read past the end fails as a whole and leaves the
// position alone.
bool CFileObject::SeqData(Byte* buffer, std::size_t count)
{
    if (!open_ || (!buffer && count))
        return false;
    if (!reading_)
        return writeAt(buffer, count);
    if (pos_ + count > bytes_.size())
        return false;
    std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return true;
}

// Walks from record to record by the big-endian length field, which counts the introducer too: a
// record at 16 with length 24 is followed by one at 40. Returns 1 for target and 2 for second with
// pos_ on the record, 0 at the end and -1 for a malformed record, both with pos_ restored. The
// found length may still reach past the end of the bytes, so callers check it.
int CFileObject::scan(std::uint16_t target, std::uint16_t second, std::size_t& length)
{
    const std::size_t start = pos_;
    for (;;) {
        if (pos_ + sf::kIntroducerSize > bytes_.size()) {
            pos_ = start;
            return 0;
        }
        const Byte* p = bytes_.data() + pos_;
        const std::size_t len = sf::getBe16(p);
        // A length below the introducer size would make the walk stand still or land inside a
        // record.
        if (len < sf::kIntroducerSize || p[2] != sf::kClassCode) {
            pos_ = start;
            return -1;
        }
        const std::uint16_t id = sf::getBe16(p + 3);
        if (id == target || (second && id == second)) {
            length = len;
            return id == target ? 1 : 2;
        }
        // Tested after the wanted ids, so the End Document record itself could be searched for.
        if (id == sf::kEndDocument) {
            pos_ = start;
            return 0;
        }
        pos_ += len;
    }
}

// Returns 1 with blockOffset on the Begin Page record and pos_ behind its name, 0 when the name is
// not found, and -1 when no image is open or a defaults block is. The first match wins. savedPos_
// keeps the earlier position, and after a 1 it is up to the caller to go back to it.
int CFileObject::findBlock(std::string_view name, std::size_t& blockOffset)
{
    if (!open_ || defaultsOpen_ || !imageOpen())
        return -1;
    savedPos_ = pos_;
    pos_ = kBeginDocumentSize;
    std::size_t len = 0;
    for (;;) {
        const int found = scan(sf::kBeginPage, 0, len);
        if (found != 1)
            break;
        if (len < kBeginPageSize || pos_ + kBeginPageSize > bytes_.size())
            break;
        if (equalsIgnoringCase(storedName(bytes_.data() + pos_ + sf::kIntroducerSize), name)) {
            blockOffset = pos_;
            pos_ += kBeginPageSize;
            return 1;
        }
        pos_ += len;
    }
    pos_ = savedPos_;
    return 0;
}

// Sets end to the first byte behind the End Page record and leaves pos_ as it was. False when
// there is no End Page or it is cut off by the end of the bytes.
bool CFileObject::blockEnd(std::size_t behindBeginPage, std::size_t& end)
{
    const std::size_t kept = pos_;
    pos_ = behindBeginPage;
    std::size_t len = 0;
    const bool found = scan(sf::kEndPage, 0, len) == 1;
    if (found)
        end = pos_ + len;
    pos_ = kept;
    return found && end <= bytes_.size();
}

// ---- defaults ----

int CFileObject::BeginDefaults()
{
    if (!open_ || defaultsOpen_)
        return 0;
    // Defaults and images exclude each other: BeginImage and findBlock refuse while defaultsOpen_
    // is set.
    if (imageOpen())
        EndImage();
    detach();
    const std::size_t start = pos_;
    pos_ = kBeginDocumentSize;
    std::size_t len = 0;
    bool found = false;
    std::size_t at = 0;
    // Object headers are No Operation records as well, so the block name decides which record is
    // the defaults block.
    while (scan(sf::kNoOperation, 0, len) == 1) {
        // A block without payload is not recognised, which matches EndDefaults, where such a block
        // is not kept.
        if (len > kDefaultsIntroducer && pos_ + kDefaultsIntroducer <= bytes_.size() &&
            std::memcmp(bytes_.data() + pos_ + sf::kIntroducerSize, kDefaultsBlockName, kDefaultsNameSize) == 0) {
            found = true;
            at = pos_;
            break;
        }
        pos_ += len;
    }
    if (reading_) {
        if (!found) {
            pos_ = start;
            return 0;
        }
        // Behind the name, so that SeqData or a raw ObjData reads the payload next.
        pos_ = at + kDefaultsIntroducer;
        defaultsOffset_ = std::int64_t(at);
        defaultsOpen_ = true;
        return 1;
    }
    // The old block goes now, not at the end, so EndDefaults(false) leaves the file without
    // defaults. The end is capped because the last record may claim more bytes than there are.
    if (found)
        bytes_.erase(bytes_.begin() + std::ptrdiff_t(at),
                     bytes_.begin() + std::ptrdiff_t(std::min(at + len, bytes_.size())));
    // The block goes where the End Document record was; it comes back at the end.
    bytes_.resize(endDocumentOffset());
    pos_ = bytes_.size();
    defaultsOffset_ = std::int64_t(pos_);
    // The first two bytes are the length field, a placeholder until EndDefaults knows the size of
    // the payload.
    const Byte introducer[8] = {0x00, 0x08, 0xD3, 0xEE, 0xEE, 0x00, 0x00, 0x00};
    writeAt(introducer, sizeof introducer);
    writeAt(reinterpret_cast<const Byte*>(kDefaultsBlockName), kDefaultsNameSize);
    defaultsOpen_ = true;
    return 1;
}

// Returns 1 when the outcome asked for is on disk: 0 follows a failed save, and also a commit
// whose block had to be dropped.
int CFileObject::EndDefaults(bool commit)
{
    if (!defaultsOpen_)
        return 0;
    defaultsOpen_ = false;
    const std::size_t offset = std::size_t(defaultsOffset_);
    defaultsOffset_ = -1;
    if (reading_)
        return 1;
    // The block ends where the position stands. Started at 100 with pos_ at 156, it is 56 bytes
    // long, introducer and name included. Moving the position back before this call shortens it.
    const std::size_t length = pos_ >= offset ? pos_ - offset : 0;
    // A block that would not be found again, or whose length does not fit
    // its field, is dropped instead of being left with a wrong length.
    const bool keep = commit && length > kDefaultsIntroducer && length <= sf::kMaxRecordLength;
    bytes_.resize(keep ? offset + length : offset);
    if (keep)
        sf::putBe16(bytes_.data() + offset, std::uint32_t(length));
    ensureEndDocument();
    dirty_ = true;
    // In front of the End Document record, which ensureEndDocument has just made sure of.
    pos_ = bytes_.size() - sf::kIntroducerSize;
    return save() && (keep || !commit) ? 1 : 0;
}

// ---- images and objects ----

int CFileObject::BeginImage(std::int32_t image, std::int32_t width, std::int32_t height, bool level,
                            std::int32_t xDpi, std::int32_t yDpi)
{
    // -1 is what EndImage stores for no image, so it cannot serve as an image number.
    if (!open_ || defaultsOpen_ || current_ || image == -1 || imageOpen())
        return 0;
    imageNumber_ = image;
    imageLevel_ = level;
    xDpi_ = xDpi;
    yDpi_ = yDpi;
    // At image level the size is not taken from here; a writer hands it over through ImgSize.
    if (!level) {
        imageWidth_ = width;
        imageHeight_ = height;
    }
    return 1;
}

int CFileObject::EndImage()
{
    if (!open_ || !imageOpen())
        return 0;
    if (current_)
        EndObject(false);
    imageNumber_ = -1;
    imageWidth_ = imageHeight_ = 0;
    imageLevel_ = false;
    return 1;
}

// Lets go of the annotation without deleting it. Its owner may have destroyed it meanwhile, so
// isLive is asked before the pointer is used. Clearing the replace range keeps the next object
// from overwriting this one's block.
void CFileObject::detach()
{
    if (current_ && CqzOvBase::isLive(current_))
        current_->DetachFromFile();
    current_ = nullptr;
    currentName_.clear();
    replaceOffset_ = -1;
    replaceLength_ = 0;
}

// Finds the block, makes an annotation of the stored kind and lets it read its own records. The
// caller owns the result, but it stays attached as current_, so EndObject has to come before the
// next ReadObject or WriteObject.
CqzOvBase* CFileObject::ReadObject(std::string_view name, COvHost* manager)
{
    std::size_t block = 0;
    if (current_ || findBlock(name, block) != 1)
        return nullptr;
    const std::size_t saved = savedPos_;
    std::unique_ptr<CqzOvBase> made;
    // Detaches the annotation and clears current_ before the unique_ptr deletes it, so no pointer
    // to it stays behind. The position returns to where it was before the search.
    auto fail = [&]() -> CqzOvBase* {
        if (made)
            made->DetachFromFile();
        current_ = nullptr;
        pos_ = saved;
        return nullptr;
    };
    if (pos_ + kObjectHeaderSize > bytes_.size())
        return fail();
    const Byte* header = bytes_.data() + pos_;
    if (sf::recordIdOf(header) != sf::kNoOperation || sf::getBe16(header) != kObjectHeaderSize)
        return fail();
    const std::uint16_t type = typeCodeOfKind(header[30]);
    if (!type)
        return fail();
    made.reset(ovApp().MakeAnnotation(manager, type, 0, nullptr));
    if (!made)
        return fail();
    made->SetName(name);
    made->AttachToFile(this);
    current_ = made.get();
    // These fields have to be set before the steps below: ObjVersion derives the version from
    // formatCode.
    made->formatCode = sf::getBe16(header + 14);
    made->objectKind = header[30];
    made->areaX = std::int32_t(sf::getBe32(header + 20));
    made->areaY = std::int32_t(sf::getBe32(header + 24));
    pos_ += kObjectHeaderSize;
    // Reads through this object's position, so it has to start right behind the header and stop at
    // the first record that is not the annotation's.
    if (!made->ReadStructuredFields())
        return fail();
    // An optional No Operation record before the End Page.
    if (pos_ + sf::kIntroducerSize <= bytes_.size() && sf::recordIdOf(bytes_.data() + pos_) == sf::kNoOperation) {
        const std::size_t len = sf::getBe16(bytes_.data() + pos_);
        if (len < sf::kIntroducerSize || pos_ + len > bytes_.size())
            return fail();
        pos_ += len;
    }
    // Five bytes are compared: length, class code and record id. What the introducer holds behind
    // them does not matter.
    if (pos_ + sf::kIntroducerSize > bytes_.size() ||
        !std::equal(sf::kEndPageRecord, sf::kEndPageRecord + 5, bytes_.data() + pos_))
        return fail();
    pos_ += sf::kIntroducerSize;

    std::uint32_t version = 0;
    if (!ObjVersion(&version) || !isOvVersion(version))
        return fail();
    QzOvAttributes record{};
    made->GetAttributes(&record);
    // Two passes: the first runs without buffers and fills the record from which
    // AllocateRecordBuffers works, the second fills the buffers as well.
    bool ok = ObjData(&record, false) != 0;
    if (ok) {
        CqzOvApp::AllocateRecordBuffers(record);
        ok = ObjData(&record, false) != 0;
        if (ok && made->HasFileData() != 1)
            made->SetAttributes(&record);
        CqzOvApp::FreeRecordBuffers(record);
    }
    if (!ok)
        return fail();
    return made.release();
}

// Only prepares: it attaches the annotation, notes the block to replace and sets the format code
// and kind for the header. The file's bytes change in EndObject(true). The annotation has to live
// until then and stays the caller's.
int CFileObject::WriteObject(std::string_view name, CqzOvBase* annotation)
{
    if (current_ || reading_ || !annotation || !CqzOvBase::isLive(annotation))
        return 0;
    std::size_t block = 0;
    const int found = findBlock(name, block);
    if (found < 0)
        return 0;
    replaceOffset_ = -1;
    if (found == 1) {
        std::size_t end = 0;
        if (!blockEnd(pos_, end)) {
            pos_ = savedPos_;
            return 0;
        }
        replaceOffset_ = std::int64_t(block);
        replaceLength_ = end - block;
    }
    // The search moved the position; preparing an object leaves no trace of that.
    pos_ = savedPos_;
    annotation->AttachToFile(this);
    current_ = annotation;
    currentName_ = std::string(name.substr(0, kNameSize));

    std::uint32_t version = ovApp().writeVersion();
    QzOvAttributes record{};
    // In writing mode ObjVersion and ObjType store the format code and the kind in the annotation.
    bool ok = isOvVersion(version) && ObjVersion(&version);
    if (ok) {
        // Called once before the buffers are allocated and once after, so that the second call can
        // fill them.
        annotation->GetAttributes(&record);
        CqzOvApp::AllocateRecordBuffers(record);
        annotation->GetAttributes(&record);
        std::uint16_t type = 0;
        ok = ObjType(&type) && ObjData(&record, false);
        CqzOvApp::FreeRecordBuffers(record);
    }
    if (!ok) {
        detach();
        return 0;
    }
    return 1;
}

// Without commit, or when reading, it just detaches and returns 1. With commit it writes the block
// and saves the whole file, and the annotation is detached whether or not that works.
int CFileObject::EndObject(bool commit)
{
    if (!current_)
        return 0;
    if (!commit) {
        detach();
        return 1;
    }
    if (!open_ || !imageOpen()) {
        detach();
        return 0;
    }
    if (!CqzOvBase::isLive(current_)) {
        current_ = nullptr;
        return 0;
    }
    if (reading_) {
        detach();
        return 1;
    }
    // The block is built apart and spliced in, so a failing annotation
    // leaves the file's bytes as they were.
    const std::vector<Byte> before = bytes_;
    const std::size_t keptPos = pos_;
    // A replaced block keeps its place, a new one goes in front of the End Document record. For an
    // old block at 200 of length 300, bytes 200 to 499 go and what followed them becomes the tail.
    const std::size_t at = replaceOffset_ >= 0 ? std::size_t(replaceOffset_) : endDocumentOffset();
    if (replaceOffset_ >= 0)
        bytes_.erase(bytes_.begin() + std::ptrdiff_t(at), bytes_.begin() + std::ptrdiff_t(at + replaceLength_));
    // The tail is set aside so that the writes below append at the end of the bytes and cannot run
    // over the blocks behind.
    std::vector<Byte> tail(bytes_.begin() + std::ptrdiff_t(at), bytes_.end());
    bytes_.resize(at);
    pos_ = at;
    Byte beginPage[kBeginPageSize];
    std::memcpy(beginPage, sf::kBeginPageIntroducer, sf::kIntroducerSize);
    const std::string padded = padOvName(currentName_);
    std::memcpy(beginPage + sf::kIntroducerSize, padded.data(), kNameSize);
    // The order here is the order in the file, the one ReadObject expects. The chain stops at the
    // first step that fails.
    bool ok = writeAt(beginPage, sizeof beginPage) && current_->WriteObjectHeader() &&
              current_->WriteStructuredFields() && writeAt(sf::kEndPageRecord, sizeof sf::kEndPageRecord);
    if (ok) {
        bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        ensureEndDocument();
        ok = save();
    }
    // Covers a failed save too, so memory goes back to what the disk still holds.
    if (!ok) {
        bytes_ = before;
        pos_ = keptPos;
    }
    detach();
    return ok ? 1 : 0;
}

// Cuts out everything from the Begin Page to the End Page record and saves. If the save fails,
// bytes and position are put back. On success the position is where the block began.
int CFileObject::RemoveObject(std::string_view name)
{
    std::size_t block = 0, end = 0;
    if (findBlock(name, block) != 1)
        return 0;
    if (!blockEnd(pos_, end)) {
        pos_ = savedPos_;
        return 0;
    }
    const std::vector<Byte> before = bytes_;
    bytes_.erase(bytes_.begin() + std::ptrdiff_t(block), bytes_.begin() + std::ptrdiff_t(end));
    if (!save()) {
        bytes_ = before;
        pos_ = savedPos_;
        return 0;
    }
    pos_ = block;
    return 1;
}

// The name is a field of fixed size, so it is overwritten in place and no record moves. Names over
// 8 bytes are refused, not cut.
int CFileObject::RenameObject(std::string_view oldName, std::string_view newName)
{
    if (oldName.size() > kNameSize || newName.size() > kNameSize)
        return 0;
    std::size_t block = 0;
    if (findBlock(oldName, block) != 1)
        return 0;
    const std::vector<Byte> before = bytes_;
    const std::string padded = padOvName(newName);
    std::memcpy(bytes_.data() + block + sf::kIntroducerSize, padded.data(), kNameSize);
    if (!save()) {
        bytes_ = before;
        pos_ = savedPos_;
        return 0;
    }
    return 1;
}

// Joins the names with '|' and needs no open image. With image numbers each name is followed by
// its number counted from 1: stored 2 and 0 give "A|3|B|1". On failure list is left alone, and the
// position is restored either way.
bool CFileObject::ListNames(bool withImageNumbers, std::string& list)
{
    if (!open_)
        return false;
    const std::size_t start = pos_;
    pos_ = kBeginDocumentSize;
    std::string out;
    std::size_t len = 0;
    bool ok = true;
    while (scan(sf::kBeginPage, 0, len) == 1) {
        if (len < kBeginPageSize || pos_ + kBeginPageSize > bytes_.size()) {
            ok = false;
            break;
        }
        if (!out.empty())
            out += '|';
        out += storedName(bytes_.data() + pos_ + sf::kIntroducerSize);
        if (withImageNumbers) {
            const std::size_t h = pos_ + kBeginPageSize;
            if (h + kObjectHeaderSize > bytes_.size() || sf::recordIdOf(bytes_.data() + h) != sf::kNoOperation) {
                ok = false;
                break;
            }
            out += '|';
            // Offset 16 of the object header holds the image number, counted from 0. The sum is
            // made in 64 bits because the largest 32-bit number plus 1 would overflow.
            out += std::to_string(std::int64_t(std::int32_t(sf::getBe32(bytes_.data() + h + 16))) + 1);
        }
        pos_ += len;
    }
    pos_ = start;
    if (ok)
        list = std::move(out);
    return ok;
}

// When reading, version is an output derived from the current object's format code; when writing,
// it is an input that sets the code.
int CFileObject::ObjVersion(std::uint32_t* version)
{
    if (!current_ || !version)
        return 0;
    if (reading_)
        *version = versionOfFormatCode(current_->formatCode);
    else
        current_->formatCode = formatCodeOfVersion(*version);
    return 1;
}

// When writing, the value in type is not looked at: the kind comes from the annotation itself.
int CFileObject::ObjType(std::uint16_t* type)
{
    if (!current_ || !type)
        return 0;
    if (reading_)
        *type = current_->GetTypeCode();
    else
        current_->objectKind = current_->GetObjectKind();
    return 1;
}

int CFileObject::ObjData(QzOvAttributes* record, bool raw)
{
    if (!record)
        return 0;
    // The raw form needs just an open file, so it also works inside a defaults block. The other
    // form needs an image and a current object, and converts with the image's resolution.
    if (raw)
        return open_ && TransferRawAttributes(*record) ? 1 : 0;
    if (!open_ || !imageOpen() || !current_)
        return 0;
    return conv::exchangeAttributes(*current_, *record, reading_, xDpi_, yDpi_);
}

// When writing, the version is accepted without being stored.
int CFileObject::ImgVersion(std::uint32_t* version)
{
    if (!open_ || !imageOpen() || !imageLevel_ || defaultsOpen_ || !version)
        return 0;
    if (reading_)
        *version = kOvVersion20022;
    return 1;
}

int CFileObject::ImgSize(std::int32_t* width, std::int32_t* height)
{
    if (!open_ || !imageOpen() || !imageLevel_ || defaultsOpen_ || !width || !height)
        return 0;
    if (reading_) {
        *width = imageWidth_;
        *height = imageHeight_;
    } else {
        imageWidth_ = *width;
        imageHeight_ = *height;
    }
    return 1;
}

// ---- record transfer ----

bool CFileObject::TransferRecord(Byte* record, std::size_t length)
{
    // When reading, the record passed in names the expected id and is then overwritten with the
    // file's bytes. A different id fails without moving the position.
    if (!open_ || !record || length < sf::kIntroducerSize)
        return false;
    if (!reading_)
        return writeAt(record, length);
    const std::uint16_t expected = sf::recordIdOf(record);
    if (pos_ + length > bytes_.size() || sf::recordIdOf(bytes_.data() + pos_) != expected)
        return false;
    std::memcpy(record, bytes_.data() + pos_, length);
    pos_ += length;
    return true;
}

bool CFileObject::TransferFixed(const Byte* templ, std::size_t length)
{
    // Reading overwrites the buffer, so the template is copied first. The bytes read are dropped;
    // what counts is that the id matched.
    std::vector<Byte> copy(templ, templ + length);
    return TransferRecord(copy.data(), length);
}

// Unlike TransferRecord it takes the length from the file. Neither record nor the position changes
// on failure.
bool CFileObject::ReadVariableRecord(std::uint16_t id, std::vector<Byte>& record)
{
    if (!open_ || !reading_ || pos_ + sf::kIntroducerSize > bytes_.size())
        return false;
    const Byte* p = bytes_.data() + pos_;
    const std::size_t len = sf::getBe16(p);
    if (sf::recordIdOf(p) != id || len < sf::kIntroducerSize || pos_ + len > bytes_.size())
        return false;
    record.assign(p, p + len);
    pos_ += len;
    return true;
}

bool CFileObject::WriteRecord(const std::vector<Byte>& record)
{
    // The length field inside the record is the caller's to fill in; here the size is checked
    // against the largest that field may hold.
    if (!open_ || reading_ || record.size() < sf::kIntroducerSize || record.size() > sf::kMaxRecordLength)
        return false;
    return writeAt(record.data(), record.size());
}

namespace {

// The raw attributes are stored low byte first, unlike the big-endian records around them:
// 0x11223344 becomes 44 33 22 11.
struct LittleEndianWriter {
    std::vector<Byte> out;
    void u16(std::uint32_t v) { out.insert(out.end(), {Byte(v), Byte(v >> 8)}); }
    void u32(std::uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void bytes(const void* p, std::size_t n)
    {
        const Byte* b = static_cast<const Byte*>(p);
        out.insert(out.end(), b, b + n);
    }
};

std::int32_t* const* flagFields(QzOvAttributes& r, std::int32_t* (&fields)[10])
{
    // The place in this array is the bit number in the raw form, so reordering it changes the
    // meaning of stored files. liveTracking and visible alone give bits 0 and 3, the value 9.
    std::int32_t* all[10] = {&r.liveTracking, &r.movable,    &r.deletable,   &r.visible,         &r.selectable,
                             &r.editable,     &r.textOption, &r.transparent, &r.rotateWithImage, &r.insertMode};
    std::copy(std::begin(all), std::end(all), fields);
    return fields;
}

// Writing and reading both ask these three functions which fields a type has. If the two sides
// disagreed, every later field would be read from the wrong place.
bool hasHeadAngle(std::uint16_t t) { return t == kOvArrow || t == kOvStamp; }
bool hasCaret(std::uint16_t t) { return t == kOvText || t == kOvNote; }
bool hasFont(std::uint16_t t) { return t == kOvText || t == kOvStamp || t == kOvNote; }

} // namespace

// Moves the attributes as one packed run: type, flags, two colours, line width, then the fields
// the type has. There are no tags or lengths except for the stamp text, so both halves have to
// keep the same order.
bool CFileObject::TransferRawAttributes(QzOvAttributes& r)
{
    std::int32_t* flags[10];
    flagFields(r, flags);
    if (!reading_) {
        LittleEndianWriter w;
        const std::uint16_t t = r.typeCode;
        w.u16(t);
        std::uint32_t bits = 0;
        // Any nonzero flag sets its bit and comes back as 1.
        for (int i = 0; i < 10; ++i)
            bits |= *flags[i] ? 1u << i : 0u;
        w.u32(bits);
        w.u32(r.fillColor);
        w.u32(r.lineColor);
        w.u16(r.lineWidth);
        if (t == kOvArrow)
            w.u16(r.headLength);
        if (hasHeadAngle(t))
            w.u16(r.headAngle);
        if (t == kOvStamp) {
            const char* text = r.stampText.get();
            // The cap of 0x7FFF matches the reader, which refuses lengths with the top bit set. A
            // null text is stored with length 0.
            const std::size_t n = text ? strnlen(text, std::min<std::size_t>(r.stampTextLength, 0x7FFF)) : 0;
            w.u16(std::uint32_t(n));
            w.bytes(text, n);
        }
        if (hasCaret(t)) {
            w.u16(r.caretColumn);
            w.u16(r.caretRow);
        }
        // The font is copied as it lies in memory, so a change to its structure changes the stored
        // form.
        if (hasFont(t))
            w.bytes(&r.font, sizeof r.font);
        return writeAt(w.out.data(), w.out.size());
    }
    const std::size_t start = pos_;
    // Takes n bytes or none. With a null target the bytes are skipped.
    auto take = [&](void* to, std::size_t n) {
        if (pos_ + n > bytes_.size())
            return false;
        if (to)
            std::memcpy(to, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    };
    auto u16 = [&](std::uint16_t& v) {
        Byte b[2];
        if (!take(b, 2))
            return false;
        v = std::uint16_t(b[0] | (b[1] << 8));
        return true;
    };
    auto u32 = [&](std::uint32_t& v) {
        std::uint16_t lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi))
            return false;
        v = lo | (std::uint32_t(hi) << 16);
        return true;
    };
    auto failed = [&] {
        pos_ = start;
        return false;
    };
    std::uint16_t t = 0;
    std::uint32_t bits = 0;
    if (!u16(t) || t < 1 || t > kOvTypeCount || !u32(bits))
        return failed();
    // Works on a copy, so a failure leaves the fields of r alone. Fields that the raw form does
    // not carry are cleared below or keep the caller's values.
    QzOvAttributes in = r;
    in.typeCode = t;
    for (int i = 0; i < 10; ++i)
        *flagFields(in, flags)[i] = (bits >> i) & 1;
    in.objectRect = {};
    in.userData = {};
    in.userDataSize = 0;
    if (!u32(in.fillColor) || !u32(in.lineColor) || !u16(in.lineWidth))
        return failed();
    if (t == kOvArrow && !u16(in.headLength))
        return failed();
    if (hasHeadAngle(t) && !u16(in.headAngle))
        return failed();
    if (t == kOvStamp) {
        in.textRect = {};
        std::uint16_t n = 0;
        if (!u16(n) || std::int16_t(n) < 0)
            return failed();
        // The text goes straight into the caller's buffer, which needs room for stampTextLength
        // characters and a terminator: a length of 10 takes 10 characters and the 0 at index 10. A
        // longer text is skipped, but its length is still reported so the caller can see what is
        // needed.
        char* buffer = r.stampText.get();
        const bool fits = buffer && std::size_t(n) + 1 <= std::size_t(r.stampTextLength) + 1;
        if (!take(fits ? buffer : nullptr, n))
            return failed();
        if (fits)
            buffer[n] = 0;
        in.stampTextLength = n;
    }
    if (hasCaret(t)) {
        in.rows = {};
        in.rowRects = {};
        in.rowCount = in.longestRow = 0;
        if (!u16(in.caretColumn) || !u16(in.caretRow))
            return failed();
    }
    if (hasFont(t)) {
        if (!take(&in.font, sizeof in.font))
            return failed();
        // The name comes from the file and may lack its terminator.
        in.font.faceName[sizeof in.font.faceName - 1] = 0;
    }
    r = in;
    return true;
}

} // namespace qzov

// ---- the C interface ----

using qzov::CFileObject;

namespace {

// Gives 0 for an unknown handle and turns any exception into 0, since none may pass through the C
// interface.
template <class F>
std::int32_t withFile(TLFILE_HANDLE handle, F&& f) noexcept
{
    CFileObject* file = CFileObject::fromHandle(handle);
    if (!file)
        return 0;
    try {
        return f(*file);
    } catch (...) {
        return 0;
    }
}

// Meant for two calls: without a buffer it reports the size including the terminator, with one it
// copies. "A|B" needs 4. A buffer that is too small gets nothing.
std::int32_t copyList(const std::string& list, char* buffer, std::uint32_t* size)
{
    if (!buffer && !size)
        return 0;
    if (!buffer) {
        *size = std::uint32_t(list.size() + 1);
        return 1;
    }
    // The caller's size bounds the copy: without one nothing is copied.
    if (!size || *size < list.size() + 1)
        return 0;
    std::memcpy(buffer, list.c_str(), list.size() + 1);
    return 1;
}

} // namespace

TLFILE_HANDLE TLFileOpen(const char* path, std::int32_t reading)
{
    try {
        auto file = std::make_unique<CFileObject>();
        if (!file->Open(path, reading != 0))
            return 0;
        // From here the registry holds the only pointer to the object, which lives until
        // TLFileDelete. On the failure paths the unique_ptr deletes it, and that removes the
        // handle too.
        return file.release()->handle();
    } catch (...) {
        return 0;
    }
}

std::int32_t TLFileBeginDefaults(TLFILE_HANDLE h)
{
    return withFile(h, [](CFileObject& f) { return f.BeginDefaults(); });
}
std::int32_t TLFileEndDefaults(TLFILE_HANDLE h, std::int32_t commit)
{
    return withFile(h, [&](CFileObject& f) { return f.EndDefaults(commit != 0); });
}
std::int32_t TLFileBeginImage(TLFILE_HANDLE h, std::int32_t image, std::int32_t width, std::int32_t height,
                              std::int32_t level, std::int32_t xDpi, std::int32_t yDpi)
{
    return withFile(h, [&](CFileObject& f) { return f.BeginImage(image, width, height, level != 0, xDpi, yDpi); });
}
std::int32_t TLFileEndImage(TLFILE_HANDLE h, std::int32_t)
{
    // The second argument is not used. An object still open is dropped without being written.
    return withFile(h, [](CFileObject& f) { return f.EndImage(); });
}
std::int32_t TLFileEndObject(TLFILE_HANDLE h, std::int32_t commit)
{
    return withFile(h, [&](CFileObject& f) { return f.EndObject(commit != 0); });
}
std::int32_t TLFileSeqData(TLFILE_HANDLE h, void* buffer, std::int32_t count)
{
    return withFile(h, [&](CFileObject& f) {
        // A negative count has to be refused before the conversion, which would turn -1 into the
        // largest size.
        return count >= 0 && f.SeqData(static_cast<qzov::sf::Byte*>(buffer), std::size_t(count)) ? 1 : 0;
    });
}
std::int32_t TLFileRemoveObject(TLFILE_HANDLE h, const char* name)
{
    // The null test comes first because a string_view cannot be made from a null pointer.
    return withFile(h, [&](CFileObject& f) { return name ? f.RemoveObject(name) : 0; });
}
std::int32_t TLFileRenameObject(TLFILE_HANDLE h, const char* oldName, const char* newName)
{
    return withFile(h, [&](CFileObject& f) { return oldName && newName ? f.RenameObject(oldName, newName) : 0; });
}
std::int32_t TLFileEnumObjects(TLFILE_HANDLE h, char* buffer, std::uint32_t* size)
{
    return withFile(h, [&](CFileObject& f) {
        std::string list;
        return f.ListNames(false, list) ? copyList(list, buffer, size) : 0;
    });
}
std::int32_t TLFileImgListNames(TLFILE_HANDLE h, char* buffer, std::uint32_t* size)
{
    return withFile(h, [&](CFileObject& f) {
        if (!f.imageOpen() || !f.imageLevel())
            return 0;
        // When writing there is nothing to list: it reports success and leaves buffer and size
        // untouched.
        if (!f.reading())
            return 1;
        std::string list;
        return f.ListNames(true, list) ? copyList(list, buffer, size) : 0;
    });
}
std::int32_t TLFileImgVersion(TLFILE_HANDLE h, std::uint32_t* version)
{
    return withFile(h, [&](CFileObject& f) { return f.ImgVersion(version); });
}
std::int32_t TLFileImgSize(TLFILE_HANDLE h, std::int32_t* width, std::int32_t* height)
{
    return withFile(h, [&](CFileObject& f) { return f.ImgSize(width, height); });
}
std::int32_t TLFileObjVersion(TLFILE_HANDLE h, std::uint32_t* version)
{
    return withFile(h, [&](CFileObject& f) { return f.ObjVersion(version); });
}
std::int32_t TLFileObjType(TLFILE_HANDLE h, std::uint16_t* type)
{
    return withFile(h, [&](CFileObject& f) { return f.ObjType(type); });
}
std::int32_t TLFileObjData(TLFILE_HANDLE h, qzov::QzOvAttributes* record, std::int32_t raw)
{
    return withFile(h, [&](CFileObject& f) { return f.ObjData(record, raw != 0); });
}
std::int32_t TLFileGetPointer(TLFILE_HANDLE h)
{
    CFileObject* f = CFileObject::fromHandle(h);
    // An unknown handle gives -1 here, not 0, because SetPosition allows 0 as a position.
    return f ? std::int32_t(f->position()) : -1;
}
std::int32_t TLFileSetPointer(TLFILE_HANDLE h, std::int32_t offset)
{
    // -1 is what TLFileGetPointer returns on failure, so handing that result back is refused.
    return withFile(h, [&](CFileObject& f) { return offset != -1 && f.SetPosition(offset) ? 1 : 0; });
}
// Closes the file but keeps the handle; TLFileDelete is still needed to free the object.
std::int32_t TLFileClose(TLFILE_HANDLE h)
{
    return withFile(h, [](CFileObject& f) { return f.Close(); });
}
std::int32_t TLFileDelete(TLFILE_HANDLE h)
{
    CFileObject* f = CFileObject::fromHandle(h);
    if (!f)
        return 0;
    // The destructor closes a file that is still open and removes the handle. The 1 below says
    // nothing about that last save; TLFileClose reports it.
    delete f;
    return 1;
}
