// viewer/engines/text/documents.cpp — engine files, documents and pages:
// their references, the handle checks and their entry points.

#include "viewer/engines/text/docview.h"
#include "viewer/engines/text/engine.h"

#include "platform/slot.h"

#include <algorithm>

// Entry points take 32-bit ids, turn them back into objects through Slot lookups, and report a bad
// id as 0 with the last error set. Documents and files point at each other, and both sides of that
// link change together, so either can go first. A document numbers its pages straight through its
// files in the order they were added, and initPage turns such a number into a page of one file.
// Open pages hold a counted reference on their file, so its viewer window outlasts them.
#define LUMOTEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace lumotext {

// The id alone is not enough: ImageEngInitFile adopts a file into its slot before open runs, and
// open adds it to engine().files as its last step. A file that is still opening therefore comes
// back as null here.
FileObject* fileOf(std::uint32_t handle)
{
    FileObject* f = plat::Slot<FileObject>::fromId(handle).get();
    const auto& open = engine().files;
    return f && std::find(open.begin(), open.end(), f) != open.end() ? f : nullptr;
}
EngineDoc* docOf(std::uint32_t handle) { return plat::Slot<EngineDoc>::fromId(handle).get(); }
PageObject* pageOf(std::uint32_t handle) { return plat::Slot<PageObject>::fromId(handle).get(); }

namespace {

// Passes the pointer through and sets the last error when it is null, so an entry point can simply
// return 0 after a failed lookup.
template <class T>
T* checked(T* p)
{
    if (!p)
        setLastError(kErrBadArgument);
    return p;
}

} // namespace

FileObject::FileObject() = default;

// Also runs for a file whose open failed halfway, so parent may be null here and the file may be
// missing from engine().files; erasing a missing entry does nothing.
FileObject::~FileObject()
{
    // The loop walks a copy because removeFile calls back into removeDocument, which erases from
    // docs and would invalidate the iterators of the member itself.
    for (EngineDoc* doc : std::vector<EngineDoc*>(docs))
        doc->removeFile(this);
    auto& open = engine().files;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    // The view's window is a child of the parent's and is sent its closing messages while it is
    // destroyed, so it has to go while the parent window still exists.
    view.reset();
    if (parent)
        parent->destroy();
    parent.reset();
    plat::Slot<FileObject>::fromId(handle).release();
}

// Returns false at the first step that fails and undoes nothing itself; the caller deletes the
// object and the destructor clears up what was made.
bool FileObject::open(const char* filePath, const char* searchWords)
{
    path = filePath;
    words.setWords(searchWords);
    view = std::make_unique<DocViewWnd>();
    // The word list is set up before any window exists, because the parent window hands it each
    // piece of text the viewer reports, and that may begin while the document loads.
    words.attach(view.get());
    parent = std::make_unique<EngineParentWnd>(&words);
    if (!parent->create()) {
        setDetail(kDetailNoParent);
        return false;
    }
    if (!view->create(path, *parent) || !view->loadDocument())
        return false;
    pages = view->pageCount();
    // From here on fileOf accepts the handle, with the page count already in place.
    engine().files.push_back(this);
    return true;
}

// May delete the object, so a caller must not touch the file afterwards unless it holds a
// reference of its own.
void FileObject::release()
{
    if (--refs == 0)
        delete this;
}

void FileObject::removeDocument(EngineDoc* doc) { docs.erase(std::remove(docs.begin(), docs.end(), doc), docs.end()); }

// A file can be in a document only once; a second add sets the last error and returns 0 with the
// page total unchanged. The document takes no counted reference: the file's destructor takes it
// out of its documents instead.
std::int32_t EngineDoc::addFile(FileObject* file)
{
    if (hasFile(file)) {
        setLastError(kErrFileAlreadyIn);
        return 0;
    }
    file->addDocument(this);
    files.push_back(file);
    pages = static_cast<std::uint16_t>(pages + file->pages);
    return 1;
}

