// services/engines/print/tests/fuzz/tiffpages_input.h — one input as a
// document the print engine is given: written to a file, and asked whether it
// is a TIFF of several pages. The pages of one that is go to the print system
// one by one, split by libtiff's tiffsplit; the print system's filters print
// the first page of any other alone. So wherever libtiff reads a second image
// directory the answer must be yes, or every page after the first is lost;
// and the file is read no further than it holds. Shared by tiffpages_fuzzer
// and the seed replay of services_engines_print_tests
// (TiffPages.EverySeedIsCountedAsLibtiffReadsIt).
#pragma once

#include "services/engines/print/prenginternal.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tiffpagesfuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t size)
{
    std::fprintf(stderr, "TIFF pages: %s (%zu bytes)\n", what, size);
    std::abort();
}

// The image directories libtiff reads in the file, at most two.
inline int directoriesLibtiffReads(const std::string& path)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return 0;
    const int read = TIFFReadDirectory(tiff) ? 2 : 1;
    TIFFClose(tiff);
    return read;
}

// The input written to path and asked about; true when it is a TIFF of
// several pages.
inline bool askAbout(const std::uint8_t* data, std::size_t size, const std::string& path)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush())
            wrong("the input cannot be written", size);
    }
    const bool several = preng::tiffOfSeveralPages(path);
    if (!several && directoriesLibtiffReads(path) > 1)
        wrong("a TIFF whose second page libtiff reads taken for one of a single page", size);
    return several;
}

} // namespace tiffpagesfuzz
