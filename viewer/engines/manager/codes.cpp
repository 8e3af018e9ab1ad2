// viewer/engines/manager/codes.cpp — the codes of qzImgGet, qzImgSet and
// qzImgDo: each answers the question bit, checks its handle and arguments in
// the order its errors are listed, then acts.

#include "platform/control.h"
#include "platform/window.h"
#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace qzimg {

namespace {

// The manager's capability codes and the engine's.
constexpr std::pair<std::int32_t, std::int32_t> kCapabilities[] = {
    {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 12}, {10, 9}, {11, 13}, {12, 11},
    {13, 10}, {14, 14}, {1001, 2000}, {1002, 2001}, {1003, 2002}, {1004, 2003}, {1005, 2004}, {1006, 2005},
    {2001, 3000}, {2002, 3001}, {2003, 3002}, {3001, 16},
};

std::int32_t engineCapability(std::intptr_t manager)
{
    for (const auto& [m, e] : kCapabilities)
        if (m == manager)
            return e;
    return 0;
}

std::string formA(const char* function, const char* code)
{
    return whereIn(std::string(function) + " (" + code + ")");
}

std::string formB(const char* function, const char* code)
{
    return whereOccurred(std::string(function) + " (" + code + ")");
}

std::uint32_t handleIn(const void* data)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
}

const char* textIn(std::intptr_t value)
{
    return reinterpret_cast<const char*>(value);
}

// Global capture device g: its engine and the engine's own number.
std::pair<CqzImgEngine*, std::uint16_t> captureDevice(CqzImgServer* s, std::intptr_t g)
{
    if (g < 1)
        return {nullptr, 0};
    std::intptr_t before = 0;
    for (auto& e : s->engines) {
        const std::intptr_t count = e->captureDevicesCount() & 0xFFFFu;
        if (before + count >= g)
            return {e.get(), static_cast<std::uint16_t>(g - before)};
        before += count;
    }
    return {nullptr, 0};
}

// The first page of a file in a document: the pages of the server's files
// before it in opening order that are in the document, plus one.
std::intptr_t firstPageOfFile(CqzImgServer* s, CqzImgDoc* doc, CqzImgFile* file)
{
    std::intptr_t sum = 0;
    for (auto& f : s->files) {
        if (f.get() == file)
            return sum + 1;
        if (std::find(f->docs.begin(), f->docs.end(), doc) == f->docs.end())
            continue;
        if (CqzImgEngine* e = f->engine())
            sum += e->fileNumberOfPages(f->engineFile) & 0xFFFFu;
    }
    return sum;
}

CqzImgEngine* engineOfPage(const CqzImgPage* page)
{
    return page->engDoc ? page->engDoc->engine() : nullptr;
}

} // namespace

#define QZ_CASE(code)              \
    case code:                     \
        if (question)              \
            return 1;              \
        name = #code;
#define QZ_CASE2(a, b)             \
    case a:                        \
    case b:                        \
        if (question)              \
            return 1;              \
        name = #b;
#define QZ_CASE3(a, b, c)          \
    case a:                        \
    case b:                        \
    case c:                        \
        if (question)              \
            return 1;              \
        name = #c;
#define QZ_NEED(cond, n, where)    \
    if (!(cond)) {                 \
        recordError(s, n, where);  \
        return 0;                  \
    }

