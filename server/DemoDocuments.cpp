/*
 * Builds small demonstration documents entirely in memory: a multi-page PDF, plus Word, Excel and
 * PowerPoint files. pdf() draws each page with pageContent(), numbers the shared objects and the
 * pages, and then writes the byte offset of every object into the cross-reference table. The
 * Office files are Open XML packages: XML parts built by string helpers are added to a StoredZip
 * together with [Content_Types].xml and the relationship parts. The rIdN numbers in those
 * relationship parts must match the r:id values the other parts cite. Apart from the PDF escapes,
 * text is pasted in as given, so it must not hold XML markup characters.
 */
#include "server/DemoDocuments.h"

#include <cstdio>
#include <utility>

#include "server/StoredZip.h"

namespace kelvo::server {

namespace {

// A PDF literal string: the three characters with a meaning are escaped.
std::string pdfText(const std::string& text) {
    // Each byte is copied, and a parenthesis or backslash gets a backslash in front of it, so a(b)
    // becomes (a\(b\)).
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

// UTF-8 as the hexadecimal UTF-16BE string that the UniGB-UCS2-H encoding reads (BMP only).
std::string pdfUcs2(const std::string& utf8) {
    // Decodes two- and three-byte UTF-8 sequences by their lead byte and writes each code point as
    // hex; for example, 中 (bytes E4 B8 AD) gives 4E2D and ASCII A gives 0041.
    std::string out = "<";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        unsigned code = b;
        std::size_t length = 1;
        if (b >= 0xe0 && i + 2 < utf8.size()) {
            code = ((b & 0x0fu) << 12) | ((utf8[i + 1] & 0x3fu) << 6) | (utf8[i + 2] & 0x3fu);
            length = 3;
        } else if (b >= 0xc0 && i + 1 < utf8.size()) {
            code = ((b & 0x1fu) << 6) | (utf8[i + 1] & 0x3fu);
            length = 2;
        }
        char hex[8];
        // Masking to 16 bits keeps every unit at exactly four hex digits.
        std::snprintf(hex, sizeof hex, "%04X", code & 0xffffu);
        out += hex;
        i += length;
    }
    return out + ">";
}

// Draws in PDF points on the 612 by 792 page, with the origin at the bottom left. The band fills y
// 732 to 792 at the top, text starts at x 54, and each T* moves down 20 points, the leading set by
// 20 TL.
std::string pageContent(const DemoDocuments::PdfPage& page, std::size_t number, std::size_t count) {
    const std::string n = std::to_string(number);
    std::string s;
    // A blue band with the title, the lines, then a panel with the page number in large
    // figures so that each page is told apart at a glance.
    s += "0.16 0.38 0.67 rg 0 732 612 60 re f\n";
    s += "BT 1 1 1 rg /F2 24 Tf 54 752 Td " + pdfText(page.title) + " Tj ET\n";
    s += "BT 0 0 0 rg /F1 14 Tf 54 696 Td 20 TL\n";
    for (const auto& line : page.lines) {
        s += pdfText(line) + " Tj T*\n";
    }
    s += "ET\n";
    // F3 is the Chinese Type0 font, object 6, whose encoding reads the hex string pdfUcs2() makes.
    if (!page.chinese.empty()) {
        s += "BT 0.1 0.1 0.1 rg /F3 20 Tf 54 470 Td " + pdfUcs2(page.chinese) + " Tj ET\n";
    }
    s += "0.9 0.93 0.97 rg 54 120 504 300 re f\n";
    // Shifts the number 45 points left per digit to keep it near x 306, the middle of the page;
    // page 3 starts at 261 and page 12 at 216.
    s += "BT 0.16 0.38 0.67 rg /F2 160 Tf " + std::to_string(306 - 45 * n.size()) + " 200 Td " +
         pdfText(n) + " Tj ET\n";
    s += "BT 0.4 g /F1 10 Tf 54 48 Td " + pdfText("Page " + n + " of " + std::to_string(count)) +
         " Tj ET\n";
    return s;
}

std::string xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body;
}

constexpr const char* kRelationshipsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kOfficeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// This prefix is shared by every override's content type, and contentTypes() appends the rest of
// the type to it.
constexpr const char* kOpenXml = "application/vnd.openxmlformats-officedocument.";

// [Content_Types].xml: the two defaults and one override per part.
std::string contentTypes(const std::vector<std::pair<std::string, std::string>>& overrides) {
    // A part without an override takes its type from its extension: .rels files as relationships,
    // other .xml files as plain XML. Override part names start with "/".
    std::string s =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const auto& [part, type] : overrides) {
        s += "<Override PartName=\"" + part + "\" ContentType=\"" + kOpenXml + type + "\"/>";
    }
    return xml(s + "</Types>");
}

