// imaging/datastreams/tests/modcabytes.h — hand-made MO:DCA and IOCA bytes
// for the reader's tests and the fuzzers' seeds: structured fields by
// identifier, names in EBCDIC, the small documents the tests share, and the
// metaobjects a pipe gives for them.
#pragma once

#include "imaging/model/mopipe.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vexa::test::modcabytes {

// What a pipe gave, up to its end or first error.
struct MetaStream {
    std::vector<std::unique_ptr<Metaobj>> items;
    Error error = 0;
    std::vector<std::uint32_t> types() const
    {
        std::vector<std::uint32_t> t;
        for (const auto& m : items)
            t.push_back(m->queryType());
        return t;
    }
    // The n-th metaobject of a type, or null.
    template <class T> T* nth(std::uint32_t type, std::size_t n = 0) const
    {
        for (const auto& m : items)
            if (m->queryType() == type && n-- == 0)
                return static_cast<T*>(m.get());
        return nullptr;
    }
    template <class T> std::vector<T*> all(std::uint32_t type) const
    {
        std::vector<T*> out;
        for (const auto& m : items)
            if (m->queryType() == type)
                out.push_back(static_cast<T*>(m.get()));
        return out;
    }
};

inline MetaStream readStream(MOPipe& pipe, std::size_t limit = 1000)
{
    MetaStream s;
    for (std::size_t i = 0; i < limit; ++i) {
        Metaobj* m = nullptr;
        s.error = pipe.getNext(m);
        if (isError(s.error) || !m) {
            delete m;
            break;
        }
        s.items.emplace_back(m);
        if (m->queryType() == kMetaEnd)
            break;
    }
    return s;
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Letters and digits in code page 500.
inline Bytes ebcdic(const std::string& text)
{
    Bytes out;
    for (char c : text) {
        if (c >= 'A' && c <= 'I')
            out.push_back(std::uint8_t(0xC1 + (c - 'A')));
        else if (c >= 'J' && c <= 'R')
            out.push_back(std::uint8_t(0xD1 + (c - 'J')));
        else if (c >= 'S' && c <= 'Z')
            out.push_back(std::uint8_t(0xE2 + (c - 'S')));
        else if (c >= '0' && c <= '9')
            out.push_back(std::uint8_t(0xF0 + (c - '0')));
        else
            out.push_back(0x40);
    }
    return out;
}

inline Bytes be16(std::uint32_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }
inline Bytes be24(std::uint32_t v) { return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

// A structured field: id is the three identifier bytes (0xD3A8A8).
inline Bytes field(std::uint32_t id, const Bytes& data = {})
{
    const std::uint32_t length = 8 + std::uint32_t(data.size());
    Bytes out{std::uint8_t(length >> 8), std::uint8_t(length), std::uint8_t(id >> 16), std::uint8_t(id >> 8),
              std::uint8_t(id), 0, 0, 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
inline Bytes named(std::uint32_t id, const std::string& name) { return field(id, ebcdic(name)); }

enum : std::uint32_t {
    BDT = 0xD3A8A8, EDT = 0xD3A9A8, BPG = 0xD3A8AF, EPG = 0xD3A9AF, BAG = 0xD3A8C9, EAG = 0xD3A9C9,
    PGD = 0xD3A6AF, PTD = 0xD3B19B, BPT = 0xD3A89B, PTX = 0xD3EE9B, EPT = 0xD3A99B, BIM = 0xD3A8FB,
    EIM = 0xD3A9FB, BOG = 0xD3A8C7, EOG = 0xD3A9C7, OBD = 0xD3A66B, OBP = 0xD3AC6B, MIO = 0xD3ABFB,
    IDD = 0xD3A6FB, IPD = 0xD3EEFB, NOP = 0xD3EEEE, BRG = 0xD3A8C6, ERG = 0xD3A9C6, BMO = 0xD3A8DF,
    EMO = 0xD3A9DF, IPO = 0xD3AFD8, BGR = 0xD3A8BB, EGR = 0xD3A9BB, GDD = 0xD3A6BB, GAD = 0xD3EEBB,
    MCF = 0xD3AB8A, MCF1 = 0xD3B18A, BII = 0xD3A87B, EII = 0xD3A97B, IID = 0xD3A67B, IRD = 0xD3EE7B,
    BPEG = 0xD3A8C8, EPEG = 0xD3A9C8, MDD = 0xD3A688,
};

// A Page Descriptor of width × depth at units per 10 inches.
inline Bytes pageDescriptor(std::uint32_t units, std::uint32_t width, std::uint32_t depth)
{
    return field(PGD, join({{0, 0}, be16(units), be16(units), be24(width), be24(depth), {0, 0, 0}}));
}

// An active environment of a page of width × depth at 240 per inch.
inline Bytes environment(std::uint32_t width = 2040, std::uint32_t depth = 2640, const Bytes& more = {})
{
    return join({named(BAG, "AEG00001"), more, pageDescriptor(2400, width, depth), named(EAG, "AEG00001")});
}

inline Bytes textObject(const Bytes& text)
{
    return join({named(BPT, "PT000001"), field(PTX, text), named(EPT, "PT000001")});
}

// An Object Area Descriptor and Position for an area of w × h at 240.
inline Bytes areaDescriptor(std::uint32_t w, std::uint32_t h)
{
    return field(OBD, join({{3, 0x43, 1}, {8, 0x4B, 0, 0}, be16(2400), be16(2400), {9, 0x4C, 2}, be24(w), be24(h)}));
}
inline Bytes areaPosition(std::uint32_t x, std::uint32_t y, std::uint32_t rotation)
{
    return field(OBP, join({{1, 23}, be24(x), be24(y), {std::uint8_t(rotation >> 24), std::uint8_t(rotation >> 16),
                                                      std::uint8_t(rotation >> 8), std::uint8_t(rotation)},
                            {0}, be24(0), be24(0), {0, 0, 0x2D, 0}, {0}}));
}

// One IOCA segment of a width × height image at res per inch.
inline Bytes iocaSegment(std::uint32_t width, std::uint32_t height, std::uint32_t res, std::uint8_t compression,
                         std::uint8_t ideSize, const std::vector<Bytes>& dataParts)
{
    Bytes out = join({{0x70, 0x00}, {0x91, 0x01, 0xFF}, {0x94, 0x09, 0x00}, be16(res * 10), be16(res * 10),
                      be16(width), be16(height), {0x95, 0x02, compression, 0x01}, {0x96, 0x01, ideSize}});
    for (const Bytes& part : dataParts)
        out = join({out, {0xFE, 0x92}, be16(std::uint32_t(part.size())), part});
    return join({out, {0x93, 0x00}, {0x71, 0x00}});
}

// An IOCA image object whose segment is cut into IPD fields of at most
// `piece` bytes.
inline Bytes imageObject(const Bytes& segment, std::uint32_t iddRes, std::uint32_t iddWidth, std::uint32_t iddHeight,
                         std::size_t piece = 0xFFFF)
{
    Bytes out = join({named(BIM, "IMG00001"), named(BOG, "OEG00001"), areaDescriptor(iddWidth, iddHeight),
                      areaPosition(0, 0, 0x00002D00),
                      field(IDD, join({{0}, be16(iddRes * 10), be16(iddRes * 10), be16(iddWidth), be16(iddHeight)})),
                      named(EOG, "OEG00001")});
    for (std::size_t at = 0; at < segment.size(); at += piece)
        out = join({out, field(IPD, Bytes(segment.begin() + long(at),
                                          segment.begin() + long(std::min(segment.size(), at + piece))))});
    return join({out, named(EIM, "IMG00001")});
}

// Text in presentation-text control sequences: a transparent-data run.
inline Bytes ptocaText(const std::string& text)
{
    Bytes data = ebcdic(text);
    return join({{0x2B, 0xD3, std::uint8_t(data.size() + 2), 0xDB}, data});
}

inline Bytes document(const Bytes& body) { return join({named(BDT, "DOC00001"), body, named(EDT, "DOC00001")}); }
inline Bytes page(const Bytes& body) { return join({named(BPG, "PGN00001"), body, named(EPG, "PGN00001")}); }

// A two-page document: text on both pages.
inline Bytes twoPages()
{
    return document(join({page(join({environment(), textObject(ptocaText("FIRST"))})),
                          page(join({environment(), textObject(ptocaText("SECOND"))}))}));
}

} // namespace vexa::test::modcabytes
