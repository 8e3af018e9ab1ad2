// viewer/overlays/ovpersist.cpp — a manager's annotations in the overlay
// object file: the name list of a page image, and its annotations one
// named block each.
//
// Names read from the file are kept: a load followed by a save writes each
// annotation back under the name it was read with, so cycles never add
// blocks. A save of all annotations writes every one it can and reports the
// first failure.
#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/ovstorage.h"
#include "viewer/overlays/qzoverlay.h"

#include "platform/storage.h"
#include "platform/stream.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using namespace qzov;

namespace {

// Loads and saves a manager's annotations through the object file functions, and answers questions
// about the file mode, version and page size. Loading a page only reads its name list and drops
// the old annotations; a separate call then reads the objects behind those names, one or all.
// Saving is split the same way. Names, image numbers and annotations are parallel lists joined by
// index, so they have to be changed together. Failures are recorded in the application's error
// store, and the exported calls return 0 for them.
enum : int {
    kErrLoad = 13,
    kErrSave = 14,
    kErrImageSize = 18,
    kErrRemove = 25,
    kErrStorageMode = 43,
    kIdLoadDetail = 838,
    kIdSaveDetail = 839,
    kIdStorageDetail = 841,
    kIdFileDetail = 840,
};

// Compares without regard to case, so "Ab01" and "aB01" are one name. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string objectFilePath(const char* path)
{
    // A non-empty application-wide file name wins over the path the caller passes; an empty one
    // leaves the choice to the caller.
    if (!ovApp().objectFileName.empty())
        return ovApp().objectFileName;
    return path ? path : "";
}

// The image block a save writes: the image number the caller names, or the
// manager's own when it names none (0, or out of the 16-bit range). A page
// loaded under its number in its file may be saved under its number in a
// document, into a file that holds the pages of several files.
std::uint16_t savedImage(const CqzOvManager& m, std::int32_t image)
{
    return image > 0 && image <= 0xFFFF ? std::uint16_t(image) : m.imageNumber;
}

// An open object file with its image block; closes and frees on every way out.
class ImageFile {
public:
    // Opens the file and then its image block. On failure the error is recorded and ready() stays
    // false, but a handle already open is still closed by the destructor. Callers must test
    // ready() before using the handle.
    ImageFile(CqzOvManager& m, std::uint16_t image, const char* path, bool reading, bool imageLevel, int failure)
    {
        ovApp().BindObjectFileFunctions();
        // Remembered because work on the file may switch the application's version; the destructor
        // puts it back even when the open failed.
        kept_ = ovApp().writeVersion();
        handle_ = TLFileOpen(objectFilePath(path).c_str(), reading ? 1 : 0);
        if (!handle_) {
            ovApp().errors.record(&m, kErrObjectFileOpen, 0);
            return;
        }
        if (!TLFileBeginImage(handle_, image, m.width, m.height, imageLevel ? 1 : 0, m.xResolution,
                              m.yResolution)) {
            ovApp().errors.record(&m, failure, 0);
            return;
        }
        ready_ = true;
    }
    ~ImageFile()
    {
        if (handle_) {
            // Runs from the inside out: an object left open, the image block, the file, then the
            // handle itself.
            TLFileEndObject(handle_, 0);
            TLFileEndImage(handle_, ok ? 1 : 0);
            TLFileClose(handle_);
            TLFileDelete(handle_);
        }
        ovApp().SetVersion(kept_);
    }
    bool ready() const { return ready_; }
    TLFILE_HANDLE handle() const { return handle_; }
    CFileObject& file() const { return *CFileObject::fromHandle(handle_); }
    // Passed on when the image block is ended. It stays false until a caller sets it just before
    // returning success, so an early return or an exception ends the block as failed.
    bool ok = false;

private:
    TLFILE_HANDLE handle_ = 0;
    bool ready_ = false;
    std::uint32_t kept_ = kOvVersion20022;
};

// Keeps the first of several equal names and removes the later ones. The same index is erased from
// the other two lists so that entry i still means one annotation in all three; they may be shorter
// than the name list, hence the checks.
void removeDuplicateNames(CqzOvManager& m)
{
    for (std::size_t i = 0; i < m.names.size(); ++i)
        for (std::size_t j = i + 1; j < m.names.size();) {
            if (sameName(m.names[i], m.names[j])) {
                m.names.erase(m.names.begin() + std::ptrdiff_t(j));
                if (j < m.imageNumbers.size())
                    m.imageNumbers.erase(m.imageNumbers.begin() + std::ptrdiff_t(j));
                if (j < m.annotations.size())
                    m.annotations.erase(m.annotations.begin() + std::ptrdiff_t(j));
            } else {
                // Advances only when nothing was erased, as an erase moves the next name into
                // position j.
                ++j;
            }
        }
}

// Gives the index of the first match, ignoring case, or -1, which the object calls read as "not in
// the manager".
int findName(const CqzOvManager& m, std::string_view name)
{
    for (std::size_t i = 0; i < m.names.size(); ++i)
        if (sameName(m.names[i], name))
            return int(i);
    return -1;
}

// Turns any exception into the failure result 0, so none leaves the exported calls that use it.
// Locals of the callback are destroyed first, so an open ImageFile is closed with `ok` still
// false.
template <class F>
std::int32_t guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return 0;
    }
}

} // namespace

