/*
 * Decides whether an office file can be shown as a PDF and where its PDF lives, then either reuses
 * a copy or hands the work to OfficeConversion. convert() checks the file, answers at once with a
 * kept copy newer than the source, reports a missing converter, or starts a run. Every outcome
 * reaches the caller's callback through one deliver lambda, posted to the main run loop. Kept
 * copies sit in a "converted" folder beside the document tree and mirror each document's relative
 * path.
 */
#include "ui/kit/documents/OfficeConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "app/RunLoop.h"
#include "ui/kit/desktop/DesktopEntry.h"
#include "ui/kit/desktop/DocumentFile.h"
#include "ui/kit/documents/OfficeConversion.h"

namespace kelvo {

namespace {

const QString kKeptFolder = QStringLiteral("converted");

// What an office file starts with: a zip package (Office Open XML, OpenDocument), a
// compound file (the older Office kinds) or RTF. Any of them for any office name, as
// programs save one kind under another's name; text or pictures under such a name are not
// converted, since the converter would take them for a text document.
bool looksLikeOfficeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A file shorter than eight bytes can still match the two shorter signatures; the third is
    // compared in full.
    QByteArray head = file.read(8);
    return head.startsWith("PK\x03\x04") || head.startsWith("{\\rtf") ||
           head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool isFresh(const QString& kept, const QString& source) {
    QFileInfo copy(kept);
    // Strictly newer: a copy stamped the same moment as the source is converted again, and an
    // empty copy never counts.
    return copy.isFile() && copy.size() > 0 &&
           copy.lastModified() > QFileInfo(source).lastModified();
}

}  // namespace

OfficeConverter::OfficeConverter() {
    // Leaves program_ empty when neither name is found on the path.
    program_ = QStandardPaths::findExecutable("soffice");
    if (program_.isEmpty()) {
        program_ = QStandardPaths::findExecutable("libreoffice");
    }
}

bool OfficeConverter::isOfficeDocument(const QString& name) {
    static const QStringList kSuffixes = {"doc",  "docx", "docm", "dot", "dotx", "xls",  "xlsx",
                                          "xlsm", "xlt",  "xltx", "ppt", "pptx", "pptm", "pps",
                                          "ppsx", "pot",  "potx", "rtf", "odt",  "ott",  "ods",
                                          "ots",  "odp",  "otp",  "odg", "wps",  "et",   "dps"};
    // Only the last suffix counts, in any case: "Report.DOCX" matches, "notes.docx.bak" does not.
    return kSuffixes.contains(QFileInfo(name).suffix().toLower());
}

std::optional<QString> OfficeConverter::keptCopy(const QString& file) {
    std::optional<QString> checked = DocumentFile::checked(file);
    std::optional<QString> relative = DocumentFile::relativePath(file);
    if (!checked || !relative) {
        return std::nullopt;
    }
    // Cuts the relative part off the checked path: if they are "/h/docs/a/b.docx" and "a/b.docx",
    // the copy is "/h/docs/converted/a/b.docx.pdf".
    QString folder = checked->left(checked->size() - relative->size());
    return folder + kKeptFolder + '/' + *relative + ".pdf";
}

OfficeConverter::Result OfficeConverter::failed(Failure failure) {
    Result result;
    result.failure = failure;
    switch (failure) {
        case Failure::None:
            break;
        case Failure::NotADocument:
            result.text = "文件格式不支持";
            break;
        case Failure::NoConverter:
            result.text = "没有找到文档转换程序";
            break;
        case Failure::Failed:
            result.text = "文档转换失败";
            break;
        case Failure::TimedOut:
            result.text = "文档转换超时";
            break;
    }
    return result;
}

void OfficeConverter::convert(const QString& file, QObject* context, Done done) const {
    bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // The result never arrives inside convert(). With a context, it is dropped once the context is
    // destroyed; without one, it always runs.
    auto deliver = [hasContext, guard, done = std::move(done)](const Result& result) {
        RunLoop::main().post([hasContext, guard, done, result] {
            if (!hasContext || guard) {
                done(result);
            }
        });
    };

    std::optional<QString> source = DocumentFile::checked(file);
    std::optional<QString> kept = keptCopy(file);
    if (!source || !kept || !isOfficeDocument(*source) || !looksLikeOfficeFile(*source)) {
        deliver(failed(Failure::NotADocument));
        return;
    }
    // A fresh copy is handed back even when no converter is installed.
    if (isFresh(*kept, *source)) {
        Result result;
        result.pdf = *kept;
        deliver(result);
        return;
    }
    if (!DesktopEntry::isProgramFound(program_)) {
        deliver(failed(Failure::NoConverter));
        return;
    }
    // The context also goes to the run, so destroying it stops the office process as well as
    // silencing the result.
    OfficeConversion::start(program_, *source, *kept, timeLimit_, context, std::move(deliver));
}

}  // namespace kelvo
