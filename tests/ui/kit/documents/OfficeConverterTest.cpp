/*
 * Tests OfficeConverter, which turns documents in the document folder into PDFs kept under its
 * "converted" subfolder and delivers each result through a callback bound to a context object.
 * Most cases point the converter at shell scripts from fakeProgram, which find the --outdir folder
 * among their arguments and then write a PDF there, or something else, or nothing, so each failure
 * kind can be produced. Cases that need the real office program skip when none is found. Results
 * are counted in a shared Outcome, so a test can check that the callback ran once, never ran, and
 * never ran inside convert().
 */
#include "ui/kit/documents/OfficeConverter.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFileInfo>
#include <QPdfDocument>
#include <QProcess>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempFolder;
using test::TempHome;
using test::writeDocx;
using test::writeFile;

// A stand-in for the office program: a shell script with this body, given the same
// arguments ("$out" is the folder after --outdir).
std::string fakeProgram(const TempFolder& folder, const std::string& name,
                        const std::string& body) {
    // The loop visits every argument and sets out to the one after --outdir. Example: "--outdir
    // /tmp/o a.docx" sets out=/tmp/o, and the body then runs.
    std::string path = folder.file(
        name,
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Whether a process is gone (a zombie no one has reaped yet counts as gone).
bool isGone(const std::string& pidFile) {
    // The pid file is written by echo, so trailing newlines and blanks are trimmed before /proc is
    // read.
    std::string pid = readFile(pidFile);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) {
        pid.pop_back();
    }
    // An empty pid file means the script has not started its child yet, so nothing can be called
    // gone.
    if (pid.empty()) {
        return false;
    }
    std::string stat = readFile("/proc/" + pid + "/stat");
    // No /proc entry means the process ended and was reaped.
    if (stat.empty()) {
        return true;
    }
    // The state letter comes two characters after the last ')', found with rfind because the
    // command name may itself hold ')'. Example: for "812 (sleep) Z 1" the ')' is at index 10 and
    // index 12 holds 'Z'.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class OfficeConverterTest : public ::testing::Test {
  protected:
    // Conversions only accept files under the document folder, so it must exist before any test
    // writes there.
    void SetUp() override { ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder())); }

    static QString document(const std::string& name) {
        return QString::fromStdString(IZENTCommon::documentFolder() + "/" + name);
    }
    static QString docx(const std::string& name, const std::string& text = "季度报告 Kelvo") {
        QString path = document(name);
        EXPECT_TRUE(writeDocx(path, QString::fromStdString(text)));
        return path;
    }
    // A default converter's program() is empty when no office program was found, and the tests
    // that need one skip.
    static bool hasOffice() { return !OfficeConverter().program().isEmpty(); }

    // Counts callback calls, so a test can tell a single delivery from a repeat or from no
    // delivery at all.
    struct Outcome {
        int calls = 0;
        OfficeConverter::Result result;
    };
    // Starts a conversion whose result lands in `outcome`; checks that it is not delivered
    // inside the call.
    static void start(const OfficeConverter& converter, const QString& file, QObject* context,
                      const std::shared_ptr<Outcome>& outcome) {
        // The callback holds its own shared_ptr, so an Outcome reached after the test's local copy
        // is gone still points at live memory.
        converter.convert(file, context, [outcome](const OfficeConverter::Result& result) {
            ++outcome->calls;
            outcome->result = result;
        });
        // A result must arrive later from the run loop; a call made inside convert() is reported
        // here.
        EXPECT_EQ(outcome->calls, 0);
    }
    static std::shared_ptr<Outcome> convert(const OfficeConverter& converter, const QString& file,
                                            QObject* context = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        start(converter, file, context, outcome);
        // Waits up to 240 seconds, as a real conversion can be slow, and returns even if no result
        // came; callers check calls.
        RunLoop::main().runUntil([&] { return outcome->calls > 0; }, 240);
        return outcome;
    }

    // Every file below the kept copies' folder.
    static QStringList keptFolderFiles() {
        QStringList files;
        QString folder = document("converted");
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(QDir(folder).relativeFilePath(it.next()));
        }
        files.sort();
        return files;
    }

    // A converter that starts a child which sleeps for ten minutes (its pid in sleeperPid())
    // and would write a PDF only after it.
    QString sleeper(const std::string& name) const {
        // The script starts sleep in the background, writes its pid and waits for it; the PDF is
        // written only after the wait, so a test that sees no PDF and the child gone knows both
        // were stopped.
        return QString::fromStdString(
            fakeProgram(programs_, name,
                        "sleep 600 &\necho $! > '" + sleeperPid() +
                            "'\nwait\nprintf '%%PDF-1.4\\n' > \"$out/x.pdf\"\n"));
    }
    std::string sleeperPid() const { return programs_.path() + "/sleeper.pid"; }

    TempHome home_;
    TempFolder programs_{"kelvo-programs"};
};

