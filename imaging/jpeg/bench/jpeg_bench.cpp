// jpeg_bench — the codec's decode beside libjpeg-turbo's, on the same streams
// in the same run, in megapixels a second (one thread; libjpeg-turbo with its
// accurate integer transform, both giving YCbCr samples without smoothing);
// decodes to RGB (ours as RGB pixels from the codec, and beside them YCbCr
// samples a strip of lines at a time through the library's conversion, as
// before the codec wrote pixels); a small picture decoded many times; and one decode of a large
// picture as a process of its own (jpeg_once), timed whole with its peak
// memory.
//
//   jpeg_bench [repeats (default 7)]

#include "imaging/jpeg/bench/libjpegdecode.h"
#include "imaging/raster/bench/benchkit.h"
#include "imaging/jpeg/vexajpg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Makes synthetic pictures, encodes them with libjpeg-turbo, and times the codec and libjpeg-turbo
// on the resulting streams, printing a table row per case. The helpers build the input, wrap one
// complete encode or decode from opening the handle to freeing it, and take the median of repeated
// runs; main strings them together in sections. In the in-process sections the codec's work is
// done once untimed and checked before the clock is started. The process section instead writes a
// stream to a temporary file and runs jpeg_once on it, reading the peak memory from the child's
// redirected output. The first codec or process step that fails ends the program with status 1, so
// the later sections are then not printed.
extern char** environ;

