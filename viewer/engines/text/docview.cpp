// viewer/engines/text/docview.cpp — the outside text viewer driven for one
// opened file: its window inside the engine's hidden one, the file opened
// and counted, and its pages drawn into bitmaps when they are asked for,
// the last few kept.

#include "viewer/engines/text/docview.h"
#include "viewer/engines/text/engine.h"

#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/slot.h"
#include "platform/windowclass.h"

#include <cstdlib>

namespace lumotext {
namespace {

namespace gdi = plat::gdi;

// Page kinds drawn over the whole bitmap with a letter page.
bool fullPageKind(std::uint32_t kind) { return kind >= 3 && kind <= 5; }
// The frame of the other kinds, in pixels of the bitmap.
constexpr std::int32_t kFrame = 36;
// The system's colours of highlighted text: white on the selection blue.
constexpr std::uint32_t kHighlightText = 0x00FFFFFF, kHighlightBack = 0x00D77800;

template <class Record>
plat::LRESULT send(plat::WindowHandle window, std::uint32_t message, Record* record)
{
    return plat::sendMessage(window, message, 0, reinterpret_cast<plat::LPARAM>(record));
}

// A Slot id for the call's length.
template <class T>
struct Lent {
    explicit Lent(T* p) : id(plat::Slot<T>::adopt(p).id()) {}
    ~Lent() { plat::Slot<T>::fromId(id).release(); }
    std::uint32_t id;
};

} // namespace

gdi::Bitmap* screenBitmap(const gdi::Dc& compatible, std::int32_t width, std::int32_t height)
{
    gdi::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    return gdi::createDIBitmap(compatible, header);
}

bool loadViewer()
{
    // The viewer's folder, or the modules' own; the library is loaded by
    // its full path there and nowhere else.
    const char* folder = std::getenv("VADI");
    const std::string path =
        (folder && *folder ? std::string(folder) : plat::moduleFolder()) + "/" + sccvw::kLibraryName;
    const plat::ModuleHandle module = plat::loadModule(path.c_str());
    engine().viewerModule = module.id;
    return static_cast<bool>(module);
}

void unloadViewer()
{
    if (engine().viewerModule)
        plat::unloadModule(plat::ModuleHandle{engine().viewerModule});
    engine().viewerModule = 0;
}

EngineParentWnd::EngineParentWnd(WordList* words) : words_(words) { setClassName("LumoTextParent"); }

plat::LRESULT EngineParentWnd::onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message != sccvw::kTextPiece)
        return Window::onMessage(message, wParam, lParam);
    const auto* piece = reinterpret_cast<const sccvw::TextPieceRecord*>(lParam);
    if (piece && words_)
        words_->scan(sccvw::charsOf(*piece), piece->count, piece->base);
    return 0;
}

DocViewWnd::~DocViewWnd()
{
    destroyWindow();
    for (auto& [n, bitmap] : cache_)
        gdi::deleteObject(bitmap);
    cache_.clear();
}

bool DocViewWnd::create(const std::string& path, plat::Window& parent)
{
    path_ = path;
    parent_ = parent.handle();
    const plat::Rect client{0, 0, parent.rect().width, parent.rect().height};
    window_ = plat::createWindowOfClass(sccvw::kWindowClass, path, parent_, client, sccvw::kViewChildId, true);
    if (!window_.id) {
        setDetail(kDetailNoViewWindow);
        return false;
    }
    return true;
}

void DocViewWnd::destroyWindow()
{
    if (!window_.id)
        return;
    if (plat::isWindow(window_)) {
        plat::sendMessage(window_, sccvw::kDestroyFirst);
        plat::sendMessage(window_, sccvw::kDestroySecond);
        plat::destroyWindowOfClass(window_);
    }
    window_ = {};
}

