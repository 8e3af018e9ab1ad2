// viewer/document/cntritem.cpp — objects placed on a page and their storing.
#include "viewer/document/cntritem.h"

#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewdoc.h"

#include "platform/com.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace viewer {
namespace cntritem_impl {

using plat::DWORD;
using plat::HRESULT;

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kFirstClassTag = 0x8001;
constexpr std::uint16_t kItemSchema = 1;
// Class id, aspect, data length, then the place: the least an item takes.
constexpr std::size_t kItemFixedSize = 16 + 4 + 4 + kItemPlaceSize;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Reads from a byte range that never reads past its end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    bool has(std::size_t n) const noexcept { return at <= size && size - at >= n; }
    bool u16(std::uint16_t& v) noexcept
    {
        if (!has(2))
            return false;
        v = std::uint16_t(data[at] | data[at + 1] << 8);
        at += 2;
        return true;
    }
    bool u32(std::uint32_t& v) noexcept
    {
        if (!has(4))
            return false;
        v = std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
            std::uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool i32(std::int32_t& v) noexcept
    {
        std::uint32_t u = 0;
        if (!u32(u))
            return false;
        v = std::int32_t(u);
        return true;
    }
};

// The viewer's own picture object: a pasted image drawn stretched.
class PictureObject final : public IItemObject {
public:
    HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (!object)
            return plat::E_POINTER;
        if (iid == plat::IID_IUnknown || iid == IID_IItemObject) {
            *object = static_cast<IItemObject*>(this);
            AddRef();
            return plat::S_OK;
        }
        *object = nullptr;
        return plat::E_NOINTERFACE;
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override
    {
        const plat::ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Draw(plat::gdi::Dc& dc, const plat::gdi::RECT& r, DWORD) override
    {
        if (image.empty())
            return plat::E_FAIL;
        // 24-bit rows, top-down, padded to 4 bytes.
        const std::size_t stride = (std::size_t(image.width) * 3 + 3) & ~std::size_t(3);
        std::vector<std::uint8_t> bits(stride * std::size_t(image.height));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.pixel(x, y);
                std::uint8_t* d = &bits[std::size_t(y) * stride + std::size_t(x) * 3];
                d[0] = std::uint8_t(p), d[1] = std::uint8_t(p >> 8), d[2] = std::uint8_t(p >> 16);
            }
        plat::gdi::BITMAPINFO info{};
        info.bmiHeader = {sizeof(plat::gdi::BITMAPINFOHEADER), image.width, -image.height, 1, 24, plat::gdi::BI_RGB,
                          0, 0, 0, 0, 0};
        const int rows = plat::gdi::stretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0,
                                                  image.width, image.height, bits.data(), &info,
                                                  plat::gdi::DIB_RGB_COLORS, plat::gdi::SRCCOPY);
        return rows > 0 ? plat::S_OK : plat::E_FAIL;
    }
    HRESULT GetExtent(DWORD, ItemSize* size) override
    {
        if (!size)
            return plat::E_POINTER;
        *size = {pixelsToHimetric(image.width), pixelsToHimetric(image.height)};
        return plat::S_OK;
    }
    HRESULT DoVerb(plat::LONG) override { return plat::S_OK; }
    HRESULT Save(std::uint8_t* buffer, std::uint32_t* size) override
    {
        if (!size)
            return plat::E_POINTER;
        const std::uint32_t need = std::uint32_t(8 + image.pixels.size() * 4);
        if (!buffer) {
            *size = need;
            return plat::S_OK;
        }
        if (*size < need)
            return plat::E_FAIL;
        std::vector<std::uint8_t> out;
        out.reserve(need);
        put32(out, std::uint32_t(image.width));
        put32(out, std::uint32_t(image.height));
        for (std::uint32_t p : image.pixels)
            put32(out, p);
        std::memcpy(buffer, out.data(), need);
        *size = need;
        return plat::S_OK;
    }
    HRESULT Load(const std::uint8_t* data, std::uint32_t size) override
    {
        Reader r{data, size, 0};
        std::int32_t w = 0, h = 0;
        if (!data || !r.i32(w) || !r.i32(h) || w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide)
            return plat::E_FAIL;
        const std::size_t count = std::size_t(w) * std::size_t(h);
        if (size - 8 != count * 4)
            return plat::E_FAIL;
        image.width = w, image.height = h;
        image.pixels.resize(count);
        for (std::uint32_t& p : image.pixels)
            r.u32(p);
        return plat::S_OK;
    }