// Does nothing when the file is not in the document. The subtraction relies on file->pages being
// the same as when the file was added; open sets it before the file can be reached by handle.
void EngineDoc::removeFile(FileObject* file)
{
    const auto at = std::find(files.begin(), files.end(), file);
    if (at == files.end())
        return;
    files.erase(at);
    pages = static_cast<std::uint16_t>(pages - file->pages);
    file->removeDocument(this);
}

bool EngineDoc::hasFile(const FileObject* file) const
{
    return std::find(files.begin(), files.end(), file) != files.end();
}

// Finds the file that holds page n of the document, counting from 1, and opens the page there.
// With files of 3 and 5 pages, n = 5 is past the first (5 > 3), sum becomes 3, and 5 <= 8 picks
// page 2 of the second file.
PageObject* EngineDoc::initPage(std::uint16_t n)
{
    std::uint16_t sum = 0;
    for (FileObject* file : files) {
        if (n <= sum + file->pages) {
            auto page = std::make_unique<PageObject>();
            if (!page->open(file, static_cast<std::uint16_t>(n - sum)))
                return nullptr;
            // If no id is given, the unique_ptr destroys the page, and its destructor closes it
            // and drops the file reference taken in open.
            page->handle = plat::Slot<PageObject>::adopt(page.get()).id();
            if (!page->handle) {
                setLastError(kErrNoMemory);
                return nullptr;
            }
            return page.release();
        }
        sum = static_cast<std::uint16_t>(sum + file->pages);
    }
    setDetail(kDetailNoSuchPage);
    return nullptr;
}

// The reference is taken before the page is opened, so the destructor's release is matched even
// when this returns false.
bool PageObject::open(FileObject* f, std::uint16_t n)
{
    number = n;
    file = f;
    file->addRef();
    pageHandle = file->view->openPage(n);
    return pageHandle != 0;
}

PageObject::~PageObject()
{
    // The page is closed before the reference is dropped, since release may delete the file and
    // its view with it.
    if (pageHandle && file)
        file->view->closePage(pageHandle);
    pageHandle = 0;
    if (file)
        file->release();
    file = nullptr;
    plat::Slot<PageObject>::fromId(handle).release();
}

bool PageObject::getSize(std::int32_t& width, std::int32_t& height) const
{
    if (!file) {
        setDetail(kDetailNoFile);
        return false;
    }
    if (!pageHandle) {
        setDetail(kDetailPageNotOpen);
        return false;
    }
    file->view->pageSize(width, height);
    return true;
}

} // namespace lumotext

using namespace lumotext;

