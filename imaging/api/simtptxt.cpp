// imaging/api/simtptxt.cpp — a presentation text read back as plain text,
// with a description of its font and code page.

#include "imaging/api/codepage.h"
#include "imaging/api/frame.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/model/mopipe.h"
#include "imaging/model/ptext.h"
#include "imaging/raster/ptx2asc.h"

#include <memory>

#undef VEXA_UNIT
#define VEXA_UNIT "simtptxt"

namespace vexa {
namespace {

constexpr std::int32_t kSimNoRecordOutput = 6312;
constexpr std::uint32_t kRecordConstant = 20;
constexpr std::uint16_t kLineSpacing = 240, kColumnWidth = 144;

// What a text without a font description reports.
constexpr std::uint32_t kPlainFont1 = 416, kPlainFont2 = 0, kPlainFont3 = 144, kPlainCodePage = 850;

// The text's metaobject from its own source (the first one it gives).
Error textMetaobject(PText& text, std::unique_ptr<PTextMetaobj>& out)
{
    MOPipe* pipe = nullptr;
    if (Error e = text.createMOSource(0, pipe); isError(e)) {
        delete pipe;
        return VEXA_SITE(e);
    }
    std::unique_ptr<MOPipe> owned(pipe);
    Metaobj* first = nullptr;
    if (!pipe)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = pipe->getNext(first); isError(e)) {
        delete first;
        return VEXA_SITE(e);
    }
    if (!first || first->queryType() != kMetaText) {
        delete first;
        return VEXA_ERROR(kErrBadValue);
    }
    out.reset(static_cast<PTextMetaobj*>(first));
    return 0;
}

Error fillRecord(const PTextMetaobj& meta, char* text, std::uint32_t length, SimTextRecord& record)
{
    record = SimTextRecord{text, length, kRecordConstant, kPlainFont1, kPlainFont2, kPlainFont3, kPlainCodePage};
    // An empty font list has no first entry: the text counts as one without
    // fonts rather than reading a description that is not there.
    PtrList* fonts = meta.fonts();
    const auto* font = fonts && fonts->count() > 0 ? static_cast<const FontEntry*>(fonts->at(0)) : nullptr;
    if (font) {
        record.fontValue1 = font->typeface;
        record.fontValue2 = font->verticalSize;
        record.fontValue3 = font->nominalIncrement;
        QueryKeyboardCodePage(record.codePage);
    }
    return 0;
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateTextFromPText(SimHandle text, SimTextRecord** records, std::uint32_t* count,
                                       std::uint32_t layout1, std::uint32_t layout2, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70c00, rc);
    PText* object = nullptr;
    if (!call.handle(text, kSimKindPresText, object) ||
        !call.require(records != nullptr, kSimNoRecordOutput, __LINE__) || !call.output(count))
        return call.finish();
    *records = nullptr;
    *count = 0;
    std::unique_ptr<PTextMetaobj> meta;
    if (!call.run(textMetaobject(*object, meta), __LINE__))
        return call.finish();
    // The converter takes a clone over; the metaobject stays for the record.
    auto* converted = static_cast<PTextMetaobj*>(meta->clone());
    PTX2ASC converter;
    char* plain = nullptr;
    std::uint32_t length = 0;
    if (!converted) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    if (!call.run(converter.setObject(converted, kLineSpacing, kColumnWidth), __LINE__) ||
        !call.run(converter.getText(plain, length, layout1 != 0, layout2 != 0), __LINE__)) {
        void* block = plain;
        if (block)
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
        return call.finish();
    }
    void* block = nullptr;
    if (!call.run(vexamem_Allocate(sizeof(SimTextRecord), &block, __LINE__, VEXA_UNIT), __LINE__)) {
        void* textBlock = plain;
        if (textBlock)
            vexamem_Free(&textBlock, __LINE__, VEXA_UNIT);
        return call.finish();
    }
    auto* record = static_cast<SimTextRecord*>(block);
    fillRecord(*meta, plain, length, *record);
    *records = record;
    *count = 1;
    return call.finish();
}

} // extern "C"
