// platform/dataobject.cpp — storage media, clipboard format names and the
// dropped-files block.

#include "platform/dataobject.h"

#include "platform/asciitext.h"
#include "platform/comserver.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {
namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kLastRegisteredFormat = 0xFFFF;


// The bytes of a locked block, unlocked when it goes.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) noexcept
        : block_(block), bytes_(static_cast<const BYTE*>(GlobalLock(block))), size_(bytes_ ? GlobalSize(block) : 0)
    {
    }
    ~LockedBlock()
    {
        if (bytes_)
            GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    const BYTE* bytes() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return size_; }

private:
    HGLOBAL block_;
    const BYTE* bytes_;
    std::size_t size_;
};

// Dropped files: one CF_HDROP block made anew for every GetData.
class FileDropData : public IDataObject {
public:
    explicit FileDropData(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_IDataObject, static_cast<IDataObject*>(this)}});
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_POINTER;
        *medium = STGMEDIUM{};
        if (const HRESULT hr = QueryGetData(format); hr != S_OK)
            return hr;
        medium->hGlobal = makeDropFiles(paths_);
        if (!medium->hGlobal)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_POINTER;
        if (format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        if (format->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }

private:
    std::vector<std::string> paths_;
};

} // namespace

HRESULT IDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    STGMEDIUM medium{};
    const HRESULT hr = GetData(format, &medium);
    ReleaseStgMedium(&medium);
    return hr;
}

namespace {
std::mutex g_dragMutex;
DragHandler& dragHandler()
{
    static DragHandler handler;
    return handler;
}
} // namespace

DragHandler setDragHandler(DragHandler handler)
{
    std::lock_guard<std::mutex> lock(g_dragMutex);
    std::swap(dragHandler(), handler);
    return handler;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) noexcept
{
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    DragHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_dragMutex);
        handler = dragHandler();
    }
    if (!handler)
        return DRAGDROP_S_CANCEL;
    try {
        const HRESULT hr = handler(data, source, okEffects, effect);
        if (hr != DRAGDROP_S_DROP)
            *effect = DROPEFFECT_NONE;
        else
            *effect &= okEffects;
        return hr == DRAGDROP_S_DROP ? hr : DRAGDROP_S_CANCEL;
    } catch (...) {
        *effect = DROPEFFECT_NONE;
        return DRAGDROP_S_CANCEL;
    }
}

IDataObject* createFileDropData(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return nullptr;
    void* data = nullptr;
    if (FAILED(ComObject<FileDropData>::create(nullptr, IID_IDataObject, &data, paths)))
        return nullptr;
    return static_cast<IDataObject*>(data);
}

void ReleaseStgMedium(STGMEDIUM* medium) noexcept
{
    if (!medium)
        return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{};
}

UINT RegisterClipboardFormat(const char* name) noexcept
{
    if (!name || !*name)
        return 0;
    try {
        static std::mutex lock;
        static std::map<std::string, UINT> formats;
        const std::lock_guard<std::mutex> guard(lock);
        std::string key = name;
        for (char& c : key)
            c = asciiLower(c);
        if (const auto found = formats.find(key); found != formats.end())
            return found->second;
        const UINT next = kFirstRegisteredFormat + static_cast<UINT>(formats.size());
        if (next > kLastRegisteredFormat)
            return 0;
        formats.emplace(key, next);
        return next;
    } catch (...) {
        return 0;
    }
}

std::vector<std::string> dropFileNames(HGLOBAL drop)
{
    const LockedBlock block(drop);
    std::vector<std::string> names;
    if (block.size() < sizeof(DROPFILES))
        return names;
    DROPFILES header;
    std::memcpy(&header, block.bytes(), sizeof header);
    if (header.pFiles < sizeof header || header.pFiles >= block.size())
        return names;
    const std::size_t unit = header.fWide ? sizeof(char16_t) : 1;
    for (std::size_t at = header.pFiles;;) {
        // A name runs to its terminator, which must lie inside the block.
        std::size_t end = at;
        while (end + unit <= block.size() && !(block.bytes()[end] == 0 && (unit == 1 || block.bytes()[end + 1] == 0)))
            end += unit;
        if (end + unit > block.size() || end == at)
            return names;
        if (unit == 1) {
            names.emplace_back(reinterpret_cast<const char*>(block.bytes() + at), end - at);
        } else {
            std::u16string wide((end - at) / unit, u'\0');
            std::memcpy(wide.data(), block.bytes() + at, end - at);
            names.push_back(toUtf8(wide));
        }
        at = end + unit;
    }
}

UINT DragQueryFile(HGLOBAL drop, UINT index, char* buffer, UINT size) noexcept
{
    try {
        const std::vector<std::string> names = dropFileNames(drop);
        if (index == kDragQueryCount)
            return static_cast<UINT>(names.size());
        if (index >= names.size())
            return 0;
        const std::string& name = names[index];
        if (buffer && size > 0) {
            std::size_t n = std::min<std::size_t>(name.size(), size - 1);
            // A cut name ends on a whole character.
            while (n < name.size() && n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
                --n;
            std::memcpy(buffer, name.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<UINT>(name.size());
    } catch (...) {
        return 0;
    }
}

HGLOBAL makeDropFiles(const std::vector<std::string>& paths, bool wide)
{
    std::vector<BYTE> names;
    const auto append = [&](const void* data, std::size_t n) {
        names.insert(names.end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    };
    for (const std::string& path : paths) {
        if (wide) {
            const std::u16string text = toUtf16(path);
            append(text.data(), text.size() * sizeof(char16_t));
            append(u"", sizeof(char16_t));
        } else {
            append(path.c_str(), path.size() + 1);
        }
    }
    append(u"", wide ? sizeof(char16_t) : 1);
    const DROPFILES header{sizeof(DROPFILES), 0, 0, 0, wide ? 1 : 0};
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof header + names.size());
    if (BYTE* bytes = static_cast<BYTE*>(GlobalLock(block))) {
        std::memcpy(bytes, &header, sizeof header);
        std::memcpy(bytes + sizeof header, names.data(), names.size());
        GlobalUnlock(block);
    }
    return block;
}

} // namespace plat
