// imaging/jpeg/tests/jpegtesting.cpp

#include "imaging/jpeg/tests/jpegtesting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <stdexcept>

#include <jpeglib.h>

namespace jpegtest {

// Makes reproducible test pictures, turns them into JPEG streams and decodes streams to planes, so
// that libjpeg's results and the codec's can be compared sample by sample. Lossy streams are
// written by libjpeg and read back through it or the codec; lossless ones are written and read by
// the codec, from a header template built here. The codec is resumable: JPEGInit opens a handle,
// JPEGRun is called again with whatever its return code asks for, and JPEGFree closes the handle
// on success and failure alike. The options' names label a failing case.
std::string EncodeOptions::name() const
{
    std::string s = std::to_string(width) + "x" + std::to_string(height) + " c" + std::to_string(components);
    for (int i = 0; i < components; ++i)
        s += " " + std::to_string(sampling[i][0]) + "x" + std::to_string(sampling[i][1]);
    s += " q" + std::to_string(quality);
    if (restartInterval)
        s += " rst" + std::to_string(restartInterval);
    if (arithmetic)
        s += " arith";
    if (optimize)
        s += " opt";
    if (separateScans)
        s += " scans";
    if (progressive)
        s += " progressive";
    return s;
}

// Gives interleaved samples that depend on the arguments alone: the generator is seeded here and
// drawn once per sample in a fixed order, so equal arguments give the same picture again.
Bytes makePicture(int width, int height, int channels, unsigned seed)
{
    Bytes p(static_cast<std::size_t>(width) * height * channels);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // With seed 1, x 10, y 2 and channel 0 this gives 30 + 10 + 17 = 57. The tile sum
                // 10 / 9 + 2 / 7 + 0 is 1, so the value isn't inverted.
                int v = (x * (3 + c) + y * (5 - c) + static_cast<int>(seed) * 17) % 256;
                if ((x / 9 + y / 7 + c) % 5 == 0)
                    v = 255 - v;   // hard edges
                // The noise is -10 to 10, so v can reach -10 or 265. The clamp below is needed
                // because the cast alone would wrap -3 to 253.
                v += static_cast<int>(random() % 21) - 10;
                p[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return p;
}

namespace {

struct ErrorExit : jpeg_error_mgr {};

// Stands in for libjpeg's default handler, which prints the message and exits the process. libjpeg
// requires that error_exit not return, so the formatted message leaves as an exception.
[[noreturn]] void throwOnError(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    throw std::runtime_error(text);
}

} // namespace

Bytes encodeWithLibjpeg(const EncodeOptions& o)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which can itself report
    // errors. jpeg_std_error fills in every handler, so error_exit is replaced after it.
    c.err = jpeg_std_error(&err);
    err.error_exit = throwOnError;
    jpeg_create_compress(&c);
    // Starting from null and zero makes jpeg_mem_dest allocate the buffer itself and grow it as
    // needed; it then belongs to this function, which frees it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(o.width);
    c.image_height = static_cast<JDIMENSION>(o.height);
    c.input_components = o.components;
    c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 3 ? JCS_RGB : JCS_CMYK;
    // Needs in_color_space, and resets the other parameters, so each choice of quality, sampling,
    // restarts and coding has to come after it. RGB input is stored as YCbCr by default.
    jpeg_set_defaults(&c);
    if (o.components == 4)
        jpeg_set_colorspace(&c, JCS_CMYK);
    // TRUE limits the quantisation steps to 255, the range of baseline tables, which matters at
    // low qualities.
    jpeg_set_quality(&c, o.quality, TRUE);
    // The defaults and jpeg_set_colorspace both write sampling factors, 2x2 for the luminance of
    // YCbCr for instance, so the requested ones are set after both.
    for (int i = 0; i < o.components; ++i) {
        c.comp_info[i].h_samp_factor = o.sampling[i][0];
        c.comp_info[i].v_samp_factor = o.sampling[i][1];
    }
    c.restart_interval = static_cast<unsigned>(o.restartInterval);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    c.optimize_coding = o.optimize ? TRUE : FALSE;
    c.dct_method = JDCT_ISLOW;
    // libjpeg keeps just a pointer to the script, so the array is declared outside the if and
    // lives until jpeg_finish_compress.
    jpeg_scan_info scans[4];
    if (o.separateScans) {
        for (int i = 0; i < o.components; ++i) {
            // Clearing the entry leaves Ah and Al at zero. With coefficients 0 to 63 in one scan,
            // each component is coded whole, with no successive approximation.
            scans[i] = {};
            scans[i].comps_in_scan = 1;
            scans[i].component_index[0] = i;
            scans[i].Ss = 0;
            scans[i].Se = 63;
        }
        c.scan_info = scans;
        c.num_scans = o.components;
    }
    // Installs its own scan script, so progressive takes the place of separateScans when both are
    // set. It picks the script from the colour space and component count, which must be settled by
    // now.
    if (o.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes picture = makePicture(o.width, o.height, o.components, o.seed);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = picture.data() + static_cast<std::size_t>(c.next_scanline) * o.width * o.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Flushes the last bytes and stores the final buffer and length in out and size. The buffer
    // may have been replaced while growing, so neither is read earlier.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

Planes decodeWithLibjpeg(const Bytes& jpeg)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    err.error_exit = throwOnError;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Set after jpeg_read_header, which fills in a default output space. Asking for YCbCr keeps
    // colour conversion to RGB out of the comparison with the codec's components.
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : d.num_components == 4 ? JCS_CMYK : JCS_YCbCr;
    d.dct_method = JDCT_ISLOW;
    // Without smoothing, a subsampled component is enlarged by repeating its samples.
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    Planes p;
    // The output dimensions and component count are settled by jpeg_start_decompress, so the
    // planes can't be sized before it.
    p.width = static_cast<int>(d.output_width);
    p.height = static_cast<int>(d.output_height);
    p.components = d.output_components;
    p.plane.assign(p.components, Bytes(static_cast<std::size_t>(p.width) * p.height));
    Bytes line(static_cast<std::size_t>(p.width) * p.components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = line.data();
        // The row number is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        const int y = static_cast<int>(d.output_scanline);
        jpeg_read_scanlines(&d, &row, 1);
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.components; ++c)
                p.plane[c][static_cast<std::size_t>(y) * p.width + x] = line[static_cast<std::size_t>(x) * p.components + c];
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return p;
}

Coefficients coefficientsWithLibjpeg(const Bytes& jpeg)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    err.error_exit = throwOnError;
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Entropy-decodes the whole stream but neither dequantises nor transforms it. The arrays
    // belong to d and are released by jpeg_finish_decompress, so the blocks are copied out first.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    Coefficients k;
    for (int ci = 0; ci < d.num_components; ++ci) {
        const jpeg_component_info& comp = d.comp_info[ci];
        // These counts cover the component's own samples, without the padding blocks that fill up
        // the last MCU: a width of 20 at full sampling gives 3 blocks.
        const int w = static_cast<int>(comp.width_in_blocks), h = static_cast<int>(comp.height_in_blocks);
        k.widthInBlocks.push_back(w);
        k.heightInBlocks.push_back(h);
        std::vector<std::int16_t> blocks(static_cast<std::size_t>(w) * h * 64);
        for (int row = 0; row < h; ++row) {
            // Asks for one block row, read-only. The returned pointer holds just until the next
            // access, so the row is copied at once; with w = 3, block 2 of row 1 lands at (3 + 2)
            // * 64 = 320.
            JBLOCKARRAY rows = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[ci],
                                                            static_cast<JDIMENSION>(row), 1, FALSE);
            for (int b = 0; b < w; ++b)
                std::memcpy(&blocks[(static_cast<std::size_t>(row) * w + b) * 64], rows[0][b], 64 * sizeof(JCOEF));
        }
        k.blocks.push_back(std::move(blocks));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return k;
}

// Walks the marker segments from just after SOI and returns the offset behind the SOS header. If a
// marker isn't where one is due, or the bytes run out, it returns the full size, so callers treat
// the whole stream as header.
std::size_t headerLength(const Bytes& jpeg)
{
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF)
            return jpeg.size();
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        // The length counts its own two bytes but not the marker's, hence the 2. Since i grows by
        // at least 2, the loop ends even on a length of zero. It moves before the SOS test so that
        // the scan header is included.
        i += 2 + length;
        if (marker == 0xDA)
            return std::min(i, jpeg.size());
    }
    return jpeg.size();
}