// A relationships part; each entry is (type under officeDocument/2006/relationships, target).
std::string relationships(const std::vector<std::pair<std::string, std::string>>& targets) {
    // Ids are rId1, rId2 and so on, in the order given, and parts cite them by these ids. The
    // workbook cites rId1 for its sheet; the presentation cites rId1 for the master and rId2 and
    // rId3 for the two slides.
    std::string s = std::string("<Relationships xmlns=\"") + kRelationshipsNs + "\">";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        s += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + kOfficeRel +
             targets[i].first + "\" Target=\"" + targets[i].second + "\"/>";
    }
    return xml(s + "</Relationships>");
}

// Sizes are in half-points, so 40 gives 20-point text and 24 gives 12-point; xml:space="preserve"
// keeps leading and trailing spaces.
std::string wordParagraph(const std::string& text, int halfPoints, bool bold) {
    std::string props = "<w:rPr>";
    if (bold) {
        props += "<w:b/>";
    }
    props += "<w:sz w:val=\"" + std::to_string(halfPoints) + "\"/></w:rPr>";
    return "<w:p><w:r>" + props + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// 3000 dxa (twentieths of a point) matches each gridCol of the 6000-wide table in docx().
std::string wordCell(const std::string& text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" +
           wordParagraph(text, 22, false) + "</w:tc>";
}

// Numbers go into <v> as written; text is an inline string, so the package needs no shared-strings
// part.
std::string sheetCell(const std::string& ref, const std::string& value, bool number) {
    if (number) {
        return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
    }
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
}

constexpr const char* kSlideNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// The group properties that each spTree starts with; the group takes id 1, so text boxes are
// numbered from 2.
constexpr const char* kEmptyTree =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr/>";

// Positions and sizes are in EMU, at 914400 per inch. Each box starts half an inch from the left
// and is 9 inches wide, which leaves half an inch on either side of the 10-inch slide. Text size
// is in hundredths of a point.
std::string slideTextBox(int id, long long y, long long height, const std::string& text,
                         int hundredthsOfPoint, bool bold) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Text " +
           std::to_string(id) +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" "
           "y=\"" +
           std::to_string(y) + "\"/><a:ext cx=\"8229600\" cy=\"" + std::to_string(height) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
           "<p:txBody><a:bodyPr wrap=\"square\"/><a:lstStyle/><a:p><a:r><a:rPr lang=\"zh-CN\" "
           "sz=\"" +
           std::to_string(hundredthsOfPoint) + "\" b=\"" + (bold ? "1" : "0") + "\"/><a:t>" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string slide(const std::string& colour, const std::string& title,
                  const std::vector<std::string>& lines) {
    // The title is a 40-point bold box at y 0.5 in and 1.25 in high. Each line is a 24-point box
    // 0.75 in high, starting at 2 in and stepping 0.8333 in, which leaves a 1/12 in gap between
    // lines.
    std::string tree = kEmptyTree + slideTextBox(2, 457200, 1143000, title, 4000, true);
    long long y = 1828800;
    int id = 3;
    for (const auto& line : lines) {
        tree += slideTextBox(id++, y, 685800, line, 2400, false);
        y += 762000;
    }
    // colour is a six-digit RGB hex value painted as the slide background.
    return xml(std::string("<p:sld ") + kSlideNs +
               "><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"" + colour +
               "\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>" + tree +
               "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
}

// The smallest theme a presentation reader accepts: twelve colours, two fonts, and three
// entries in each list of formats.
std::string theme() {
    // Twelve scheme colours, under the names that the slide master's clrMap refers to.
    std::string colours;
    const std::pair<const char*, const char*> scheme[] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F3864"},
        {"lt2", "E7E6E6"},     {"accent1", "2962AB"}, {"accent2", "ED7D31"},
        {"accent3", "A5A5A5"}, {"accent4", "FFC000"}, {"accent5", "5B9BD5"},
        {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
    for (const auto& [name, value] : scheme) {
        colours +=
            std::string("<a:") + name + "><a:srgbClr val=\"" + value + "\"/></a:" + name + ">";
    }
    // The same font markup serves as both the major (heading) and the minor (body) font.
    const std::string font =
        "<a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
    // phClr takes the colour of whatever uses the style, so one fill can serve every entry in each
    // list.
    const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    const std::string line = "<a:ln w=\"9525\">" + fill + "</a:ln>";
    const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
    return xml(
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "name=\"Kelvo\"><a:themeElements><a:clrScheme name=\"Kelvo\">" +
        colours + "</a:clrScheme><a:fontScheme name=\"Kelvo\"><a:majorFont>" + font +
        "</a:majorFont><a:minorFont>" + font +
        "</a:minorFont></a:fontScheme><a:fmtScheme name=\"Kelvo\"><a:fillStyleLst>" + fill + fill +
        fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
        "</a:lnStyleLst><a:effectStyleLst>" + effect + effect + effect +
        "</a:effectStyleLst><a:bgFillStyleLst>" + fill + fill + fill +
        "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>");
}

}  // namespace

std::string DemoDocuments::pdf(const std::string& title, const std::vector<PdfPage>& pages) {
    // Objects 1 to 8 are shared; page i (from 0) is object 9 + 2i, its content 10 + 2i.
    std::string kids;
    // With two pages, kids is "9 0 R 11 0 R ": the pages are objects 9 and 11, and their contents
    // are 10 and 12.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        kids += std::to_string(9 + 2 * i) + " 0 R ";
    }
    // A vector index plus one is the object number, so these eight entries must stay in this order
    // for the references to 2, 4, 5, 6, 7 and 8 to hold.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>",
        "<< /Title " + pdfText(title) + " /Producer (kelvo-server) >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        // Chinese through the standard (not embedded) Adobe-GB1 font, which readers map to an
        // installed Chinese font: the file stays a few kilobytes.
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [7 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 8 0 R /DW 1000 >>",
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string content = pageContent(pages[i], i + 1, pages.size());
        // Each page maps F1, F2 and F3 to objects 4, 5 and 6, the names pageContent() selects
        // fonts by.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(10 + 2 * i) +
                          " 0 R /Resources << /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R >> >> >>");
        // /Length is content.size(), the number of bytes placed between the "stream" line and
        // "endstream".
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "endstream");
    }
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, so it points at that object's "N 0
        // obj" line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table covers object 0, the head of the free list, plus every object; 12 objects give a
    // count and a /Size of 13.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Every entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, n, a space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    // startxref holds xref, the byte offset of the xref keyword, taken before the table was
    // written.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Four pages; the third has an empty Chinese line, so pageContent() draws no F3 text on it.
