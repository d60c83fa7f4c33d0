#pragma once

#include <set>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kelvo::test {

// Files the screen tests make for pictures and documents, each written by an independent
// writer of its format (Qt's encoders, Python's zipfile).

// Left half red, right half blue: tells which way a picture has been turned.
QImage halves(int width, int height);
QByteArray encoded(const QImage& picture, const char* format, int quality = -1);
// A camera JPEG: the stored pixels plus an EXIF APP1 segment carrying only the orientation
// tag (big-endian TIFF, one IFD entry 0x0112 SHORT), right after SOI.
QByteArray jpegWithOrientation(const QImage& stored, int orientation);
// Channel checks with room for JPEG and smooth-scaling blur.
bool isRed(QRgb pixel);
bool isBlue(QRgb pixel);
// Everything under a folder, folders included; empty when the folder is not there.
std::set<std::string> tree(const std::string& folder);
// A Word document with one paragraph of text: the three parts of an Office Open XML
// package, zipped by Python's zipfile.
bool writeDocx(const QString& path, const QString& text);
// A PDF of `pages` A4 pages, each with a black band across its upper half, written by Qt's
// PDF writer.
void writePdf(const QString& path, int pages);
// A text document (ODF) whose body is `body`, the XML inside <office:text>, zipped by
// Python's zipfile.
bool writeOdt(const QString& path, const QString& body);

}  // namespace kelvo::test
