/*
 * Turns stored PNG or JPEG content into a square PNG thumbnail. `decode` recognizes the format by
 * its leading bytes and turns JPEGs upright by their EXIF orientation. `squareThumbnail` then
 * crops the centre and box-filters it to `kSide` pixels, and `encodePng` writes the result.
 * `thumbnail` adds a cache of one file per md5 in the data folder's "thumbs" folder, and a lock so
 * that only one decode runs at a time. Pixel counts and source sizes are capped before pixels are
 * allocated, and `kTooLarge` is kept as the error in that case.
 */
#include "server/Thumbnailer.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/AtomicFile.h"
#include "app/Paths.h"
#include "server/ServerContext.h"

namespace kelvo::server {

namespace {

// The manager must be the first member: libjpeg passes back the `err` pointer, and `jpegFail`
// casts it to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    // libjpeg's error_exit must not return, so this jumps back to the setjmp in `decodeJpeg`,
    // which destroys the decompressor.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

std::optional<Thumbnailer::Image> decodeJpeg(const std::string& bytes, std::string* error) {
    jpeg_decompress_struct info{};
    JpegError failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    Thumbnailer::Image image;
    // A fatal libjpeg error after this point lands here with `error` left unset, so `decode`
    // supplies its general message.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The size is read before anything is decoded: a few bytes can claim a picture of
    // billions of pixels, and a progressive one is buffered whole as coefficients.
    if (static_cast<long long>(info.image_width) * info.image_height >
        Thumbnailer::kMaxJpegPixels) {
        *error = Thumbnailer::kTooLarge;
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    info.mem->max_memory_to_use = Thumbnailer::kMaxDecoderBytes;
    info.out_color_space = JCS_EXT_RGBA;
    // Large pictures are decoded at a fraction of their size: a thumbnail needs few pixels.
    while (info.scale_denom < 8 && info.image_width / (info.scale_denom * 2) >= 96 &&
           info.image_height / (info.scale_denom * 2) >= 96) {
        info.scale_denom *= 2;
    }
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    while (info.output_scanline < info.output_height) {
        // Each scanline is written straight into its row of `rgba`, 4 bytes per pixel as
        // JCS_EXT_RGBA gives them.
        JSAMPROW row = image.rgba.data() + static_cast<std::size_t>(info.output_scanline) *
                                               static_cast<std::size_t>(image.width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

std::optional<Thumbnailer::Image> decodePng(const std::string& bytes, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // A file libpng cannot start reading returns none with `error` unset.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    // Set after the header is read, so that PNG_IMAGE_SIZE and the finishing read both use 8-bit
    // RGBA, whatever the file's own format.
    png.format = PNG_FORMAT_RGBA;
    // decoded whole: the size is checked before the pixels are allocated
    if (static_cast<long long>(png.width) * png.height > Thumbnailer::kMaxPngPixels) {
        *error = Thumbnailer::kTooLarge;
        png_image_free(&png);
        return std::nullopt;
    }
    Thumbnailer::Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

unsigned readU16(const std::string& b, std::size_t at, bool little) {
    // There is no bounds check: the caller must know that `at` and `at + 1` lie inside `b`.
    const auto x = static_cast<unsigned char>(b[at]);
    const auto y = static_cast<unsigned char>(b[at + 1]);
    return little ? (x | (y << 8)) : ((x << 8) | y);
}

unsigned readU32(const std::string& b, std::size_t at, bool little) {
    return little ? (readU16(b, at, true) | (readU16(b, at + 2, true) << 16))
                  : ((readU16(b, at, false) << 16) | readU16(b, at + 2, false));
}

}  // namespace

bool Thumbnailer::isImageName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        const std::string e = ext;
        // The name must be longer than the extension, so ".png" alone is not an image name;
        // "Photo.JPG" is one.
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) {
            return true;
        }
    }
    return false;
}

int Thumbnailer::jpegOrientation(const std::string& b) {
    // Segments start after the two start-of-image bytes. Each is 0xFF, a marker byte and a
    // big-endian length that counts its own two bytes, so the next segment starts at `at + 2 +
    // length`.
    std::size_t at = 2;
    while (at + 4 <= b.size() && static_cast<unsigned char>(b[at]) == 0xff) {
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        const std::size_t length = readU16(b, at + 2, false);
        // The walk stops at the start of scan (0xDA), where image data follows, or at a length
        // that runs past the end.
        if (marker == 0xda || length < 2 || at + 2 + length > b.size()) {
            break;
        }
        if (marker == 0xe1 && length >= 16 &&
            b.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0) {
            // The TIFF header follows the marker, the length and the six-byte Exif tag. A first
            // byte 'I' means little-endian; anything else is read big-endian. `length >= 16` keeps
            // the offset read at `tiff + 4` inside the segment.
            const std::size_t tiff = at + 10;
            const std::size_t end = at + 2 + length;
            const bool little = b[tiff] == 'I';
            const std::size_t ifd = tiff + readU32(b, tiff + 4, little);
            if (ifd + 2 > end) {
                return 1;
            }
            const unsigned count = readU16(b, ifd, little);
            // Each directory entry is 12 bytes; entries that would run past the segment are not
            // read.
            for (unsigned i = 0; i < count && ifd + 2 + (i + 1) * 12 <= end; ++i) {
                const std::size_t tag = ifd + 2 + i * 12;
                if (readU16(b, tag, little) == 0x0112) {
                    // The value is read from offset 8 of the entry; anything outside 1 to 8 counts
                    // as 1, which means no change.
                    const unsigned value = readU16(b, tag + 8, little);
                    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
                }
            }
            return 1;
        }
        at += 2 + length;
    }
    // 1 is also the answer when no Exif segment comes before the scan.
    return 1;
}

std::optional<Thumbnailer::Image> Thumbnailer::decode(const std::string& bytes,
                                                      std::string* error) {
    std::optional<Image> image;
    if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        image = decodePng(bytes, error);
    } else if (bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
               static_cast<unsigned char>(bytes[1]) == 0xd8) {
        image = decodeJpeg(bytes, error);
        if (image) {
            image = orient(*image, jpegOrientation(bytes));
        }
    }
    if (!image || image->width <= 0 || image->height <= 0) {
        // This test relies on `error` not holding `kTooLarge` from before; `thumbnail` clears it
        // before calling.
        if (*error != kTooLarge) {
            *error = "the content is not a readable PNG or JPEG image";
        }
        return std::nullopt;
    }
    return image;
}

Thumbnailer::Image Thumbnailer::orient(const Image& in, int orientation) {
    if (orientation <= 1 || orientation > 8) {
        return in;
    }
    // Orientations 5 to 8 exchange rows and columns, so width and height swap.
    const bool swap = orientation >= 5;
    Image out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgba.resize(in.rgba.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
                case 2:
                    sx = in.width - 1 - x;
                    break;
                case 3:
                    sx = in.width - 1 - x;
                    sy = in.height - 1 - y;
                    break;
                case 4:
                    sy = in.height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    // Example: a 4 x 3 picture becomes 3 x 4, and output (0, 0) takes source (0,
                    // 2), the bottom-left corner, so orientation 6 turns the picture clockwise.
                    sx = y;
                    sy = in.height - 1 - x;
                    break;
                case 7:
                    sx = in.width - 1 - y;
                    sy = in.height - 1 - x;
                    break;
                case 8:
                    sx = in.width - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            std::copy_n(&in.rgba[(static_cast<std::size_t>(sy) * in.width + sx) * 4], 4,
                        &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4]);
        }
    }
    return out;
}

