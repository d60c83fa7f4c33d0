/*
 * Tests the open-with lookup and launch against a desktop built in a temporary folder. The fixture
 * points the XDG data and configuration variables at that folder, installs .desktop entries and
 * mimeapps.list files there, and writes documents into the app's document folder.
 * OpenWith::applications is checked for which entry IDs it returns and in what order,
 * OpenWith::open for the exact arguments a launched program receives, and OpenWithMenu for the
 * rows it shows and the launch a tap starts. Launches are observed through a shell script that
 * writes its arguments NUL-separated to a file, which recorded() waits for, parses and deletes, so
 * each launch is read on its own.
 */
#include "ui/kit/desktop/OpenWith.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "support/TempHome.h"
#include "ui/kit/desktop/OpenWithMenu.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempFolder;
using test::TempHome;
using test::writeFile;

// A desktop of its own: the XDG data and configuration folders (the user's and the
// system's) in a temporary folder, so nothing of the machine's own applications counts
// (only its MIME database), and a program that records the arguments it was started with.
class OpenWithTest : public ::testing::Test {
  protected:
    // Each variable in kVariables is saved before anything is changed, so TearDown can restore the
    // whole set, including whether a variable was set at all.
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // std::nullopt marks a variable that was unset; TearDown then removes it with unsetenv
            // instead of setting it to an empty string.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        // Each variable names one folder, so the data and config lists hold a single entry each;
        // every folder gets an empty applications subfolder for install() and writeChoices().
        setFolder("XDG_DATA_HOME", "user-data");
        setFolder("XDG_DATA_DIRS", "system-data");
        setFolder("XDG_CONFIG_HOME", "user-config");
        setFolder("XDG_CONFIG_DIRS", "system-config");
        ::unsetenv("XDG_CURRENT_DESKTOP");
        // the machine's MIME database is found through the data folders as well
        ASSERT_EQ(::symlink("/usr/share/mime", folder("system-data/mime").c_str()), 0);
        // Documents are written under the document folder, since files outside it are offered to
        // no application.
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder()));
        // The recorder script lives beside the desktop folders, and its record file is
        // recordFile().
        recorder_ = desktop_.path() + "/record-arguments";
        // NUL after each argument, and the record appears whole or not at all
        writeFile(recorder_, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + recordFile() +
                                 ".part\" && mv \"" + recordFile() + ".part\" \"" + recordFile() +
                                 "\"\n");
        ::chmod(recorder_.c_str(), 0755);
    }

    // Restores every variable saved in SetUp, so later tests see the environment the test started
    // with.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Example: setFolder("XDG_DATA_DIRS", "system-data") creates
    // <desktop>/system-data/applications and sets the variable to <desktop>/system-data.
    void setFolder(const char* variable, const std::string& name) {
        std::string folder = desktop_.path() + "/" + name;
        Paths::ensureFolder(folder + "/applications");
        ::setenv(variable, folder.c_str(), 1);
    }

    std::string folder(const std::string& name) const { return desktop_.path() + "/" + name; }
    std::string recordFile() const { return desktop_.path() + "/arguments"; }

    // An application entry in a data folder ("user-data" or "system-data").
    void install(const std::string& id, const std::string& lines,
                 const std::string& data = "system-data",
                 const std::string& type = "Application") const {
        // The entry's file name is its ID, which is how the user-data entry of a test below takes
        // the place of the system-data entry with the same ID.
        std::string path = folder(data) + "/applications/" + id;
        // Creates the parent folder first, so an ID containing a slash still gets its file
        // written.
        Paths::ensureFolder(Paths::deletingLastComponent(path));
        writeFile(path, "[Desktop Entry]\nType=" + type + "\n" + lines);
    }
    // The recorder as an application for text files.
    void installRecorder(const std::string& id, const std::string& name,
                         const std::string& exec = "%f", const std::string& more = "") const {
        // The Exec field code decides how the path reaches the script: "%f" passes it as a path,
        // and "--url %u" passes a flag followed by the file URL. `name` may carry extra lines, as
        // with "Recorder\nName[zh_CN]=...", because it is spliced into the entry text as is.
        install(id, "Name=" + name + "\nExec=" + recorder_ + " " + exec +
                        "\nMimeType=text/plain;\n" + more);
    }
    // `where` is a folder relative to the desktop, such as "user-config", "system-config" or
    // "system-data/applications".
    void writeChoices(const std::string& where, const std::string& text) const {
        writeFile(folder(where) + "/mimeapps.list", text);
    }

    // The default bytes are plain text; tests pass other bytes (C source, a PDF or PNG header)
    // where the detected type should follow from them.
    static QString document(const std::string& name, const std::string& bytes = "some text\n") {
        std::string path = IZENTCommon::documentFolder() + "/" + name;
        writeFile(path, bytes);
        return QString::fromStdString(path);
    }

    // The entries' IDs, in order, joined by blanks.
    static std::string ids(const QList<DesktopEntry>& entries) {
        QStringList list;
        for (const DesktopEntry& entry : entries) {
            list.append(entry.id());
        }
        return list.join(' ').toStdString();
    }

    // The arguments the recorder got, once it has run.
    std::optional<QStringList> recorded() {
        // Waits up to 20 seconds for the record file. The script writes to a .part file and
        // renames it, so once the file exists it holds all the arguments.
        bool ran = RunLoop::main().runUntil([&] { return QFile::exists(record()); }, 20);
        if (!ran) {
            return std::nullopt;
        }
        QStringList arguments;
        std::string bytes = readFile(recordFile());
        // Removing the record lets the next launch be waited for from scratch, instead of the
        // previous launch's arguments being read again.
        QFile::remove(record());
        size_t start = 0;
        for (size_t end = bytes.find('\0'); end != std::string::npos;
             start = end + 1, end = bytes.find('\0', start)) {
            arguments.append(QString::fromStdString(bytes.substr(start, end - start)));
        }
        return arguments;
    }
    QString record() const { return QString::fromStdString(recordFile()); }

    // Every variable SetUp changes or unsets, so each one is saved and later restored.
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS",
                                                 "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                                 "XDG_CURRENT_DESKTOP"};
    TempHome home_;
    TempFolder desktop_{"kelvo-desktop"};
    std::string recorder_;
    // Maps each variable name to its value before the test, or to nullopt if it was unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

