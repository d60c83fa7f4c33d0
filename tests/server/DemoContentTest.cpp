#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ServerPeer.h"
#include "support/TempHome.h"

namespace kelvo::server::test {
namespace {

// The demo account's files are what their names say. Each is read back by a reader of its own
// format written from the format's rules (or by a tool of the machine when one is installed),
// never by the server's writers.
class DemoContentTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new kelvo::test::TempFolder("kelvo-demo-content");
        server_ = new kelvo::test::ServerProcess(folder_->path() + "/data", {"--demo"});
        peer_ = new ServerPeer(server_->port());
        peer_->registerClient();
        peer_->signIn("demo", "demo123");
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete server_;
        delete folder_;
    }
    void SetUp() override { ASSERT_FALSE(peer_->session.empty()) << "the demo sign-in failed"; }

    static std::string download(const std::string& folder, const std::string& name) {
        const std::string url = peer_->fileUrl(folder, name);
        return url.empty() ? "" : peer_->post(ServerPeer::pathOfUrl(url)).body;
    }
    // The file downloaded into the test's folder, for the tools that read paths.
    static std::string saved(const std::string& folder, const std::string& name,
                             const std::string& bytes) {
        return folder_->file(folder.substr(folder.rfind('/') + 1) + "-" + name, bytes);
    }

    static bool installed(const std::string& tool) {
        return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Standard output and error of a shell command, and its exit status.
    static std::pair<int, std::string> run(const std::string& command) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
        std::string out;
        char buffer[4096];
        std::size_t n = 0;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            out.append(buffer, n);
        }
        const int status = pipe ? pclose(pipe.release()) : -1;
        return {status, out};
    }
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return out + "'";
    }

    static inline kelvo::test::TempFolder* folder_ = nullptr;
    static inline kelvo::test::ServerProcess* server_ = nullptr;
    static inline ServerPeer* peer_ = nullptr;
};

unsigned be(const std::string& b, std::size_t at, int bytes) {
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | static_cast<unsigned char>(b[at + i]);
    }
    return value;
}

unsigned le(const std::string& b, std::size_t at, int bytes) {
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(b[at + i]);
    }
    return value;
}

// The PDF's cross-reference table as the file states it: object number to offset.
std::vector<std::pair<int, std::size_t>> xrefEntries(const std::string& pdf, std::string* why) {
    const std::size_t start = pdf.rfind("startxref");
    if (start == std::string::npos) {
        *why = "no startxref";
        return {};
    }
    const std::size_t xref = std::stoul(pdf.substr(start + 9));
    if (pdf.compare(xref, 4, "xref") != 0) {
        *why = "startxref does not point at the xref table";
        return {};
    }
    std::smatch m;
    const std::string rest = pdf.substr(xref);
    if (!std::regex_search(rest, m, std::regex("^xref\r?\n(\\d+) (\\d+)\r?\n"))) {
        *why = "no xref subsection";
        return {};
    }
    const int first = std::stoi(m[1]);
    const int count = std::stoi(m[2]);
    std::vector<std::pair<int, std::size_t>> out;
    std::size_t at = xref + m.length(0);
    for (int i = 0; i < count; ++i, at += 20) {
        // every entry is exactly 20 bytes: 10 digits, space, 5 digits, space, n or f, EOL
        const std::string entry = pdf.substr(at, 20);
        if (!std::regex_match(entry, std::regex("\\d{10} \\d{5} [nf](\r\n| \n| \r)"))) {
            *why = "bad xref entry " + std::to_string(first + i) + ": " + entry;
            return {};
        }
        if (entry[17] == 'n') {
            out.emplace_back(first + i, std::stoul(entry.substr(0, 10)));
        }
    }
    return out;
}

// The lines of poppler's messages that speak of the file's structure; messages about fonts and
// character maps that the machine lacks are the machine's business.
std::string structuralErrors(const std::string& messages) {
    std::string out;
    std::size_t start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        const std::string line = messages.substr(start, end - start);
        if (line.find("Error") != std::string::npos &&
            !std::regex_search(line, std::regex("CMap|[Ff]ont|collection|Adobe-GB1"))) {
            out += line;
        }
        start = end;
    }
    return out;
}

