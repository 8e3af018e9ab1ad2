// imaging/datastreams/tests/fuzz/dsany.h — any bytes through format
// recognition and through the font-mapping reader, for the fuzzer and the
// sanitized tests alike. Nothing may crash, loop or leak; recognition must
// leave the source where it was.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/fontmap.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexa::test {

inline void recogniseAnything(const std::uint8_t* data, std::size_t size)
{
    BuffSrc source(data, static_cast<std::int32_t>(size), false);
    Str name;
    BuiltinDsDetermine(&source, &name);
    std::int32_t position = -1;
    source.seek(0, kSeekCurrent, position);
    if (position != 0)
        std::abort();
}

inline void readFontMapAnything(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/dsany-" + std::to_string(getpid()) + ".flt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FontMapTables tables;
    ReadFontMappingFile(path.c_str(), tables);
    std::int32_t a = 0;
    mapNumber(tables.codePages, 850, &a);
    if (tables.fontNames)
        tables.fontNames->find(Str("C0H20000"));
    std::remove(path.c_str());
}

} // namespace vexa::test
