// imaging/jpeg/bench/libjpegdecode.h — libjpeg-turbo's decode of a stream as
// the benchmarks set it beside the codec's: its accurate integer transform,
// chroma replicated without smoothing, YCbCr (grey) or RGB samples, up to
// sixteen lines a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>   // jpeglib.h takes FILE from it
#include <vector>

#include <jpeglib.h>

namespace jpegbench {

inline void decodeWithLibjpeg(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& pels, bool rgb = false)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : rgb ? JCS_RGB : JCS_YCbCr;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    const std::size_t pitch = static_cast<std::size_t>(d.output_width) * d.output_components;
    pels.resize(pitch * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[16];
        for (std::size_t i = 0; i < 16; ++i)
            rows[i] = pels.data() + std::min<std::size_t>(d.output_scanline + i, d.output_height - 1) * pitch;
        jpeg_read_scanlines(&d, rows, 16);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

} // namespace jpegbench
