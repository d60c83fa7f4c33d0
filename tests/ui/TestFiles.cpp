/*
 * Makes the test inputs: pictures and their encodings, an EXIF-tagged JPEG, colour checks, a
 * folder listing and small DOCX, ODT and PDF files. Pictures are drawn with QPainter and encoded
 * through QImage::save into memory. The two zip formats are written by running python3 with an
 * inline script that takes the path and text as arguments. The PDF comes from QPdfWriter.
 */
#include "ui/TestFiles.h"

#include <filesystem>
#include <system_error>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

namespace kelvo::test {

QImage halves(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    // Red covers columns 0 to width/2 - 1. For a width of 5 that is columns 0 and 1, so an odd
    // width gives blue the extra column.
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    return picture;
}

QByteArray encoded(const QImage& picture, const char* format, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are whatever the encoder wrote into the buffer; the format name picks the encoder,
    // and a quality of -1 leaves the format's default.
    picture.save(&buffer, format, quality);
    return data;
}

QByteArray jpegWithOrientation(const QImage& stored, int orientation) {
    // Quality 100 keeps the two colours far from the thresholds that isRed and isBlue use.
    QByteArray jpeg = encoded(stored, "JPEG", 100);
    const char app1[] = {
        '\xff', '\xe1',
        0x00,   0x22,  // APP1, 34 bytes after the marker
        'E',    'x',
        'i',    'f',
        0x00,   0x00,  // EXIF header
        'M',    'M',
        0x00,   0x2a,
        0x00,   0x00,
        0x00,   0x08,  // TIFF header, IFD0 at 8
        0x00,   0x01,  // one entry
        0x01,   0x12,
        0x00,   0x03,
        0x00,   0x00,
        0x00,   0x01,  // orientation, SHORT, count 1
        0x00,   static_cast<char>(orientation),
        0x00,   0x00,  // value
        0x00,   0x00,
        0x00,   0x00,  // no next IFD
    };
    // Offset 2 keeps the file's first two bytes ahead of the new segment, so the orientation
    // segment comes before every segment the encoder wrote.
    jpeg.insert(2, QByteArray(app1, sizeof(app1)));
    return jpeg;
}

bool isRed(QRgb pixel) {
    // Pure red (255, 0, 0) passes. A pixel blended half and half across the seam, about (128, 0,
    // 128), fails both this check and isBlue.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isBlue(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

std::set<std::string> tree(const std::string& folder) {
    std::set<std::string> entries;
    std::error_code ignored;
    // A missing folder, or an error while checking for it, gives an empty set instead of an
    // exception.
    if (!std::filesystem::exists(folder, ignored)) {
        return entries;
    }
    // Each path starts with `folder`, because the iterator joins entry names onto it. An error
    // during iteration throws std::filesystem::error.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.insert(entry.path().string());
    }
    return entries;
}

namespace {

// Runs a Python script that writes the archive argv[1] with the text argv[2]; true when it
// ended well.
bool runZipScript(const char* script, const QString& path, const QString& text) {
    QProcess python;
    python.start("python3", {"-c", script, path, text});
    // Gives false if python3 does not start, runs past 30 seconds, crashes or exits with a
    // non-zero code.
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

}  // namespace

bool writeDocx(const QString& path, const QString& text) {
    const char* script = R"(
import sys, zipfile
types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  '<Default Extension="xml" ContentType="application/xml"/>'
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
  '</Types>')
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
  '</Relationships>')
document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
  '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
  '<w:body><w:p><w:r><w:t>' + sys.argv[2] + '</w:t></w:r></w:p></w:body></w:document>')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', rels)
    z.writestr('word/document.xml', document)
)";
    // The text goes into the document XML as it is given.
    return runZipScript(script, path, text);
}

bool writeOdt(const QString& path, const QString& body) {
    const char* script = R"(
import sys, zipfile
manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
  '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
  '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
  '</manifest:manifest>')
content = ('<?xml version="1.0" encoding="UTF-8"?>'
  '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
  ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
  ' xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"'
  ' xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"'
  ' xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2">'
  '<office:body><office:text>' + sys.argv[2] + '</office:text></office:body>'
  '</office:document-content>')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
    z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
    z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
)";
    // A plain ZipInfo entry uses no compression, and the script writes the mimetype entry first,
    // ahead of the deflated manifest and content.
    return runZipScript(script, path, body);
}

void writePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    // With zero margins, the writer's width and height cover the whole A4 page.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The painter already opened the first page, so a new page is started only between pages.
        // A count of 0 or less draws no band.
        if (page > 0) {
            writer.newPage();
        }
        // Each page gets a black rectangle from the top edge down to half the page height.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    }
    // Ending the painter finishes the file at `path`.
    painter.end();
}

}  // namespace kelvo::test
