/*
 * Builds the demo account in an empty store. seed creates the user, then its folders, then each
 * file. The file bytes are made in memory by the helpers here and by DemoDocuments and DemoMedia.
 * picture draws an RGBA test image, which jpeg, bmp and the thumbnailer's PNG encoder turn into
 * files, and noise gives repeatable filler bytes. Each file's bytes go to the content store first,
 * and only then does the tree record the path with the stored size and MD5.
 */
#include "server/DemoSeed.h"

#include <jpeglib.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "server/DemoDocuments.h"
#include "server/DemoMedia.h"
#include "server/ServerContext.h"
#include "server/StoredZip.h"

namespace kelvo::server {

namespace {

constexpr const char* kHtml =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>项目简介</title></head>\n"
    "<body><h1>项目简介</h1><p>这是一个演示用的网页文件。</p>"
    "<ul><li>第一项</li><li>第二项</li></ul></body></html>\n";
// Stored under both .doc paths below.
constexpr const char* kRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 Meeting notes\\par "
    "1. Budget review\\par 2. Schedule\\par}\n";
// XML Spreadsheet markup stored as the .xls file: one sheet, a header row of two text cells and
// one row with a number.
constexpr const char* kSheet =
    "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Worksheet ss:Name=\"预算\">"
    "<Table><Row><Cell><Data ss:Type=\"String\">项目</Data></Cell><Cell><Data "
    "ss:Type=\"String\">金额</Data></Cell></Row><Row><Cell><Data ss:Type=\"String\">设备</Data>"
    "</Cell><Cell><Data ss:Type=\"Number\">12000</Data></Cell></Row></Table></Worksheet>"
    "</Workbook>\n";
// Used twice: as main.cpp in the documents folder and inside the zip archive.
constexpr const char* kSource =
    "#include <iostream>\n\nint main() {\n    std::cout << \"你好, Kelvo\" << std::endl;\n"
    "    return 0;\n}\n";

// Builds the .zip document from two entries, one of them under a subfolder, so the archive holds a
// path with a slash. finish returns the bytes of the whole archive.
std::string archive() {
    StoredZip zip;
    zip.add("说明.txt", "压缩包里的说明。\nNotes inside an archive.\n");
    zip.add("src/main.cpp", kSource);
    return zip.finish();
}

}  // namespace

// Fills a width × height RGBA buffer, four bytes per pixel in row order. Red ramps left to right
// and is shifted by hue, green ramps top to bottom, blue is fixed by hue and alpha is opaque. For
// 320 × 240 with hue 40, pixel (160, 0) has red (127 + 40) % 256 = 167, green 0 and blue 120.
Thumbnailer::Image DemoSeed::picture(int width, int height, int hue) {
    Thumbnailer::Image image{
        width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>((x * 255 / width + hue) % 256);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>((hue * 3) % 256);
            p[3] = 255;
            // A dark triangle pointing to the top edge shows which way is up.
            const int cx = width / 2;
            // Rows strictly between one fifth and three fifths of the height are darkened where |x
            // − cx| is under half their distance below the top row, so the shape is a point at the
            // top that widens downward. For height 240 that is rows 49 to 143, and at row 100 the
            // band is |x − cx| < 26.
            if (y > height / 5 && y < height * 3 / 5 && std::abs(x - cx) < (y - height / 5) / 2) {
                p[0] = p[1] = p[2] = 20;
            }
        }
    }
    return image;
}