std::string DemoDocuments::report() {
    return pdf(
        "Kelvo quarterly report",
        {{"Kelvo quarterly report",
          {"First quarter, 2012", "Prepared for the demo account.",
           "This report has four pages; swipe or scroll to see them all."},
          "季度报告：第一季度网盘使用情况"},
         {"Usage",
          {"Accounts: 1 200 (+8%)", "Files stored: 86 000", "Storage used: 1.4 TB",
           "Downloads per day: 9 300"},
          "使用情况"},
         {"Uploads and backups",
          {"Photo backups: 14 000 pictures", "Average upload: 2.1 MB", "Resumed uploads: 3.5%"},
          ""},
         {"Next steps",
          {"1. Faster listings of large folders", "2. Previews of office documents",
           "3. Sharing links"},
          "下一步计划"}});
}

std::string DemoDocuments::docx() {
    // Headings are bold 20 and 14 point and the body is 12 point; the border sz values are in
    // eighths of a point.
    const std::string body =
        wordParagraph("会议纪要 Meeting notes", 40, true) +
        wordParagraph("时间：2012 年 3 月 15 日 Time: 15 March 2012", 24, false) +
        wordParagraph("议题 Agenda", 28, true) +
        wordParagraph("1. 预算审查 Budget review", 24, false) +
        wordParagraph("2. 项目进度 Schedule", 24, false) +
        wordParagraph("3. 下季度计划 Plans for the next quarter", 24, false) +
        "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
        "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol "
        "w:w=\"3000\"/></w:tblGrid><w:tr>" +
        wordCell("负责人 Owner") + wordCell("任务 Task") + "</w:tr><w:tr>" + wordCell("张三") +
        wordCell("Budget") + "</w:tr><w:tr>" + wordCell("Li Si") + wordCell("进度表") +
        "</w:tr></w:tbl>" + wordParagraph("下次会议：4 月 1 日。Next meeting: 1 April.", 24, false);
    // Besides the document itself, the package needs content types, the root relationship to
    // word/document.xml, and a relationships part for the document.
    StoredZip zip;
    zip.add("[Content_Types].xml",
            contentTypes({{"/word/document.xml", "wordprocessingml.document.main+xml"}}));
    zip.add("_rels/.rels", relationships({{"officeDocument", "word/document.xml"}}));
    // A4 size (11906 by 16838 twentieths of a point) with one-inch (1440) margins.
    zip.add("word/document.xml",
            xml("<w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:body>" +
                body +
                "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>"
                "</w:body></w:document>"));
    // With no targets this yields an empty Relationships element.
    zip.add("word/_rels/document.xml.rels", relationships({}));
    return zip.finish();
}

