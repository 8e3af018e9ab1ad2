// viewer/engines/modca/documents.cpp — engine files and documents, pages
// taken from them, and the form lookup that the toolkit's resource
// notification reaches.

#include "viewer/engines/modca/engine.h"

#include "platform/slot.h"

#include <algorithm>
#include <cstring>
#include <new>

#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {

constexpr std::uint32_t kLocateEvent = 5;
constexpr std::uint32_t kFormCodePage = 850;
constexpr std::uint32_t kFormPathSize = 260;

template <class T>
T* lookup(std::uint32_t handle)
{
    return plat::Slot<T>::fromId(handle).get();
}

template <class T>
T* checked(std::uint32_t handle)
{
    T* object = lookup<T>(handle);
    if (!object)
        setLastError(kErrBadArgument);
    return object;
}

template <class T>
T* registered(T* object)
{
    object->handle = plat::Slot<T>::adopt(object).id();
    if (object->handle == 0) {
        delete object;
        setLastError(kErrNoMemory);
        return nullptr;
    }
    return object;
}

template <class T>
void unregister(T* object)
{
    plat::Slot<T>::fromId(object->handle).release();
    delete object;
}

} // namespace

// The toolkit asks for a named resource of a document the file opened.
void locateFormCallback(std::uintptr_t nameValue, std::uintptr_t slotValue, std::uintptr_t user)
{
    const auto* name = reinterpret_cast<const SIMNLSNAME*>(nameValue);
    auto* slot = reinterpret_cast<std::uintptr_t*>(slotValue);
    if (slot)
        *slot = 0;
    if (!name || (!name->text && name->length))
        return;
    std::string text(name->text ? name->text : "", name->length);
    if (name->codePage != kFormCodePage) {
        ReturnRecord rc;
        if (failed(SimTbsCodePageTranslateString(name->codePage, kFormCodePage, text.data(),
                                                 static_cast<std::uint16_t>(name->length), rc.get()),
                   "SimTbsCodePageTranslateString( pnlsName->ulCodedFontID, 850, pucString, usStringLen, &rcStruct )",
                   __LINE__))
            return;
    }
    FileObject* file = lookup<FileObject>(static_cast<std::uint32_t>(user));
    const SimHandle page = file && file->engine ? file->engine->locateForm(text.c_str()) : 0;
    if (slot)
        *slot = page;
}

FileObject* fileOf(std::uint32_t handle)
{
    FileObject* file = lookup<FileObject>(handle);
    auto& files = fileRegistry();
    if (file && std::find(files.begin(), files.end(), file) != files.end())
        return file;
    setLastError(kErrBadArgument);
    return nullptr;
}
EngineDoc* docOf(std::uint32_t handle) { return checked<EngineDoc>(handle); }
PageObject* pageOf(std::uint32_t handle) { return checked<PageObject>(handle); }

SimHandle Engine::locateForm(const char* name)
{
    char path[kFormPathSize] = "";
    if (!formCallback || formCallback(name, path, kFormPathSize) == 0 || path[0] == '\0')
        return 0;
    path[kFormPathSize - 1] = '\0';
    ToolkitFile form;
    if (!form.open(path, nullptr, __LINE__, "SimTbsCreateByteFileSrc( (PUCHAR)lpszFilename, 0, &hSrc, &rcStruct )"))
        return 0;
    SimHandle page = 0;
    if (failed(SimTbsQueryDocPage(form.document, 0, &page, form.rc.get()),
               "SimTbsQueryDocPage( hDoc, 0, &hPageRet, &rcStruct )", __LINE__) ||
        failed(SimTbsRemoveDocPage(form.document, page, form.rc.get()),
               "SimTbsRemoveDocPage( hDoc, hPageRet, &rcStruct )", __LINE__))
        return 0;
    return page;
}

// The file opened as a document joining it opens it: with the resource
// notification, so that the opening serves the document that joins first.
std::unique_ptr<ToolkitFile> FileObject::open(int site)
{
    engine->fileType(path.c_str());
    const SimNotificationRecord notify{kLocateEvent, &locateFormCallback, handle, 0};
    auto file = std::make_unique<ToolkitFile>();
    if (!file->open(path.c_str(), &notify, site)) {
        explainUnreadPicture(path);
        return nullptr;
    }
    return file;
}