Thumbnailer::Image Thumbnailer::squareThumbnail(const Image& in, int side) {
    const int square = std::min(in.width, in.height);
    // Example: a 400 x 300 picture is cropped to the 300 x 300 square at left 50, top 0.
    const int left = (in.width - square) / 2;
    const int top = (in.height - square) / 2;
    Image out{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4)};
    // Each output pixel averages the source pixels of its cell (a box filter).
    for (int y = 0; y < side; ++y) {
        const int y0 = top + y * square / side;
        // `max` keeps each cell at least one pixel wide when the square is smaller than `side`, so
        // `count` is never 0. With square 300 and side 100, each cell is 3 x 3.
        const int y1 = std::max(y0 + 1, top + (y + 1) * square / side);
        for (int x = 0; x < side; ++x) {
            const int x0 = left + x * square / side;
            const int x1 = std::max(x0 + 1, left + (x + 1) * square / side);
            unsigned long sum[4] = {0, 0, 0, 0};
            unsigned long count = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const auto* p = &in.rgba[(static_cast<std::size_t>(sy) * in.width + sx) * 4];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += p[c];
                    }
                    ++count;
                }
            }
            for (int c = 0; c < 4; ++c) {
                out.rgba[(static_cast<std::size_t>(y) * side + x) * 4 + c] =
                    static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
    return out;
}

std::optional<std::string> Thumbnailer::encodePng(const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the needed size in `size`. The second writes
    // into a buffer of that size, and `resize` trims it to what was written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

std::optional<std::string> Thumbnailer::thumbnail(const std::string& md5, std::string* error) {
    const std::string folder = ctx_.options.dataFolder + "/thumbs";
    const std::string cached = folder + "/" + md5 + ".png";
    // A cached file of zero bytes, or none at all, counts as a miss.
    if (Paths::fileSize(cached) > 0) {
        std::ifstream in(cached, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    constexpr long long kMaxSource = 64LL * 1024 * 1024;
    const long long size = Paths::fileSize(ctx_.content.path(md5));
    // Content whose size `fileSize` reports as negative or over 64 MiB is refused before being
    // read whole into memory.
    if (size < 0 || size > kMaxSource) {
        *error = "the image cannot be read";
        return std::nullopt;
    }
    // one picture is decoded at a time, so that many requests at once cannot multiply the
    // memory a decode may take
    std::lock_guard decoding(decoding_);
    // Checked again under the lock, so requests that waited on a decode of the same md5 read its
    // file instead of decoding again.
    if (Paths::fileSize(cached) > 0) {
        return thumbnail(md5, error);  // made while this request waited
    }
    std::ifstream in(ctx_.content.path(md5), std::ios::binary);
    std::ostringstream source;
    source << in.rdbuf();
    // Cleared so that `decode` can tell a `kTooLarge` set by a decoder from a leftover value.
    error->clear();
    const auto image = decode(source.str(), error);
    if (!image) {
        return std::nullopt;
    }
    auto png = encodePng(squareThumbnail(*image, kSide));
    if (!png) {
        *error = "the thumbnail cannot be written";
        return std::nullopt;
    }
    // The cache is written only when the folder exists or can be made; the thumbnail is returned
    // even when it is not stored.
    if (Paths::ensureFolder(folder)) {
        AtomicFile::write(cached, *png);
    }
    return png;
}

}  // namespace kelvo::server