namespace {

using jpegbench::decodeWithLibjpeg;
using Bytes = std::vector<std::uint8_t>;

// One test case. The arrays in main fill it by position, so a new field belongs at the end with a
// default, as progressive has. Components is 1 or 3, because the record arrays further down hold
// three entries.
struct Picture {
    std::string name;
    int width, height, components;
    // The other components keep the 1x1 that jpeg_set_defaults gives them, so 2, 2 here means
    // 4:2:0 and 1, 1 means 4:4:4.
    int h0, v0;   // the first component's sampling
    int quality;
    bool arithmetic;
    bool progressive = false;
};

// A photograph-like picture: smooth shading, texture and some edges.
Bytes makePicture(int width, int height, int channels)
{
    Bytes p(static_cast<std::size_t>(width) * height * channels);
    // The fixed seed gives the same picture for the same size and channel count, so runs of the
    // benchmark can be compared with one another.
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = 128 + 60 * std::sin(x / (37.0 + 5 * c)) * std::cos(y / 53.0) + 30 * std::sin((x + y) / 11.0);
                // Inverts one third of the tiles of 97 by 71 pixels, which puts hard edges at
                // their borders. The tile at x 0, y 0 has 0 % 3 == 0 and is inverted; the one at x
                // 97, y 0 has 1 % 3 and is not.
                if ((x / 97 + y / 71) % 3 == 0)
                    v = 255 - v;
                // Noise from -6 to 6. The cast comes before the subtraction because random() is
                // unsigned and would wrap below zero. The waves stay within 38 to 218, or 37 to
                // 217 inverted, so with the noise a value lies between 31 and 224 and the clamp
                // below is just a guard for the conversion.
                v += static_cast<double>(random() % 13) - 6;
                p[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    return p;
}

// libjpeg-turbo's encode of the picture's samples: RGB ones (converted to
// YCbCr as it does), or YCbCr ones as they are.
Bytes encodeSamplesWithLibjpeg(const Picture& pic, const Bytes& samples, bool ycc)
{
    // There is no error path here: the standard error manager prints a message and exits the
    // process when libjpeg meets a fatal error.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and enlarges it as needed. The pointer and size are final after
    // jpeg_finish_compress, and the block belongs to the caller, who frees it below.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(pic.width);
    c.image_height = static_cast<JDIMENSION>(pic.height);
    c.input_components = pic.components;
    c.in_color_space = pic.components == 1 ? JCS_GRAYSCALE : ycc ? JCS_YCbCr : JCS_RGB;
    // Must follow the input colour space, from which it chooses the stream's components, and must
    // precede the settings below, since it would reset quality, sampling, coder and transform to
    // their defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, pic.quality, TRUE);
    c.comp_info[0].h_samp_factor = pic.h0;
    c.comp_info[0].v_samp_factor = pic.v0;
    c.arith_code = pic.arithmetic ? TRUE : FALSE;
    c.dct_method = JDCT_ISLOW;
    // Builds the scan script from the components already set up, so it has to come after
    // jpeg_set_defaults and before the compressor starts.
    if (pic.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The row pointer is recomputed from next_scanline, which jpeg_write_scanlines advances.
        // The const_cast is needed because libjpeg's row type is not const; the encoder just reads
        // the samples.
        JSAMPROW row = const_cast<std::uint8_t*>(samples.data()) +
                       static_cast<std::size_t>(c.next_scanline) * pic.width * pic.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied out before the free. When this function is timed, the copy and libjpeg's allocations
    // are part of the measured time.
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

// For the decode sections: the samples are handed over as RGB, so a colour stream goes through
// libjpeg's conversion to YCbCr, while a one-component picture stays grey.
Bytes encode(const Picture& pic)
{
    return encodeSamplesWithLibjpeg(pic, makePicture(pic.width, pic.height, pic.components), false);
}

// A decoding instance whose pels are the chain given, the components'
// samples interleaved one after another in lines of pitch bytes.
std::uint32_t openDecoder(const Bytes& jpeg, int components, std::uint32_t pitch, Buf_Desc& pels, JpegHandle& h)
{
    // Component ids are 1, 2, 3, the numbers libjpeg writes for grey and YCbCr streams. Component
    // c starts c bytes into the line and advances by the component count: with three components,
    // the second one's samples are bytes 1, 4, 7 and so on. The pitch must fit in 16 bits; the
    // widest case here is 3000 * 3 = 9000.
    JpegComponentRecord records[3];
    for (int c = 0; c < components; ++c)
        records[c] = {static_cast<std::uint16_t>(c + 1), 0, static_cast<std::uint16_t>(pitch), 1,
                      static_cast<std::uint16_t>(components), static_cast<std::uint16_t>(c), nullptr};
    h = 0;
    return JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, const_cast<std::uint8_t*>(jpeg.data()),
                    static_cast<std::uint32_t>(jpeg.size()), nullptr, nullptr, &pels, 0, 0, 0, 0,
                    static_cast<std::uint32_t>(components), records);
}

// One whole decode into a buffer big enough for the full picture, so a single JPEGRun has to
// finish it; any other status, a request for more room included, counts as failure. Opening and
// freeing the handle are part of what is timed. Reusing pels between calls saves allocating it
// again.
bool decodeWithCodec(const Bytes& jpeg, const Picture& pic, Bytes& pels)
{
    const std::uint32_t pitch = static_cast<std::uint32_t>(pic.width * pic.components);
    pels.resize(static_cast<std::size_t>(pitch) * pic.height);
    Buf_Desc desc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    JpegHandle h = 0;
    std::uint32_t rc = openDecoder(jpeg, pic.components, pitch, desc, h);
    if (rc == 0)
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    JPEGFree(h);
    return rc == 0;
}

// The codec's RGB pixels (JPEGSetParms type 10), straight into the picture.
bool decodeToRgbWithCodec(const Bytes& jpeg, const Picture& pic, Bytes& rgb)
{
    const std::uint32_t pitch = static_cast<std::uint32_t>(pic.width * 3);
    rgb.resize(static_cast<std::size_t>(pitch) * pic.height);
    Buf_Desc desc{rgb.data(), static_cast<std::uint32_t>(rgb.size()), 0, nullptr};
    JpegHandle h = 0;
    std::uint32_t rc = openDecoder(jpeg, 3, pitch, desc, h);
    // The parameter is a 16-bit value, hence the length of 2. It is set between JPEGInit and
    // JPEGRun, as it changes what the run writes.
    const std::uint16_t rgbPixels = 1;
    if (rc == 0)
        rc = JPEGSetParms(h, 10, 2, &rgbPixels);
    if (rc == 0)
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    JPEGFree(h);
    // A zero status is not enough: the descriptor must also report the whole picture as filled,
    // 1920 * 1080 * 3 = 6220800 bytes for the case in main.
    return rc == 0 && desc.bufused == rgb.size();
}

// As before there was RGB output: the codec's YCbCr samples sixteen lines at
// a time, each strip converted to RGB by the library's conversion into the
// picture.
bool decodeToRgbInTwoPasses(const Bytes& jpeg, const Picture& pic, Bytes& strip, Bytes& rgb)
{
    const std::uint32_t pitch = static_cast<std::uint32_t>(pic.width * 3);
    constexpr int kStripLines = 16;
    // The strip is the caller's, so repeated timed runs do not allocate it again.
    strip.resize(static_cast<std::size_t>(pitch) * kStripLines);
    rgb.resize(static_cast<std::size_t>(pitch) * pic.height);
    Buf_Desc desc{strip.data(), static_cast<std::uint32_t>(strip.size()), 0, nullptr};
    JpegHandle h = 0;
    std::uint32_t rc = openDecoder(jpeg, 3, pitch, desc, h);
    int line = 0;
    if (rc == 0)
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    // A full strip comes back as kJpegNeedPels and the last one as 0; both carry lines to convert.
    // The strip must be converted before the next JPEGRun, which gets the same descriptor and
    // overwrites it.
    while (rc == kJpegNeedPels || rc == 0) {
        // The rest of the picture caps the count. With 1080 lines, 67 full strips make 1072 and
        // the last one may add no more than 8, so nothing is written past the end of rgb.
        const int lines = std::min<int>(static_cast<int>(desc.bufused / pitch), pic.height - line);
        rgbToYCbCr(rgb.data() + static_cast<std::size_t>(line) * pitch, strip.data(), static_cast<std::uint32_t>(lines),
                   static_cast<std::uint32_t>(pic.width), pitch, pitch, 0, 0);
        line += lines;
        if (rc == 0)
            break;
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc, 0);
    }
    JPEGFree(h);
    return rc == 0 && line == pic.height;
}

// Runs the program with its arguments and waits for it: wall seconds, and
// the peak resident memory in KiB that it prints as its last line.
bool runProcess(const std::vector<std::string>& arguments, double& seconds, long& peakKiB)
{
    // The pointers borrow from the strings in arguments, which must outlive the spawn; the closing
    // null ends the list as posix_spawn requires.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char out[] = "/tmp/jpeg_once.XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the temporary file, so no pipe has to be drained while
    // the clock runs.
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // The program is taken by its path, without a search through PATH, and inherits this process's
    // environment.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The wait is skipped when the spawn failed, as there is then no child to wait for. The clock
    // is read after it, so loading, decoding and exit all count.
    const bool waited = spawned == 0 && waitpid(pid, &status, 0) == pid;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[64] = {};
    // The child writes through a duplicate of this descriptor and so moves the shared file offset;
    // pread at 0 reads from the start regardless. One byte is left unread so that the zeroed array
    // still ends the text.
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    unlink(out);
    peakKiB = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    // Success needs a normal exit with status 0 and a positive number in the output; a child
    // killed by a signal fails the WIFEXITED test.
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakKiB > 0;
}

// The folder of this program.
std::string programFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not add a terminating zero, so the length is passed explicitly. A failure
    // gives an empty string, and a path such as /x/bin/jpeg_bench gives /x/bin.
    std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return s.substr(0, s.rfind('/'));
}

// The codec's encode of the same samples, with libjpeg's header as its template.
bool encodeWithCodec(const Bytes& header, const Picture& pic, Bytes& samples, Bytes& out)
{
    const std::uint32_t pitch = static_cast<std::uint32_t>(pic.width * pic.components);
    // Unlike in openDecoder, the records themselves carry the chain: all of them point to the one
    // interleaved buffer and differ in id and starting offset.
    Buf_Desc chain{samples.data(), static_cast<std::uint32_t>(samples.size()), 0, nullptr};
    JpegComponentRecord records[3];
    for (int c = 0; c < pic.components; ++c)
        records[c] = {static_cast<std::uint16_t>(c + 1), 0, static_cast<std::uint16_t>(pitch), 1,
                      static_cast<std::uint16_t>(pic.components), static_cast<std::uint16_t>(c), &chain};
    // Room for the raw size plus 64 KiB. The length goes in as that room and comes back as the
    // bytes produced, to which out is then cut.
    out.resize(samples.size() + 65536);
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    JpegHandle h = 0;
    std::uint32_t rc = JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains,
                                const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()),
                                out.data(), &length, nullptr, 0, static_cast<std::uint32_t>(pic.width),
                                static_cast<std::uint32_t>(pic.height), 0, static_cast<std::uint32_t>(pic.components),
                                records);
    if (rc == 0)
        rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    JPEGFree(h);
    out.resize(length);
    return rc == 0;
}

