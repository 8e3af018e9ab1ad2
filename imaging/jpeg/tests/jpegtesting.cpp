// imaging/jpeg/tests/jpegtesting.cpp

#include "imaging/jpeg/tests/jpegtesting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

namespace jpegtest {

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

Bytes makePicture(int width, int height, int channels, unsigned seed)
{
    Bytes p(static_cast<std::size_t>(width) * height * channels);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                int v = (x * (3 + c) + y * (5 - c) + static_cast<int>(seed) * 17) % 256;
                if ((x / 9 + y / 7 + c) % 5 == 0)
                    v = 255 - v;   // hard edges
                v += static_cast<int>(random() % 21) - 10;
                p[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return p;
}

namespace {

struct ErrorExit : jpeg_error_mgr {};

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
    c.err = jpeg_std_error(&err);
    err.error_exit = throwOnError;
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(o.width);
    c.image_height = static_cast<JDIMENSION>(o.height);
    c.input_components = o.components;
    c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    if (o.components == 4)
        jpeg_set_colorspace(&c, JCS_CMYK);
    jpeg_set_quality(&c, o.quality, TRUE);
    for (int i = 0; i < o.components; ++i) {
        c.comp_info[i].h_samp_factor = o.sampling[i][0];
        c.comp_info[i].v_samp_factor = o.sampling[i][1];
    }
    c.restart_interval = static_cast<unsigned>(o.restartInterval);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    c.optimize_coding = o.optimize ? TRUE : FALSE;
    c.dct_method = JDCT_ISLOW;
    jpeg_scan_info scans[4];
    if (o.separateScans) {
        for (int i = 0; i < o.components; ++i) {
            scans[i] = {};
            scans[i].comps_in_scan = 1;
            scans[i].component_index[0] = i;
            scans[i].Ss = 0;
            scans[i].Se = 63;
        }
        c.scan_info = scans;
        c.num_scans = o.components;
    }
    if (o.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes picture = makePicture(o.width, o.height, o.components, o.seed);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = picture.data() + static_cast<std::size_t>(c.next_scanline) * o.width * o.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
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
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : d.num_components == 4 ? JCS_CMYK : JCS_YCbCr;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    Planes p;
    p.width = static_cast<int>(d.output_width);
    p.height = static_cast<int>(d.output_height);
    p.components = d.output_components;
    p.plane.assign(p.components, Bytes(static_cast<std::size_t>(p.width) * p.height));
    Bytes line(static_cast<std::size_t>(p.width) * p.components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = line.data();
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
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    Coefficients k;
    for (int ci = 0; ci < d.num_components; ++ci) {
        const jpeg_component_info& comp = d.comp_info[ci];
        const int w = static_cast<int>(comp.width_in_blocks), h = static_cast<int>(comp.height_in_blocks);
        k.widthInBlocks.push_back(w);
        k.heightInBlocks.push_back(h);
        std::vector<std::int16_t> blocks(static_cast<std::size_t>(w) * h * 64);
        for (int row = 0; row < h; ++row) {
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

std::size_t headerLength(const Bytes& jpeg)
{
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF)
            return jpeg.size();
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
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
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xCB && marker != 0xC4 && marker != 0xC8) {
            height = jpeg[i + 5] << 8 | jpeg[i + 6];
            width = jpeg[i + 7] << 8 | jpeg[i + 8];
            components = std::min<int>(jpeg[i + 9], 4);
            for (int c = 0; c < components; ++c) {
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
    if (static_cast<std::uint64_t>(pitch) * lines > (1u << 24))
        lines = std::max<std::uint32_t>(1, (1u << 24) / std::max<std::uint32_t>(pitch, 1));
    Bytes pels(static_cast<std::size_t>(pitch) * lines);
    std::vector<JpegComponentRecord> records;
    for (int c = 0; c < components; ++c)
        records.push_back({ids[c], 0, static_cast<std::uint16_t>(pitch), 1, static_cast<std::uint16_t>(components),
                           static_cast<std::uint16_t>(c), nullptr});
    // Planes of hostile sizes are not kept; the decode runs all the same.
    const bool keep = static_cast<std::uint64_t>(width) * height <= (1u << 22);
    if (keep)
        r.planes.plane.assign(components, Bytes(static_cast<std::size_t>(width) * height));

    const std::size_t head = headerLength(jpeg);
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
        const int n = pitch ? std::min(static_cast<int>(pelDesc.bufused / pitch), height - lineOut) : 0;
        for (int y = 0; keep && y < n; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < components; ++c)
                    r.planes.plane[c][static_cast<std::size_t>(lineOut + y) * width + x] =
                        pels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * components + c];
        lineOut += n;
    };
    std::uint32_t rc = JPEGRun(h, nullptr, 0, nullptr, nullptr, nullptr, 0);
    for (int guard = 0; guard < 10000000; ++guard) {
        if (rc == kJpegNeedInput) {
            if (fed >= jpeg.size())
                break;
            const std::uint32_t size = chunks.empty() ? static_cast<std::uint32_t>(jpeg.size() - fed)
                                                      : chunks[chunkIndex++ % chunks.size()];
            const std::size_t n = std::min<std::size_t>(size, jpeg.size() - fed);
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
    if (rc == 0)
        drain();
    r.rc = rc;
    JPEGFree(h);
    return r;
}

} // namespace jpegtest