// Encodes an RGBA image as JPEG in memory at quality 85. An EXIF orientation marker is added only
// for orientations above 1, since 1 means upright. jpeg_mem_dest makes libjpeg write into a buffer
// it allocates itself; the bytes are copied into the returned string before that buffer is freed.
std::string DemoSeed::jpeg(const Thumbnailer::Image& image, int exifOrientation) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    // The colour space and component count are set before jpeg_set_defaults, which reads
    // in_color_space to choose its defaults. JCS_EXT_RGBA takes the four-byte pixels directly, and
    // alpha is not encoded.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The marker is written after jpeg_start_compress and before the first scanline, which is
    // where libjpeg accepts extra markers.
    if (exifOrientation > 1) {
        // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112).
        std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
        // The orientation follows as a two-byte big-endian value, then zero padding.
        exif += static_cast<char>(0);
        exif += static_cast<char>(exifOrientation);
        exif += std::string(6, '\0');
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          static_cast<unsigned>(exif.size()));
    }
    // Each row starts at next_scanline × width × 4 in the RGBA bytes. The const_cast is needed
    // because JSAMPROW is a non-const pointer.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data()) +
                       static_cast<std::size_t>(info.next_scanline) * image.width * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied before the compressor is destroyed; the buffer itself is released separately with
    // std::free.
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// Writes a 54-byte header (14 file bytes and 40 info bytes) and then the pixels as 24-bit BGR,
// dropping alpha.
std::string DemoSeed::bmp(const Thumbnailer::Image& image) {
    const auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    // Each row is padded to a multiple of four bytes: width 300 gives 900-byte rows, and width 301
    // gives 903 rounded up to 904.
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(image.height);
    std::string out = "BM";
    // File size is the header plus the padded rows; 300 × 200 gives 54 + 900 × 200 = 180054.
    le(out, 54 + pixels, 4);
    le(out, 0, 4);
    // Pixel data begins right after the 54 header bytes.
    le(out, 54, 4);
    le(out, 40, 4);  // BITMAPINFOHEADER
    le(out, static_cast<std::uint32_t>(image.width), 4);
    // A positive height marks the rows as stored bottom up, which matches the loop below.
    le(out, static_cast<std::uint32_t>(image.height), 4);
    le(out, 1, 2);
    le(out, 24, 2);
    le(out, 0, 4);  // no compression
    le(out, pixels, 4);
    le(out, 2835, 4);  // 72 dots per inch
    le(out, 2835, 4);
    le(out, 0, 4);
    le(out, 0, 4);
    // Rows go bottom up, each pixel blue, green, red.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const auto* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out += static_cast<char>(p[2]);
            out += static_cast<char>(p[1]);
            out += static_cast<char>(p[0]);
        }
        // Pads the row with zeros up to the stride.
        out.resize(start + stride, '\0');
    }
    return out;
}

// Fills size bytes from a xorshift generator with shifts 13, 17 and 5, keeping the low byte of
// each state, so a given seed gives the same bytes every time. The seed is forced odd because a
// zero state would stay zero and give only zero bytes.
std::string DemoSeed::noise(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    unsigned state = seed | 1u;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return out;
}