namespace qzov {

// The image number printed with at least four digits, then the lowest
// sequence number no name of the manager takes, to eight characters.
std::string generateOvName(const CqzOvManager& m)
{
    char prefix[16];
    // Image 7 gives "0007" and image 12345 gives "12345". The number has 16 bits, so at most five
    // digits are written.
    std::snprintf(prefix, sizeof prefix, "%04u", unsigned(m.imageNumber));
    const std::size_t p = std::strlen(prefix);
    // Tells whether a name with this prefix already carries sequence number i. The rest is
    // compared as a number, so "00071" and "00070001" both take 1 for image 7. Names with other
    // characters after the prefix do not count.
    auto taken = [&](std::uint64_t i) {
        for (const std::string& n : m.names) {
            if (n.size() <= p || !sameName(std::string_view(n).substr(0, p), prefix))
                continue;
            const std::string rest = n.substr(p);
            if (rest.find_first_not_of("0123456789") == std::string::npos && std::stoull(rest) == i)
                return true;
        }
        return false;
    };
    for (std::uint64_t i = 1; i <= 0xFFFFFFFFu; ++i) {
        if (taken(i))
            continue;
        std::string name = prefix;
        const std::string digits = std::to_string(i);
        // Zeros go between prefix and number: image 7 with number 1 gives "00070001", image 12345
        // gives "12345001". The test comes first because the unsigned subtraction would wrap if
        // the digits already filled the eight places.
        if (p < 8 && digits.size() < 8 - p)
            name += std::string(8 - p - digits.size(), '0');
        name += digits;
        if (name.size() < 8)
            name.append(8 - name.size(), '0');
        return name;
    }
    return "00000000";
}

} // namespace qzov

// Sets the name that objectFilePath prefers, so it redirects later loads, saves and file size
// queries whatever path they pass. An empty string lifts this again.
std::int32_t qzOvTLSetObjFileName(const char* path)
{
    if (!path) {
        ovApp().errors.record(nullptr, kErrBadArgument, 0);
        return 0;
    }
    ovApp().objectFileName = path;
    return 1;
}

std::int32_t qzOverlayLoadDefaults(const char* path, const char* language)
{
    if (!path || !language) {
        ovApp().errors.record(nullptr, kErrBadArgument, 0);
        return 0;
    }
    return ovApp().LoadDefaults(path, language);
}

std::int32_t qzOverlaySaveDefaults(const char* path)
{
    if (!path) {
        ovApp().errors.record(nullptr, kErrBadArgument, 0);
        return 0;
    }
    return ovApp().SaveDefaults(path);
}

std::int32_t qzOvTLSetDefFileName(const char* path) { return ovApp().SetDefaultsFileName(path) ? 1 : 0; }

std::uint32_t qzOverlayGetVersion() { return ovApp().writeVersion(); }

std::int32_t qzOverlaySetVersion(std::uint32_t version)
{
    ovApp().errors.clear(nullptr);
    return ovApp().SetVersion(version) ? 1 : 0;
}

std::int32_t qzOverlayCanUseOLEStorage()
{
    // The functions are bound before the mode is asked for, here as in the other calls that depend
    // on them. The answer is the reverse of the object file mode.
    ovApp().BindObjectFileFunctions();
    return ovApp().objectFileMode() ? 0 : 1;
}

