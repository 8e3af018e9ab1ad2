// services/engines/acrobat-plugin/plugin.cpp — QanAdobePlugin: the members of
// the automation object "QANI:AdobeApi" that the PDF application hands to
// the PDF assembly library: bookmarks that jump to a page, bookmarks grouped
// under a new parent, the first and last bookmark's titles, text watermarks
// and the running of a batch sequence.

#include "services/engines/acrobat-plugin/adobeapi.h"
#include "services/engines/acrobat-plugin/outline.h"
#include "services/engines/acrobat-plugin/watermark.h"

#include "platform/asciitext.h"
#include "platform/export.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>

#include <cstring>
#include <exception>
#include <string>



namespace adobeapi {

// A caller first passes a handshake to PlugInMain, which fills in the function pointers; create
// then makes the Object that every later call takes. The calls that name a document look it up by
// its hexadecimal identifier among the documents the host lists, change or read its bookmarks
// through pdfoutline, and leave the saving to others. The watermark call works on the host's
// active view instead. A result of kResultOk doesn't prove that anything was changed: an unknown
// document gives it too, and an error text goes to the host's reportError callback when there is
// one.
struct Object {
    const Host* host;
    std::string docId;   // the identifier of the call under way
};

namespace {

constexpr const char* kSequenceMenuItem = "AVSequenceMenuItemAtom-8";

// A blank counts as the digit 0.
int hexDigit(char ch) { return ch == ' ' ? 0 : plat::hexDigitValue(ch); }

// Compares the text with the identifier's bytes, two hexadecimal digits to a byte, over at most 32
// bytes. The bytes 0x0A 0xFF match the text "0AFF" and also " AFF", as a blank stands for 0. Text
// after the compared digits is ignored.
bool identifies(const std::string& text, const HostDocument& doc)
{
    const int size = doc.idSize < 32 ? doc.idSize : 32;
    // An empty identifier matches nothing, otherwise such a document would answer to every call.
    if (size <= 0 || text.size() < static_cast<std::size_t>(2 * size))
        return false;
    for (int i = 0; i < size; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0 || ((high << 4) | low) != doc.id[i])
            return false;
    }
    return true;
}

// Stores the identifier in the object and returns the first listed document that it fits, or null.
// Callers set up a CallScope beforehand, so that the stored identifier goes away on every return
// path.
QPDF* findDocument(Object* object, const char* docId)
{
    object->docId = docId ? docId : "";
    const Host* host = object->host;
    const int count = host->documentCount(host->context);
    for (int i = 0; i < count; ++i) {
        HostDocument doc{};
        if (host->document(host->context, i, &doc) && identifies(object->docId, doc))
            return doc.pdf;
    }
    return nullptr;
}

// Each call clears the identifier it was given when it ends.
struct CallScope {
    Object* object;
    ~CallScope() { object->docId.clear(); }
};

void report(Object* object, const std::exception& e)
{
    if (object->host->reportError)
        object->host->reportError(object->host->context, e.what());
}

// The object keeps the host pointer and copies nothing behind it, so the host table must outlive
// the object.
Object* create(const Host* host) { return new Object{host, {}}; }
void release(Object* object) { delete object; }

// Appends one top-level bookmark for each entry of the packed array, in the array's order and
// after the bookmarks already there.
std::int32_t addBookmarksToFile(Object* object, const char* docId, const void* data, std::size_t size,
                                std::int32_t* /*result*/)
{
    CallScope scope{object};
    QPDF* pdf = findDocument(object, docId);
    if (!pdf || !data)
        return kResultOk;
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        QPDFObjectHandle root = pdfoutline::root(*pdf, true);
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The array's own size bounds the walk as much as the closing entry.
        for (std::size_t at = 0; at + sizeof(BookmarkEntry) <= size; at += sizeof(BookmarkEntry)) {
            BookmarkEntry entry;
            // Copied out instead of cast, because the caller's bytes need not be aligned for a
            // BookmarkEntry.
            std::memcpy(&entry, bytes + at, sizeof entry);
            if (entry.page == kLastBookmark)
                break;
            // A title that fills its field has no terminator, so the field's size ends it.
            const std::string title(entry.title, strnlen(entry.title, sizeof entry.title));
            QPDFObjectHandle item = pdfoutline::appendNew(*pdf, root, title);
            // Pages count from 0: in a document of 3 pages, 0 to 2 get a destination, while an
            // entry for page 3 still becomes a bookmark, but one that jumps nowhere.
            if (entry.page >= 0 && static_cast<std::size_t>(entry.page) < pages.size())
                pdfoutline::setPageDestination(item, pages[static_cast<std::size_t>(entry.page)].getObjectHandle());
        }
        pdfoutline::recount(*pdf);
    } catch (const std::exception&) {
        // Ends the member silently.
    }
    return kResultOk;
}

std::int32_t executeJScript(Object* object, const char* /*docId*/, const char* /*script*/, std::int32_t* /*result*/)
{
    // The menu item runs the batch sequence that the job wrote.
    if (object->host->executeMenuItem)
        object->host->executeMenuItem(object->host->context, kSequenceMenuItem);
    return kResultOk;
}