void FileObject::countPages()
{
    std::unique_ptr<ToolkitFile> file = open(__LINE__);
    if (!file)
        return;
    std::uint32_t count = 0;
    if (!failed(SimTbsQueryNumDocPages(file->document, &count, file->rc.get()),
                "SimTbsQueryNumDocPages( hDoc, &ulNumberOfPages, &rcStruct )", __LINE__)) {
        pages = static_cast<std::uint16_t>(count);
        counted = std::move(file);
    } else {
        explainUnreadPicture(path);
    }
}

bool FileObject::addDocument(EngineDoc* doc)
{
    std::unique_ptr<ToolkitFile> file = counted ? std::move(counted) : open(__LINE__);
    if (!file)
        return false;
    links.push_back(DocLink{doc, file->source, file->document});
    file->source = file->document = 0;
    return true;
}

void FileObject::removeDocument(EngineDoc* doc)
{
    ReturnRecord rc;
    for (auto it = links.begin(); it != links.end();) {
        if (it->doc != doc) {
            ++it;
            continue;
        }
        if (it->document)
            SimTbsDestroyDoc(it->document, rc.get());
        if (it->source)
            SimTbsDestroySrc(it->source, rc.get());
        it = links.erase(it);
    }
}

SimHandle FileObject::docHandle(const EngineDoc* doc) const
{
    for (const DocLink& link : links)
        if (link.doc == doc)
            return link.document;
    return 0;
}

bool EngineDoc::holds(const FileObject* file) const
{
    return std::find(files.begin(), files.end(), file) != files.end();
}

std::int32_t EngineDoc::addFile(FileObject* file)
{
    if (holds(file)) {
        setLastError(kErrFileAlreadyIn);
        return 0;
    }
    // A file that cannot be opened for the document stays out of it: its
    // pages would count but never show.
    if (!file->addDocument(this))
        return 0;
    pages = static_cast<std::uint16_t>(pages + file->pages);
    files.push_back(file);
    return 1;
}

void EngineDoc::removeFile(FileObject* file)
{
    auto it = std::find(files.begin(), files.end(), file);
    if (it == files.end())
        return;
    files.erase(it);
    pages = static_cast<std::uint16_t>(pages - file->pages);
    file->removeDocument(this);
}

PageObject* EngineDoc::initPage(std::uint16_t n)
{
    readPrintMode();
    auto* page = registered(new (std::nothrow) PageObject);
    if (!page)
        return nullptr;
    page->engine = engine;
    std::uint16_t sum = 0, before = 0;
    FileObject* holder = nullptr;
    for (FileObject* file : files) {
        before = sum;
        sum = static_cast<std::uint16_t>(sum + file->pages);
        if (sum >= n) {
            holder = file;
            break;
        }
    }
    if (sum > pages)
        pages = sum;
    if (holder && !page->load(holder->docHandle(this), static_cast<std::uint16_t>(n - before))) {
        unregister(page);
        return nullptr;
    }
    return page;
}