// Replaces the manager's page with the names stored for one image. The annotations themselves are
// not read here: the list ends up empty and is filled by qzOverlayObjLoad.
std::int32_t qzOverlayLoad(QZOV_HANDLE handle, std::int32_t, std::int32_t image, const char* path)
{
    return guarded([&] {
        CqzOvManager* m = CqzOvManager::fromHandle(handle);
        ovApp().errors.clear(m);
        if (!m) {
            ovApp().errors.record(nullptr, kErrInvalidManager, kIdLoadDetail);
            return 0;
        }
        // Set before the file is opened, so the manager keeps the new number even when the load
        // fails. The name filter below compares against it.
        m->imageNumber = std::uint16_t(image);
        ImageFile f(*m, m->imageNumber, path, true, true, kErrLoad);
        if (!f.ready())
            return 0;
        std::uint32_t version = 0;
        std::int32_t w = 0, h = 0;
        std::uint32_t size = 0;
        std::string list;
        // The list is asked for twice, first without a buffer to learn its size, then to fill it.
        // A size of 1 or less means no names.
        bool ok = TLFileImgVersion(f.handle(), &version) && TLFileImgSize(f.handle(), &w, &h) && isOvVersion(version) &&
                  TLFileImgListNames(f.handle(), nullptr, &size);
        if (ok && size > 1) {
            list.resize(size);
            ok = TLFileImgListNames(f.handle(), list.data(), &size);
            // Cuts the string at its terminator, which would otherwise become part of the last
            // entry when the list is split.
            list.resize(std::strlen(list.c_str()));
        }
        m->names.clear();
        m->imageNumbers.clear();
        if (!ok) {
            ovApp().errors.record(m, kErrLoad, kIdLoadDetail);
            return 0;
        }
        // Pairs of name and image number, all separated by '|'.
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t bar = std::min(list.find('|', at), list.size());
            const std::size_t next = std::min(list.find('|', bar + 1), list.size());
            const std::string name = list.substr(at, bar - at);
            const std::string number = bar < list.size() ? list.substr(bar + 1, next - bar - 1) : "";
            if (std::uint16_t(std::atol(number.c_str())) == m->imageNumber) {
                m->names.push_back(name);
                m->imageNumbers.push_back(m->imageNumber);
            }
            at = next + 1;
        }
        // The old annotations are deleted only after the new list was read. The selection and the
        // two object pointers are reset with them, as they could refer to deleted objects.
        for (CqzOvBase* a : m->annotations)
            if (CqzOvManager::isAnnotation(a))
                delete a;
        m->annotations.clear();
        m->selected = -1;
        m->editing = nullptr;   // it was one of them
        m->inCreation = nullptr;
        removeDuplicateNames(*m);
        m->names.shrink_to_fit();
        f.ok = true;
        return 1;
    });
}

// Writes version, size and name list of the page; the annotations are written by qzOverlayObjSave.
std::int32_t qzOverlaySave(QZOV_HANDLE handle, std::int32_t, std::int32_t image, const char* path)
{
    return guarded([&] {
        CqzOvManager* m = CqzOvManager::fromHandle(handle);
        ovApp().errors.clear(m);
        if (!m) {
            ovApp().errors.record(nullptr, kErrInvalidManager, kIdSaveDetail);
            return 0;
        }
        ImageFile f(*m, savedImage(*m, image), path, false, true, kErrSave);
        if (!f.ready())
            return 0;
        std::uint32_t version = ovApp().writeVersion();
        std::int32_t w = m->width, h = m->height;
        // Done before the list is joined, so each name is written once.
        removeDuplicateNames(*m);
        std::string list;
        for (const std::string& n : m->names)
            list += (list.empty() ? "" : "|") + n;
        // Counts the terminator as well: two names of eight characters make 17 with the bar, and
        // the size is 18.
        std::uint32_t size = std::uint32_t(list.size() + 1);
        // With the file open for writing, these calls receive the values through the same pointers
        // that the load uses to get them back.
        if (!TLFileImgVersion(f.handle(), &version) || !TLFileImgSize(f.handle(), &w, &h) ||
            !TLFileImgListNames(f.handle(), list.data(), &size)) {
            ovApp().errors.record(m, kErrSave, kIdSaveDetail);
            return 0;
        }
        f.ok = true;
        return 1;
    });
}