// The entry's Name[zh_CN] line is expected to be the name applications() reports, instead of the
// plain Name.
TEST_F(OpenWithTest, ListsTheApplicationForTheTypeByItsChineseName) {
    installRecorder("recorder.desktop", "Recorder\nName[zh_CN]=记录器");
    QList<DesktopEntry> applications = OpenWith::applications(document("notes.txt"));
    ASSERT_EQ(ids(applications), "recorder.desktop");
    EXPECT_EQ(applications.front().name(), "记录器");
    EXPECT_EQ(OpenWith::mimeType(document("notes.txt")), "text/plain");
}

// main.c is matched only by the text/plain entry, which relies on C source being a kind of plain
// text, while the PDF matches the entry that lists application/x-pdf.
TEST_F(OpenWithTest, FindsApplicationsOfTheTypesAFileIsAKindOf) {
    // C source is a kind of plain text; the entry names the type by an alias
    installRecorder("text.desktop", "Text");
    install("pdf.desktop", "Name=Pdf\nExec=sh %f\nMimeType=application/x-pdf;\n");
    EXPECT_EQ(ids(OpenWith::applications(document("main.c", "int main() {}\n"))), "text.desktop");
    EXPECT_EQ(ids(OpenWith::applications(document("paper.pdf", "%PDF-1.4\n"))), "pdf.desktop");
}

// Each name carries something a command line could split or expand: blanks, quotes, semicolons,
// command substitution, a leading dash, or field codes such as %f and %u in the name itself.
TEST_F(OpenWithTest, LaunchingPassesTheExactPathWhateverTheName) {
    installRecorder("recorder.desktop", "Recorder");
    installRecorder("url.desktop", "Url", "--url %u");
    const std::string names[] = {
        "plain.txt",           "with spaces .txt",
        "quotes ' and \".txt", "semi;colon; rm -rf x.txt",
        "$(touch owned).txt",  "`touch owned`.txt",
        "季度 报告.txt",       "-starts-with-dash.txt",
        "100%f %u.txt",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        QString path = document(name);
        QList<DesktopEntry> applications = OpenWith::applications(path);
        // Both recorder entries (recorder.desktop and url.desktop) must be offered for every name.
        ASSERT_EQ(applications.size(), 2);
        for (const DesktopEntry& application : applications) {
            ASSERT_TRUE(OpenWith::open(application, path));
            // With %f the script gets the path unchanged as its one argument; with "--url %u" it
            // gets the flag followed by the file URL, fully percent-encoded.
            QStringList expected =
                application.id() == "url.desktop"
                    ? QStringList{"--url", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}
                    : QStringList{path};
            EXPECT_EQ(recorded(), expected);
        }
    }
    // no name ever ran as a command
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/owned"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(IZENTCommon::documentFolder()) + "/owned"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(desktop_.path()) + "/owned"));
}