// The header of a stream up to its first scan's data, then EOI.
Bytes templateOf(const Bytes& stream)
{
    // Starts behind the two bytes of SOI. A segment's length counts its own two bytes but not the
    // marker's, so length bytes 00 43 (67) move i on by 69.
    std::size_t i = 2;
    while (i + 4 <= stream.size()) {
        const std::uint8_t marker = stream[i + 1];
        // The step is taken before the test for SOS, so the scan header itself stays in the
        // template and the cut falls on the first coded byte.
        i += 2 + static_cast<std::size_t>(stream[i + 2] << 8 | stream[i + 3]);
        if (marker == 0xDA)
            break;
    }
    // A segment length that points past the end of the stream is cut back to its size here.
    Bytes t(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(std::min(i, stream.size())));
    t.push_back(0xFF);
    t.push_back(0xD9);
    return t;
}

// The median keeps a single disturbed run from shifting the result. Seven runs give the fourth
// fastest, index 3; an even count gives the upper of the two middle ones. It needs at least one
// run.
double medianSeconds(const std::function<void()>& run, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
    const Picture pictures[] = {
        {"1920x1080 4:2:0 q85", 1920, 1080, 3, 2, 2, 85, false},
        {"1920x1080 4:4:4 q95", 1920, 1080, 3, 1, 1, 95, false},
        {"1920x1080 grey q85", 1920, 1080, 1, 1, 1, 85, false},
        {"1920x1080 4:2:0 q85 arithmetic", 1920, 1080, 3, 2, 2, 85, true},
        {"1920x1080 4:2:0 q85 progressive", 1920, 1080, 3, 2, 2, 85, false, true},
    };
    std::printf("%s at the start\n\n", benchkit::loadAverage().c_str());
    std::printf("%-34s %12s %14s %8s\n", "stream", "vexajpg MP/s", "libjpeg MP/s", "ratio");
    for (const Picture& pic : pictures) {
        const Bytes jpeg = encode(pic);
        Bytes ours, theirs;
        if (!decodeWithCodec(jpeg, pic, ours)) {
            std::printf("%-34s decode failed\n", pic.name.c_str());
            return 1;
        }
        decodeWithLibjpeg(jpeg, theirs);
        // The largest difference between two samples at the same position, taken over the length
        // both outputs share. The decoders round on their own, so it is reported and not treated
        // as a failure.
        int worst = 0;
        for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        const double mp = pic.width * static_cast<double>(pic.height) / 1e6;
        // The ratio printed below is time over time, not speed over speed: 10 ms against 20 ms
        // prints 0.50x, so a value under 1 means the codec is faster. At 2.0736 megapixels, 10 ms
        // is 207.4 MP/s.
        const double tOurs = medianSeconds([&] { decodeWithCodec(jpeg, pic, ours); }, repeats);
        const double tTheirs = medianSeconds([&] { decodeWithLibjpeg(jpeg, theirs); }, repeats);
        std::printf("%-34s %12.1f %14.1f %7.2fx   (largest difference %d)\n", pic.name.c_str(), mp / tOurs,
                    mp / tTheirs, tOurs / tTheirs, worst);
    }
    // To RGB: the same stream, RGB samples out; beside it the two passes it
    // took before, whose pixels the new ones must equal.
    {
        const Picture pic{"1920x1080 4:2:0 q85 to RGB", 1920, 1080, 3, 2, 2, 85, false};
        const Bytes jpeg = encode(pic);
        Bytes strip, ours, twoPasses, theirs;
        if (!decodeToRgbWithCodec(jpeg, pic, ours) || !decodeToRgbInTwoPasses(jpeg, pic, strip, twoPasses)) {
            std::printf("%-34s decode failed\n", pic.name.c_str());
            return 1;
        }
        decodeWithLibjpeg(jpeg, theirs, true);
        auto largest = [](const Bytes& a, const Bytes& b) {
            // Outputs of different size report at least 255, the largest value possible, so a
            // short output cannot pass for an equal one.
            int worst = a.size() == b.size() ? 0 : 255;
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            return worst;
        };
        const double mp = pic.width * static_cast<double>(pic.height) / 1e6;
        const double tOurs = medianSeconds([&] { decodeToRgbWithCodec(jpeg, pic, ours); }, repeats);
        const double tTwo = medianSeconds([&] { decodeToRgbInTwoPasses(jpeg, pic, strip, twoPasses); }, repeats);
        const double tTheirs = medianSeconds([&] { decodeWithLibjpeg(jpeg, theirs, true); }, repeats);
        std::printf("%-34s %12.1f %14.1f %7.2fx   (largest difference %d; %d against the two passes)\n",
                    pic.name.c_str(), mp / tOurs, mp / tTheirs, tOurs / tTheirs, largest(ours, theirs),
                    largest(ours, twoPasses));
        std::printf("%-34s %12.1f %14.1f %7.2fx   (largest difference %d)\n", "  the same in two passes", mp / tTwo,
                    mp / tTheirs, tTwo / tTheirs, largest(twoPasses, theirs));
    }
    // A small picture: what one decode costs beyond its samples.
    {
        const Picture pic{"128x96 4:2:0 q85, 200 decodes", 128, 96, 3, 2, 2, 85, false};
        const Bytes jpeg = encode(pic);
        Bytes ours, theirs;
        // The 200 decodes are timed as one run, since a single one is very short for the clock;
        // together they cover 2.4576 megapixels. With so few samples per decode, opening and
        // freeing the handle weigh much more than in the large pictures.
        const double mp = 200 * pic.width * static_cast<double>(pic.height) / 1e6;
        const double tOurs = medianSeconds([&] { for (int i = 0; i < 200; ++i) decodeWithCodec(jpeg, pic, ours); }, repeats);
        const double tTheirs = medianSeconds([&] { for (int i = 0; i < 200; ++i) decodeWithLibjpeg(jpeg, theirs); }, repeats);
        std::printf("%-34s %12.1f %14.1f %7.2fx\n", pic.name.c_str(), mp / tOurs, mp / tTheirs, tOurs / tTheirs);
    }
    // One decode as a process: loading the library, the decode, the exit.
    {
        const Picture pic{"3000x2000 4:2:0 q85", 3000, 2000, 3, 2, 2, 85, false};
        const Bytes jpeg = encode(pic);
        char name[] = "/tmp/jpeg_bench.XXXXXX";
        const int fd = mkstemp(name);
        // A short write counts as failure too, because the children would otherwise read a cut-off
        // stream.
        if (fd < 0 || write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) {
            std::printf("cannot write %s\n", name);
            return 1;
        }
        close(fd);
        const std::string folder = programFolder();
        const std::string once = folder + "/jpeg_once";
        const std::string libraries = folder + "/../bin";
        // Runs the command at least five times, even when fewer repeats were asked for, and gives
        // the median time but the highest peak memory. One failed run gives up the whole
        // measurement.
        auto measure = [&](const std::vector<std::string>& arguments, double& seconds, long& peak) {
            std::vector<double> times;
            peak = 0;
            for (int i = 0; i < std::max(repeats, 5); ++i) {
                double t = 0;
                long kib = 0;
                if (!runProcess(arguments, t, kib))
                    return false;
                times.push_back(t);
                peak = std::max(peak, kib);
            }
            std::sort(times.begin(), times.end());
            seconds = times[times.size() / 2];
            return true;
        };
        double tOurs = 0, tTheirs = 0;
        long mOurs = 0, mTheirs = 0;
        // The argument order is what jpeg_once checks: the codec form names the library folder
        // before the file, the libjpeg form has no folder. A failure of the first measurement
        // skips the second, and the file is removed in either case.
        const bool ok = measure({once, "vexajpg", libraries, name}, tOurs, mOurs) &&
                        measure({once, "libjpeg", name}, tTheirs, mTheirs);
        unlink(name);
        if (!ok) {
            std::printf("jpeg_once failed\n");
            return 1;
        }
        std::printf("\n%-34s %12s %14s %8s\n", "one decode as a process", "vexajpg", "libjpeg", "ratio");
        std::printf("%-34s %9.1f ms %11.1f ms %7.2fx\n", "3000x2000 4:2:0 q85, wall time", tOurs * 1e3, tTheirs * 1e3,
                    tOurs / tTheirs);
        // The peaks are in KiB, so dividing by 1024 gives MiB.
        std::printf("%-34s %8.1f MiB %10.1f MiB %7.2fx\n", "3000x2000 4:2:0 q85, peak memory", mOurs / 1024.0,
                    mTheirs / 1024.0, static_cast<double>(mOurs) / static_cast<double>(mTheirs));
    }

    std::printf("\n%-34s %12s %14s %8s\n", "encode", "vexajpg MP/s", "libjpeg MP/s", "ratio");
    const Picture encodes[] = {
        {"1920x1080 4:4:4 q85", 1920, 1080, 3, 1, 1, 85, false},
        {"1920x1080 grey q85", 1920, 1080, 1, 1, 1, 85, false},
    };
    for (const Picture& pic : encodes) {
        Bytes samples = makePicture(pic.width, pic.height, pic.components);
        // The samples are declared to be YCbCr already, so libjpeg does no colour conversion and
        // both encoders start from the same values. This stream also supplies the codec's
        // template, and its size is printed beside the codec's.
        const Bytes reference = encodeSamplesWithLibjpeg(pic, samples, true);
        const Bytes header = templateOf(reference);
        Bytes ours;
        if (!encodeWithCodec(header, pic, samples, ours)) {
            std::printf("%-34s encode failed\n", pic.name.c_str());
            return 1;
        }
        const double mp = pic.width * static_cast<double>(pic.height) / 1e6;
        const double tOurs = medianSeconds([&] { encodeWithCodec(header, pic, samples, ours); }, repeats);
        const double tTheirs = medianSeconds([&] { encodeSamplesWithLibjpeg(pic, samples, true); }, repeats);
        std::printf("%-34s %12.1f %14.1f %7.2fx   (%zu and %zu bytes)\n", pic.name.c_str(), mp / tOurs, mp / tTheirs,
                    tOurs / tTheirs, ours.size(), reference.size());
    }
    std::printf("\n%s at the end\n", benchkit::loadAverage().c_str());
    return 0;
}
