// imaging/datastreams/tests/fuzz/modcaany.h — any bytes through the MO:DCA
// reader (lenient and strict), the IOCA reader (both modes) and the page
// text of a document, for the fuzzers and the sanitized tests alike.
// Nothing may crash, loop or leak; every image's data and every text is
// read to its end.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/datastreams/ioca/ioca.h"
#include "imaging/datastreams/modca/modca.h"
#include "imaging/model/mopipe.h"
#include "imaging/raster/ptx2asc.h"

#include <cstring>
#include <memory>

namespace vexa::test {

// Gives each parser a copy of its own, freed by the BuffSrc. Empty input still allocates one byte,
// so the block is a real one, and skips the copy, as `data` may then be null.
inline ByteSrc* memoryOf(const std::uint8_t* data, std::size_t size)
{
    void* block = nullptr;
    vexamem_Allocate(std::uint32_t(size ? size : 1), &block, __LINE__, "modcaany");
    if (size)
        std::memcpy(block, data, size);
    return new BuffSrc(block, std::int32_t(size), true);
}

// Reads at most 4096 * 512 bytes, 2 MB, so a source that never ends cannot hang the run. Then it
// seeks to the end for the length and reads once more from the middle, at 500 for a length of
// 1000, to try seeking after a full read.
inline void drainSource(ByteSrc& source)
{
    std::uint8_t buffer[512];
    std::int32_t got = 0;
    for (int i = 0; i < 4096; ++i)
        if (isError(source.read(buffer, sizeof buffer, got)) || got <= 0)
            break;
    std::int32_t at = 0;
    source.seek(0, kSeekEnd, at);
    source.seek(at / 2, kSeekStart, at);
    source.read(buffer, sizeof buffer, got);
}

inline void useMetaobject(Metaobj& m)
{
    switch (m.queryType()) {
    case kMetaImage: {
        auto& image = static_cast<ImageMetaobj&>(m);
        if (image.coded()) {
            // Reading a clone leaves the image's own source object alone for the decoding below.
            std::unique_ptr<ByteSrc> data(image.coded()->clone());
            if (data)
                drainSource(*data);
        }
        // Small images are decoded too.
        if (std::int64_t(image.width()) * image.height() <= 1 << 16) {
            // The limit of 1 << 16 pixels, such as 256 by 256, keeps hostile dimensions from
            // costing much time or memory; the product is taken in 64 bits so that it cannot
            // overflow and slip under the limit.
            ColInfo grey(kColourGrey256);
            RasFilt* lines = nullptr;
            if (!isError(image.openRaster(lines, nullptr, nullptr, &grey, 0, 1)) && lines) {
                std::uint32_t bytes = 0, delivered = 0;
                lines->getBytesPerLine(bytes);
                if (bytes && bytes < (1u << 16)) {
                    std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[bytes]);
                    // A tall image within the pixel limit, say 1 by 65536, is read for its first
                    // 256 lines only.
                    for (int y = 0; y < 256; ++y)
                        if (isError(lines->readLines(line.get(), 1, delivered)) || delivered != 1)
                            break;
                }
            }
            // Stands outside the test above, so a raster left behind by a failed open is released
            // too; deleting null does nothing.
            delete lines;
        }
        break;
    }
    case kMetaText: {
        PTX2ASC converter;
        // The converter gets a clone because `m` still belongs to the caller; a result of 0 means
        // success.
        if (!converter.setObject(static_cast<PTextMetaobj*>(m.clone()), 240, 144)) {
            char* text = nullptr;
            std::uint32_t length = 0;
            converter.getText(text, length, false, true);
            if (text) {
                // The text comes from the library's allocator and goes back through vexamem_Free,
                // which takes the address of a void pointer.
                void* block = text;
                vexamem_Free(&block, __LINE__, "modcaany");
            }
        }
        break;
    }
    case kMetaGraphic:
        if (auto* cache = static_cast<GraphicMetaobj&>(m).cache()) {
            std::unique_ptr<ByteSrc> data(cache->clone());
            if (data)
                drainSource(*data);
        }
        break;
    default:
        break;
    }
}