// Besides shown.desktop, each entry is left out for its own reason: Hidden, NoDisplay, a TryExec
// program that does not exist, the type Link, a MIME type other than text/plain, and an ID hidden
// by the user.
TEST_F(OpenWithTest, EntriesNotToOfferAreSkipped) {
    installRecorder("shown.desktop", "Shown");
    installRecorder("hidden.desktop", "Hidden", "%f", "Hidden=true\n");
    installRecorder("nodisplay.desktop", "NoDisplay", "%f", "NoDisplay=true\n");
    installRecorder("tryexec.desktop", "TryExec", "%f", "TryExec=kelvo-no-such-program\n");
    install("link.desktop", "Name=Link\nExec=sh %f\nMimeType=text/plain;\n", "system-data", "Link");
    install("notext.desktop", "Name=Pictures\nExec=sh %f\nMimeType=image/png;\n");
    // the user's hidden entry takes the place of the system's entry of that ID
    installRecorder("removed-by-user.desktop", "Removed");
    install("removed-by-user.desktop", "Name=Removed\nHidden=true\n", "user-data");
    // Only shown.desktop is left; removed-by-user.desktop disappears even though the system entry
    // with that ID takes text/plain.
    EXPECT_EQ(ids(OpenWith::applications(document("notes.txt"))), "shown.desktop");
}

// Each case writes one mimeapps.list and expects the IDs in that order. Defaults come first, and a
// default ID with no installed entry, such as kelvo-missing.desktop, is skipped. Removed
// associations drop entries wherever the list lies, and a removed default is not put first. An
// added association brings in other.desktop, which does not list text/plain itself.
TEST_F(OpenWithTest, ChoicesFilesDecideOrderAndMembership) {
    struct Case {
        const char* what;
        std::string where;
        std::string choices;
        std::string ids;
    };
    // a, b and c take text/plain; other.desktop takes only pictures
    const Case cases[] = {
        {"without choices, by ID", "", "", "a.desktop b.desktop c.desktop"},
        {"the default first", "user-config",
         "[Default Applications]\ntext/plain=kelvo-missing.desktop;c.desktop;\n",
         "c.desktop a.desktop b.desktop"},
        {"the default of the type it is a kind of", "user-config",
         "[Default Applications]\ntext/plain=b.desktop\n", "b.desktop a.desktop c.desktop"},
        {"removed", "user-config", "[Removed Associations]\ntext/plain=a.desktop;c.desktop;\n",
         "b.desktop"},
        {"removed in the system's configuration", "system-config",
         "[Removed Associations]\ntext/plain=b.desktop\n", "a.desktop c.desktop"},
        {"removed in the data folder's list", "system-data/applications",
         "[Removed Associations]\ntext/plain=b.desktop\n", "a.desktop c.desktop"},
        {"a removed default is no default", "user-config",
         "[Default Applications]\ntext/plain=c.desktop\n"
         "[Removed Associations]\ntext/plain=c.desktop\n",
         "a.desktop b.desktop"},
        {"added", "user-config", "[Added Associations]\ntext/plain=other.desktop;\n",
         "other.desktop a.desktop b.desktop c.desktop"},
    };
    for (const char* id : {"a.desktop", "b.desktop", "c.desktop"}) {
        installRecorder(id, id);
    }
    install("other.desktop", "Name=Other\nExec=sh %f\nMimeType=image/png;\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every list a case may write is removed first, so no earlier case's choices carry into
        // the next one.
        for (const char* where : {"user-config", "system-config", "system-data/applications"}) {
            QFile::remove(QString::fromStdString(folder(where) + "/mimeapps.list"));
        }
        if (!c.where.empty()) {
            writeChoices(c.where, c.choices);
        }
        // Only this case uses C source: the text/plain default must still come first for a file
        // whose type is a kind of text/plain.
        QString file = c.what == std::string("the default of the type it is a kind of")
                           ? document("main.c", "int main() {}\n")
                           : document("notes.txt");
        EXPECT_EQ(ids(OpenWith::applications(file)), c.ids);
    }
}

