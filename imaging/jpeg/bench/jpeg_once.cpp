// jpeg_once — one decode of one JPEG file in a process of its own, for
// jpeg_bench to time whole and weigh (its peak memory): with `vexajpg` the
// process loads the codec library by name, as the toolkit does, and decodes
// into interleaved samples; with `libjpeg` libjpeg-turbo does the same.
//
//   jpeg_once vexajpg <library folder> <file>
//   jpeg_once libjpeg <file>
//
// Prints the process's peak resident memory (VmHWM, in KiB) at its end: the
// high-water mark of its own memory, which the starter's does not inflate as
// the rusage of a spawned child can.

#include "imaging/jpeg/bench/libjpegdecode.h"
#include "imaging/jpeg/vexajpg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

int withLibjpeg(const Bytes& jpeg)
{
    Bytes pels;
    jpegbench::decodeWithLibjpeg(jpeg, pels);
    return 0;
}

int withCodec(const std::string& folder, const Bytes& jpeg)
{
    void* library = dlopen((folder + "/libvexajpg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto init = reinterpret_cast<decltype(&JPEGInit)>(dlsym(library, "JPEGInit"));
    auto query = reinterpret_cast<decltype(&JPEGQuery)>(dlsym(library, "JPEGQuery"));
    auto set = reinterpret_cast<decltype(&JPEGSetParms)>(dlsym(library, "JPEGSetParms"));
    auto run = reinterpret_cast<decltype(&JPEGRun)>(dlsym(library, "JPEGRun"));
    auto release = reinterpret_cast<decltype(&JPEGFree)>(dlsym(library, "JPEGFree"));
    JpegHandle h = 0;
    std::uint32_t rc = init(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                            const_cast<std::uint8_t*>(jpeg.data()), static_cast<std::uint32_t>(jpeg.size()), nullptr,
                            nullptr, nullptr, 0, 0, 0, 0, 0, nullptr);
    std::uint16_t width = 0, height = 0, count = 0, room = 2;
    std::uint8_t ids[4] = {};
    query(h, 1, &room, &width);
    room = 2;
    query(h, 2, &room, &height);
    room = 2;
    query(h, 3, &room, &count);
    room = 4;
    query(h, 4, &room, ids);
    const std::uint32_t pitch = std::uint32_t{width} * count;
    Bytes pels(std::size_t{pitch} * height);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegComponentRecord records[4];
    for (std::uint16_t c = 0; c < count && c < 4; ++c)
        records[c] = {ids[c], 0, static_cast<std::uint16_t>(pitch), 1, count, c, &desc};
    if (rc == 0)
        rc = set(h, 7, static_cast<std::uint32_t>(sizeof(JpegComponentRecord) * count),
                 reinterpret_cast<const std::uint16_t*>(records));
    if (rc == 0)
        rc = run(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    release(h);
    return rc == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool ours = argc == 4 && std::strcmp(argv[1], "vexajpg") == 0;
    if (!ours && !(argc == 3 && std::strcmp(argv[1], "libjpeg") == 0))
        return 2;
    std::ifstream in(argv[argc - 1], std::ios::binary);
    const Bytes jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (jpeg.empty())
        return 2;
    const int rc = ours ? withCodec(argv[2], jpeg) : withLibjpeg(jpeg);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
    return rc;
}