bool PageObject::load(SimHandle document, std::uint16_t n)
{
    number = n;
    ReturnRecord rc;
    if (failed(SimTbsQueryDocPage(document, n - 1u, &page, rc.get()),
               "SimTbsQueryDocPage( hDoc, (m_wPageNum-1), &m_hPage, &rcStruct )", __LINE__, LineEnd::lf))
        return false;
    // The finest image resolution of the page, or 100 dpi; both directions
    // take the larger.
    SimRational x{0, 1}, y{0, 1};
    std::uint32_t objects = 0;
    if (!failed(SimTbsQueryNumPagePresObj(page, &objects, rc.get()),
                "SimTbsQueryNumPagePresObj( hPage, &ulNumPresObj, &rcStruct )", __LINE__, LineEnd::lf)) {
        for (std::uint32_t i = 0; i < objects; ++i) {
            SimHandle object = 0;
            std::uint32_t kind = 0;
            if (failed(SimTbsQueryPagePresObj(page, i, &object, rc.get()),
                       "SimTbsQueryPagePresObj(hPage, i, &hPresObj, &rcStruct)", __LINE__, LineEnd::lf) ||
                failed(SimTbsQueryPresObjType(object, &kind, rc.get()),
                       "SimTbsQueryPresObjType( hPresObj, &PresObjType, &rcStruct )", __LINE__, LineEnd::lf))
                break;
            if (kind != 0)
                continue;
            SimRationalPair r{};
            if (failed(SimTbsQueryPresObjResolution(object, 0, &r, rc.get()),
                       "SimTbsQueryPresObjResolution(hPresObj, SIMUOM_INCH, ratPresObjRes, &rcStruct)", __LINE__, LineEnd::lf))
                break;
            const auto whole = [](SimRational v) { return v.denominator ? v.numerator / v.denominator : 0; };
            if (whole(r.x) > whole(x))
                x = r.x;
            if (whole(r.y) > whole(y))
                y = r.y;
        }
    }
    if (x.numerator == 0)
        x = {100, 1};
    if (y.numerator == 0)
        y = {100, 1};
    x.numerator = y.numerator = std::max(x.numerator, y.numerator);
    xResolution = static_cast<std::uint16_t>(x.numerator / x.denominator);
    yResolution = static_cast<std::uint16_t>(y.numerator / y.denominator);
    SimRationalPair extents{};
    if (failed(SimTbsQueryPageExtents(page, 2, &extents, rc.get()),
               "SimTbsQueryPageExtents( m_hPage, SIMUOM_PIXEL, ratExtents, &rcStruct )", __LINE__, LineEnd::lf))
        return false;
    const auto pixels = [](SimRational v, std::int32_t dpi) {
        const std::int64_t twips = v.denominator ? v.numerator / v.denominator : 0;
        return std::max<std::int32_t>(1, static_cast<std::int32_t>(twips * dpi / 1440));
    };
    width = pixels(extents.x, xResolution);
    height = pixels(extents.y, yResolution);
    // This call has no line of its own; its code is kept.
    if (const std::int32_t code = SimTbsQueryPageMaxBitsPerPixel(page, &maxBits, rc.get())) {
        setLastError(static_cast<std::uint32_t>(code));
        return false;
    }
    return true;
}

PageObject::~PageObject()
{
    if (display) {
        ReturnRecord rc;
        failed(SimTbsDestroyDsp(display, rc.get()), "SimTbsDestroyDsp( m_hDisplay, &rcStruct )", __LINE__, LineEnd::lf);
    }
}

} // namespace orvbr

using namespace orvbr;

ORVBR_EXPORT std::uint32_t ImageEngInitDocument(std::uint32_t instance)
{
    Engine* engine = engineOf(instance);
    if (!engine) {
        setLastError(kErrBadArgument);
        return 0;
    }
    auto* doc = registered(new (std::nothrow) EngineDoc);
    if (!doc) {
        setLastError(kErrNoMemory);
        return 0;
    }
    doc->engine = engine;
    return doc->handle;
}

