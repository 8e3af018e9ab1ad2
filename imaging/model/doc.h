// imaging/model/doc.h — an imaged document: its document metaobject (name
// and caller data), its pages and its resources (always pages).
//
// A document over a format parser's pipe reads the stream once for its
// structure: each page gets its own clone of the pipe at its page metaobject
// and reads its content only when asked (page.h). The parse stops where its
// data stop and goes on when the document is told that more have come
// (event 0) or that the source is complete (event 7).
#pragma once

#include "imaging/api/export.h"
#include "imaging/foundation/array.h"

#include <cstdint>

namespace vexa {

class DocMetaobj;
class MOPipe;
class NLStr;
class Page;

// The data stream is in no format the parser knows, found when the source
// became complete.
constexpr std::uint16_t kErrStreamNotRecognised = 1107;

// The parse states of a document.
enum : std::uint32_t {
    kDocStart = 0,
    kDocBody = 1,
    kDocSkipPage = 2,
    kDocResources = 3,
    kDocSkipResource = 4,
    kDocSkipFirstPage = 5,
    kDocLooseObjects = 6,
    kDocEnded = 7,
    kDocFinishing = 8,
    kDocFinished = 9,
};

// The listener kinds and events of a document.
enum : std::uint32_t {
    kDocAppended = 0,        // the source received more data
    kDocParsed = 1,          // the parse reached the end: {document, end value}
    kDocPageAdded = 2,       // {document, page}
    kDocResourceAdded = 3,   // {document, resource}
    kDocLocate = 5,          // a resource no document resource matches
    kDocSourceComplete = 7,  // the source holds all its data
};

class Doc : public ExportNfy {
public:
    // An empty document of that name.
    explicit Doc(const NLStr& name);
    // A document over a format parser's pipe, which it takes over; the
    // creator runs parseAll.
    explicit Doc(MOPipe* parser);
    ~Doc() override;

    Error queryError() const { return error_; }
    std::uint32_t parseState() const { return state_; }

    // Parses on from where the parse stopped to the end of the stream.
    Error parseAll();
    // Events 0 and 7 parse on; 5 looks a resource up by name.
    Error notify(std::uint32_t event, void* data, bool owns) override;
    // Installs the listener of kind 1, 2, 3 or 5; owns: the document destroys it.
    Error setCallback(ExportNfy* listener, std::uint32_t kind, bool owns);

    // Pages and resources handed out stay the document's.
    Error queryNumPages(std::uint32_t& count) const;
    Error queryPage(std::uint32_t index, Page*& page) const;
    Error insertPage(std::uint32_t index, Page* page);
    // The page leaves the document free-standing.
    Error removePage(Page* page);
    Error removePageAt(std::uint32_t index, Page*& page);
    Error queryNumResources(std::uint32_t& count) const;
    Error queryResource(std::uint32_t index, Page*& resource) const;
    Error insertResource(std::uint32_t index, Page* resource);
    Error removeResource(Page* resource);
    Error removeResourceAt(std::uint32_t index, Page*& resource);

    Error setName(const NLStr& name);
    // The empty name of code page 850 when the document has none.
    Error getName(NLStr& name) const;
    // Adopt 0 copies the caller's bytes; otherwise the document takes the block.
    Error setData(void* data, std::uint32_t length, bool adopt);
    // A fresh copy of the caller data (a block of the memory library), or
    // null and 0.
    Error getData(void*& data, std::uint32_t& length) const;
    Error createDSSource(std::uint32_t option, MOPipe*& source);

    // Warning 12 until the document's structure is read.
    Error checkComplete() const;

private:
    struct Listener {
        ExportNfy* listener = nullptr;
        bool owns = false;
    };

    Error parseStart();
    Error parseBody();
    Error skipPage();
    Error parseResources();
    Error skipResource();
    Error skipFirstPage();
    Error parseLooseObjects();
    Error parseEnd();
    Error finish();
    // Skips a page's content; at its end the pending page or resource joins
    // its list and the state becomes next.
    Error skipContent(bool resource, std::uint32_t next);
    Error reachEnd();
    Error clonePipe(MOPipe*& pipe);
    Error openPage(MOPipe* pipe, Page*& pending);
    // The pending page or resource joins its list; the state becomes next.
    Error appendPage(std::uint32_t next);
    Error appendResource(std::uint32_t next);
    Error append(OwnArray& list, Page*& pending, std::uint32_t kind, std::uint32_t next);
    Error ensureMetaobj();
    Error locate(void* request, bool owns);
    Listener* listenerOf(std::uint32_t kind);
    Error tell(std::uint32_t kind, std::uintptr_t first, std::uintptr_t second);

    Error error_ = 0;
    MOPipe* parser_ = nullptr;
    DocMetaobj* metaobj_ = nullptr;
    // Both lists own their pages.
    OwnArray* pages_ = nullptr;
    OwnArray* resources_ = nullptr;
    std::uint32_t state_ = kDocStart;
    std::uint16_t depth_ = 0;
    bool parsing_ = false;
    Page* pendingPage_ = nullptr;
    Page* pendingResource_ = nullptr;
    Listener parsed_;
    Listener pageAdded_;
    Listener resourceAdded_;
    Listener locate_;
};

} // namespace vexa