CodecResult decodeWithCodec(const Bytes& jpeg, const std::vector<std::uint32_t>& chunks, std::uint32_t pelBufferLines)
{
    CodecResult r;
    // The frame's size and components come from the stream itself (what a
    // damaged header claims, within the bytes there are).
    int width = 0, height = 0, components = 0;
    std::uint8_t ids[4] = {};
    // The bound keeps reads up to jpeg[i + 9], the component count, inside the stream. If no frame
    // header turns up, width, height and components stay 0.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        // Accepts the frame headers in this range; 0xC4 is the Huffman table marker and 0xC8 is
        // reserved.
        if (marker >= 0xC0 && marker <= 0xCB && marker != 0xC4 && marker != 0xC8) {
            height = jpeg[i + 5] << 8 | jpeg[i + 6];
            width = jpeg[i + 7] << 8 | jpeg[i + 8];
            components = std::min<int>(jpeg[i + 9], 4);
            for (int c = 0; c < components; ++c) {
                // In a frame header cut short, the components whose id byte is present are kept
                // and the rest dropped.
                if (i + 10 + 3 * static_cast<std::size_t>(c) >= jpeg.size()) {
                    components = c;
                    break;
                }
                ids[c] = jpeg[i + 10 + 3 * c];
            }
            break;
        }
        i += 2 + length;
    }
    r.planes.width = width;
    r.planes.height = height;
    r.planes.components = components;
    const std::uint32_t pitch = static_cast<std::uint32_t>(width * components);
    std::uint32_t lines = pelBufferLines ? pelBufferLines : static_cast<std::uint32_t>(height);
    // Holds the pel buffer to 16 MiB, but to no less than one line. A claimed width of 65535 with
    // four components has a pitch of 262140, which leaves 64 lines. The product is taken in 64
    // bits because it can exceed 32.
    if (static_cast<std::uint64_t>(pitch) * lines > (1u << 24))
        lines = std::max<std::uint32_t>(1, (1u << 24) / std::max<std::uint32_t>(pitch, 1));
    Bytes pels(static_cast<std::size_t>(pitch) * lines);
    std::vector<JpegComponentRecord> records;
    // Describes interleaved pels: the records share one pitch, step by the component count and
    // start at offset c, which is how drain reads them back.
    for (int c = 0; c < components; ++c)
        records.push_back({ids[c], 0, static_cast<std::uint16_t>(pitch), 1, static_cast<std::uint16_t>(components),
                           static_cast<std::uint16_t>(c), nullptr});
    // Planes of hostile sizes are not kept; the decode runs all the same.
    const bool keep = static_cast<std::uint64_t>(width) * height <= (1u << 22);
    if (keep)
        r.planes.plane.assign(components, Bytes(static_cast<std::size_t>(width) * height));

    const std::size_t head = headerLength(jpeg);
    // With chunks given, JPEGInit sees just the headers and the scan data follows piece by piece;
    // otherwise it gets the whole stream.
    Bytes first(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(chunks.empty() ? jpeg.size() : head));
    JpegHandle h = 0;
    Buf_Desc pelDesc{pels.data(), static_cast<std::uint32_t>(pels.size()), 0, nullptr};
    r.rc = JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains, first.data(),
                    static_cast<std::uint32_t>(first.size()), nullptr, nullptr, &pelDesc, 0, 0, 0, 0,
                    static_cast<std::uint32_t>(components), records.data());
    if (r.rc) {
        JPEGFree(h);
        return r;
    }
    std::size_t fed = first.size();
    std::size_t chunkIndex = 0;
    Bytes piece;
    int lineOut = 0;
    auto drain = [&]() {
        // Counts whole lines written, capped by the rows still missing so that surplus output
        // can't run past the planes. A zero pitch, from a stream without a usable frame, gives 0
        // instead of a division by zero.
        const int n = pitch ? std::min(static_cast<int>(pelDesc.bufused / pitch), height - lineOut) : 0;
        for (int y = 0; keep && y < n; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < components; ++c)
                    r.planes.plane[c][static_cast<std::size_t>(lineOut + y) * width + x] =
                        pels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * components + c];
        lineOut += n;
    };
    std::uint32_t rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    // The bound ends the test if the codec keeps asking without finishing; the last code is then
    // the result.
    for (int guard = 0; guard < 10000000; ++guard) {
        if (rc == kJpegNeedInput) {
            // Nothing is left to feed, so the request for input stays as the result and tells the
            // caller that the stream ended early.
            if (fed >= jpeg.size())
                break;
            const std::uint32_t size = chunks.empty() ? static_cast<std::uint32_t>(jpeg.size() - fed)
                                                      : chunks[chunkIndex++ % chunks.size()];
            const std::size_t n = std::min<std::size_t>(size, jpeg.size() - fed);
            // piece lives outside the loop because a call that answers kJpegNeedPels passes no
            // input, and the bytes handed over before must still be there.
            piece.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(fed), jpeg.begin() + static_cast<std::ptrdiff_t>(fed + n));
            fed += n;
            rc = JPEGRun(h, piece.data(), static_cast<std::uint32_t>(piece.size()), nullptr, nullptr, nullptr, 0);
        } else if (rc == kJpegNeedPels) {
            drain();
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &pelDesc, 0);
        } else {
            break;
        }
    }
    // The last buffer is seldom full and no request announces it, so it is emptied here, on
    // success alone.
    if (rc == 0)
        drain();
    r.rc = rc;
    JPEGFree(h);
    return r;
}