std::intptr_t dispatchGet(const Resolved& r, std::uint32_t code, std::intptr_t index, void* data)
{
    CqzImgServer* s = r.server;
    std::uint32_t c = code & 0xFFFFu;
    bool question = (c & kQuestion) != 0;
    c &= 0x7FFFu;
    if (c == QZENG_GET_CAPS || c == QZENG_GET_FIRST_ENGINE)
        question = false;
    const char* name = "";
    constexpr const char* fn = "qzImgGet";
    switch (c) {
    QZ_CASE(QZIMG_GET_SERVER_VERSION)
        return reinterpret_cast<std::intptr_t>(s->version.c_str());
    QZ_CASE(QZIMG_GET_NUM_ENGINES)
        return s->loaded();
    QZ_CASE(QZIMG_GET_ENGINE_TITLE) {
        CqzImgEngine* e = s->engine(static_cast<int>(index));
        QZ_NEED(e, kErrEngineNumber, formA(fn, name));
        return reinterpret_cast<std::intptr_t>(e->title.c_str());
    }
    QZ_CASE(QZIMG_GET_ENGINE_WITH_CAPS) {
        const std::int32_t cap = engineCapability(index);
        QZ_NEED(cap, kErrCapability, {});
        for (auto& e : s->engines)
            if (e->capability(cap))
                return e->number;
        return 0;
    }
    QZ_CASE(QZIMG_GET_DOC_NUM_FILES) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        std::uint16_t n = 0;
        for (auto& f : s->files)
            if (std::find(f->docs.begin(), f->docs.end(), r.doc) != f->docs.end())
                ++n;
        if (data)
            std::memcpy(data, &n, sizeof n);
        return n;
    }
    QZ_CASE(QZIMG_GET_PATH_FILE_TYPE) {
        QZ_NEED(data, kErrBadPointer, formA(fn, name));
        std::uint32_t answer = 0;
        return s->findEngineByPath(static_cast<const char*>(data), &answer) ? answer : 0;
    }
    QZ_CASE(QZIMG_GET_TYPE_ANSWER) {
        std::int32_t result = 0;
        if (!s->findEngineByType(static_cast<std::uint32_t>(index), &result))
            return 0;
        if (data)
            std::memcpy(data, &result, sizeof result);
        return result;
    }
    QZ_CASE(QZIMG_GET_FILE_PAGE_IN_DOC) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        CqzImgFile* file = CqzImgFile::fromId(static_cast<std::uint32_t>(index));
        QZ_NEED(file && file->server == s, kErrNotFile, formA(fn, name));
        return firstPageOfFile(s, r.doc, file);
    }
    QZ_CASE(QZIMG_GET_ENG_TITLE_FROM_PAGE) {
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        CqzImgEngine* e = engineOfPage(r.page);
        return e ? reinterpret_cast<std::intptr_t>(e->title.c_str()) : 0;
    }
    QZ_CASE(QZIMG_GET_ENG_ID_FROM_PAGE) {
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        CqzImgEngine* e = engineOfPage(r.page);
        return e ? s->numberOf(e) : 0;
    }
    QZ_CASE(QZENG_GET_CAPS) {
        const std::int32_t cap = engineCapability(reinterpret_cast<std::intptr_t>(data));
        QZ_NEED(cap, kErrCapability, formA(fn, name));
        if (index == 0) {
            for (auto& e : s->engines)
                if (e->capability(cap))
                    return 1;
            return 0;
        }
        CqzImgEngine* e = s->engine(static_cast<int>(index));
        QZ_NEED(e, kErrEngineNumber, formA(fn, name));
        return e->capability(cap);
    }
    QZ_CASE(QZENG_GET_FIRST_ENGINE)
        QZ_NEED(s->loaded() > 0, kErrNoEngine, whereOccurred("CqzImgServer::FindEngine"));
        return 1;
    QZ_CASE(QZDSP_GET_NUM_PAGES)
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        return static_cast<std::intptr_t>(r.doc->pages.size());
    QZ_CASE2(QZDSP_GET_PAGE_SIZE, QZDSP_GET_PAGE_RESOLUTION) {
        QZ_NEED(r.page, kErrNotPage, formA(fn, c == QZDSP_GET_PAGE_SIZE ? "QZDSP_GET_PAGE_SIZE" : name));
        QzSizeRecord size{0, 0};
        if (CqzImgEngine* e = engineOfPage(r.page); e && r.page->enginePage)
            size = c == QZDSP_GET_PAGE_SIZE ? e->pageSize(r.page->enginePage) : e->pageResolution(r.page->enginePage);
        if (data)
            std::memcpy(data, &size, sizeof size);
        return size.x;
    }
    QZ_CASE(QZDSP_GET_PAGE_HWND)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.window;
    QZ_CASE(QZDSP_GET_PAGE_HDC)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.dc;
    QZ_CASE2(QZDSP_GET_PAGE_SOURCE_RECT, QZDSP_GET_PAGE_DEST_RECT) {
        QZ_NEED(r.page, kErrNotPage, formA(fn, c == QZDSP_GET_PAGE_SOURCE_RECT ? "QZDSP_GET_PAGE_SOURCE_RECT" : name));
        QzRect* own = c == QZDSP_GET_PAGE_SOURCE_RECT ? &r.page->settings.source : &r.page->settings.destination;
        if (data)
            std::memcpy(data, own, sizeof *own);
        return reinterpret_cast<std::intptr_t>(own);
    }
    QZ_CASE(QZDSP_GET_PAGE_ROTATION)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.rotation;
    QZ_CASE(QZDSP_GET_PAGE_FIT_MODE)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.fit;
    QZ_CASE(QZDSP_GET_PAGE_SCALE)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.scale;
    QZ_CASE(QZDSP_GET_PAGE_NO_PAINT_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.noPaint;
    QZ_CASE(QZDSP_GET_PAGE_ENHANCE_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.enhance;
    QZ_CASE(QZDSP_GET_PAGE_INVERT_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->settings.invert;
    QZ_CASE(QZDSP_GET_OPENFILE_FILTER) {
        auto* record = static_cast<QzTextRecord*>(data);
        char* buffer = record ? plat::Slot<char>::fromId(record->buffer).get() : nullptr;
        QZ_NEED(buffer, kErrBadPointer, formA(fn, name));
        if (index == 0)
            return mergeFilters(s, buffer, record->size & 0xFFFFu);
        CqzImgEngine* e = s->engine(static_cast<int>(index));
        QZ_NEED(e, kErrEngineNumber, formA(fn, name));
        return e->get(kEngGetFilter, 0, record);
    }
    QZ_CASE2(QZDSP_GET_MIN_SCALE_FACTOR, QZDSP_GET_MAX_SCALE_FACTOR) {
        QZ_NEED(r.page, kErrNotPage,
                formA(fn, c == QZDSP_GET_MIN_SCALE_FACTOR ? "QZDSP_GET_MIN_SCALE_FACTOR" : name));
        CqzImgEngine* e = engineOfPage(r.page);
        if (!e)
            return 0;
        return c == QZDSP_GET_MIN_SCALE_FACTOR ? e->pageMinScale(r.page->enginePage)
                                                : e->pageMaxScale(r.page->enginePage);
    }
    QZ_CASE2(QZDSP_GET_FILE_NUM_PAGES, QZDSP_GET_FILE_TYPE) {
        QZ_NEED(r.file, kErrNotFile, formA(fn, c == QZDSP_GET_FILE_NUM_PAGES ? "QZDSP_GET_FILE_NUM_PAGES" : name));
        CqzImgEngine* e = r.file->engine();
        if (!e)
            return 0;
        return c == QZDSP_GET_FILE_NUM_PAGES ? (e->fileNumberOfPages(r.file->engineFile) & 0xFFFFu)
                                             : e->typeOfFile(r.file->engineFile);
    }
    QZ_CASE(QZCPT_GET_NUM_FILE_TYPES) {
        CqzImgEngine* e = s->engine(static_cast<int>(index));
        QZ_NEED(e, kErrEngineNumber, formA(fn, name));
        std::int32_t count = 0;
        return e->get(kEngGetFileTypeCount, 0, &count) ? count : 0;
    }
    QZ_CASE(QZCPT_GET_FILE_TYPES) {
        if (index != 0) {
            CqzImgEngine* e = s->engine(static_cast<int>(index));
            QZ_NEED(e, kErrEngineNumber, formA(fn, "QZDSP_GET_OPENFILE_FILTER"));
            return e->get(kEngGetFileTypes, 0, data);
        }
        for (auto& e : s->engines) {
            if (const std::int32_t done = e->get(kEngGetFileTypes, 0, data))
                return done;
            const ErrorRecord* record = errorRecordOf(s);
            if (record && record->code != static_cast<std::int32_t>(kEngineNotSupported))
                return 0;
        }
        return 0;
    }
    QZ_CASE(QZCPT_GET_NUM_DEVICES) {
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        if (index == 0) {
            std::intptr_t sum = 0;
            for (auto& e : s->engines)
                sum += e->captureDevicesCount() & 0xFFFFu;
            return sum;
        }
        CqzImgEngine* e = s->engine(static_cast<int>(index));
        QZ_NEED(e, kErrEngineNumber, formB(fn, name));
        return e->captureDevicesCount() & 0xFFFFu;
    }
    QZ_CASE(QZCPT_GET_DEVICE_TITLE) {
        auto* record = static_cast<QzTextRecord*>(data);
        QZ_NEED(record && plat::Slot<char>::fromId(record->buffer).get(), kErrBadPointer, formA(fn, name));
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        auto [e, local] = captureDevice(s, index);
        return e ? e->captureDeviceTitle(local, record) : 0;
    }
    default:
        recordError(s, kErrCodeNotHandled, whereOccurred(fn));
        return 0;
    }
}

std::intptr_t dispatchSet(const Resolved& r, std::uint32_t code, std::intptr_t value, void* data)
{
    CqzImgServer* s = r.server;
    std::uint32_t c = code & 0xFFFFu;
    bool question = (c & kQuestion) != 0;
    c &= 0x7FFFu;
    if (c == QZIMG_SET_HELP_FILE)
        question = false;
    const char* name = "";
    constexpr const char* fn = "qzImgSet";
    QzShowRecord* settings = r.page ? &r.page->settings : nullptr;
    switch (c) {
    QZ_CASE(QZIMG_SET_SERVER_VERSION)
        QZ_NEED(data, kErrBadPointer, formA(fn, name));
        s->version = static_cast<const char*>(data);
        return 1;
    QZ_CASE(QZIMG_SET_HELP_FILE)
        s->helpFile = data ? static_cast<const char*>(data) : "";
        return 1;
    QZ_CASE(QZDSP_SET_DOC_ADDFILE) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        CqzImgFile* file = CqzImgFile::fromId(handleIn(data));
        QZ_NEED(file && file->server == s, kErrNotFile, formA(fn, name));
        const auto first = static_cast<std::uint16_t>(static_cast<std::uintptr_t>(value) >> 16);
        QZ_NEED(first == 0 || !r.doc->pageByNumber(first), kErrPageNumberTaken, formB(fn, name));
        CqzImgEngine* e = s->engine(static_cast<int>(value & 0xFFFF));
        if (!e)
            e = file->engine();
        if (!e)
            return 0;
        CqzImgEngDoc* ed = r.doc->addFile(file, e, first);
        return ed ? static_cast<std::intptr_t>(ed->engineDoc) : 0;
    }
    QZ_CASE(QZDSP_SET_PAGE_HWND)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        QZ_NEED(value == 0 || plat::isWindow(plat::WindowHandle{static_cast<std::uint32_t>(value)}), kErrNotWindow,
                formA(fn, name));
        settings->window = static_cast<std::uint32_t>(value);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_HDC)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        QZ_NEED(saveDeviceContext(static_cast<std::uint32_t>(value)), kErrBadDc, formA(fn, name));
        restoreDeviceContext(static_cast<std::uint32_t>(value));
        settings->dc = static_cast<std::uint32_t>(value);
        return 1;
    QZ_CASE2(QZDSP_SET_PAGE_SOURCE_RECT, QZDSP_SET_PAGE_DEST_RECT) {
        const char* which = c == QZDSP_SET_PAGE_SOURCE_RECT ? "QZDSP_SET_PAGE_SOURCE_RECT" : name;
        QZ_NEED(data, kErrBadPointer, formA(fn, which));
        QZ_NEED(r.page, kErrNotPage, formA(fn, which));
        std::memcpy(c == QZDSP_SET_PAGE_SOURCE_RECT ? &settings->source : &settings->destination, data,
                    sizeof(QzRect));
        return 1;
    }
    QZ_CASE(QZDSP_SET_PAGE_ROTATION)
        QZ_NEED(value == 0 || value == 90 || value == 180 || value == 270, kErrRotation, formA(fn, name));
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->rotation = static_cast<std::uint16_t>(value);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_FIT_MODE)
        QZ_NEED(value >= 1 && value <= 8, kErrFitMode, formA(fn, name));
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->fit = static_cast<std::int32_t>(value);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_SCALE)
        QZ_NEED(value != 0, kErrScaleZero, formA(fn, name));
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->scale = static_cast<std::int32_t>(value);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_NO_PAINT_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->noPaint = static_cast<std::int32_t>(value & 0xFFFF);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_ENHANCE_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->enhance = static_cast<std::int32_t>(value & 0xFFFF);
        return 1;
    QZ_CASE(QZDSP_SET_PAGE_INVERT_FLAG)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        settings->invert = static_cast<std::int32_t>(value & 0xFFFF);
        return 1;
    QZ_CASE(QZDSP_SET_DOC_REMOVEFILE) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        CqzImgFile* file = CqzImgFile::fromId(handleIn(data));
        QZ_NEED(file && file->server == s, kErrNotFile, formA(fn, name));
        return r.doc->removeFile(file) ? 1 : 0;
    }
    default:
        recordError(s, kErrCodeNotHandled, whereOccurred(fn));
        return 0;
    }
}

