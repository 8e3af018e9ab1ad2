// client/commands/clcmdapp.cpp — the library's start-up and what its modules
// share: the trace log, the language library, record fields and the records
// made for one call.
//
// At load time the language library becomes the source of the module's
// texts and templates, and the arrow bitmaps and the state and node image
// lists of the document list view are made from its pictures.

#include "client/commands/clcmdinternal.h"

#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/langlib.h"

#include <algorithm>

namespace clcmd {

namespace {

// The application object of the module: made once, when the library loads.
class ClientCmdApp {
public:
    ClientCmdApp() noexcept { language(); }
    ~ClientCmdApp()
    {
        plat::destroyImageList(images_.states);
        plat::destroyImageList(images_.nodes);
        plat::deleteBitmap(images_.ascending);
        plat::deleteBitmap(images_.descending);
    }
    ClientCmdApp(const ClientCmdApp&) = delete;
    ClientCmdApp& operator=(const ClientCmdApp&) = delete;

    plat::ModuleHandle language() noexcept
    {
        // The language libraries may be loaded after this module (a program
        // that sets the language first): look again while there is none.
        if (!language_) {
            language_ = vyxutil_utilGetLanguageDllHandle("QanRscs");
            if (language_)
                makeImages();
        }
        return language_;
    }
    const ListViewImages& images() noexcept
    {
        language();
        return images_;
    }

private:
    // Each image's upper-left colour is its transparent one in the strips.
    void makeImages() noexcept
    {
        if (const auto strip = plat::loadBitmap(language_, kStateImagesBitmap))
            images_.states = plat::createImageListFromStrip(*strip, kStateImageWidth, plat::kMaskFromCorner);
        if (const auto strip = plat::loadBitmap(language_, kNodeIconsBitmap))
            images_.nodes = plat::createImageListFromStrip(*strip, kNodeIconWidth, plat::kMaskFromCorner);
        if (const auto arrow = plat::loadBitmap(language_, kAscendingBitmap))
            images_.ascending = plat::createBitmap(*arrow);
        if (const auto arrow = plat::loadBitmap(language_, kDescendingBitmap))
            images_.descending = plat::createBitmap(*arrow);
    }

    static constexpr UINT kAscendingBitmap = 105;
    static constexpr UINT kDescendingBitmap = 106;
    static constexpr UINT kStateImagesBitmap = 9000;
    static constexpr UINT kNodeIconsBitmap = 9001;
    static constexpr int kStateImageWidth = 13;
    static constexpr int kNodeIconWidth = 16;

    plat::ModuleHandle language_{};
    ListViewImages images_;
};

ClientCmdApp& theApp() noexcept
{
    static ClientCmdApp app;
    return app;
}

// Start-up when the library is loaded.
[[maybe_unused]] const bool kStarted = (theApp(), true);

char foldAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

QanTraceLog& trace() noexcept
{
    static QanTraceLog log("QanClCmd");
    return log;
}

plat::ModuleHandle resources() noexcept
{
    return theApp().language();
}

const ListViewImages& listViewImages() noexcept
{
    return theApp().images();
}

std::string rscText(UINT id, std::initializer_list<plat::MessageInsert> inserts)
{
    std::string format;
    if (plat::loadString(resources(), id, format) != 0)
        return {};
    if (inserts.size() == 0)
        return format;
    std::string out;
    if (plat::formatMessage(out, format.c_str(), inserts) != 0)
        return format;
    return out;
}

HWND ownerOr(HWND window) noexcept
{
    return window ? window : plat::activeWindow();
}

std::string fieldText(const void* record, std::size_t offset, std::size_t size)
{
    const char* text = textAt(record, offset);
    return std::string(text, strnlen(text, size));
}

void setFieldText(void* record, std::size_t offset, std::size_t size, std::string_view text) noexcept
{
    if (size == 0)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(textAt(record, offset), text.data(), n);
    std::memset(textAt(record, offset) + n, 0, size - n);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

CommandRecord::CommandRecord(LONG libType, LONG cmdId) noexcept
{
    if (vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeDmCmd, nullptr) != S_OK)
        object_ = nullptr;
    else
        get()->cmdId = cmdId;
}

CommandRecord::~CommandRecord()
{
    if (object_)
        vyxdmobj_ObjectAllocFree(&object_);
}

ObjectRecord::ObjectRecord(LONG libType, LONG kind) noexcept
{
    if (vyxdmobj_ObjectAllocInitialize(&object_, libType, kind, nullptr) != S_OK)
        object_ = nullptr;
}

ObjectRecord::~ObjectRecord()
{
    if (object_)
        vyxdmobj_ObjectAllocFree(&object_);
}

CacheKeys cacheKeys(const ClientLib* lib) noexcept
{
    return {lib->session.hdr.achName, lib->session.achClientCacheServer, lib->session.achSOAPServerURL};
}

void sessionUserAndGroup(const ClientLib* lib, std::size_t chars, std::string& user, std::string& group)
{
    std::string u(chars + 1, '\0');
    std::string g(chars + 1, '\0');
    vyxdmobj_SessionGetUserAndGroup(u.data(), u.size(), g.data(), g.size(), &lib->session);
    user.assign(u.c_str());
    group.assign(g.c_str());
}

DocId* HandlerCall::current() const noexcept
{
    if (!docs || index >= docs->dwNumInList)
        return nullptr;
    return static_cast<DocId*>(vyxutil_utlVyxListItem(docs, index, sizeof(DocId)));
}

} // namespace clcmd