// ---- Lossless frames ----------------------------------------------------------

std::string LosslessOptions::name() const
{
    std::string s = std::to_string(width) + "x" + std::to_string(height) + " c" + std::to_string(components) +
                    " P" + std::to_string(precision) + " sel" + std::to_string(predictor) + " Pt" +
                    std::to_string(pointTransform);
    for (int i = 0; i < components; ++i)
        s += " " + std::to_string(sampling[i][0]) + "x" + std::to_string(sampling[i][1]);
    if (restartLines)
        s += " rst" + std::to_string(restartLines);
    if (arithmetic)
        s += " arith";
    return s;
}

int LosslessOptions::hMax() const
{
    int m = 1;
    for (int i = 0; i < components; ++i)
        m = std::max(m, sampling[i][0]);
    return m;
}

int LosslessOptions::vMax() const
{
    int m = 1;
    for (int i = 0; i < components; ++i)
        m = std::max(m, sampling[i][1]);
    return m;
}

// Rounds up, so a partly covered sample still counts: width 19 with factor 1 under a maximum of 2
// gives (19 + 1) / 2 = 10.
int LosslessOptions::componentWidth(int c) const
{
    return (width * sampling[c][0] + hMax() - 1) / hMax();
}

int LosslessOptions::componentHeight(int c) const
{
    return (height * sampling[c][1] + vMax() - 1) / vMax();
}