TEST_F(DemoContentTest, ReportIsAPdfOfSeveralPagesWithTextOnEach) {
    const std::string pdf = download("/Netdisk/文档", "季度报告.pdf");
    ASSERT_EQ(pdf.substr(0, 7), "%PDF-1.");
    ASSERT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);

    std::string why;
    const auto entries = xrefEntries(pdf, &why);
    ASSERT_FALSE(entries.empty()) << why;
    for (const auto& [number, offset] : entries) {
        EXPECT_EQ(pdf.compare(offset, std::to_string(number).size() + 6,
                              std::to_string(number) + " 0 obj"),
                  0)
            << "object " << number << " is not at offset " << offset;
    }
    // Pages are the objects of type /Page; each draws text (a "Tj" in its content).
    const std::regex page("/Type\\s*/Page[^s]");
    const auto pages =
        std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator());
    EXPECT_GE(pages, 3);
    std::smatch count;
    ASSERT_TRUE(std::regex_search(pdf, count, std::regex("/Count (\\d+)")));
    EXPECT_EQ(std::stol(count[1]), pages);
    const std::regex stream("stream\r?\n([\\s\\S]*?)endstream");
    int drawing = 0;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), stream);
         it != std::sregex_iterator(); ++it) {
        drawing += (*it)[1].str().find("Tj") != std::string::npos;
    }
    EXPECT_EQ(drawing, pages);

    if (!installed("pdfinfo") || !installed("pdftotext") || !installed("pdftoppm")) {
        return;  // the structure above is what can be checked without poppler
    }
    const std::string path = saved("/Netdisk/文档", "季度报告.pdf", pdf);
    const auto info = run("pdfinfo " + quoted(path));
    EXPECT_EQ(info.first, 0) << info.second;
    EXPECT_EQ(structuralErrors(info.second), "");
    EXPECT_TRUE(
        std::regex_search(info.second, std::regex("Pages: +" + std::to_string(pages) + "\n")))
        << info.second;
    for (long i = 1; i <= pages; ++i) {
        const std::string n = std::to_string(i);
        const auto text = run("pdftotext -f " + n + " -l " + n + " " + quoted(path) + " -");
        EXPECT_EQ(text.first, 0);
        EXPECT_NE(text.second.find("Page " + n + " of"), std::string::npos) << text.second;
        EXPECT_EQ(structuralErrors(text.second), "");
    }
    const auto render =
        run("pdftoppm -r 30 -png " + quoted(path) + " " + quoted(folder_->path() + "/page"));
    EXPECT_EQ(render.first, 0);
    EXPECT_EQ(structuralErrors(render.second), "");
    if (std::filesystem::is_directory("/usr/share/poppler/cMap/Adobe-GB1")) {
        // the Chinese line reads back only where poppler has the Chinese character maps
        EXPECT_NE(run("pdftotext " + quoted(path) + " -").second.find("季度报告"),
                  std::string::npos);
    }
}

// Opens a package with Python's zipfile, checks every member's CRC, parses every XML part,
// and for an Office Open XML package follows [Content_Types].xml and the relationships: every
// override and every internal target names a member, and the package relationship leads to
// the main part. Prints "ok" and the package's text, or what is wrong.
constexpr const char* kZipReader = R"PY(
import posixpath, sys, zipfile
import xml.etree.ElementTree as ET
path, main = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(path)
bad = z.testzip()
if bad:
    sys.exit("bad CRC: " + bad)
names = set(z.namelist())
text = []
for name in names:
    if name.endswith(".xml") or name.endswith(".rels"):
        text += ET.fromstring(z.read(name)).itertext()
    elif name.endswith(".txt"):
        text.append(z.read(name).decode("utf-8"))