// Reads one annotation, or with a null name every one in the name list. A known name replaces the
// object in its slot; an unknown one is added at the end of the lists.
std::int32_t qzOverlayObjLoad(QZOV_HANDLE handle, std::int32_t, std::int32_t image, const char* path, const char* name,
                              const QzOvDisplayInfo* info)
{
    return guarded([&] {
        CqzOvManager* m = CqzOvManager::fromHandle(handle);
        ovApp().errors.clear(m);
        if (!m) {
            ovApp().errors.record(nullptr, kErrInvalidManager, kIdLoadDetail);
            return 0;
        }
        m->imageNumber = std::uint16_t(image);
        ImageFile f(*m, m->imageNumber, path, true, false, kErrLoad);
        if (!f.ready())
            return 0;
        std::vector<int> indexes;
        bool inserting = false;
        if (name) {
            const int i = findName(*m, name);
            inserting = i < 0;
            indexes.push_back(inserting ? int(m->names.size()) : i);
        } else {
            for (std::size_t i = 0; i < m->names.size(); ++i)
                indexes.push_back(int(i));
        }
        // Cuts the lists back so that no name is left beyond the annotations. If the third of five
        // names fails on a freshly loaded page, two annotations and two names remain.
        auto failed = [&] {
            ovApp().errors.record(m, kErrLoad, kIdLoadDetail);
            m->names.resize(std::min(m->names.size(), m->annotations.size()));
            m->imageNumbers.resize(std::min(m->imageNumbers.size(), m->names.size()));
            return 0;
        };
        for (const int i : indexes) {
            const std::string wanted = name ? std::string(name) : m->names[std::size_t(i)];
            // Owned here until it is handed to the manager's list, so a return or exception before
            // that frees it.
            std::unique_ptr<CqzOvBase> a(f.file().ReadObject(wanted, m));
            if (!a)
                return failed();
            std::uint32_t version = 0;
            // The version stored with the object must be a known one; otherwise the object just
            // read is discarded.
            if (!TLFileObjVersion(f.handle(), &version) || !isOvVersion(version))
                return failed();
            // The annotation keeps the name it was stored under; only a
            // block without a name gets a new one.
            const std::string kept = inserting ? wanted : m->names[std::size_t(i)];
            a->SetName(kept.empty() ? generateOvName(*m) : kept);
            // A local copy, because AfterLoad gets a pointer it may write through while the
            // caller's record is const. Without a record a default one is used.
            QzOvDisplayInfo display = info ? *info : QzOvDisplayInfo{};
            a->AfterLoad(m, &display);
            // Made live as one made from a record: the place and size read
            // stay, where a placement at the display's working point put a
            // stamp in the image's corner and gave a text or a note a box of
            // one character there.
            a->TrackCreate(0, 1, nullptr);
            // Closes this object's block before the next one is read. After a failure the
            // ImageFile destructor ends it instead.
            TLFileEndObject(f.handle(), 1);
            // Each insert position is limited to that list's own length, as the three may differ.
            // The name is taken before release() gives up the pointer.
            if (inserting) {
                m->names.insert(m->names.begin() + std::min<std::ptrdiff_t>(i, std::ptrdiff_t(m->names.size())),
                                a->GetName());
                m->imageNumbers.insert(m->imageNumbers.begin() +
                                           std::min<std::ptrdiff_t>(i, std::ptrdiff_t(m->imageNumbers.size())),
                                       m->imageNumber);
                m->annotations.insert(
                    m->annotations.begin() + std::min<std::ptrdiff_t>(i, std::ptrdiff_t(m->annotations.size())),
                    a.release());
            } else {
                // Slots in between are filled with null: loading the entry at index 3 first leaves
                // 0 to 2 empty until their turn. The saving loop skips such empty entries.
                if (std::size_t(i) >= m->annotations.size())
                    m->annotations.resize(std::size_t(i) + 1, nullptr);
                CqzOvBase*& slot = m->annotations[std::size_t(i)];
                // The previous object in the slot is deactivated and dropped as the edited one
                // before it is deleted, so the manager's `editing` does not keep pointing at it.
                if (CqzOvManager::isAnnotation(slot)) {
                    slot->Deactivate();
                    if (m->editing == slot)
                        m->editing = nullptr;
                    delete slot;
                }
                slot = a.release();
            }
        }
        f.ok = true;
        return 1;
    });
}