// Reads the pipe to its end or first error, then once more from the start.
inline void drainPipe(MOPipe* made)
{
    std::unique_ptr<MOPipe> pipe(made);
    if (!pipe)
        return;
    // The second round checks that reading again after a seek works; the objects are used in the
    // first round only.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2000; ++i) {
            Metaobj* m = nullptr;
            if (isError(pipe->getNext(m)) || !m) {
                delete m;
                break;
            }
            std::unique_ptr<Metaobj> owned(m);
            if (round == 0)
                useMetaobject(*m);
            // Without this stop, a parser that repeats its end metaobject would run the round to
            // its limit of 2000.
            if (m->queryType() == kMetaEnd)
                break;
        }
        std::int32_t at = 0;
        pipe->seek(0, kSeekStart, at);
    }
}

inline void readModcaAnything(const std::uint8_t* data, std::size_t size)
{
    for (std::uint32_t strict : {0u, 1u})
        drainPipe(createModcaParser(memoryOf(data, size), strict));
}

inline void readIocaAnything(const std::uint8_t* data, std::size_t size)
{
    // `mode` fills both arguments, so the pairs tried are 0, 0 and 1, 1, never a mixed one.
    for (std::uint32_t mode : {0u, 1u})
        drainPipe(createIocaParser(memoryOf(data, size), mode, mode));
}

// The bytes as the text data of one page of a document.
inline void readPtocaAnything(const std::uint8_t* data, std::size_t size)
{
    // Each field starts with its length, high byte first, counting the two length bytes: the first
    // is 0x10 = 16 bytes long. Changing a field means changing its length too.
    static const std::uint8_t head[] = {
        0x00, 0x10, 0xD3, 0xA8, 0xA8, 0, 0, 0, 0xC4, 0xD6, 0xC3, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1,   // BDT
        0x00, 0x08, 0xD3, 0xA8, 0xAF, 0, 0, 0,                                                   // BPG
        0x00, 0x08, 0xD3, 0xA8, 0xC9, 0, 0, 0,                                                   // BAG
        0x00, 0x17, 0xD3, 0xA6, 0xAF, 0, 0, 0, 0, 0, 0x09, 0x60, 0x09, 0x60, 0, 0x07, 0xF8, 0, 0x0A, 0x50, 0, 0, 0,
        0x00, 0x08, 0xD3, 0xA9, 0xC9, 0, 0, 0,                                                   // EAG
        0x00, 0x08, 0xD3, 0xA8, 0x9B, 0, 0, 0};                                                  // BPT
    // Closes what `head` leaves open, innermost first: the text, the page, the document.
    static const std::uint8_t tail[] = {
        0x00, 0x08, 0xD3, 0xA9, 0x9B, 0, 0, 0,    // EPT
        0x00, 0x08, 0xD3, 0xA9, 0xAF, 0, 0, 0,    // EPG
        0x00, 0x08, 0xD3, 0xA9, 0xA8, 0, 0, 0};   // EDT
    std::vector<std::uint8_t> doc(head, head + sizeof head);
    // The text in fields of at most 32 KB, as a writer cuts it.
    for (std::size_t at = 0; at < size || at == 0; at += 0x7FF0) {
        const std::size_t n = std::min<std::size_t>(0x7FF0, size - at);
        // The length includes the eight introducer bytes, at most 0x7FF0 + 8 = 0x7FF8. Input of
        // 40000 bytes gives fields of 32760 and 7256; empty input still gives one field, of length
        // 8.
        const std::size_t length = n + 8;
        const std::uint8_t introducer[] = {std::uint8_t(length >> 8), std::uint8_t(length), 0xD3, 0xEE, 0x9B, 0, 0, 0};
        doc.insert(doc.end(), introducer, introducer + 8);
        doc.insert(doc.end(), data + at, data + at + n);
        if (size == 0)
            break;
    }
    doc.insert(doc.end(), tail, tail + sizeof tail);
    drainPipe(createModcaParser(memoryOf(doc.data(), doc.size()), 0));
}

} // namespace vexa::test