bool DocViewWnd::loadDocument()
{
    sccvw::ViewFileRecord view;
    Lent<char> path(path_.data());
    view.path = path.id;
    plat::LRESULT answer = send(window_, sccvw::kViewFile, &view);
    sccvw::FileInfoRecord info;
    if (answer == 0)
        answer = send(window_, sccvw::kFileInfo, &info);
    if (answer != 0) {
        // Every refusal is told: a failure that kept the error of an earlier
        // call would name a cause that is not this one's.
        setDetail(answer == sccvw::kNotSupported ? kDetailRefused : kDetailNotOpened);
        return false;
    }
    fileId_ = info.fileId;
    if (fileId_ == sccvw::kFileIdPaged) {
        width_ = 612;
        height_ = 792;
    }
    plat::sendMessage(window_, sccvw::kBeginDraw);
    // The viewer counts the pages it will draw; a viewer that does not is
    // walked to its last page once, the first pages kept.
    if (info.pageCount > 0) {
        pages_ = std::min(info.pageCount, kMostPages);
        return true;
    }
    pages_ = 0;
    for (bool last = false; !last && pages_ < kMostPages;) {
        gdi::Bitmap* bitmap = drawPage(pages_, last);
        ++pages_;
        if (bitmap && cache_.size() < kCachedPages)
            cache_.emplace_back(static_cast<std::uint16_t>(pages_), bitmap);
        else if (bitmap)
            gdi::deleteObject(bitmap);
    }
    return true;
}

gdi::Bitmap* DocViewWnd::page(std::uint16_t n)
{
    for (auto at = cache_.begin(); at != cache_.end(); ++at)
        if (at->first == n) {
            cache_.splice(cache_.begin(), cache_, at);
            return at->second;
        }
    bool last = false;
    gdi::Bitmap* bitmap = drawPage(n - 1u, last);
    if (!bitmap)
        return nullptr;
    cache_.emplace_front(n, bitmap);
    while (cache_.size() > kCachedPages) {
        gdi::deleteObject(cache_.back().second);
        cache_.pop_back();
    }
    return bitmap;
}

gdi::Bitmap* DocViewWnd::drawPage(std::uint32_t index, bool& last)
{
    sccvw::PageQueryRecord query;
    const std::uint32_t kind = send(window_, sccvw::kPageQuery, &query) == 0 ? query.pageKind : 1;

    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    gdi::Bitmap* bitmap = memory ? screenBitmap(*memory, width_, height_) : nullptr;
    if (bitmap) {
        // A white page in a one-pixel black frame.
        memory->select(bitmap);
        memory->fillRect({0, 0, width_, height_}, gdi::BLACK_BRUSH);
        memory->fillRect({1, 1, width_ - 1, height_ - 1}, gdi::WHITE_BRUSH);
    }
    last = true;
    if (!plat::isWindow(window_)) {
        if (memory)
            memory->select(nullptr);
        return bitmap;
    }
    const bool full = fullPageKind(kind);
    sccvw::DrawPageRecord draw;
    draw.pageIndex = index;
    draw.pageWidth = full ? 12240 : 10800;
    draw.pageHeight = full ? 15800 : 14400;
    draw.top = full ? 0 : kFrame;
    draw.left = full ? 0 : kFrame;
    draw.bottom = full ? height_ : height_ - kFrame;
    draw.right = full ? width_ : width_ - kFrame;
    Lent<gdi::Dc> dc(bitmap ? memory.get() : nullptr);
    draw.memoryDc = dc.id;
    ++draws_;
    last = send(window_, sccvw::kDrawPage, &draw) > 0;
    if (memory)
        memory->select(nullptr);
    if (draw.palette)
        palette_.reset(plat::Slot<sccvw::PagePalette>::fromId(draw.palette).release());
    return bitmap;
}

bool DocViewWnd::showPage(gdi::Dc& target, std::uint16_t n, const QzRect& source, const QzRect& destination)
{
    gdi::Bitmap* bitmap = page(n);
    if (!bitmap) {
        setLastError(kErrNoMemory);
        return false;
    }
    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(target.kind()));
    if (!memory) {
        setLastError(kErrNoMemory);
        return false;
    }
    memory->select(bitmap);
    if (palette_ && target.kind() == gdi::DeviceKind::palette8)
        target.realizePalette(palette_->entries, palette_->count);
    target.stretchBlt(destination.left, destination.top, destination.right - destination.left,
                      destination.bottom - destination.top, *memory, source.left, source.top,
                      source.right - source.left, source.bottom - source.top, gdi::SRCCOPY);
    memory->select(nullptr);
    return true;
}

std::int32_t DocViewWnd::highlightText(std::int32_t base, std::int32_t start, std::int32_t count)
{
    sccvw::HighlightRecord record;
    record.position = base + start;
    record.length = count;
    record.textColour = kHighlightText;
    record.backColour = kHighlightBack;
    return static_cast<std::int32_t>(
        plat::sendMessage(window_, sccvw::kHighlight, sccvw::kHighlightWParam, reinterpret_cast<plat::LPARAM>(&record)));
}

} // namespace lumotext