std::int32_t createWatermark(Object* object, const char* /*docId*/, const void* data, std::size_t size,
                             std::int32_t* /*result*/)
{
    CallScope scope{object};
    HostDocument doc{};
    int currentPage = 0;
    if (!data || size < sizeof(WatermarkRecord) ||
        !object->host->activeView(object->host->context, &doc, &currentPage) || !doc.pdf)
        return kResultOk;
    // Whole records only, and no more than kMaxWatermarks: data two and a half records long gives
    // two. The size test above guarantees at least one.
    std::vector<WatermarkRecord> records(std::min<std::size_t>(size / sizeof(WatermarkRecord), kMaxWatermarks));
    std::memcpy(records.data(), data, records.size() * sizeof(WatermarkRecord));
    std::string firstError;
    const std::string error =
        watermark::draw(*doc.pdf, currentPage, records.data(), static_cast<int>(records.size()), &firstError);
    if (!error.empty() && object->host->reportError)
        object->host->reportError(object->host->context, error.c_str());
    return kResultOk;
}

// Copies out the title of the first top-level bookmark, or of the last when first is 0.
// kResultFalse means that there is no bookmark or that its title is empty; the buffer is then left
// as it was.
std::int32_t getFirstOrLastBookmark(Object* object, const char* docId, int first, char* title, std::size_t titleSize)
{
    CallScope scope{object};
    QPDF* pdf = findDocument(object, docId);
    if (!pdf)
        return kResultOk;
    try {
        // Asks without create, so that reading a title never adds an outline to the document.
        const std::vector<QPDFObjectHandle> top = pdfoutline::children(pdfoutline::root(*pdf, false));
        if (top.empty())
            return kResultFalse;
        std::string text = pdfoutline::title(first ? top.front() : top.back());
        if (text.size() > 1023)
            text.resize(1023);
        if (text.empty())
            return kResultFalse;
        if (title && titleSize > 0) {
            // One byte is kept for the terminator: a title of 25 bytes in a buffer of 10 gives 9
            // bytes and the zero.
            const std::size_t n = std::min(text.size(), titleSize - 1);
            std::memcpy(title, text.data(), n);
            title[n] = '\0';
        }
    } catch (const std::exception& e) {
        report(object, e);
    }
    return kResultOk;
}

// Moves a run of neighbouring top-level bookmarks, from firstName to lastName inclusive, under a
// new parent. With A, B, C, D and the names B and C, the top level becomes A, D, parent, and the
// parent holds B, C.
std::int32_t insertNewParentBookmark(Object* object, const char* docId, const char* newParent, const char* firstName,
                                     const char* lastName, std::int32_t* result)
{
    CallScope scope{object};
    QPDF* pdf = findDocument(object, docId);
    if (!pdf)
        return kResultOk;
    try {
        QPDFObjectHandle root = pdfoutline::root(*pdf, true);
        // Appended before the walk starts, so the new parent stands behind all older bookmarks and
        // marks where the walk must stop.
        QPDFObjectHandle parent = pdfoutline::appendNew(*pdf, root, newParent ? newParent : "");
        const std::string last = lastName ? lastName : "";
        QPDFObjectHandle current = pdfoutline::childTitled(root, firstName ? firstName : "");
        std::string title = firstName ? firstName : "";
        // If only the new parent bears firstName, the search returns the parent itself, which must
        // not be moved under itself.
        while (current.isDictionary() && !current.isSameObjectAs(parent)) {
            const bool lastRound = title == last;
            // Read before the move, because moving the item relinks it and its old neighbour would
            // be lost.
            QPDFObjectHandle next = current.getKey("/Next");
            pdfoutline::moveUnder(parent, current);
            const std::string nextTitle = next.isDictionary() ? pdfoutline::title(next) : std::string();
            if (nextTitle.empty() || next.isSameObjectAs(parent)) {
                // Tells the caller that the walk ran into the end of the old list or an untitled
                // bookmark. It is set even if the item just moved was lastName; in other cases the
                // value stays untouched.
                if (result)
                    *result = -1;
                break;
            }
            if (lastRound)
                break;
            title = nextTitle;
            current = next;
        }
        pdfoutline::recount(*pdf);
    } catch (const std::exception& e) {
        report(object, e);
    }
    return kResultOk;
}

std::int32_t cleanUpExtractedBookmarks(Object*, const char*, const char*, const char*, const char*, std::int32_t*)
{
    return kResultOk;
}

} // namespace
} // namespace adobeapi

QAN_EXPORT_C int PlugInMain(adobeapi::Handshake* handshake)
{
    using namespace adobeapi;
    // The version is tested before any field is written, since both sides must agree on the
    // handshake's layout. A refused handshake is left unchanged.
    if (!handshake || handshake->version != kHandshakeVersion || !handshake->host)
        return 0;
    handshake->extensionName = kExtensionName;
    handshake->create = create;
    handshake->release = release;
    handshake->addBookmarksToFile = addBookmarksToFile;
    handshake->executeJScript = executeJScript;
    handshake->createWatermark = createWatermark;
    handshake->getFirstOrLastBookmark = getFirstOrLastBookmark;
    handshake->insertNewParentBookmark = insertNewParentBookmark;
    handshake->cleanUpExtractedBookmarks = cleanUpExtractedBookmarks;
    return 1;
}