ORVBR_EXPORT std::int32_t ImageEngDeInitDocument(std::uint32_t handle)
{
    EngineDoc* doc = docOf(handle);
    if (!doc)
        return 0;
    for (FileObject* file : doc->files)
        file->removeDocument(doc);
    unregister(doc);
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngAddFileToDocument(std::uint32_t document, std::uint32_t file)
{
    EngineDoc* doc = docOf(document);
    FileObject* f = doc ? fileOf(file) : nullptr;
    return f ? doc->addFile(f) : 0;
}

ORVBR_EXPORT std::int32_t ImageEngRemoveFileFromDocument(std::uint32_t document, std::uint32_t file)
{
    EngineDoc* doc = docOf(document);
    FileObject* f = doc ? fileOf(file) : nullptr;
    if (!f)
        return 0;
    doc->removeFile(f);
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngIsFileInDocument(std::uint32_t document, std::uint32_t file)
{
    EngineDoc* doc = docOf(document);
    FileObject* f = doc ? fileOf(file) : nullptr;
    return f && doc->holds(f) ? 1 : 0;
}

ORVBR_EXPORT std::uint32_t ImageEngGetNumberOfPages(std::uint32_t document)
{
    EngineDoc* doc = docOf(document);
    return doc ? doc->pages : 0;
}

ORVBR_EXPORT std::uint32_t ImageEngInitPage(std::uint32_t document, std::uint16_t n)
{
    EngineDoc* doc = docOf(document);
    PageObject* page = doc ? doc->initPage(n) : nullptr;
    return page ? page->handle : 0;
}

ORVBR_EXPORT std::int32_t ImageEngDeInitPage(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    if (!page)
        return 0;
    unregister(page);
    return 1;
}

ORVBR_EXPORT QzSizeRecord ImageEngGetPageSize(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    return page ? QzSizeRecord{page->width, page->height} : QzSizeRecord{0, 0};
}

ORVBR_EXPORT QzSizeRecord ImageEngPageResolution(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    return page ? QzSizeRecord{page->xResolution, page->yResolution} : QzSizeRecord{0, 0};
}

ORVBR_EXPORT std::int32_t ImageEngGetPageMinScale(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    if (!page || !page->width)
        return 0;
    if (!page->minScale)
        page->minScale = static_cast<std::int32_t>(std::max(32.0 / page->width, 32.0 / page->height) * 1000);
    return page->minScale;
}

ORVBR_EXPORT std::int32_t ImageEngGetPageMaxScale(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    if (!page || !page->width)
        return 0;
    if (!page->maxScale)
        page->maxScale = static_cast<std::int32_t>(
            std::min({16000.0 / page->width, 16000.0 / page->height, 16.38}) * 1000);
    return page->maxScale;
}

ORVBR_EXPORT std::int32_t ImageEngQueryNewPalette(std::uint32_t handle, QzPaletteRecord* record)
{
    if (!pageOf(handle))
        return 0;
    if (!record) {
        setLastError(kErrBadArgument);
        return 0;
    }
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngPaletteChanged(std::uint32_t handle, QzPaletteRecord* record)
{
    return ImageEngQueryNewPalette(handle, record);
}

ORVBR_EXPORT std::int32_t ImageEngPageWhiteValue(std::uint32_t) { return 1; }

ORVBR_EXPORT std::uint32_t ImageEngInitFile(std::uint32_t instance, const char* path, const char*)
{
    Engine* engine = engineOf(instance);
    if (!engine || !path) {
        // A file without a path would be answered and then refused by every
        // call: it is refused here instead.
        setLastError(kErrBadArgument);
        return 0;
    }
    auto* file = registered(new (std::nothrow) FileObject);
    if (!file) {
        setLastError(kErrNoMemory);
        return 0;
    }
    file->engine = engine;
    file->path = path;
    file->countPages();
    fileRegistry().push_back(file);
    return file->handle;
}

ORVBR_EXPORT std::int32_t ImageEngDeInitFile(std::uint32_t handle)
{
    FileObject* file = fileOf(handle);
    if (!file)
        return 0;
    while (!file->links.empty()) {
        EngineDoc* doc = file->links.front().doc;
        doc->removeFile(file);
        file->removeDocument(doc);
    }
    auto& files = fileRegistry();
    files.erase(std::find(files.begin(), files.end(), file));
    unregister(file);
    return 1;
}

ORVBR_EXPORT std::int32_t ImageEngReloadFile(std::uint32_t handle) { return fileOf(handle) ? 1 : 0; }

ORVBR_EXPORT std::uint32_t ImageEngFileNumberOfPages(std::uint32_t handle)
{
    FileObject* file = fileOf(handle);
    return file ? file->pages : 0;
}

ORVBR_EXPORT std::uint32_t ImageEngGetTypeOfFile(std::uint32_t handle)
{
    FileObject* file = fileOf(handle);
    return file ? file->engine->fileType(file->path.c_str()) : 0;
}

// The toolkit's resource notification, also reachable by name.
ORVBR_EXPORT void locateFormCB(const SIMNLSNAME* name, std::uintptr_t* slot, std::uintptr_t user)
{
    orvbr::locateFormCallback(reinterpret_cast<std::uintptr_t>(name), reinterpret_cast<std::uintptr_t>(slot), user);
}