if main:
    types = ET.fromstring(z.read("[Content_Types].xml"))
    for o in types:
        if o.tag.endswith("Override") and o.get("PartName").lstrip("/") not in names:
            sys.exit("override of a missing part: " + o.get("PartName"))
    for rels in [n for n in names if n.endswith(".rels")]:
        base = posixpath.dirname(posixpath.dirname(rels))
        for r in ET.fromstring(z.read(rels)):
            target = posixpath.normpath(posixpath.join(base, r.get("Target")))
            if r.get("TargetMode") != "External" and target not in names:
                sys.exit(rels + " points at a missing part: " + target)
            if rels == "_rels/.rels" and r.get("Type").endswith("/officeDocument"):
                if target != main:
                    sys.exit("the main part is " + target)
print("ok")
print("".join(text))
)PY";

TEST_F(DemoContentTest, OfficePackagesAndArchivesOpenWithAZipReader) {
    if (!installed("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    struct Case {
        const char* name;
        const char* mainPart;  // empty: a plain archive
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"会议纪要.docx", "word/document.xml", {"会议纪要", "Meeting notes", "Budget"}},
        {"预算.xlsx", "xl/workbook.xml", {"设备", "项目", "Total", "SUM(B2:B4)"}},
        {"产品介绍.pptx", "ppt/presentation.xml", {"产品介绍", "Features", "照片备份"}},
        {"资料.zip", "", {"压缩包里的说明", "Notes inside an archive"}},
    };
    const std::string script = folder_->file("zip_reader.py", kZipReader);
    for (const auto& c : cases) {
        const std::string bytes = download("/Netdisk/文档", c.name);
        ASSERT_EQ(bytes.substr(0, 4), std::string("PK\3\4", 4)) << c.name;
        const auto [status, out] =
            run("python3 " + quoted(script) + " " + quoted(saved("/Netdisk/文档", c.name, bytes)) +
                " " + quoted(c.mainPart));
        EXPECT_EQ(status, 0) << c.name << ": " << out;
        EXPECT_EQ(out.substr(0, 3), "ok\n") << c.name << ": " << out;
        for (const auto& text : c.texts) {
            EXPECT_NE(out.find(text), std::string::npos) << c.name << " lacks " << text;
        }
    }
}

TEST_F(DemoContentTest, MovieHasAVideoTrackAndMediaData) {
    const std::string mp4 = download("/Netdisk/视频", "短片.mp4");
    // The top-level boxes tile the file: ftyp first, then moov and a non-empty mdat.
    std::vector<std::string> types;
    std::string moov;
    std::size_t mediaBytes = 0;
    for (std::size_t at = 0; at < mp4.size();) {
        ASSERT_LE(at + 8, mp4.size());
        const std::size_t size = be(mp4, at, 4);
        ASSERT_GE(size, 8u);
        ASSERT_LE(at + size, mp4.size()) << "a box runs past the end";
        types.push_back(mp4.substr(at + 4, 4));
        if (types.back() == "moov") {
            moov = mp4.substr(at + 8, size - 8);
        } else if (types.back() == "mdat") {
            mediaBytes += size - 8;
        }
        at += size;
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "ftyp");
    ASSERT_FALSE(moov.empty());
    EXPECT_GT(mediaBytes, 1000u);
    EXPECT_TRUE(moov.find("avc1") != std::string::npos || moov.find("mp4v") != std::string::npos)
        << "no H.264 or MPEG-4 video sample entry";
    // mvhd, version 0: after its type come version and flags, two times, the time scale and
    // the duration.
    const std::size_t mvhd = moov.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    const double seconds = static_cast<double>(be(moov, mvhd + 20, 4)) / be(moov, mvhd + 16, 4);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 3.0);

    if (installed("ffprobe")) {
        const auto probe =
            run("ffprobe -v error -show_entries stream=codec_type,codec_name -of "
                "csv=p=0 " +
                quoted(saved("/Netdisk/视频", "短片.mp4", mp4)));
        EXPECT_EQ(probe.first, 0);
        EXPECT_NE(probe.second.find("h264,video"), std::string::npos) << probe.second;
    }
}