TEST_F(OfficeConverterTest, DocxBecomesAPdfThatIsKeptAndReused) {
    if (!hasOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    }
    // The name holds blanks, CJK text and "$(x)", which must reach the kept copy's name unchanged.
    QString source = docx("季度 报告 $(x).docx");
    OfficeConverter converter;

    auto started = std::chrono::steady_clock::now();
    auto first = convert(converter, source);
    auto firstTime = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(first->calls, 1);
    ASSERT_TRUE(first->result.ok()) << first->result.text.toStdString();
    // The kept copy's path is the source's file name plus ".pdf" in the converted folder.
    EXPECT_EQ(first->result.pdf, OfficeConverter::keptCopy(source));
    EXPECT_EQ(first->result.pdf, document("converted/季度 报告 $(x).docx.pdf"));
    EXPECT_EQ(readFile(first->result.pdf.toStdString()).substr(0, 5), "%PDF-");
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(first->result.pdf), QPdfDocument::Error::None);
    EXPECT_GE(pdf.pageCount(), 1);
    pdf.close();
    EXPECT_EQ(keptFolderFiles(), QStringList{"季度 报告 $(x).docx.pdf"});
    QDateTime keptTime = QFileInfo(first->result.pdf).lastModified();

    // the second opening finds the kept copy: a converter that cannot run is not asked
    OfficeConverter missing;
    missing.setProgram("/nonexistent/soffice");
    started = std::chrono::steady_clock::now();
    auto second = convert(missing, source);
    auto secondTime = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(second->result.ok()) << second->result.text.toStdString();
    EXPECT_EQ(second->result.pdf, first->result.pdf);
    EXPECT_EQ(QFileInfo(second->result.pdf).lastModified(), keptTime);

    // a document that changed after its conversion is converted again
    ASSERT_TRUE(writeDocx(source, "第二版"));
    auto changed = convert(missing, source);
    EXPECT_EQ(changed->result.failure, OfficeConverter::Failure::NoConverter);
    EXPECT_TRUE(keptFolderFiles().contains("季度 报告 $(x).docx.pdf"));

    using Ms = std::chrono::milliseconds;
    // Prints both timings so the gain from reusing the kept copy can be seen in the test output.
    std::printf("[ figures  ] docx to PDF: first %lld ms, kept copy %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<Ms>(firstTime).count()),
                static_cast<long long>(std::chrono::duration_cast<Ms>(secondTime).count()));
}