// mimeinfo.cache alone links cached.desktop to text/plain, since the entry has no MimeType line;
// the cache's kelvo-missing.desktop, which has no entry, is left out.
TEST_F(OpenWithTest, MimeCacheNamesApplicationsToo) {
    install("cached.desktop", "Name=Cached\nExec=sh %f\n");
    writeFile(folder("system-data") + "/applications/mimeinfo.cache",
              "[MIME Cache]\ntext/plain=cached.desktop;kelvo-missing.desktop;\n");
    EXPECT_EQ(ids(OpenWith::applications(document("notes.txt"))), "cached.desktop");
}

// The PNG bytes give a type no installed entry takes, so the list is empty rather than an error.
TEST_F(OpenWithTest, NoApplicationMeansAnEmptyList) {
    installRecorder("recorder.desktop", "Recorder");
    EXPECT_TRUE(OpenWith::applications(document("picture.png", "\x89PNG\r\n\x1a\n")).isEmpty());
    // a file outside the document folder, or missing, is offered to nobody and opened by nobody
    TempFolder elsewhere;
    QString outside = QString::fromStdString(elsewhere.file("notes.txt", "text\n"));
    // A file outside the document folder, and a missing one, both get an empty list.
    EXPECT_TRUE(OpenWith::applications(outside).isEmpty());
    EXPECT_TRUE(OpenWith::applications(document("notes.txt") + ".missing").isEmpty());
    QList<DesktopEntry> applications = OpenWith::applications(document("notes.txt"));
    ASSERT_EQ(applications.size(), 1);
    // open() refuses the outside file even with an entry that would take its type.
    EXPECT_FALSE(OpenWith::open(applications.front(), outside));
    // nor through a link that leads out of it
    QString link = QString::fromStdString(IZENTCommon::documentFolder()) + "/link.txt";
    // A link inside the document folder that points outside counts as outside, for listing and for
    // opening.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(OpenWith::applications(link).isEmpty());
    EXPECT_FALSE(OpenWith::open(applications.front(), link));
}

// The default from mimeapps.list fills the first row and the other entry the second, shown by its
// zh_CN name; the content is kWidth wide and two rows tall.
TEST_F(OpenWithTest, MenuOpensTheTappedApplication) {
    installRecorder("recorder.desktop", "Recorder\nName[zh_CN]=记录器");
    installRecorder("other.desktop", "Other");
    writeChoices("user-config", "[Default Applications]\ntext/plain=other.desktop\n");
    DeviceWindow window(3);
    window.show();
    OpenWithMenu menu;
    QString file = document("会议 纪要.txt");
    ASSERT_TRUE(menu.present(file, QRect(905, -158, 300, 200), &window, Popover::ArrowDirection::Up,
                             false));
    EXPECT_TRUE(menu.popover()->isPopoverVisible());
    EXPECT_EQ(menu.popover()->contentSize(),
              QSize(OpenWithMenu::kWidth, 2 * OpenWithMenu::kRowHeight));
    auto* first =
        dynamic_cast<Button*>(View::viewWithTag(menu.content(), OpenWithMenu::kFirstRowTag));
    auto* second =
        dynamic_cast<Button*>(View::viewWithTag(menu.content(), OpenWithMenu::kFirstRowTag + 1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->title(), "Other");
    EXPECT_EQ(second->title(), "记录器");
    // Tapping the second row launches recorder.desktop with the document path and closes the
    // popover.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(recorded(), QStringList{file});
    EXPECT_FALSE(menu.popover()->isPopoverVisible());
}

// With no application installed, present() returns false yet still shows the popover, holding a
// bold label that states there is no application to open with. This holds for both arrow
// directions, and the arrow asked for is the one shown.
TEST_F(OpenWithTest, MenuWithoutApplicationsSaysSo) {
    DeviceWindow window(2);
    window.show();
    OpenWithMenu menu;
    for (Popover::ArrowDirection arrow :
         {Popover::ArrowDirection::Up, Popover::ArrowDirection::Down}) {
        EXPECT_FALSE(
            menu.present(document("notes.txt"), QRect(234, 512, 300, 200), &window, arrow, false));
        ASSERT_TRUE(menu.popover()->isPopoverVisible());
        EXPECT_EQ(menu.popover()->arrowDirection(), arrow);
        EXPECT_EQ(menu.popover()->contentSize(), QSize(300, 80));
        auto* label =
            dynamic_cast<Label*>(View::viewWithTag(menu.content(), OpenWithMenu::kTextTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "没有可供打开的应用程序");
        EXPECT_EQ(View::frame(label), QRect(0, 0, 300, 100));
        EXPECT_TRUE(label->font().bold());
    }
}

}  // namespace
}  // namespace kelvo