namespace {

// Pages follow the engine document's new count after a reload: false when a
// page could not be added.
bool followPageCount(CqzImgDoc* doc, CqzImgEngDoc* ed, std::uint16_t oldCount, std::uint16_t newCount)
{
    for (std::uint16_t n = oldCount + 1; n <= newCount && newCount > oldCount; ++n)
        if (!doc->addPage(ed, static_cast<std::uint16_t>(doc->pages.size() + 1), n))
            return false;
    for (int gone = oldCount - newCount; gone > 0; --gone) {
        CqzImgPage* last = doc->pageByNumber(static_cast<int>(doc->pages.size()));
        if (!last)
            return false;
        doc->removePage(last);
    }
    ed->pageCount = newCount;
    return true;
}

} // namespace

std::intptr_t dispatchDo(const Resolved& r, std::uint32_t code, std::intptr_t value, void* data)
{
    CqzImgServer* s = r.server;
    std::uint32_t c = code & 0xFFFFu;
    const bool question = (c & kQuestion) != 0;
    c &= 0x7FFFu;
    const char* name = "";
    constexpr const char* fn = "qzImgDo";
    switch (c) {
    QZ_CASE(QZIMG_DO_CONFIGURE)
        return runConfigureDialog(s, static_cast<std::uint32_t>(value));
    QZ_CASE(QZIMG_DO_INIT_FILE) {
        const char* path = static_cast<const char*>(data);
        QZ_NEED(path, kErrBadPointer, formA(fn, name));
        std::uint32_t answer = 0;
        CqzImgEngine* e = s->findEngineByPath(path, &answer);
        if (!e)
            return 0;
        try {
            auto file = std::make_unique<CqzImgFile>(s, e, path);
            file->engineFile = e->initFile(path, textIn(value));
            if (file->engineFile) {
                file->valid = 1;
                s->files.push_back(std::move(file));
                return s->files.back()->id;
            }
        } catch (const std::bad_alloc&) {
        }
        const ErrorRecord* record = errorRecordOf(s);
        if (!record || record->code == 0)
            recordError(s, kErrNoMemory, whereClass("CqzImgFile", "qzImgDo (QZIMG_DO_INIT_FILE)"));
        return 0;
    }
    QZ_CASE(QZIMG_DO_DEINIT_FILE) {
        QZ_NEED(r.file, kErrNotFile, formA(fn, name));
        auto it = std::find_if(s->files.begin(), s->files.end(), [&](const auto& f) { return f.get() == r.file; });
        std::unique_ptr<CqzImgFile> gone = std::move(*it);
        s->files.erase(it);
        gone->release();
        return 1;
    }
    QZ_CASE(QZIMG_DO_RELOAD_FILE) {
        QZ_NEED(r.file, kErrNotFile, formA(fn, name));
        CqzImgEngine* e = r.file->engine();
        if (!e)
            return 0;
        e->reloadFile(r.file->engineFile);
        if (r.file->docs.empty())
            return 0;
        for (CqzImgDoc* doc : std::vector<CqzImgDoc*>(r.file->docs)) {
            CqzImgEngDoc* ed = doc->engDocOf(r.file);
            if (!ed)
                return 0;
            const auto oldCount = static_cast<std::uint16_t>(value ? value : ed->pageCount);
            const auto newCount = static_cast<std::uint16_t>(e->numberOfPages(ed->engineDoc));
            if (!followPageCount(doc, ed, oldCount, newCount))
                return 0;
        }
        return 1;
    }
    QZ_CASE(QZIMG_DO_BUILD_THUMBNAILS) {
        QZ_NEED(data, kErrBadPointer, formA(fn, name));
        QZ_NEED(r.file, kErrNotFile, formA(fn, name));
        CqzImgEngine* e = r.file->engine();
        return e ? e->buildThumbNails(r.file->engineFile, static_cast<const char*>(data)) : 0;
    }
    QZ_CASE3(QZENG_DO_INSTALL, QZENG_DO_UNINSTALL, QZENG_DO_CONFIGURE) {
        const char* which = c == QZENG_DO_INSTALL ? "QZENG_DO_INSTALL"
                            : c == QZENG_DO_UNINSTALL ? "QZENG_DO_UNINSTALL" : name;
        CqzImgEngine* e = s->engine(static_cast<int>(value));
        QZ_NEED(e, kErrEngineNumber, formA(fn, which));
        return c == QZENG_DO_INSTALL ? e->install(data) : c == QZENG_DO_UNINSTALL ? e->unInstall(data) : e->configAll(data);
    }
    QZ_CASE(QZDSP_DO_INIT_DOCUMENT)
        try {
            documentList().push_back(std::make_unique<CqzImgDoc>(s));
            return documentList().back()->id;
        } catch (const std::bad_alloc&) {
            recordError(s, kErrNoMemory, whereClass("CqzImgDoc", "qzImgDo (QZDSP_DO_INIT_DOCUMENT)"));
            return 0;
        }
    QZ_CASE(QZDSP_DO_DEINIT_DOCUMENT) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, formA(fn, name));
        auto& docs = documentList();
        auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.get() == r.doc; });
        if (it == docs.end())
            return 0;
        std::unique_ptr<CqzImgDoc> gone = std::move(*it);
        docs.erase(it);
        gone->releaseAll();
        return 1;
    }
    QZ_CASE(QZDSP_DO_INIT_PAGE) {
        QZ_NEED(r.doc && !r.page, kErrNotDocument, "in qzImgDo (QZDSP_DO_INIT_PAGE)");
        CqzImgPage* page = r.doc->pageByNumber(static_cast<int>(value));
        return page ? page->initPage() : 0;
    }
    QZ_CASE(QZDSP_DO_DEINIT_PAGE)
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        return r.page->deInitPage();
    QZ_CASE(QZDSP_DO_SHOW_PAGE) {
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        QzShowRecord* record = data ? static_cast<QzShowRecord*>(data) : &r.page->settings;
        QzShowRecord work = *record;
        if (!plat::isWindow(plat::WindowHandle{work.window}))
            work.window = 0;
        std::unique_ptr<DeviceContext> windowDc;
        plat::Slot<DeviceContext> windowDcSlot;
        if (!work.noPaint && !saveDeviceContext(work.dc)) {
            plat::Window* w = plat::windowFromHandle(plat::WindowHandle{work.window});
            QZ_NEED(work.window && w, kErrNoDc, formA(fn, name));
            windowDc = std::make_unique<DeviceContext>();
            windowDc->width = w->rect().width;
            windowDc->height = w->rect().height;
            windowDc->window = work.window;
            windowDcSlot = plat::Slot<DeviceContext>::adopt(windowDc.get());
            work.dc = windowDcSlot.id();
        }
        struct Restore {
            std::uint32_t dc;
            bool on;
            plat::Slot<DeviceContext>& fetched;
            ~Restore()
            {
                if (!fetched.empty())
                    fetched.release();
                else if (on)
                    restoreDeviceContext(dc);
            }
        } restore{work.dc, !work.noPaint, windowDcSlot};
        if (work.destination.left == work.destination.right || work.destination.top == work.destination.bottom) {
            if (DeviceContext* dc = plat::Slot<DeviceContext>::fromId(work.dc).get())
                work.destination = {0, 0, dc->width, dc->height};
        }
        QZ_NEED(work.rotation == 0 || work.rotation == 90 || work.rotation == 180 || work.rotation == 270,
                kErrRotation, formA(fn, name));
        QZ_NEED(work.fit >= 1 && work.fit <= 8, kErrFitMode, formA(fn, name));
        QzShowRecord engine = work;
        engine.fit = 99 + work.fit;
        const std::int32_t result = r.page->showPage(&engine);
        if (result) {
            record->destination = engine.destination;
            record->source = engine.source;
            record->scale = engine.scale;
        }
        return result;
    }
    QZ_CASE2(QZDSP_DO_QUERY_NEW_PALETTE, QZDSP_DO_PALETTE_CHANGED) {
        const char* which = c == QZDSP_DO_QUERY_NEW_PALETTE ? "QZDSP_DO_QUERY_NEW_PALETTE" : name;
        auto* record = static_cast<QzPaletteRecord*>(data);
        QZ_NEED(record, kErrBadPointer, formA(fn, which));
        QZ_NEED(r.page, kErrNotPage, formA(fn, which));
        QZ_NEED(plat::isWindow(plat::WindowHandle{record->window}), kErrNotWindow, formA(fn, which));
        QZ_NEED(saveDeviceContext(record->dc), kErrBadDc, formA(fn, which));
        restoreDeviceContext(record->dc);
        CqzImgEngine* e = engineOfPage(r.page);
        if (!e)
            return 0;
        QzPaletteRecord copy = *record;
        const std::int32_t result = c == QZDSP_DO_QUERY_NEW_PALETTE ? e->queryNewPalette(r.page->enginePage, &copy)
                                                                    : e->paletteChanged(r.page->enginePage, &copy);
        record->value = copy.value;
        return result;
    }
    QZ_CASE(QZDSP_DO_PAGE_RECT_TO_BITMAP) {
        auto* rect = static_cast<QzRect*>(data);
        QZ_NEED(rect, kErrBadPointer, formA(fn, name));
        QZ_NEED(r.page, kErrNotPage, formA(fn, name));
        const auto v = static_cast<std::uint32_t>(value);
        QzSizeRecord size = v ? QzSizeRecord{static_cast<std::int32_t>(v & 0xFFFFu), static_cast<std::int32_t>(v >> 16)}
                              : QzSizeRecord{rect->right - rect->left, rect->bottom - rect->top};
        CqzImgEngine* e = engineOfPage(r.page);
        return e ? e->rectOfPageToBitmap(r.page->enginePage, rect, size) : 0;
    }
    QZ_CASE(QZCPT_DO_CONFIGURE) {
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        auto [e, local] = captureDevice(s, value);
        return e ? e->captureConfig(local, data) : 0;
    }
    QZ_CASE(QZCPT_DO_DEVICE)
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        return s->engine(1)->captureDevice(value);
    QZ_CASE(QZCPT_DO_CAPTURE) {
        auto* record = static_cast<QzCaptureRecord*>(data);
        QZ_NEED(record, kErrBadPointer, formA(fn, name));
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        auto [e, local] = captureDevice(s, record->device);
        if (!e)
            return 0;
        QzCaptureRecord copy = *record;
        copy.device = local;
        const std::int32_t result = e->capture(&copy);
        const char* path = plat::Slot<char>::fromId(record->path).get();
        if (result && path) {
            for (auto it = s->files.rbegin(); it != s->files.rend(); ++it) {
                if (strcasecmp((*it)->path.c_str(), path) != 0)
                    continue;
                for (CqzImgDoc* doc : (*it)->docs)
                    if (CqzImgEngDoc* ed = doc->engDocOf(it->get()); ed && ed->engine())
                        ed->pageCount = static_cast<std::uint16_t>(ed->engine()->numberOfPages(ed->engineDoc));
                break;
            }
        }
        return result;
    }
    QZ_CASE(QZPRT_DO_CONFIGURE)
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        return s->engine(1)->printConfig(value);
    QZ_CASE(QZPRT_DO_DEVICE)
        QZ_NEED(s->loaded() > 0, kErrNoEngine, formB(fn, name));
        return s->engine(1)->printDevice(value);
    default:
        recordError(s, kErrCodeNotHandled, whereOccurred(fn));
        return 0;
    }
}

#undef QZ_CASE
#undef QZ_CASE2
#undef QZ_CASE3
#undef QZ_NEED

} // namespace qzimg