// A document whose picture and section live on a server of this machine: converting it
// for the viewer must not ask that server for anything.
TEST_F(OfficeConverterTest, LinksInsideADocumentAreNeverFollowed) {
    if (!hasOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    }
    test::LoopbackServer listener;
    // The server answers only /pixel.png; every request it records, for any path, fails the test
    // below.
    listener.route("*", "/pixel.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("not really a picture", "image/png");
    });
    const std::string body =
        R"(<text:p>一份带着外部链接的文档</text:p>)"
        R"(<text:p><draw:frame svg:width="2cm" svg:height="2cm" text:anchor-type="as-char">)"
        R"(<draw:image xlink:href=")" +
        listener.url("/pixel.png") +
        R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>)"
        R"(<text:section text:name="linked"><text:section-source xlink:href=")" +
        listener.url("/section.odt") + R"(" xlink:type="simple"/></text:section>)";
    const QString source = document("linked.odt");
    ASSERT_TRUE(test::writeOdt(source, QString::fromStdString(body)));
    // The conversion itself must succeed even though the picture and the section cannot be loaded.
    auto outcome = convert(OfficeConverter(), source);
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->result.ok()) << outcome->result.text.toStdString();
    for (const auto& request : listener.requests()) {
        ADD_FAILURE() << "the document's link was followed: " << request.target;
    }
}

TEST_F(OfficeConverterTest, RtfUnderAWordNameBecomesAPdf) {
    if (!hasOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    }
    // programs save RTF under a Word name; it is converted by what it is
    for (const char* name : {"letter.rtf", "letter.doc"}) {
        SCOPED_TRACE(name);
        QString source = document(name);
        writeFile(source.toStdString(), "{\\rtf1\\ansi Hello from Kelvo\\par}\n");
        auto outcome = convert(OfficeConverter(), source);
        ASSERT_TRUE(outcome->result.ok()) << outcome->result.text.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(outcome->result.pdf), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), 1);
    }
}

TEST_F(OfficeConverterTest, TwoConversionsRunSideBySide) {
    if (!hasOffice()) {
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    }
    QString first = docx("first.docx", "一");
    QString second = docx("history-second.docx", "二");
    OfficeConverter converter;
    auto one = std::make_shared<Outcome>();
    auto two = std::make_shared<Outcome>();
    // Both conversions are started before the loop runs, so they overlap; each must give its own
    // kept copy.
    start(converter, first, nullptr, one);
    start(converter, second, nullptr, two);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return one->calls && two->calls; }, 240));
    EXPECT_TRUE(one->result.ok()) << one->result.text.toStdString();
    EXPECT_TRUE(two->result.ok()) << two->result.text.toStdString();
    EXPECT_EQ(keptFolderFiles(), QStringList({"first.docx.pdf", "history-second.docx.pdf"}));
}

