#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace kelvo {

// Turns an office document of the document folder (Word, Excel, PowerPoint, RTF and the
// OpenDocument kinds, which the web view cannot show) into a PDF with LibreOffice in
// headless mode, in a process of its own, and keeps the PDF for the next opening.
//
// The kept copy of "<document folder>/R" is "<document folder>/converted/R.pdf". The
// folder's name is reserved (Paths::isReservedName): no download and no account folder can
// take it; the local store's scans read regular files only, so they pass it by, and
// sign-out clears it with the rest of the folder.
// A kept copy is used while it is not empty and newer than its document.
//
// Each conversion runs LibreOffice with a profile of its own under the home directory
// (office-profile/<n>, the first one no other conversion holds, kept for the next one) so
// the user's profile is never touched and conversions can run side by side.
class OfficeConverter {
  public:
    enum class Failure { None, NotADocument, NoConverter, Failed, TimedOut };
    struct Result {
        Failure failure = Failure::None;
        // the kept PDF when converted
        QString pdf;
        // for people: empty, or "文件格式不支持", "没有找到文档转换程序", "文档转换失败",
        // "文档转换超时"
        QString text;
        bool ok() const { return failure == Failure::None; }
    };
    using Done = std::function<void(const Result&)>;

    static constexpr std::chrono::milliseconds kTimeLimit{120'000};

    // With "soffice" (else "libreoffice") from PATH as the program.
    OfficeConverter();

    // Another program than LibreOffice's, for a machine that keeps it elsewhere.
    void setProgram(const QString& program) { program_ = program; }
    const QString& program() const { return program_; }
    // After this long the conversion is killed and fails.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

    // Whether a file of that name is of the kinds this converts (by its extension).
    static bool isOfficeDocument(const QString& name);
    // Where the converted copy of the file is kept; none when the file is not one of the
    // document folder's (DocumentFile).
    static std::optional<QString> keptCopy(const QString& file);

    // Converts the file, or finds its kept copy. `done` runs once, on the main loop and
    // never inside this call, unless `context` (when given) is destroyed first: then it
    // never runs and a running conversion is stopped. A failure leaves no PDF and no
    // partial file behind.
    void convert(const QString& file, QObject* context, Done done) const;

    static Result failed(Failure failure);

  private:
    QString program_;
    std::chrono::milliseconds timeLimit_ = kTimeLimit;
};

}  // namespace kelvo