// The unique_ptr owns the document until it has an id; after that the caller's handle stands for
// it until ImageEngDeInitDocument deletes it.
LUMOTEXT_EXPORT std::uint32_t ImageEngInitDocument(std::uint32_t instance)
{
    return guarded([&]() -> std::uint32_t {
        if (!checkedInstance(instance))
            return 0;
        auto doc = std::make_unique<EngineDoc>();
        doc->handle = plat::Slot<EngineDoc>::adopt(doc.get()).id();
        if (!doc->handle) {
            setLastError(kErrNoMemory);
            return 0;
        }
        return doc.release()->handle;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngDeInitDocument(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t {
        EngineDoc* doc = checked(docOf(handle));
        if (!doc)
            return 0;
        // Only the files' side of the link is undone. Calling removeFile here would erase from the
        // list being walked, and the document's own list goes with it anyway.
        for (FileObject* file : doc->files)
            file->removeDocument(doc);
        plat::Slot<EngineDoc>::fromId(handle).release();
        delete doc;
        return 1;
    });
}

// The file is looked up only when the document is good, so one bad handle sets the error once.
LUMOTEXT_EXPORT std::int32_t ImageEngAddFileToDocument(std::uint32_t docHandle, std::uint32_t fileHandle)
{
    return guarded([&]() -> std::int32_t {
        EngineDoc* doc = checked(docOf(docHandle));
        FileObject* file = doc ? checked(fileOf(fileHandle)) : nullptr;
        return file ? doc->addFile(file) : 0;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngRemoveFileFromDocument(std::uint32_t docHandle, std::uint32_t fileHandle)
{
    return guarded([&]() -> std::int32_t {
        EngineDoc* doc = checked(docOf(docHandle));
        FileObject* file = doc ? checked(fileOf(fileHandle)) : nullptr;
        if (!file)
            return 0;
        doc->removeFile(file);
        return 1;
    });
}

// An empty document and a bad handle both give 0; only the bad handle sets the last error.
LUMOTEXT_EXPORT std::uint32_t ImageEngGetNumberOfPages(std::uint32_t handle)
{
    return guarded([&]() -> std::uint32_t {
        EngineDoc* doc = checked(docOf(handle));
        return doc ? doc->pages : 0u;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngIsFileInDocument(std::uint32_t docHandle, std::uint32_t fileHandle)
{
    return guarded([&]() -> std::int32_t {
        EngineDoc* doc = checked(docOf(docHandle));
        FileObject* file = doc ? checked(fileOf(fileHandle)) : nullptr;
        return file && doc->hasFile(file) ? 1 : 0;
    });
}

LUMOTEXT_EXPORT std::uint32_t ImageEngInitPage(std::uint32_t handle, std::uint16_t n)
{
    return guarded([&]() -> std::uint32_t {
        EngineDoc* doc = checked(docOf(handle));
        PageObject* page = doc ? doc->initPage(n) : nullptr;
        return page ? page->handle : 0u;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngDeInitPage(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t {
        PageObject* page = checked(pageOf(handle));
        if (!page)
            return 0;
        delete page;
        return 1;
    });
}

// Whatever fails after the object is made, the unique_ptr deletes it, and the destructor frees its
// windows and slot id. Ownership passes to the handle on the last line.
LUMOTEXT_EXPORT std::uint32_t ImageEngInitFile(std::uint32_t instance, const char* path, const char* words)
{
    return guarded([&]() -> std::uint32_t {
        if (!checkedInstance(instance))
            return 0;
        if (!path) {
            setLastError(kErrBadArgument);
            return 0;
        }
        auto file = std::make_unique<FileObject>();
        file->handle = plat::Slot<FileObject>::adopt(file.get()).id();
        if (!file->handle) {
            setLastError(kErrNoMemory);
            return 0;
        }
        if (!file->open(path, words))
            return 0;
        return file.release()->handle;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngDeInitFile(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t {
        FileObject* file = checked(fileOf(handle));
        if (!file)
            return 0;
        // This drops one reference rather than closing at once: pages still open hold their own,
        // and until the count reaches zero the file stays listed and in its documents.
        file->release();
        return 1;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngReloadFile(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t {
        FileObject* file = checked(fileOf(handle));
        if (!file)
            return 0;
        if (!file->docs.empty())
            setLastError(kErrNotSupported);
        return 1;
    });
}

LUMOTEXT_EXPORT std::uint32_t ImageEngFileNumberOfPages(std::uint32_t handle)
{
    return guarded([&]() -> std::uint32_t {
        FileObject* file = checked(fileOf(handle));
        return file ? file->pages : 0u;
    });
}

LUMOTEXT_EXPORT std::uint32_t ImageEngGetTypeOfFile(std::uint32_t handle)
{
    return guarded([&]() -> std::uint32_t { return checked(fileOf(handle)) ? kFileType : 0u; });
}

LUMOTEXT_EXPORT std::int32_t ImageEngBuildThumbNails(std::uint32_t handle, const char* target)
{
    return guarded([&]() -> std::int32_t {
        FileObject* file = checked(fileOf(handle));
        if (!file)
            return 0;
        if (!target) {
            setLastError(kErrBadArgument);
            return 0;
        }
        return file->buildThumbnails(target);
    });
}
