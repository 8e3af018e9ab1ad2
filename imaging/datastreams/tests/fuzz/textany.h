// imaging/datastreams/tests/fuzz/textany.h — any bytes read as printer data
// (with the printer's defaults and with a caller's layout and frame), as a
// ready text page, and the pages written back as plain text, for the fuzzer
// and the sanitized tests alike. Nothing may crash, loop or leak.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/ascii/dsascii.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/ppds/dsppds.h"
#include "imaging/model/metaobj.h"

#include <cstring>

namespace vexa::test {

inline ByteSrc* completeCopy(const std::uint8_t* data, std::size_t size)
{
    void* block = nullptr;
    vexamem_Allocate(static_cast<std::uint32_t>(size ? size : 1), &block, __LINE__, "textany");
    if (size)
        std::memcpy(block, data, size);
    auto* source = new BuffSrc(block, static_cast<std::int32_t>(size), true);
    source->setComplete();
    return source;
}

inline void drain(MOPipe& pipe)
{
    for (int k = 0; k < 100000; ++k) {
        Metaobj* m = nullptr;
        const Error e = pipe.getNext(m);
        const bool end = !m || m->queryType() == kMetaEnd;
        delete m;
        if (isError(e) || end)
            return;
    }
    std::abort();   // a parser that never ends its stream
}

inline void readTextAnything(const std::uint8_t* data, std::size_t size)
{
    TextFormatOptions layout = defaultTextOptions(437);
    layout.leftMargin = 720;
    layout.topMargin = 720;
    layout.flags = kTextFrameFlag;
    for (const TextFormatOptions* options : {static_cast<const TextFormatOptions*>(nullptr),
                                             static_cast<const TextFormatOptions*>(&layout)}) {
        DsPPDS parser(completeCopy(data, size), options);
        drain(parser);
    }
    TextFormatOptions ready{};
    ready.size = kTextOptionsSize;
    ready.pageWidth = 12240;
    ready.pageLength = 15840;
    DsPtoca page(completeCopy(data, size), &ready);
    drain(page);
    // The printer data's text back out as plain text.
    DsAscGen generator(new DsPPDS(completeCopy(data, size), nullptr));
    char chunk[1024];
    for (int k = 0; k < 100000; ++k) {
        std::int32_t got = 0;
        if (isError(generator.read(chunk, sizeof chunk, got)) || got <= 0)
            return;
    }
    std::abort();
}

} // namespace vexa::test