TEST_F(OfficeConverterTest, FailuresLeaveNothingBehind) {
    // In bytes, an empty string means a Word document is written with writeDocx, "-" means no file
    // is written, and anything else is written as is.
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;  // empty: a Word document
        std::string program;
        OfficeConverter::Failure failure;
        const char* text;
    };
    const std::string writesPdf =
        fakeProgram(programs_, "writes-pdf", "printf '%%PDF-1.4\\n' > \"$out/x.pdf\"\n");
    // Empty when no office program is installed, in which case the broken-package case is skipped
    // below.
    const std::string office = OfficeConverter().program().toStdString();
    using Failure = OfficeConverter::Failure;
    const std::vector<Case> cases = {
        {"no converter", "a.docx", "", "/nonexistent/soffice", Failure::NoConverter,
         "没有找到文档转换程序"},
        {"text under an office name", "b.docx", "just some text\n", writesPdf,
         Failure::NotADocument, "文件格式不支持"},
        {"a picture", "c.png", "\x89PNG\r\n\x1a\n", writesPdf, Failure::NotADocument,
         "文件格式不支持"},
        {"no such file", "missing.docx", "-", writesPdf, Failure::NotADocument, "文件格式不支持"},
        {"exits with an error", "d.docx", "",
         fakeProgram(programs_, "fails", "printf '%%PDF-1.4\\n' > \"$out/x.pdf\"\nexit 3\n"),
         Failure::Failed, "文档转换失败"},
        {"writes nothing", "e.docx", "", fakeProgram(programs_, "silent", "exit 0\n"),
         Failure::Failed, "文档转换失败"},
        {"writes no PDF", "f.docx", "",
         fakeProgram(programs_, "not-pdf", "echo hello > \"$out/x.pdf\"\n"), Failure::Failed,
         "文档转换失败"},
        {"writes an empty PDF", "g.docx", "",
         fakeProgram(programs_, "empty", ": > \"$out/x.pdf\"\n"), Failure::Failed, "文档转换失败"},
        {"is killed", "h.docx", "", fakeProgram(programs_, "killed", "kill -9 $$\n"),
         Failure::Failed, "文档转换失败"},
        // a zip that is no document: the office program writes nothing
        {"a broken package", "i.docx", std::string("PK\x03\x04", 4) + "garbage", office,
         Failure::Failed, "文档转换失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.program.empty()) {
            continue;  // the office program is not installed
        }
        QString source = document(c.name);
        if (c.bytes.empty()) {
            ASSERT_TRUE(writeDocx(source, "x"));
        } else if (c.bytes != "-") {
            writeFile(source.toStdString(), c.bytes);
        }
        OfficeConverter converter;
        converter.setProgram(QString::fromStdString(c.program));
        auto outcome = convert(converter, source);
        EXPECT_EQ(outcome->calls, 1);
        // Each case expects its own failure kind and message; every failure leaves pdf empty and
        // the kept folder with no files.
        EXPECT_EQ(outcome->result.failure, c.failure);
        EXPECT_EQ(outcome->result.text.toStdString(), c.text);
        EXPECT_TRUE(outcome->result.pdf.isEmpty());
        EXPECT_EQ(keptFolderFiles(), QStringList()) << keptFolderFiles().join(", ").toStdString();
    }
    // a file outside the document folder is never read
    TempFolder elsewhere;
    OfficeConverter converter;
    converter.setProgram(QString::fromStdString(writesPdf));
    std::string outside = elsewhere.path() + "/outside.docx";
    ASSERT_TRUE(writeDocx(QString::fromStdString(outside), "x"));
    EXPECT_EQ(convert(converter, QString::fromStdString(outside))->result.failure,
              Failure::NotADocument);
}

TEST_F(OfficeConverterTest, AConversionOverItsTimeLimitIsKilledWithItsChildren) {
    OfficeConverter converter;
    converter.setProgram(sleeper("hangs"));
    // With a one-second limit, the sleeper's ten-minute child must be stopped as well as the
    // script itself, and no kept copy may remain.
    converter.setTimeLimit(std::chrono::milliseconds(1000));
    auto outcome = convert(converter, docx("slow.docx"));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->result.failure, OfficeConverter::Failure::TimedOut);
    EXPECT_EQ(outcome->result.text.toStdString(), "文档转换超时");
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return isGone(sleeperPid()); }, 20));
    EXPECT_EQ(keptFolderFiles(), QStringList());
}

// Destroying the context once the sleeper has started must stop the conversion, including the
// child, and the callback is never called.
TEST_F(OfficeConverterTest, AContextThatDiesGetsNoResultAndStopsTheConversion) {
    OfficeConverter converter;
    converter.setProgram(sleeper("slow"));
    auto context = std::make_unique<QObject>();
    auto outcome = std::make_shared<Outcome>();
    start(converter, docx("page.docx"), context.get(), outcome);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !readFile(sleeperPid()).empty(); }, 20));
    context.reset();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return isGone(sleeperPid()); }, 20));
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(keptFolderFiles(), QStringList());

    // a kept copy found for a context that dies before the answer: no answer either
    converter.setProgram(QString::fromStdString(
        fakeProgram(programs_, "quick", "printf '%%PDF-1.4\\n' > \"$out/x.pdf\"\n")));
    QString source = docx("kept.docx");
    ASSERT_TRUE(convert(converter, source)->result.ok());
    context = std::make_unique<QObject>();
    // The context is destroyed right after start(), before the loop runs, so even a kept copy's
    // result must not be delivered.
    start(converter, source, context.get(), outcome);
    context.reset();
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(outcome->calls, 0);
}

}  // namespace
}  // namespace kelvo
