/*
 * Checks by table how file names map to the three kinds that FileType reports (image, movie,
 * document) and to the icon name that IStyle picks. Each table row feeds all four checks at once,
 * so one name pins its whole classification. Further tests cover returnType with any extension
 * list, lower-casing that leaves non-ASCII UTF-8 alone, the fixed icon names, and the icon chosen
 * for a listing record by its name and type.
 */
#include <string>

#include <gtest/gtest.h>

#include "files/FileType.h"
#include "files/IStyle.h"

namespace kelvo {
namespace {

// One expected classification: the name, whether it counts as image, movie and document, and the
// exact icon name it must get.
struct NameCase {
    const char* name;
    bool image;
    bool movie;
    bool doc;
    const char* icon;
};

// one row per name: its three kinds and its icon
const NameCase kNames[] = {
    {"Photo.JPG", true, false, false, "JPG"},
    {"song.mp3", false, true, false, "mp3"},  // the mp3 rule comes before the movie rule
    {"clip.MOV", false, true, false, "视频"},
    {"notes.RTF", false, false, true, "txt"},
    {"index.htm", false, false, false, "ppt图标"},
    {"index.html", false, false, true, "ppt图标"},
    {"slides.pptx", false, false, false, "ppt图标"},
    {"slides.ppt", false, false, true, "ppt图标"},
    {"show.PPSX", false, false, false, "ppt图标"},
    {"budgetxls", false, false, false, "excl"},  // icon endings need no dot
    {"budget.xlsx", false, false, true, "excl"},
    {"budgetpng", false, false, false, "默认图标"},  // kinds need the dot
    {"png", false, false, false, "默认图标"},
    {"picture.jpeg", false, false, false, "默认图标"},
    {"picture.jpep", true, false, false, "JPG"},
    {"a.tar.png", true, false, false, "JPG"},
    {"scan.bmp", true, false, false, "JPG"},
    {"report.doc", false, false, true, "word文档"},
    {"report.DOCX", false, false, true, "word文档"},
    {"movie.swf", false, false, false, "swf"},
    {"readme.txt", false, false, true, "txt"},
    {"archive.zip", false, false, false, "rar"},
    {"archive.rar", false, false, false, "rar"},
    {"film.mp4", false, true, false, "视频"},
    {"film.3gp", false, true, false, "视频"},
    {"film.m4v", false, true, false, "视频"},
    {"font.ttf", false, false, false, "font图标"},
    {"font.dfont", false, false, false, "font图标"},
    {"paper.pdf", false, false, true, "pdf"},
    {"setup.exe", false, false, false, "EXE"},
    {"main.c", false, false, true, "默认图标"},
    {"main.cpp", false, false, true, "默认图标"},
    {"Main.java", false, false, true, "默认图标"},
    {"view.m", false, false, true, "默认图标"},
    {"view.h", false, false, true, "默认图标"},
    {"page.jsp", false, false, true, "默认图标"},
    {"page.php", false, false, true, "默认图标"},
    {"我的文件", false, false, false, "我的文件"},
    {"我收到的文件", false, false, false, "我收到的文件"},
    {"照片.PNG", true, false, false, "JPG"},  // upper-case ASCII after a UTF-8 name
    {"报告.Doc", false, false, true, "word文档"},
    {"", false, false, false, "默认图标"},
    {".png", true, false, false, "JPG"},
};

// Each row also pins what a name is not. .htm, .pptx and .ppsx share the ppt icon without being
// documents, and .swf, .zip and .ttf are no kind at all. Only the last extension decides, as
// a.tar.png shows. The empty name and a bare .png go through the same rules as any other name.
TEST(FileTypeTest, KindsAndIconsOfNames) {
    for (const NameCase& c : kNames) {
        // Tags every failure with the name, so a failing row can be found among the loop's many
        // checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileType::isImageFile(c.name), c.image);
        EXPECT_EQ(FileType::isMoviesFile(c.name), c.movie);
        EXPECT_EQ(FileType::isDocFile(c.name), c.doc);
        EXPECT_EQ(IStyle::icon(c.name), c.icon);
    }
}

// returnType matches against whatever list it is given, ignoring ASCII case and only after a dot;
// an empty list matches nothing.
TEST(FileTypeTest, ReturnTypeTakesAnyListOfExtensions) {
    EXPECT_TRUE(FileType::returnType({"gz", "tar"}, "backup.TAR"));
    EXPECT_FALSE(FileType::returnType({"gz", "tar"}, "backuptar"));
    EXPECT_FALSE(FileType::returnType({}, "backup.tar"));
}

// Only ASCII letters are lowered: the UTF-8 Ä and the Chinese bytes pass through unchanged, so
// multi-byte sequences are never altered.
TEST(FileTypeTest, LowerCasingLeavesUtf8Alone) {
    EXPECT_EQ(FileType::lowercased("ÄBC照片.JPG"), "Äbc照片.jpg");
}

TEST(FileTypeTest, FixedIcons) {
    EXPECT_EQ(IStyle::forlder(), "文档");
    EXPECT_EQ(IStyle::file(), "默认图标");
    EXPECT_EQ(IStyle::myFile(), "我的文件");
    EXPECT_EQ(IStyle::myReceive(), "我收到的文件");
}

// iconOfRecord picks by name and type. The two special names win over the type, a Directory type
// gives the folder icon, and a record without a type is classified by its name. A non-text name, a
// missing name or a record that is not an object falls back to the icon IStyle::file() returns.
TEST(FileTypeTest, IconOfListingRow) {
    struct RowCase {
        Json record;
        const char* icon;
    };
    const RowCase cases[] = {
        {{{"name", "我的文件"}, {"type", "Directory"}}, "我的文件"},
        {{{"name", "我收到的文件"}, {"type", "File"}}, "我收到的文件"},
        {{{"name", "photos.png"}, {"type", "Directory"}}, "文档"},
        {{{"name", "photos.png"}, {"type", "File"}}, "JPG"},
        {{{"name", "report.doc"}}, "word文档"},
        {{{"name", 42}, {"type", "File"}}, "默认图标"},
        {{{"type", "Directory"}}, "默认图标"},
        {Json::array({1, 2}), "默认图标"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_EQ(IStyle::iconOfRecord(c.record), c.icon);
    }
}

}  // namespace
}  // namespace kelvo
