// viewer/engines/text/docview.h — the windows of an opened file: the
// engine's hidden parent window, which hears of the pieces of text the
// outside viewer shows, and the document view window, the viewer's own
// child window that opens the file and draws its pages on request.
#pragma once

#include "viewer/engines/manager/imageeng.h"

#include "platform/window.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace plat::gdi {
class Bitmap;
class Dc;
}

namespace sccvw {
struct PagePalette;
}

namespace lumotext {

class WordList;

// A bitmap of the screen's form (the context's), width by height.
plat::gdi::Bitmap* screenBitmap(const plat::gdi::Dc& compatible, std::int32_t width, std::int32_t height);

class EngineParentWnd : public plat::Window {
public:
    explicit EngineParentWnd(WordList* words);

protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    WordList* words_;
};

// Page bitmaps kept at most, the most recently asked for first.
inline constexpr std::size_t kCachedPages = 8;
// Pages a document may have: page numbers are 16-bit.
inline constexpr std::uint32_t kMostPages = 65535;

class DocViewWnd {
public:
    DocViewWnd() = default;
    ~DocViewWnd();
    DocViewWnd(const DocViewWnd&) = delete;
    DocViewWnd& operator=(const DocViewWnd&) = delete;

    // The viewer's window over the parent; false with detail 39.
    bool create(const std::string& path, plat::Window& parent);
    // Opens the file in the viewer and counts its pages; false when the
    // viewer refuses it (detail 54 for its one reported refusal).
    bool loadDocument();
    std::uint16_t pageCount() const { return static_cast<std::uint16_t>(pages_); }
    void pageSize(std::int32_t& width, std::int32_t& height) const
    {
        width = width_;
        height = height_;
    }
    std::uint16_t openPage(std::uint16_t n) const { return n; }
    void closePage(std::uint16_t) const {}
    // Stretches the source rectangle of page n onto the destination of the
    // target; false when the page cannot be drawn.
    bool showPage(plat::gdi::Dc& target, std::uint16_t n, const QzRect& source, const QzRect& destination);
    std::int32_t highlightText(std::int32_t base, std::int32_t start, std::int32_t count);
    std::uint32_t fileId() const { return fileId_; }
    // Pages drawn by the viewer so far (each draw-page request).
    std::uint32_t drawsSent() const { return draws_; }

private:
    plat::gdi::Bitmap* page(std::uint16_t n);
    plat::gdi::Bitmap* drawPage(std::uint32_t index, bool& last);
    void destroyWindow();

    std::string path_;
    plat::WindowHandle parent_;
    plat::WindowHandle window_;
    std::uint32_t pages_ = 0;
    std::int32_t height_ = 1024;
    std::int32_t width_ = 792;
    std::uint32_t fileId_ = 0;
    std::uint32_t draws_ = 0;
    std::list<std::pair<std::uint16_t, plat::gdi::Bitmap*>> cache_;
    std::unique_ptr<sccvw::PagePalette> palette_;
};

} // namespace lumotext