// Returns true at once when the demo user already exists, so calling this on every start creates
// the tree only once. Otherwise it adds the user, makes each folder and stores every file. The
// first failure returns false with the reason in error, and whatever was already created stays.
bool DemoSeed::seed(ServerContext& ctx, std::string* error) {
    if (ctx.accounts.findUser(kUser)) {
        return true;
    }
    if (!ctx.accounts.addUser(kUser, kPassword, error)) {
        return false;
    }
    const long long userId = ctx.accounts.findUser(kUser)->id;
    const long long now = ServerContext::now();
    for (const char* folder : {"/Netdisk/文档", "/Netdisk/图片", "/Netdisk/音乐", "/Netdisk/视频",
                               "/Netdisk/大文件", "/Netdisk/空文件夹", "/Netdisk/照片/旧平板",
                               "/Netdisk/Projects/2012/第一季度/"
                               "这是一个名字特别长的中文文件夹用来检查列表和标题的显示效果"}) {
        // makeFolder answers an empty string on success and the reason otherwise; the last path
        // nests a long name several levels down.
        const std::string result = ctx.tree.makeFolder(userId, folder, now);
        if (!result.empty()) {
            *error = result;
            return false;
        }
    }
    // A PNG that fails to encode becomes an empty file rather than stopping the seed.
    const auto png = [](int w, int h, int hue) {
        return Thumbnailer::encodePng(picture(w, h, hue)).value_or("");
    };
    // The dataset file is 11 MiB + 123 = 11534459 bytes, so a download in 1 MiB chunks ends on a
    // partial chunk.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/Netdisk/文档/说明.txt", "欢迎使用 Kelvo 网盘。\nThis is the demo account.\n"},
        {"/Netdisk/文档/项目简介.html", kHtml},
        {"/Netdisk/文档/季度报告.pdf", DemoDocuments::report()},
        {"/Netdisk/文档/会议纪要.doc", kRtf},
        {"/Netdisk/文档/会议纪要.docx", DemoDocuments::docx()},
        {"/Netdisk/文档/预算.xls", kSheet},
        {"/Netdisk/文档/预算.xlsx", DemoDocuments::xlsx()},
        {"/Netdisk/文档/Presentation.ppt", "Kelvo presentation\n"},
        {"/Netdisk/文档/产品介绍.pptx", DemoDocuments::pptx()},
        {"/Netdisk/文档/main.cpp", kSource},
        // a kind the viewer does not show: its page offers other applications
        {"/Netdisk/文档/资料.zip", archive()},
        {"/Netdisk/图片/风景.png", png(320, 240, 40)},
        {"/Netdisk/图片/beach.jpg", jpeg(picture(400, 300, 120), 1)},
        // Stored sideways (landscape pixels) with EXIF orientation 6: upright it is portrait.
        {"/Netdisk/图片/竖拍.jpg", jpeg(picture(320, 240, 200), 6)},
        // far larger than the viewer's page in both orientations: shown fitted and zoomable
        {"/Netdisk/图片/大图.jpg", jpeg(picture(4000, 3000, 90), 1)},
        // taller than the page, narrower than it
        {"/Netdisk/图片/长图.png", png(480, 1600, 230)},
        {"/Netdisk/图片/小图标.png", png(32, 32, 10)},
        {"/Netdisk/图片/位图.bmp", bmp(picture(300, 200, 60))},
        {"/Netdisk/音乐/铃声.mp3", std::string(DemoMedia::mp3())},
        {"/Netdisk/视频/短片.mp4", std::string(DemoMedia::mp4())},
        {"/Netdisk/大文件/dataset.bin", noise(11 * 1024 * 1024 + 123, 2012)},
        {"/Netdisk/我的文件/简历.doc", kRtf},
        {"/Netdisk/我收到的文件/分享的照片.jpg", jpeg(picture(200, 200, 80), 1)},
        {"/Netdisk/Projects/2012/第一季度/"
         "这是一个名字特别长的中文文件夹用来检查列表和标题的显示效果/笔记.txt",
         "三层深的文件夹里的笔记。\n"},
        {"/Netdisk/Projects/README.md", "# Projects\n\nNested folders for browsing.\n"},
        // an earlier device's photo backup: a first sign-in on this device finds "照片"
        // and makes only its own device folder beside it
        {"/Netdisk/照片/旧平板/2012-05-01 10.30.00.jpg", jpeg(picture(640, 480, 20), 1)},
        {"/Netdisk/照片/旧平板/2012-05-01 10.31.12.jpg", jpeg(picture(480, 640, 100), 1)},
        {"/Netdisk/照片/旧平板/2012-06-18 03.05.47.png", png(320, 320, 300)},
        {"/Syncbox/todo.txt", "- back up photos\n- share the report\n"},
        {"/Syncbox/同步笔记.txt", "这个文件在同步文件夹里。\n"},
        {"/Syncbox/logo.png", png(64, 64, 160)},
    };
    for (const auto& [path, bytes] : files) {
        // storeBytes keeps the content and reports its size and MD5; error is passed straight
        // through to it.
        const auto stored = ctx.content.storeBytes(bytes, error);
        if (!stored) {
            return false;
        }
        // The tree entry refers to the stored content only by MD5 and size. On failure, the path
        // is put in front of the reason.
        const std::string result = ctx.tree.addFile(userId, path, stored->size, stored->md5, now);
        if (!result.empty()) {
            *error = path + ": " + result;
            return false;
        }
    }
    return true;
}

}  // namespace kelvo::server