    plat::Image image;

private:
    ~PictureObject() = default;
    std::atomic<plat::ULONG> refs_{1};
};

IItemObject* makeObject(const plat::CLSID& clsid)
{
    if (clsid == kPictureClassId)
        return new PictureObject;
    IItemObject* object = nullptr;
    if (FAILED(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IItemObject,
                                      reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

bool emptyRect(const plat::gdi::RECT& r) noexcept { return r.right <= r.left || r.bottom <= r.top; }

} // namespace cntritem_impl

using namespace cntritem_impl;

std::int32_t pixelsToHimetric(std::int32_t pixels) noexcept
{
    return std::int32_t((std::int64_t(pixels) * 2540 + (pixels < 0 ? -48 : 48)) / 96);
}

std::int32_t himetricToPixels(std::int32_t himetric) noexcept
{
    return std::int32_t((std::int64_t(himetric) * 96 + (himetric < 0 ? -1270 : 1270)) / 2540);
}

CViewerCntrItem::CViewerCntrItem(CPageObj* page) : page_(page)
{
    CDocView* view = page ? View() : nullptr;
    if (!view)
        return;
    RECT* insert = view->InsertRect();
    const std::uint32_t scale = std::max<std::uint32_t>(view->ItemScale(), 1);
    if (!insert || emptyRect(*insert)) {
        RECT r{0, 0, 200, 200};
        view->DeviceToPageRect(r);
        position = {r.left, r.top, r.left + 200, r.top + 200};
        extent = {pixelsToHimetric(100), pixelsToHimetric(100)};
        return;
    }
    RECT r = *insert;
    view->DeviceToPageRect(r);
    position = r;
    // The size the rectangle has on the page, so that the item fills it at
    // this zoom and grows and shrinks with the page.
    extent = {pixelsToHimetric(std::int32_t(std::int64_t(insert->right - insert->left) * 1000 / scale)),
              pixelsToHimetric(std::int32_t(std::int64_t(insert->bottom - insert->top) * 1000 / scale))};
    *insert = {};
}

CViewerCntrItem::~CViewerCntrItem() { release(); }

void CViewerCntrItem::release() noexcept
{
    if (object_)
        object_->Release();
    object_ = nullptr;
}

bool CViewerCntrItem::CreateNewItem(const plat::CLSID& clsid)
{
    IItemObject* object = makeObject(clsid);
    if (!object)
        return false;
    release();
    object_ = object;
    clsid_ = clsid;
    data_.clear();
    return true;
}

bool CViewerCntrItem::CreateFromImage(const plat::Image& image)
{
    if (image.empty() || image.width > kMaxPictureSide || image.height > kMaxPictureSide ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        return false;
    auto* picture = new PictureObject;
    picture->image = image;
    release();
    object_ = picture;
    clsid_ = kPictureClassId;
    data_.clear();
    return true;
}

void CViewerCntrItem::UpdateExtentFromServer()
{
    ItemSize size;
    if (object_ && SUCCEEDED(object_->GetExtent(kAspectContent, &size)) && size.cx > 0 && size.cy > 0)
        extent = size;
}

bool CViewerCntrItem::Draw(plat::gdi::Dc& dc, const RECT& rect, plat::DWORD aspect) const
{
    if (object_ && SUCCEEDED(object_->Draw(dc, rect, aspect ? aspect : aspect_)))
        return true;
    const plat::gdi::DcPen pen = dc.selectPen({plat::gdi::PS_SOLID, 1, 0x808080});
    const plat::gdi::DcBrush brush = dc.selectBrush({plat::gdi::BS_NULL, 0});
    dc.rectangle(rect.left, rect.top, rect.right, rect.bottom);
    dc.selectBrush(brush);
    dc.selectPen(pen);
    return false;
}

bool CViewerCntrItem::DoVerb(plat::LONG verb)
{
    if (!object_ || FAILED(object_->DoVerb(verb)))
        return false;
    open_ = verb == kVerbOpen;
    return true;
}

ItemFrameBars& itemFrameBars() noexcept
{
    static ItemFrameBars bars;
    return bars;
}

ItemState CViewerCntrItem::GetItemState() const noexcept
{
    if (!object_)
        return kItemEmptyState;
    if (open_)
        return kItemOpenState;
    return inPlaceState_;
}

bool CViewerCntrItem::CanActivate() const
{
    if (documentHost().inPlace)
        return false;
    return object_ && aspect_ != kAspectIcon;
}

bool CViewerCntrItem::ActivateInPlace(CDocView* view, plat::LONG verb)
{
    if (!view || !CanActivate() || open_)
        return false;
    if (FAILED(object_->DoVerb(verb)))
        return false;
    inPlaceView_ = view;
    inPlaceState_ = kItemActiveState;
    OnActivate();
    inPlaceState_ = kItemActiveUIState;
    activationFlag = true;
    return true;
}

void CViewerCntrItem::OnActivate()
{
    OnShowControlBars(false);
}

void CViewerCntrItem::OnDeactivateUI(bool undoable)
{
    (void)undoable;
    if (inPlaceState_ != kItemActiveUIState && inPlaceState_ != kItemActiveState)
        return;
    // Leaving the UI gives the main window its bars back; the item then
    // stops running in place at once.
    inPlaceState_ = kItemActiveState;
    OnShowControlBars(true);
    CDocView* view = View();
    inPlaceState_ = kItemLoadedState;
    inPlaceView_ = nullptr;
    if (view && modified_) {
        view->ItemPageModified();
        modified_ = false;
    }
    activationFlag = false;
}

bool CViewerCntrItem::OnShowControlBars(bool show)
{
    const ItemFrameBars& bars = itemFrameBars();
    if (!bars.visible || !bars.show)
        return false;
    bool changed = false;
    for (const int id : {59392, 32766}) {
        const bool visible = bars.visible(id);
        if (show && !visible && bars.shownSwitch && bars.shownSwitch(id)) {
            bars.show(id, true);
            changed = true;
        } else if (!show && visible) {
            bars.show(id, false);
            changed = true;
        }
    }
    return changed;
}

CDocView* CViewerCntrItem::View() const
{
    if (inPlaceView_)
        return inPlaceView_;
    if (!page_)
        return nullptr;
    if (CDocView* view = page_->GetFirstView())
        return view;
    CViewDoc* document = page_->FirstDocument();
    if (!document)
        return nullptr;
    return document->GetPageView().get();
}

void CViewerCntrItem::OnChange(int change)
{
    if (change == kItemChanged)
        modified_ = true;
    if (change == kItemChanged || change == kItemChangedState || change == kItemChangedAspect)
        if (page_)
            page_->UpdateItemViews(this);
}

bool CViewerCntrItem::OnGetItemPosition(RECT& rect) const
{
    CDocView* view = View();
    RECT r = position;
    std::uint32_t scale = 1000;
    if (view) {
        view->PageToDeviceRect(r);
        scale = view->ItemScale();
    }
    const std::int32_t w = std::int32_t(std::int64_t(himetricToPixels(extent.cx)) * scale / 1000);
    const std::int32_t h = std::int32_t(std::int64_t(himetricToPixels(extent.cy)) * scale / 1000);
    rect = {r.left, r.top, r.left + w, r.top + h};
    return true;
}

bool CViewerCntrItem::OnChangeItemPosition(const RECT& rect)
{
    if (emptyRect(rect))
        return false;
    if (CDocView* view = View()) {
        const std::uint32_t scale = std::max<std::uint32_t>(view->ItemScale(), 1);
        extent = {pixelsToHimetric(std::int32_t(std::int64_t(rect.right - rect.left) * 1000 / scale)),
                  pixelsToHimetric(std::int32_t(std::int64_t(rect.bottom - rect.top) * 1000 / scale))};
    }
    return true;
}

void CViewerCntrItem::takeData()
{
    if (!object_)
        return;
    std::uint32_t size = 0;
    if (FAILED(object_->Save(nullptr, &size)))
        return;
    std::vector<std::uint8_t> bytes(size);
    if (size && FAILED(object_->Save(bytes.data(), &size)))
        return;
    bytes.resize(std::min<std::size_t>(size, bytes.size()));
    const_cast<CViewerCntrItem*>(this)->data_ = std::move(bytes);
}

void CViewerCntrItem::Store(std::vector<std::uint8_t>& out) const
{
    const_cast<CViewerCntrItem*>(this)->takeData();
    put32(out, clsid_.Data1);
    put16(out, clsid_.Data2);
    put16(out, clsid_.Data3);
    out.insert(out.end(), clsid_.Data4, clsid_.Data4 + 8);
    put32(out, aspect_);
    put32(out, std::uint32_t(data_.size()));
    out.insert(out.end(), data_.begin(), data_.end());
    for (std::int32_t v : {position.left, position.top, position.right, position.bottom, extent.cx, extent.cy})
        put32(out, std::uint32_t(v));
}

bool CViewerCntrItem::Load(const std::uint8_t* data, std::size_t size, std::size_t& at)
{
    Reader r{data, size, at};
    if (!r.has(kItemFixedSize))
        return false;
    plat::CLSID clsid{};
    std::uint16_t d2 = 0, d3 = 0;
    r.u32(clsid.Data1);
    r.u16(d2);
    r.u16(d3);
    clsid.Data2 = d2, clsid.Data3 = d3;
    std::memcpy(clsid.Data4, data + r.at, 8);
    r.at += 8;
    std::uint32_t aspect = 0, length = 0;
    r.u32(aspect);
    r.u32(length);
    if (!r.has(std::size_t(length) + kItemPlaceSize))
        return false;
    std::vector<std::uint8_t> bytes(data + r.at, data + r.at + length);
    r.at += length;
    RECT place{};
    ItemSize size2{};
    r.i32(place.left), r.i32(place.top), r.i32(place.right), r.i32(place.bottom);
    r.i32(size2.cx), r.i32(size2.cy);
    release();
    clsid_ = clsid;
    aspect_ = aspect;
    position = place;
    extent = size2;
    data_ = std::move(bytes);
    if (IItemObject* object = makeObject(clsid)) {
        if (SUCCEEDED(object->Load(data_.data(), std::uint32_t(data_.size()))))
            object_ = object;
        else
            object->Release();
    }
    at = r.at;
    return true;
}

std::vector<std::uint8_t> writePageItems(const PageItems& items)
{
    std::vector<std::uint8_t> out;
    std::uint32_t count = 0;
    for (const auto& item : items)
        count += item && !item->IsBlank();
    put32(out, count);
    bool first = true;
    for (const auto& item : items) {
        if (!item || item->IsBlank())
            continue;
        if (first) {
            put16(out, kNewClassTag);
            put16(out, kItemSchema);
            const std::size_t n = sizeof kCntrItemClassName - 1;
            put16(out, std::uint16_t(n));
            out.insert(out.end(), kCntrItemClassName, kCntrItemClassName + n);
            first = false;
        } else {
            put16(out, kFirstClassTag);
        }
        item->Store(out);
    }
    return out;
}

bool readPageItems(const std::uint8_t* data, std::size_t size, CPageObj* page, PageItems& items)
{
    items.clear();
    Reader r{data, size, 0};
    std::uint32_t count = 0;
    if (!data || !r.u32(count))
        return false;
    // Each item takes at least its tag and its fixed part.
    if (count > (size - 4) / (2 + kItemFixedSize))
        return false;
    PageItems read;
    bool classKnown = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t tag = 0;
        if (!r.u16(tag))
            return false;
        if (tag == kNewClassTag) {
            std::uint16_t schema = 0, length = 0;
            if (!r.u16(schema) || !r.u16(length) || !r.has(length))
                return false;
            const std::string name(reinterpret_cast<const char*>(data + r.at), length);
            r.at += length;
            if (name != kCntrItemClassName || schema != kItemSchema)
                return false;
            classKnown = true;
        } else if (tag != kFirstClassTag || !classKnown) {
            return false;
        }
        auto item = std::make_unique<CViewerCntrItem>();
        item->SetPage(page);
        if (!item->Load(data, size, r.at))
            return false;
        read.push_back(std::move(item));
    }
    items = std::move(read);
    return true;
}

} // namespace viewer