namespace {

// JPEG header fields are stored high byte first; the second cast drops the upper bits.
void put16(Bytes& b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A Huffman table for every category 0 ... 16: six codes of 3 bits, three
// of 4, then one of each length 5 ... 12.
void putLosslessTable(Bytes& b)
{
    b.insert(b.end(), {0xFF, 0xC4});
    put16(b, 2 + 1 + 16 + 17);
    b.push_back(0x00);
    // The counts add up to 17, one code for each category. They leave exactly one 12-bit code
    // unused, the one of all ones, which JPEG doesn't allow as a code.
    const std::uint8_t counts[16] = {0, 0, 6, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    b.insert(b.end(), counts, counts + 16);
    for (int s = 0; s <= 16; ++s)
        b.push_back(static_cast<std::uint8_t>(s));
}

} // namespace

// The headers an encoder takes: SOI, the frame, the table, the restart
// interval, the scan; then EOI.
Bytes losslessTemplate(const LosslessOptions& o)
{
    // SOI, then the lossless frame marker: 0xCB for arithmetic coding, 0xC3 for Huffman. The
    // arithmetic form carries no table further down.
    Bytes b = {0xFF, 0xD8, 0xFF, static_cast<std::uint8_t>(o.arithmetic ? 0xCB : 0xC3)};
    put16(b, 8 + 3 * o.components);
    b.push_back(static_cast<std::uint8_t>(o.precision));
    put16(b, o.height);
    put16(b, o.width);
    b.push_back(static_cast<std::uint8_t>(o.components));
    for (int c = 0; c < o.components; ++c)
        b.insert(b.end(), {static_cast<std::uint8_t>(c + 1),
                           static_cast<std::uint8_t>(o.sampling[c][0] << 4 | o.sampling[c][1]), 0});
    if (!o.arithmetic)
        putLosslessTable(b);
    if (o.restartLines) {
        // The interval is counted in MCUs. With several components an MCU is hMax samples wide, so
        // width 19 under 2x2 sampling has 10 per line; a single component has one per sample. Two
        // restart lines of width 23 make 46.
        const int perLine = o.components > 1 ? (o.width + o.hMax() - 1) / o.hMax() : o.width;
        b.insert(b.end(), {0xFF, 0xDD, 0x00, 0x04});
        put16(b, o.restartLines * perLine);
    }
    b.insert(b.end(), {0xFF, 0xDA});
    put16(b, 6 + 2 * o.components);
    b.push_back(static_cast<std::uint8_t>(o.components));
    for (int c = 0; c < o.components; ++c)
        b.insert(b.end(), {static_cast<std::uint8_t>(c + 1), 0x00});
    // In a lossless scan the first of these bytes holds the predictor and the low half of the last
    // the point transform.
    b.insert(b.end(), {static_cast<std::uint8_t>(o.predictor), 0, static_cast<std::uint8_t>(o.pointTransform)});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Each component's samples at its own resolution: noise over gradients,
// with runs of the extreme values.
std::vector<Plane> losslessPicture(const LosslessOptions& o)
{
    std::mt19937 random(o.seed);
    const int top = (1 << o.precision) - 1;
    std::vector<Plane> planes;
    for (int c = 0; c < o.components; ++c) {
        const int w = o.componentWidth(c), h = o.componentHeight(c);
        Plane p(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The factor spreads the gradient over the precision's range: it is 2 at 8 bits
                // and 17 at 12. At 8 bits, x 2, y 1, component 0 gives 165 * 2 % 256 = 74.
                int v = (x * 37 + y * 91 + c * 50) * (top / 255 + 1) % (top + 1);
                if ((x + y) % 11 == 0)
                    v = static_cast<int>(random() % (top + 1));
                // Comes last so that it overrides the noise. Neighbours alternate between 0 and
                // top, which gives the predictors the largest jumps the precision allows.
                if ((x / 5 + y) % 7 == 3)
                    v = (x & 1) ? top : 0;
                p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(v);
            }
        planes.push_back(std::move(p));
    }
    return planes;
}

// The pels of a plane in the codec's layout: bytes, or 16-bit samples low
// byte first above 8 bits.
Bytes pelBytes(const Plane& p, int precision)
{
    Bytes b;
    for (std::uint16_t v : p) {
        b.push_back(static_cast<std::uint8_t>(v));
        if (precision > 8)
            b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return b;
}

// Encodes the planes, each component's pels handed over linesPerBuffer
// lines at a time (0: all at once), the output taken in pieces of outPiece.
Encoded encodeLossless(const LosslessOptions& o, const std::vector<Plane>& planes, int linesPerBuffer,
                       std::uint32_t outPiece)
{
    Encoded r;
    const Bytes header = losslessTemplate(o);
    const int bytesPerSample = o.precision > 8 ? 2 : 1;
    std::vector<Bytes> pels;
    // Sized once up front: the records keep pointers to these elements, and a growing vector would
    // move them.
    std::vector<Buf_Desc> desc(o.components);
    std::vector<int> linesGiven(o.components, 0);
    std::vector<JpegComponentRecord> records;
    auto give = [&](int c) {
        const int w = o.componentWidth(c), h = o.componentHeight(c);
        // Five lines at two per buffer are handed over as 2, 2 and 1. linesGiven remembers where
        // the next buffer starts.
        const int lines = linesPerBuffer ? std::min(linesPerBuffer, h - linesGiven[c]) : h;
        const std::size_t pitch = static_cast<std::size_t>(w) * bytesPerSample;
        desc[c] = {pels[c].data() + linesGiven[c] * pitch, static_cast<std::uint32_t>(lines * pitch), 0, nullptr};
        linesGiven[c] += lines;
    };
    for (int c = 0; c < o.components; ++c) {
        pels.push_back(pelBytes(planes[c], o.precision));
        give(c);
        records.push_back({static_cast<std::uint16_t>(c + 1), 0,
                           static_cast<std::uint16_t>(o.componentWidth(c) * bytesPerSample), 1, 1, 0, &desc[c]});
    }
    Bytes out(std::max<std::uint32_t>(outPiece, 4096));   // the headers go out whole
    std::uint32_t outLength = static_cast<std::uint32_t>(out.size());
    JpegHandle h = 0;
    r.rc = JPEGInit(&h, kJpegEncode | kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegRequestsNameComponent,
                    const_cast<std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size()), out.data(),
                    &outLength, nullptr, 0, static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height), 0,
                    static_cast<std::uint32_t>(o.components), records.data());
    if (r.rc) {
        JPEGFree(h);
        return r;
    }
    std::uint32_t rc = JPEGRun(h, nullptr, 0, out.data(), &outLength, nullptr, 0);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (rc == kJpegNeedOutput) {
            r.stream.insert(r.stream.end(), out.begin(), out.begin() + outLength);
            // outLength carries the room in and the bytes written out, so it is reset before each
            // call. The buffer has at least outPiece bytes, even when outPiece exceeds 4096.
            outLength = outPiece;
            rc = JPEGRun(h, nullptr, 0, out.data(), &outLength, nullptr, 0);
        } else if ((rc & 0xFF00) == 0x200 && (rc & 0xFF) >= 1 && static_cast<int>(rc & 0xFF) <= o.components) {
            const int c = static_cast<int>(rc & 0xFF) - 1;
            // A request for lines beyond the component's height ends the loop, and its code is
            // returned as a nonzero result.
            if (linesGiven[c] >= o.componentHeight(c))
                break;
            give(c);
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc[c], 0);
        } else {
            break;
        }
    }
    if (rc == 0)
        r.stream.insert(r.stream.end(), out.begin(), out.begin() + outLength);
    r.rc = rc;
    JPEGFree(h);
    return r;
}

