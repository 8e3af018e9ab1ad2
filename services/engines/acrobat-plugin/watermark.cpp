// services/engines/acrobat-plugin/watermark.cpp — text watermarks drawn
// into a page of their own (by the drawing module, watermarkpage.cpp) and
// laid over the document's pages by qpdf.

#include "services/engines/acrobat-plugin/watermark.h"

#include "platform/module.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

namespace watermark {

namespace {

// One page of the box's size holding the record's text: a PDF in memory.
// The drawing module, and with it cairo and fontconfig, is loaded the first
// time a watermark is drawn: a merge or a print that draws none never pays
// for them.
std::string stampPage(const Box& box, const adobeapi::WatermarkRecord& record)
{
    static decltype(&qanpdfstamp_drawPage) drawPage = nullptr;
    static std::once_flag loaded;
    // The lookup runs once per process. When the module isn't found, drawPage stays null and each
    // later record throws the error below without a new attempt.
    std::call_once(loaded, [] {
        if (const plat::ModuleHandle module = plat::loadModule(kDrawingModule))
            drawPage = QAN_MODULE_FUNCTION(module, qanpdfstamp_drawPage);
    });
    if (!drawPage)
        throw std::runtime_error(std::string("the watermark cannot be drawn: ") + kDrawingModule + " is missing");
    std::string bytes, error;
    if (!drawPage(fromFixed(box.right) - fromFixed(box.left), fromFixed(box.top) - fromFixed(box.bottom), &record,
                  &bytes, &error))
        throw std::runtime_error(error);
    return bytes;
}

// Copied streams read their data from the document they came from, which
// ends before the target is saved: their bytes are taken over now.
void ownStreams(QPDFObjectHandle object, std::set<QPDFObjGen>& seen)
{
    // An indirect object is visited once: PDF objects can refer back to each other, and the
    // recursion would never end. Direct objects have no number of their own, so they are not
    // recorded.
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isStream()) {
        QPDFObjectHandle dict = object.getDict();
        // The raw, still encoded bytes are stored with their own filter entries, so nothing is
        // decoded or compressed again.
        object.replaceStreamData(object.getRawStreamData(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        // A form's dictionary leads to its resources, where fonts and images are streams too.
        ownStreams(dict, seen);
    } else if (object.isDictionary()) {
        for (const std::string& key : object.getKeys())
            ownStreams(object.getKey(key), seen);
    } else if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i)
            ownStreams(object.getArrayItem(i), seen);
    }
}

Box boxOf(QPDFPageObjectHelper page)
{
    // A PDF rectangle may name any two opposite corners, so the edges are sorted: [612 792 0 0]
    // gives left 0, bottom 0, right 612, top 792.
    const QPDFObjectHandle::Rectangle r = page.getCropBox(true).getArrayAsRectangle();
    return Box{toFixed(std::min(r.llx, r.urx)), toFixed(std::max(r.lly, r.ury)), toFixed(std::max(r.llx, r.urx)),
               toFixed(std::min(r.lly, r.ury))};
}

void stamp(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, const Box& box,
           const adobeapi::WatermarkRecord& record)
{
    const std::string bytes = stampPage(box, record);
    QPDF drawn;
    // qpdf reads from this buffer without copying it, so bytes must outlive drawn; it is declared
    // first for that reason.
    drawn.processMemoryFile("watermark", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> drawnPages = QPDFPageDocumentHelper(drawn).getAllPages();
    if (drawnPages.empty())
        throw std::runtime_error("the watermark page was not drawn");
    // Copied once per record: all stamped pages share this one form.
    QPDFObjectHandle form = pdf.copyForeignObject(drawnPages[0].getFormXObjectForPage());
    std::set<QPDFObjGen> seen;
    ownStreams(form, seen);
    // With a page range of 2 to 9 in a document of 4 pages the span is 1 to 3, counted from 0. An
    // empty span skips the loop.
    const PageSpan span = pagesOf(record, static_cast<int>(pages.size()));
    const QPDFObjectHandle::Rectangle where(fromFixed(box.left), fromFixed(box.bottom), fromFixed(box.right),
                                            fromFixed(box.top));
    for (int i = span.first; i <= span.last; ++i) {
        QPDFPageObjectHelper& page = pages[static_cast<std::size_t>(i)];
        // The argument true gives the page its own copy of a shared or inherited dictionary, so
        // that the new entry doesn't show up in other pages' resources.
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        std::string key;
        // Takes the first free name: if /QanWm0 and /QanWm1 exist, the key is /QanWm2. Several
        // records on one page therefore don't replace each other.
        for (int n = 0;; ++n) {
            key = "/QanWm" + std::to_string(n);
            if (!xobjects.hasKey(key))
                break;
        }
        xobjects.replaceKey(key, form);
        // The form already has the box's size, so it is neither shrunk nor enlarged, and the
        // page's own rotation is not undone.
        const std::string placement = page.placeFormXObject(form, key, where, false, false, false);
        // The old content is enclosed in q and Q, so that a transformation or colour it leaves set
        // cannot shift or tint the watermark drawn after it.
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n" + placement), false);
    }
}

} // namespace

std::string draw(QPDF& pdf, int boxPage, const adobeapi::WatermarkRecord* records, int count,
                 std::string* firstError)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty())
        return "the document has no pages";
    // One page's box serves all pages. An index outside the document is clamped: 7 in a document
    // of 3 pages uses page 2. The empty document must have returned by now, as the clamp would
    // have no valid range.
    const Box box = boxOf(pages[static_cast<std::size_t>(std::clamp(boxPage, 0, static_cast<int>(pages.size()) - 1))]);
    std::string lastError;
    for (int i = 0; i < std::min(count, adobeapi::kMaxWatermarks); ++i) {
        // A record that fails is skipped and the next one is still drawn.
        try {
            stamp(pdf, pages, box, records[i]);
        } catch (const std::exception& e) {
            lastError = e.what();
            // The caller passes the string in empty; text already there is kept.
            if (firstError && firstError->empty())
                *firstError = lastError;
        }
        // Tested outside the try block, so the last record ends the loop even when drawing it
        // failed.
        if (records[i].last == 1)
            break;
    }
    return lastError;
}

} // namespace watermark
