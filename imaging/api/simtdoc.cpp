// imaging/api/simtdoc.cpp — the exports over documents: read from a source
// while its bytes arrive, or built empty; their pages and resources, name
// and caller data; and a source that writes them in a format.

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/frame.h"
#include "imaging/datastreams/dsmgr.h"
#include "imaging/foundation/str.h"
#include "imaging/model/doc.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/page.h"

#include <cstring>
#include <memory>

#undef VEXA_UNIT
// Gives clients documents through handles: an empty Doc or one fed by a parser over a source, the
// page, name and data operations on it, and a byte source that writes it out. Creation goes in
// stages: the handle is handed out only after the Doc reports no error and the client's notifiers
// are installed, and parseAll runs last. The DSMgr serves both directions, making the parser for
// reading and the generator for writing. The other exports resolve the document handle first and
// pass the Doc's own result through call.run, which decides whether a next step goes ahead.
#define VEXA_UNIT "simtdoc"

namespace vexa {
namespace {

constexpr std::int32_t kSimNoFormatName = 6315;
constexpr std::int32_t kSimNoIndex = 6304;
constexpr std::uint32_t kMaxDocRecords = 4;
constexpr std::uint32_t kGenerateOption = 0x400;

// Types 2 and 4 lie inside the range but are refused, so a plain upper bound would not do.
bool isDocumentRecordType(std::uint32_t type) { return type == 0 || type == 1 || type == 3 || type == 5; }

// The records as a whole: their count, then every type.
bool checkRecords(ExportFrame& call, const SimNotificationRecord* records, std::uint16_t count)
{
    // The count is tested even without an array: 5 with null records fails here, while 4 with null
    // records passes and installs nothing.
    if (!call.require(count <= kMaxDocRecords, kSimTooManyRecords, __LINE__))
        return false;
    for (std::uint16_t i = 0; records && i < count; ++i) {
        if (!call.require(isDocumentRecordType(records[i].type), kSimBadRecordType, __LINE__))
            return false;
    }
    return true;
}

// A notifier for each record, given to the document with ownership.
Error installNotifiers(Doc& doc, const SimNotificationRecord* records, std::uint16_t count)
{
    for (std::uint16_t i = 0; records && i < count; ++i) {
        Notifier* notifier = Notifier::fromDocumentRecord(records[i]);
        if (!notifier)
            return VEXA_ERROR(kErrNoMemory);
        // A failure midway leaves the earlier notifiers with the document. Nothing is undone here,
        // because both callers delete the document on an error.
        if (Error e = doc.setCallback(notifier, notifier->event(), true); isError(e))
            return VEXA_SITE(e);
    }
    return 0;
}

// The limit itself is refused, as is 0. SimTbsSetDocData asks this only when there is data.
bool dataLengthFits(std::uint32_t length) { return length != 0 && length < kDataLimit; }

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateDoc(const SIMNLSNAME* name, const SimNotificationRecord* records, std::uint16_t count,
                             SimHandle* document, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70400, rc);
    // The name may be absent here, and may be exactly kMaxNameLength long; SimTbsSetDocName needs
    // one and takes only shorter ones.
    if (!call.output(document) ||
        !call.require(!name || name->length <= kMaxNameLength, kSimBadName, __LINE__) ||
        !checkRecords(call, records, count))
        return call.finish();
    NLStr text;
    if (!call.run(nameFromBlock(name, text), __LINE__))
        return call.finish();
    auto* doc = new Doc(text);
    if (!doc) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // Until the handle is written the client has no way to reach the document, so a failure in
    // either step has to delete it here.
    if (!call.run(doc->queryError(), __LINE__) || !call.run(installNotifiers(*doc, records, count), __LINE__)) {
        delete doc;
        return call.finish();
    }
    *document = doc->handle();
    // The handle is already written, so an error from parseAll is reported but the document stays,
    // and the client still has to destroy it. The notifiers are in place before this first parse.
    call.run(doc->parseAll(), __LINE__);
    return call.finish();
}

std::int32_t SimTbsCreateDocFromSource(SimHandle source, SimHandle manager, const char* formatName, void* parserData,
                                       std::uint32_t parseOption, const SimNotificationRecord* records,
                                       std::uint16_t count, SimHandle* document, std::uint32_t reserved, rcStruct* rc)
{
    // Cleared ahead of the frame and the checks, so the client reads 0 whichever check stops the
    // call. A null document is refused further down by call.output.
    if (document)
        *document = 0;
    ExportFrame call(VEXA_UNIT, 0x70403, rc);
    Source* src = nullptr;
    DSMgr* mgr = nullptr;
    if (!call.handle(source, kSimKindByteSource, src) || !call.handle(manager, kSimKindDSManager, mgr) ||
        !call.output(document) || !call.require(parseOption <= 1, kSimBadOption, __LINE__) ||
        !checkRecords(call, records, count) || !call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    Str name;
    // Without a format name the string stays empty, but the manager is then passed a null pointer
    // instead of it, so that it can tell no name from an empty one.
    if (formatName && !call.run(name.assign(formatName, static_cast<std::uint32_t>(std::strlen(formatName))), __LINE__))
        return call.finish();
    // The document reads a clone of its own: the client's source keeps its
    // position and may go first.
    ByteSrc* clone = src->clone();
    if (!clone) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // A clone can exist and still carry an error, so a non-null result is not enough to go on
    // with.
    if (Error e = clone->pendingError(); isError(e)) {
        delete clone;
        call.run(e, __LINE__);
        return call.finish();
    }
    // Fetched while the clone is still in hand, before the manager receives it. It may be null,
    // and then the document is not registered for the source's events.
    Source* listenedTo = Source::of(clone);
    MOPipe* parser = nullptr;
    if (!call.run(mgr->createDocFromSource(formatName ? &name : nullptr, clone,
                                           static_cast<TextFormatOptions*>(parserData), parser, parseOption == 1, 0),
                  __LINE__)) {
        delete parser;
        return call.finish();
    }
    auto* doc = new Doc(parser);
    if (!doc) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    if (!call.run(doc->queryError(), __LINE__)) {
        delete doc;
        return call.finish();
    }
    // Both events are registered before parseAll, so that bytes arriving during or after the first
    // parse can be announced to the document.
    if (listenedTo) {
        listenedTo->notify(kDocAppended, doc, false);
        listenedTo->notify(kDocSourceComplete, doc, false);
    }
    if (!call.run(installNotifiers(*doc, records, count), __LINE__)) {
        delete doc;
        return call.finish();
    }
    *document = doc->handle();
    // As in SimTbsCreateDoc, an error from this first parse does not take the document away from
    // the client.
    call.run(doc->parseAll(), __LINE__);
    return call.finish();
}

std::int32_t SimTbsDestroyDoc(SimHandle document, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70407, rc);
    Doc* doc = nullptr;
    if (call.handle(document, kSimKindDocument, doc))
        delete doc;
    return call.finish();
}

std::int32_t SimTbsQueryNumDocPages(SimHandle document, std::uint32_t* count, rcStruct* rc)
{
    if (count)
        *count = 0;
    ExportFrame call(VEXA_UNIT, 0x70411, rc);
    Doc* doc = nullptr;
    if (call.handle(document, kSimKindDocument, doc) && call.output(count))
        call.run(doc->queryNumPages(*count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryDocPage(SimHandle document, std::uint32_t index, SimHandle* page, rcStruct* rc)
{
    if (page)
        *page = 0;
    ExportFrame call(VEXA_UNIT, 0x70415, rc);
    Doc* doc = nullptr;
    Page* found = nullptr;
    // The query can succeed and still find no page. The handle then stays 0 without an error, so a
    // client has to test the handle as well as the return code.
    if (call.handle(document, kSimKindDocument, doc) && call.output(page) &&
        call.run(doc->queryPage(index, found), __LINE__) && found)
        *page = found->handle();
    return call.finish();
}

std::int32_t SimTbsQueryNumDocResources(SimHandle document, std::uint32_t* count, rcStruct* rc)
{
    if (count)
        *count = 0;
    ExportFrame call(VEXA_UNIT, 0x70413, rc);
    Doc* doc = nullptr;
    if (call.handle(document, kSimKindDocument, doc) && call.output(count))
        call.run(doc->queryNumResources(*count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsInsertDocPage(SimHandle document, SimHandle page, std::uint32_t* index, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7040f, rc);
    Doc* doc = nullptr;
    Page* pg = nullptr;
    if (!call.handle(document, kSimKindDocument, doc) || !call.handle(page, kSimKindPage, pg) ||
        !call.require(index != nullptr, kSimNoIndex, __LINE__))
        return call.finish();
    std::uint32_t pages = 0;
    if (!call.run(doc->queryNumPages(pages), __LINE__))
        return call.finish();
    // An index at or past the end appends: with 3 pages, 7 becomes 3 while 1 stays 1. The position
    // used goes back through index, and only when the insertion succeeds.
    const std::uint32_t at = *index < pages ? *index : pages;
    if (call.run(doc->insertPage(at, pg), __LINE__))
        *index = at;
    return call.finish();
}

std::int32_t SimTbsRemoveDocPage(SimHandle document, SimHandle page, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70417, rc);
    Doc* doc = nullptr;
    Page* pg = nullptr;
    if (call.handle(document, kSimKindDocument, doc) && call.handle(page, kSimKindPage, pg))
        call.run(doc->removePage(pg), __LINE__);
    return call.finish();
}

std::int32_t SimTbsGetDocName(SimHandle document, SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70409, rc);
    Doc* doc = nullptr;
    if (!call.handle(document, kSimKindDocument, doc) || !call.output(name))
        return call.finish();
    NLStr text;
    // An unnamed document still hands out its empty name (with 3400).
    if (call.run(doc->getName(text), __LINE__))
        call.run(nameToBlock(text, *name, VEXA_UNIT), __LINE__);
    return call.finish();
}

std::int32_t SimTbsSetDocName(SimHandle document, const SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7040c, rc);
    Doc* doc = nullptr;
    if (!call.handle(document, kSimKindDocument, doc) ||
        !call.require(name && name->length < kMaxNameLength, kSimBadName, __LINE__))
        return call.finish();
    NLStr text;
    if (call.run(nameFromBlock(name, text), __LINE__))
        call.run(doc->setName(text), __LINE__);
    return call.finish();
}

std::int32_t SimTbsGetDocData(SimHandle document, void** data, std::uint32_t* length, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7041b, rc);
    Doc* doc = nullptr;
    // Both pointers are checked before either is cleared, so a call that lacks length leaves the
    // data pointer untouched.
    if (call.handle(document, kSimKindDocument, doc) && call.output(data) && call.output(length)) {
        *data = nullptr;
        *length = 0;
        call.run(doc->getData(*data, *length), __LINE__);
    }
    return call.finish();
}

std::int32_t SimTbsSetDocData(SimHandle document, void* data, std::uint32_t length, std::uint32_t adopt, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70419, rc);
    Doc* doc = nullptr;
    // Null data passes the length check and then ends the chain at the last operand, so setData is
    // not called and no error is raised.
    if (call.handle(document, kSimKindDocument, doc) &&
        call.require(!data || dataLengthFits(length), kSimBadDataLength, __LINE__) && data)
        call.run(doc->setData(data, length, adopt != 0), __LINE__);
    return call.finish();
}

std::int32_t SimTbsCreateDSSrcFromDoc(SimHandle document, SimHandle manager, const char* formatName,
                                      void* generatorData, std::uint32_t flags, SimHandle* source, rcStruct* rc)
{
    if (source)
        *source = 0;
    ExportFrame call(VEXA_UNIT, 0x70405, rc);
    Doc* doc = nullptr;
    DSMgr* mgr = nullptr;
    // Clearing the one permitted bit must leave nothing: 0x400 gives 0 and passes, 0x401 leaves 1
    // and is refused.
    if (!call.handle(document, kSimKindDocument, doc) || !call.handle(manager, kSimKindDSManager, mgr) ||
        !call.output(source) || !call.require(formatName != nullptr, kSimNoFormatName, __LINE__) ||
        !call.require((flags & ~kGenerateOption) == 0, kSimBadOption, __LINE__))
        return call.finish();
    // The chain is built from the inside out: the document yields a pipe, the manager puts a
    // generator for the named format over it, and BytePipX gives the generator a handle. Until the
    // manager is handed the pipe, a failure deletes it here; after that only the outer object is
    // deleted.
    MOPipe* pipe = nullptr;
    if (!call.run(doc->createDSSource((flags & kGenerateOption) ? 1 : 0, pipe), __LINE__)) {
        delete pipe;
        return call.finish();
    }
    Str name;
    if (!call.run(name.assign(formatName, static_cast<std::uint32_t>(std::strlen(formatName))), __LINE__)) {
        delete pipe;
        return call.finish();
    }
    ByteSrc* generator = nullptr;
    if (!call.run(mgr->createDSSource(name, pipe, generatorData, generator), __LINE__)) {
        delete generator;
        return call.finish();
    }
    // The generator is deleted separately only when there is no BytePipX; once there is one,
    // deleting that is the whole cleanup.
    auto* made = new BytePipX(generator);
    if (!made) {
        delete generator;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
    } else if (!call.run(made->pendingError(), __LINE__)) {
        delete made;
    } else {
        *source = made->handle();
    }
    return call.finish();
}

} // extern "C"