// Writes one annotation, or with a null name every one that has both a name and an object. Each
// failure is passed over until the end, and then the result is 0.
std::int32_t qzOverlayObjSave(QZOV_HANDLE handle, std::int32_t, std::int32_t image, const char* path, const char* name)
{
    return guarded([&] {
        CqzOvManager* m = CqzOvManager::fromHandle(handle);
        ovApp().errors.clear(m);
        if (!m) {
            ovApp().errors.record(nullptr, kErrInvalidManager, kIdSaveDetail);
            return 0;
        }
        ImageFile f(*m, savedImage(*m, image), path, false, false, kErrSave);
        if (!f.ready())
            return 0;
        std::vector<int> indexes;
        if (name) {
            const int i = findName(*m, name);
            // A name the manager does not hold is taken as a deletion: its block is removed from
            // the file. That makes saving by name the way to carry a removed annotation over to
            // the file.
            if (i < 0) {
                if (!TLFileRemoveObject(f.handle(), name)) {
                    ovApp().errors.record(m, kErrRemove, kIdSaveDetail);
                    return 0;
                }
                f.ok = true;
                return 1;
            }
            indexes.push_back(i);
        } else {
            for (std::size_t i = 0; i < m->names.size() && i < m->annotations.size(); ++i)
                indexes.push_back(int(i));
        }
        int firstFailure = 0;
        for (const int i : indexes) {
            CqzOvBase* a = m->at(i);
            // An entry without an object is passed over and not counted as a failure.
            if (!a)
                continue;
            const std::string entry = m->names[std::size_t(i)];
            std::uint32_t version = ovApp().writeVersion();
            // The steps are chained so that the object is ended as good only after its content and
            // version were both written.
            const bool written = f.file().WriteObject(entry, a) && TLFileObjVersion(f.handle(), &version) &&
                                 TLFileEndObject(f.handle(), 1);
            if (!written) {
                // Ends the failed object's block, so that the next one can be started.
                TLFileEndObject(f.handle(), 0);
                if (!firstFailure)
                    firstFailure = kErrSave;
                continue;   // the others are still written
            }
            const std::string own = a->GetName();
            // The object was written under its list name and takes its own name afterwards. The
            // manager's list follows only if the rename succeeded; otherwise the old name stays
            // valid in both places. A difference in case alone causes no rename.
            if (!own.empty() && !sameName(own, entry) && TLFileRenameObject(f.handle(), entry.c_str(), own.c_str())) {
                m->names[std::size_t(i)] = own;
                if (std::size_t(i) < m->imageNumbers.size())
                    m->imageNumbers[std::size_t(i)] = m->imageNumber;
            }
        }
        if (firstFailure) {
            ovApp().errors.record(m, firstFailure, kIdSaveDetail);
            return 0;
        }
        f.ok = true;
        return 1;
    });
}

namespace {

// Shared answer of the four storage calls, whose storage argument is ignored. The result is 0
// either way; only the recorded error tells a bad handle from the refused mode, and `detail` is
// used for the former.
std::int32_t refusedInObjectFileMode(QZOV_HANDLE handle, int detail)
{
    CqzOvManager* m = CqzOvManager::fromHandle(handle);
    ovApp().errors.clear(m);
    if (!m)
        ovApp().errors.record(nullptr, kErrInvalidManager, detail);
    else
        ovApp().errors.record(m, kErrStorageMode, 0);
    return 0;
}

} // namespace

std::int32_t qzOverlayLoadFromStorage(QZOV_HANDLE m, void*) { return refusedInObjectFileMode(m, kIdLoadDetail); }
std::int32_t qzOverlaySaveToStorage(QZOV_HANDLE m, void*) { return refusedInObjectFileMode(m, kIdSaveDetail); }
std::int32_t qzOverlayObjLoadFromStorage(QZOV_HANDLE m, void*, const char*, const QzOvDisplayInfo*)
{
    return refusedInObjectFileMode(m, kIdLoadDetail);
}
std::int32_t qzOverlayObjSaveToStorage(QZOV_HANDLE m, void*, const char*)
{
    return refusedInObjectFileMode(m, kIdSaveDetail);
}

