/*
 * Compresses a raw pixel buffer to a JPEG in memory with libjpeg, and writes bytes to disk.
 * EncodeJpeg checks the image, takes one Compressor through set-up, scanlines and finish, then
 * copies the result out. The Compressor releases libjpeg's state and the output buffer when it
 * goes out of scope, also on an exception. WriteBytes is independent and accepts any bytes.
 */
#include "samples/JpegWriter.h"

#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <stdexcept>
#include <string>

namespace kvetlor {

namespace {

// Compression runs on inputs we make ourselves, so libjpeg's default error exit (print and
// exit) never fires in practice; a bad argument is still turned into an exception by the checks.
struct Compressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Compressor() {
        // The error manager must be in place before the create call, which reports through it.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
    }
    ~Compressor() {
        jpeg_destroy_compress(&cinfo);
        // jpeg_destroy_compress leaves the memory destination's malloc'd buffer to the caller.
        std::free(buffer);
    }
    // libjpeg holds the addresses of jerr, buffer and size, so a copy would point into the old
    // object and free the buffer twice.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

int componentsOf(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey:
        return 1;
    case PixelLayout::Rgb:
        return 3;
    case PixelLayout::Cmyk:
        return 4;
    }
    return 3;
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const RawImage& image, const JpegWriteOptions& options) {
    const int components = componentsOf(image.layout);
    // The sides are tested before the casts, so a negative one can't become huge. A 4 by 2 Rgb
    // image needs exactly 24 bytes; the row loop relies on this.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) *
                                   static_cast<std::size_t>(image.height) *
                                   static_cast<std::size_t>(components))
        throw std::invalid_argument("EncodeJpeg: pixel buffer does not match the size");

    Compressor c;
    c.cinfo.image_width = static_cast<JDIMENSION>(image.width);
    c.cinfo.image_height = static_cast<JDIMENSION>(image.height);
    c.cinfo.input_components = components;
    c.cinfo.in_color_space = image.layout == PixelLayout::Grey  ? JCS_GRAYSCALE
                             : image.layout == PixelLayout::Rgb ? JCS_RGB
                                                                : JCS_CMYK;
    // Reads in_color_space and resets the other parameters, so it must come after the first and
    // before the settings below.
    jpeg_set_defaults(&c.cinfo);
    if (image.layout == PixelLayout::Cmyk)
        jpeg_set_colorspace(&c.cinfo, options.ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&c.cinfo, options.quality, TRUE);
    if (image.layout == PixelLayout::Rgb && !options.subsampleChroma) {
        // Equal factors keep chroma at full resolution.
        for (int i = 0; i < c.cinfo.num_components; ++i) {
            c.cinfo.comp_info[i].h_samp_factor = 1;
            c.cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    if (options.progressive)
        jpeg_simple_progression(&c.cinfo);

    jpeg_start_compress(&c.cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(image.width) * components;
    // jpeg_write_scanlines advances next_scanline itself.
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        // libjpeg's API takes non-const rows but only reads them.
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + c.cinfo.next_scanline * stride);
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    // size is final only after jpeg_finish_compress; the copy is made before c frees the buffer.
    return {c.buffer, c.buffer + c.size};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // A bare file name has no parent to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so the one test below covers failures to open, write and flush.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace kvetlor
