// viewer/engines/text/engine.h — the inner objects of the lumotext engine:
// the engine-wide state, engine documents, files and pages, the document
// view window that talks to the outside text viewer, the search words, the
// format table and the error words.
//
// Handles that cross the engine contract are Slot ids of these objects, so a
// stale or made-up handle reads as null and is refused, never followed.
#pragma once

#include "viewer/engines/manager/imageeng.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace plat::gdi {
class Bitmap;
class Dc;
}

namespace lumotext {

// Plain error codes of the last error.
using namespace qzimg::engineerrors;

// Engine details: the detail number in the high half, 2500 in the low one.
enum : std::uint32_t {
    kDetailNoResources = 34,
    kDetailNoViewWindow = 39,
    kDetailPageNotOpen = 40,
    kDetailNoViewer = 42,
    kDetailNoFormats = 43,
    kDetailNotStarted = 44,
    kDetailZeroExtent = 46,
    kDetailNoFile = 47,
    kDetailNoSuchPage = 48,
    kDetailRefused = 54,
    kDetailNotOpened = 29,
    kDetailNoTable = 88,
    kDetailNoParent = 89,
};
inline constexpr std::uint32_t kDetailCode = 2500, kFileErrorCode = 2501, kArchiveErrorCode = 2502;
constexpr std::uint32_t detailError(std::uint32_t d) { return d << 16 | kDetailCode; }
constexpr std::uint32_t fileError(std::uint32_t cause) { return cause << 16 | kFileErrorCode; }

// The one file type the engine answers, for every path.
inline constexpr std::uint32_t kFileType = 2627;

// A file error raised inside an entry point (its cause is the file
// exception's); caught at the entry point as cause * 65536 + 2501.
struct FileFailure {
    std::uint32_t cause;
};

void setLastError(std::uint32_t code);
std::uint32_t lastError();
inline void setDetail(std::uint32_t d) { setLastError(detailError(d)); }

// Exceptions leaving an entry point become the last error, and its answer 0.
template <class F>
auto guarded(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        setLastError(kErrNoMemory);
    } catch (const FileFailure& e) {
        setLastError(fileError(e.cause));
    } catch (...) {
        setLastError(kErrOther);
    }
    return {};
}

// False, with error 5, unless h is the engine instance.
bool checkedInstance(std::uint32_t h);
// A string of the language library; empty when it has none of that number.
std::string resourceText(unsigned id);
// The language library's module handle id.
std::uint32_t languageModule();
// The text of an error word: string 1 with the message string for "%1".
std::string errorText(std::uint32_t code);
// The outside text viewer, loaded by its full path; and freed.
bool loadViewer();
void unloadViewer();

// ---------------------------------------------------------------- formats

struct FormatEntry {
    std::uint32_t format;
    std::uint32_t type;
    const char* filter;   // empty for a further variant of the row before
    std::int32_t offered;
};

class FormatTable {
public:
    bool build();
    bool typeToFormat(std::uint32_t type, std::uint32_t& format) const;
    bool formatToType(std::uint32_t format, std::uint32_t& type) const;
    std::string filterString();
    std::int32_t isOffered(std::uint32_t type) const;
    std::int32_t count() const { return static_cast<std::int32_t>(rows_.size()); }

private:
    std::vector<FormatEntry> rows_;
    std::string filter_;
};

// ---------------------------------------------------------------- words

class WordList {
public:
    virtual ~WordList() = default;
    // Appends the words of a "|"-separated text (empty parts dropped).
    void setWords(const char* text);
    // Every occurrence of every word in the piece, word by word; false for
    // no characters.
    bool scan(const char* chars, std::int32_t count, std::int32_t base);
    const std::vector<std::string>& words() const { return words_; }

protected:
    virtual void onMatch(std::int32_t base, std::int32_t start, std::int32_t end) { (void)base, (void)start, (void)end; }

private:
    std::vector<std::string> words_;
};

class DocViewWnd;

class HighlightWordList : public WordList {
public:
    void attach(DocViewWnd* view) { view_ = view; }

protected:
    void onMatch(std::int32_t base, std::int32_t start, std::int32_t end) override;

private:
    DocViewWnd* view_ = nullptr;
};

// ---------------------------------------------------------------- engine

// The engine-wide state: one per process, its address's slot the instance.
struct EngineState {
    std::uint32_t instance = 0;
    std::unique_ptr<FormatTable> formats;
    std::uint32_t viewerModule = 0;      // plat::ModuleHandle id of the text viewer
    std::uint32_t resources = 0;         // plat::ModuleHandle id of lumom<lang>
    // Page defaults in inches.
    float bottom = 0.5f, left = 0.5f, right = 0.5f, top = 0.5f, length = 11.0f, width = 8.5f;
    int started = 0;
    std::uint32_t lastError = 0;
    std::vector<class FileObject*> files;   // open files, in opening order
};
EngineState& engine();

// The engine's profile (its page defaults), named after the module.
const char* profileName();
// Runs the page size dialog over the owner and keeps what it gives:
// 1 OK, 2 Cancel, -1 the dialog could not run.
std::int32_t configurePageDefaults(std::uint32_t owner);

class EngineDoc;

class FileObject {
public:
    FileObject();
    ~FileObject();
    std::uint32_t handle = 0;
    std::int32_t refs = 1;
    std::string path;
    std::uint16_t pages = 0;
    std::vector<EngineDoc*> docs;
    std::unique_ptr<class EngineParentWnd> parent;
    std::unique_ptr<DocViewWnd> view;
    HighlightWordList words;

    bool open(const char* path, const char* words);
    void addRef() { ++refs; }
    void release();
    void addDocument(EngineDoc* doc) { docs.push_back(doc); }
    void removeDocument(EngineDoc* doc);
    std::int32_t buildThumbnails(const char* target);
};

class EngineDoc {
public:
    std::uint32_t handle = 0;
    std::uint16_t pages = 0;
    std::vector<FileObject*> files;

    std::int32_t addFile(FileObject* file);
    void removeFile(FileObject* file);
    bool hasFile(const FileObject* file) const;
    class PageObject* initPage(std::uint16_t n);
};

class PageObject {
public:
    ~PageObject();
    std::uint32_t handle = 0;
    std::uint16_t number = 0;
    FileObject* file = nullptr;
    std::uint16_t pageHandle = 0;

    bool open(FileObject* file, std::uint16_t n);
    bool getSize(std::int32_t& width, std::int32_t& height) const;
    std::int32_t show(QzShowRecord& record);
    // The rectangle of the page stretched onto a new bitmap of cx by cy on
    // white; null with the error recorded.
    plat::gdi::Bitmap* renderToBitmap(const QzRect& source, std::int32_t cx, std::int32_t cy);
    // The whole page as a metafile picture of cx by cy: its bytes, or none.
    std::vector<std::uint8_t> renderToMetafile(std::int32_t cx, std::int32_t cy);
};

// ---------------------------------------------------------------- the view

FileObject* fileOf(std::uint32_t handle);
EngineDoc* docOf(std::uint32_t handle);
PageObject* pageOf(std::uint32_t handle);

} // namespace lumotext