// Both outputs are set to zero before any test, so a caller sees 0 by 0 after a failure.
std::int32_t qzOverlayGetImageSizeFromStorage(void* storage, std::int32_t* width, std::int32_t* height)
{
    return guarded([&] {
        ovApp().errors.clear(nullptr);
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        if (ovApp().objectFileMode()) {
            ovApp().errors.record(nullptr, kErrImageSize, kIdStorageDetail);
            return 0;
        }
        if (!width || !height) {
            ovApp().errors.record(nullptr, kErrBadArgument, kIdStorageDetail);
            return 0;
        }
        COvStorage wrapper(static_cast<plat::IStorage*>(storage), true, false);
        plat::IStream* stream = nullptr;
        // A stream that cannot be opened may show as an exception or as null; both end in the same
        // error below.
        try {
            stream = wrapper.OpenStream(ovApp().String(kIdReservedHeader).c_str());
        } catch (const OvException&) {
        }
        if (!stream) {
            ovApp().errors.record(nullptr, kErrDefaultsStream, kIdStorageDetail);
            return 0;
        }
        // Version, width and height, little-endian as the platform's archives.
        plat::BYTE header[12] = {};
        plat::ULONG got = 0;
        // A short read counts as a failure even when the call itself reports success.
        const bool whole = stream->Read(header, sizeof header, &got) >= 0 && got == sizeof header;
        // Closed before the result is looked at, so both ways out leave no stream open.
        COvStorage::CloseStream(stream);
        if (!whole) {
            ovApp().errors.record(nullptr, kErrImageSize, kIdStorageDetail);
            return 0;
        }
        // Joins four bytes, lowest first: 80 02 00 00 in hex is 0x280, or 640. They are widened to
        // unsigned first, since shifting a promoted byte by 24 could overflow a signed int.
        auto at = [&](int i) {
            return static_cast<std::int32_t>(std::uint32_t(header[i]) | std::uint32_t(header[i + 1]) << 8 |
                                             std::uint32_t(header[i + 2]) << 16 | std::uint32_t(header[i + 3]) << 24);
        };
        *width = at(4);
        *height = at(8);
        return 1;
    });
}

// Works without a manager and so opens and closes the file itself. A path is required even when
// the application-wide name then replaces it.
std::int32_t qzOverlayGetImageSize(std::uint16_t image, const char* path, std::int32_t* width, std::int32_t* height)
{
    return guarded([&] {
        ovApp().BindObjectFileFunctions();
        ovApp().errors.clear(nullptr);
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        if (!path || !width || !height) {
            ovApp().errors.record(nullptr, kErrBadArgument, kIdFileDetail);
            return 0;
        }
        const TLFILE_HANDLE f = TLFileOpen(objectFilePath(path).c_str(), 1);
        if (!f) {
            ovApp().errors.record(nullptr, kErrObjectFileOpen, 0);
            return 0;
        }
        std::string list;
        bool ok = TLFileBeginImage(f, image, 0, 0, 1, 0, 0) && CFileObject::fromHandle(f)->ListNames(true, list);
        // The image must have a block in the file.
        bool found = false;
        for (std::size_t at = 0; ok && at < list.size();) {
            const std::size_t bar = std::min(list.find('|', at), list.size());
            const std::size_t next = std::min(list.find('|', bar + 1), list.size());
            // An entry counts only if a number follows its name; a missing number would otherwise
            // read as 0 and match image 0.
            if (bar < list.size() && std::uint16_t(std::atol(list.substr(bar + 1, next - bar - 1).c_str())) == image)
                found = true;
            at = next + 1;
        }
        ok = ok && found && TLFileImgSize(f, width, height);
        // Reached whether or not the query worked, so the file is closed before the result is
        // judged. The image is ended with 0, as nothing was changed.
        TLFileEndImage(f, 0);
        TLFileClose(f);
        TLFileDelete(f);
        // Clears both outputs again, in case the size call had filled one before failing.
        if (!ok) {
            *width = *height = 0;
            ovApp().errors.record(nullptr, kErrImageSize, kIdFileDetail);
            return 0;
        }
        return 1;
    });
}