TEST_F(DemoContentTest, SongIsAnAudibleMp3OfOneToThreeSeconds) {
    const std::string mp3 = download("/Netdisk/音乐", "铃声.mp3");
    ASSERT_GT(mp3.size(), 10u);
    std::size_t at = 0;
    if (mp3.compare(0, 3, "ID3") == 0) {
        // ID3v2: a 10-byte header whose size is four 7-bit bytes
        at = 10 +
             ((be(mp3, 6, 1) << 21) | (be(mp3, 7, 1) << 14) | (be(mp3, 8, 1) << 7) | be(mp3, 9, 1));
    }
    static const int kBitrates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                    112, 128, 160, 192, 224, 256, 320};
    static const int kRates[] = {44100, 48000, 32000};
    int frames = 0;
    int rate = 0;
    std::size_t frameBytes = 0;
    bool sound = false;
    // MPEG-1 Layer III frames back to back; a trailing tag may follow them.
    while (at + 4 <= mp3.size() && be(mp3, at, 2) >> 5 == 0x7ff) {
        ASSERT_EQ((be(mp3, at + 1, 1) >> 1) & 0xf, 0xdu) << "not MPEG-1 Layer III at " << at;
        const unsigned bitrate = be(mp3, at + 2, 1) >> 4;
        const unsigned sampling = (be(mp3, at + 2, 1) >> 2) & 3;
        ASSERT_TRUE(bitrate > 0 && bitrate < 15 && sampling < 3) << "bad header at " << at;
        rate = kRates[sampling];
        const std::size_t length =
            144 * kBitrates[bitrate] * 1000 / rate + ((be(mp3, at + 2, 1) >> 1) & 1);
        ASSERT_LE(at + length, mp3.size());
        sound = sound || mp3.find_first_not_of('\0', at + 4) < at + length;
        frameBytes += length;
        ++frames;
        at += length;
    }
    EXPECT_GT(frames, 0);
    EXPECT_GT(frameBytes, mp3.size() * 9 / 10) << "most of the file is not audio frames";
    ASSERT_GT(rate, 0);
    const double seconds = frames * 1152.0 / rate;
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 3.0);
    EXPECT_TRUE(sound) << "every frame is empty";
}

// Width and height as the file's own header states them.
std::pair<unsigned, unsigned> pictureSize(const std::string& b) {
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
        return {be(b, 16, 4), be(b, 20, 4)};
    }
    if (b.compare(0, 2, "BM") == 0 && le(b, 2, 4) == b.size()) {
        return {le(b, 18, 4), le(b, 22, 4)};
    }
    if (b.compare(0, 2, "\xff\xd8") == 0 && b.compare(b.size() - 2, 2, "\xff\xd9") == 0) {
        for (std::size_t at = 2; at + 9 < b.size(); at += 2 + be(b, at + 2, 2)) {
            const unsigned marker = be(b, at, 2);
            if (marker == 0xffc0 || marker == 0xffc2) {  // baseline or progressive frame
                return {be(b, at + 7, 2), be(b, at + 5, 2)};
            }
        }
    }
    return {0, 0};
}

TEST_F(DemoContentTest, PicturesComeInSizesUpToOneLargerThanThePage) {
    const struct {
        const char* name;
        unsigned width;
        unsigned height;
    } cases[] = {
        {"风景.png", 320, 240},   {"beach.jpg", 400, 300}, {"竖拍.jpg", 320, 240},
        {"大图.jpg", 4000, 3000}, {"长图.png", 480, 1600}, {"小图标.png", 32, 32},
        {"位图.bmp", 300, 200},
    };
    for (const auto& c : cases) {
        const auto size = pictureSize(download("/Netdisk/图片", c.name));
        EXPECT_EQ(size, std::make_pair(c.width, c.height)) << c.name;
    }
}

}  // namespace
}  // namespace kelvo::server::test