std::string DemoDocuments::xlsx() {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"设备 Equipment", "12000"}, {"差旅 Travel", "4500"}, {"培训 Training", "3200"}};
    std::string data = "<row r=\"1\">" + sheetCell("A1", "项目 Item", false) +
                       sheetCell("B1", "金额 Amount", false) + "</row>";
    // Data rows start at row 2, below the header; after the three data rows, r is 5 for the total
    // row.
    int r = 2;
    for (const auto& [item, amount] : rows) {
        const std::string n = std::to_string(r++);
        data += "<row r=\"" + n + "\">" + sheetCell("A" + n, item, false) +
                sheetCell("B" + n, amount, true) + "</row>";
    }
    const std::string n = std::to_string(r);
    // The formula sums B2:B4. Its cached value, 19700 (12000 + 4500 + 3200), lets a reader show
    // the total without recalculating, so it must change whenever the amounts do.
    data += "<row r=\"" + n + "\">" + sheetCell("A" + n, "合计 Total", false) + "<c r=\"B" + n +
            "\"><f>SUM(B2:B" + std::to_string(r - 1) + ")</f><v>19700</v></c></row>";
    StoredZip zip;
    zip.add("[Content_Types].xml",
            contentTypes({{"/xl/workbook.xml", "spreadsheetml.sheet.main+xml"},
                          {"/xl/worksheets/sheet1.xml", "spreadsheetml.worksheet+xml"}}));
    zip.add("_rels/.rels", relationships({{"officeDocument", "xl/workbook.xml"}}));
    // The sheet's r:id rId1 refers to the first and only relationship in workbook.xml.rels below.
    zip.add("xl/workbook.xml",
            xml("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"预算\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
    zip.add("xl/_rels/workbook.xml.rels", relationships({{"worksheet", "worksheets/sheet1.xml"}}));
    zip.add("xl/worksheets/sheet1.xml",
            xml("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<cols><col min=\"1\" max=\"2\" width=\"24\" customWidth=\"1\"/></cols>"
                "<sheetData>" +
                data + "</sheetData></worksheet>"));
    return zip.finish();
}

std::string DemoDocuments::pptx() {
    StoredZip zip;
    zip.add("[Content_Types].xml",
            contentTypes({{"/ppt/presentation.xml", "presentationml.presentation.main+xml"},
                          {"/ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster+xml"},
                          {"/ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml"},
                          {"/ppt/slides/slide1.xml", "presentationml.slide+xml"},
                          {"/ppt/slides/slide2.xml", "presentationml.slide+xml"},
                          {"/ppt/theme/theme1.xml", "theme+xml"}}));
    zip.add("_rels/.rels", relationships({{"officeDocument", "ppt/presentation.xml"}}));
    // The r:id values rId1 to rId3 follow the order of presentation.xml.rels: the master, slide 1,
    // then slide 2. The slide size of 9144000 by 6858000 EMU is 10 by 7.5 inches.
    zip.add("ppt/presentation.xml",
            xml(std::string("<p:presentation ") + kSlideNs +
                "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>"
                "</p:sldMasterIdLst><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/>"
                "<p:sldId id=\"257\" r:id=\"rId3\"/></p:sldIdLst><p:sldSz cx=\"9144000\" "
                "cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>"));
    zip.add("ppt/_rels/presentation.xml.rels",
            relationships({{"slideMaster", "slideMasters/slideMaster1.xml"},
                           {"slide", "slides/slide1.xml"},
                           {"slide", "slides/slide2.xml"},
                           {"theme", "theme/theme1.xml"}}));
    // The clrMap maps the background and text slots to the theme's colour names, and the layout
    // list cites rId1, the layout in the master's relationships part.
    zip.add("ppt/slideMasters/slideMaster1.xml",
            xml(std::string("<p:sldMaster ") + kSlideNs + "><p:cSld><p:spTree>" + kEmptyTree +
                "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" "
                "accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
                "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
                "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                "</p:sldLayoutIdLst></p:sldMaster>"));
    zip.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
            relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                           {"theme", "../theme/theme1.xml"}}));
    zip.add("ppt/slideLayouts/slideLayout1.xml",
            xml(std::string("<p:sldLayout ") + kSlideNs +
                " type=\"blank\"><p:cSld name=\"Blank\"><p:spTree>" + kEmptyTree +
                "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>"
                "</p:sldLayout>"));
    zip.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
            relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}}));
    zip.add("ppt/slides/slide1.xml",
            slide("DCE8F5", "Kelvo 网盘 产品介绍",
                  {"随时随地访问您的文件", "Your files, wherever you are"}));
    zip.add("ppt/slides/slide2.xml",
            slide("FFF2CC", "功能 Features",
                  {"1. 文件浏览与预览 Browse and preview", "2. 断点续传 Resumable transfers",
                   "3. 照片备份 Photo backup"}));
    // Both slides use the one blank layout.
    for (const char* name :
         {"ppt/slides/_rels/slide1.xml.rels", "ppt/slides/_rels/slide2.xml.rels"}) {
        zip.add(name, relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    }
    // Both presentation.xml.rels and the master's relationships point at this theme.
    zip.add("ppt/theme/theme1.xml", theme());
    return zip.finish();
}

}  // namespace kelvo::server