// Decodes planar pels (each component its own chain) of the widths and
// lines given, the input fed in chunks, each component's pels linesPerBuffer
// lines at a time (0: all at once); scale other than 8 post-scales.
Decoded decodeLossless(const Bytes& stream, int precision, const std::vector<int>& widths,
                       const std::vector<int>& heights, const std::vector<std::uint32_t>& chunks,
                       int linesPerBuffer, std::uint16_t scale)
{
    Decoded r;
    const int components = static_cast<int>(widths.size());
    const int bytesPerSample = precision > 8 ? 2 : 1;
    std::vector<Bytes> pels(components);
    std::vector<Buf_Desc> desc(components);
    std::vector<int> linesTaken(components, 0);
    std::vector<JpegComponentRecord> records;
    for (int c = 0; c < components; ++c) {
        const int lines = linesPerBuffer ? linesPerBuffer : heights[c];
        pels[c].resize(static_cast<std::size_t>(widths[c]) * bytesPerSample * lines);
        desc[c] = {pels[c].data(), static_cast<std::uint32_t>(pels[c].size()), 0, nullptr};
        records.push_back({static_cast<std::uint16_t>(c + 1), 0, static_cast<std::uint16_t>(widths[c] * bytesPerSample),
                           1, 1, 0, &desc[c]});
        // Planes start at zero at the size the caller expects, so rows the codec never delivers
        // stay zero.
        r.planes.emplace_back(static_cast<std::size_t>(widths[c]) * heights[c]);
    }
    auto drain = [&](int c) {
        const std::uint32_t pitch = static_cast<std::uint32_t>(widths[c] * bytesPerSample);
        // At 16 bits a line of 4 samples takes 8 bytes, so 24 used bytes are 3 lines. The cap
        // keeps surplus lines out of the plane.
        const int n = std::min(static_cast<int>(desc[c].bufused / pitch), heights[c] - linesTaken[c]);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < widths[c]; ++x) {
                const std::uint8_t* s = &pels[c][static_cast<std::size_t>(y) * pitch + x * bytesPerSample];
                r.planes[c][static_cast<std::size_t>(linesTaken[c] + y) * widths[c] + x] =
                    static_cast<std::uint16_t>(precision > 8 ? s[0] | s[1] << 8 : s[0]);
            }
        linesTaken[c] += n;
        // Marks the buffer as empty, so the final pass over the components can't copy the same
        // lines twice.
        desc[c].bufused = 0;
    };
    const std::size_t head = chunks.empty() ? stream.size() : headerLength(stream);
    Bytes first(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(head));
    JpegHandle h = 0;
    // The records follow the scale, which decides the lines' lengths.
    r.rc = JPEGInit(&h, kJpegInputBuffer | kJpegOutputBuffer | kJpegPelsChains | kJpegRequestsNameComponent,
                    first.data(), static_cast<std::uint32_t>(first.size()), nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                    nullptr);
    if (!r.rc && scale != 8)
        r.rc = JPEGSetParms(h, 6, 2, &scale);
    if (!r.rc)
        r.rc = JPEGSetParms(h, 7, static_cast<std::uint32_t>(records.size() * sizeof(JpegComponentRecord)),
                            reinterpret_cast<const std::uint16_t*>(records.data()));
    if (r.rc) {
        JPEGFree(h);
        return r;
    }
    std::size_t fed = first.size(), chunkIndex = 0;
    Bytes piece;
    std::uint32_t rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    for (int guard = 0; guard < 10000000; ++guard) {
        // Once the stream is used up, a further request for input fails this test and remains as
        // the result.
        if (rc == kJpegNeedInput && fed < stream.size()) {
            const std::size_t n = std::min<std::size_t>(chunks.empty() ? stream.size() : chunks[chunkIndex++ % chunks.size()],
                                                        stream.size() - fed);
            piece.assign(stream.begin() + static_cast<std::ptrdiff_t>(fed),
                         stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
            fed += n;
            rc = JPEGRun(h, piece.data(), static_cast<std::uint32_t>(n), nullptr, nullptr, nullptr, 0);
        } else if ((rc & 0xFF00) == 0x200 && (rc & 0xFF) >= 1 && static_cast<int>(rc & 0xFF) <= components) {
            const int c = static_cast<int>(rc & 0xFF) - 1;
            drain(c);
            rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, &desc[c], 0);
        } else {
            break;
        }
    }
    // Each component may still hold lines that no request followed, so every buffer is emptied
    // once more.
    if (rc == 0)
        for (int c = 0; c < components; ++c)
            drain(c);
    r.rc = rc;
    JPEGFree(h);
    return r;
}

} // namespace jpegtest
