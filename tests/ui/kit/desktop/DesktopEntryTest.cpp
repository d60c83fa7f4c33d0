/*
 * Checks DesktopEntry as built from a parsed XdgKeyFile. It covers how the Exec line becomes an
 * argument list for one file and which Exec lines make no command. It also covers which localized
 * Name is chosen, which entries count as usable, and how the key file parser treats repeated
 * groups and keys, comments, lists and escapes.
 */
#include "ui/kit/desktop/DesktopEntry.h"

#include <optional>

#include <gtest/gtest.h>

#include "ui/kit/desktop/XdgKeyFile.h"

namespace kelvo {
namespace {

// The path holds a space, non-ASCII text and a percent sign, so quoting, %% handling and URL
// encoding all affect the result.
const QString kFile = QStringLiteral("/docs/季度 报告 100%.txt");
// The exact text that %u and %U must expand to for kFile.
const QString kUrl =
    QStringLiteral("file:///docs/%E5%AD%A3%E5%BA%A6%20%E6%8A%A5%E5%91%8A%20100%25.txt");

// Adds the group header, so callers pass only key lines. A failed parse is recorded and a default
// entry is returned, so the case still runs to its own checks.
DesktopEntry entryWith(const QByteArray& lines) {
    std::optional<DesktopEntry> entry = DesktopEntry::fromKeyFile(
        XdgKeyFile::parse("[Desktop Entry]\n" + lines), "/apps/x.desktop", "x.desktop");
    EXPECT_TRUE(entry.has_value());
    return entry.value_or(DesktopEntry());
}

TEST(DesktopEntry, ExecBecomesTheCommandForTheFile) {
    struct Case {
        const char* exec;
        QStringList command;
    };
    // %f and %F both give the single file, and %u and %U give kUrl. A single-file code may be
    // joined to other text, as in --open=%f. With no file code the file is appended. Codes that
    // expand to nothing leave no argument, and %% yields a lone %. Inside double quotes, backslash
    // escapes \", \$ and \\. A quoted empty string survives as an empty argument, and runs of
    // spaces and tabs separate arguments.
    const Case cases[] = {
        {"editor %f", {"editor", kFile}},
        {"editor %F", {"editor", kFile}},
        {"viewer %u", {"viewer", kUrl}},
        {"viewer --new-window %U", {"viewer", "--new-window", kUrl}},
        {"editor --open=%f", {"editor", "--open=" + kFile}},
        // no file code: the file is the last argument
        {"editor --new", {"editor", "--new", kFile}},
        // codes that give nothing leave no empty argument behind
        {"editor %i %c %k %f", {"editor", kFile}},
        {"editor %d %D %n %N %v %m %f", {"editor", kFile}},
        {"editor --level=100%% %f", {"editor", "--level=100%", kFile}},
        {"\"/opt/my apps/editor\" \"--title=a \\\"b\\\" \\$c \\\\d\" %f",
         {"/opt/my apps/editor", "--title=a \"b\" $c \\d", kFile}},
        {"editor  \t \"\"  %f", {"editor", "", kFile}},
        // the key file's own escapes are undone before the quoting rules apply
        {"editor\\s--flag %f", {"editor", "--flag", kFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        std::optional<QStringList> command =
            entryWith(QByteArray("Exec=") + c.exec + "\n").command(kFile);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(*command, c.command);
    }
}

TEST(DesktopEntry, ExecThatCouldTurnTheFileIntoShellTextMakesNoCommand) {
    // Refused: a file code inside a quoted argument, which "sh -c" would read as shell text; a
    // list code joined to other text; an unclosed quote; an empty Exec; and an Exec with no
    // program before the code.
    const char* refused[] = {
        // a quoted argument is what "sh -c" reads
        "sh -c \"cat %f\"",
        "sh -c \"open %u\"",
        // a list code joined to other text
        "editor --files=%F",
        "editor x%U",
        // not parseable
        "editor \"unclosed %f",
        "",
        "%f",
    };
    for (const char* exec : refused) {
        SCOPED_TRACE(exec);
        EXPECT_FALSE(entryWith(QByteArray("Exec=") + exec + "\n").command(kFile).has_value());
    }
}

TEST(DesktopEntry, NameIsTheChineseOneWhenGiven) {
    struct Case {
        const char* lines;
        QString name;
    };
    // Name[zh_CN] beats Name[zh], and both beat the plain Name. Other locales are ignored even
    // when they come first. The \s escape becomes a space.
    const Case cases[] = {
        {"Name=Editor\nName[zh_CN]=编辑器\nName[de]=Bearbeiter\n", "编辑器"},
        {"Name=Editor\nName[zh]=编辑\n", "编辑"},
        {"Name[de]=Bearbeiter\nName=Editor\n", "Editor"},
        {"Name=Text\\sEditor\n", "Text Editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(entryWith(c.lines).name(), c.name);
    }
}

TEST(DesktopEntry, OnlyApplicationsWithTheirProgramsAreUsable) {
    struct Case {
        const char* lines;
        bool usable;
    };
    // Usable requires Type=Application, a Name, and an Exec that makes a command. The program must
    // be found, as a bare name or an absolute path, and TryExec must name a program that exists.
    // Hidden=true or NoDisplay=true makes the entry unusable. The second case shows that TryExec
    // is checked on its own, apart from the Exec path.
    const Case cases[] = {
        {"Type=Application\nName=A\nExec=sh %f\n", true},
        {"Type=Application\nName=A\nExec=/bin/sh %f\nTryExec=sh\n", true},
        {"Type=Link\nName=A\nExec=sh %f\n", false},
        {"Name=A\nExec=sh %f\n", false},
        {"Type=Application\nName=A\nExec=sh %f\nHidden=true\n", false},
        {"Type=Application\nName=A\nExec=sh %f\nNoDisplay=true\n", false},
        {"Type=Application\nName=A\nExec=sh %f\nTryExec=kelvo-no-such-program\n", false},
        {"Type=Application\nName=A\nExec=kelvo-no-such-program %f\n", false},
        {"Type=Application\nName=A\nExec=/nonexistent/sh %f\n", false},
        {"Type=Application\nName=A\nExec=sh -c \"cat %f\"\n", false},
        {"Type=Application\nExec=sh %f\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(entryWith(c.lines).isUsable(), c.usable);
    }
}

TEST(DesktopEntry, KeyFileReadsTheFirstGroupAndKeyOfAName) {
    // The comment line is skipped, and spaces around "=" and at the value's end are trimmed. Only
    // the first [Desktop Entry] group is read, so Exec=late from the repeated group is never seen.
    // The first Name wins over the later one. In lists, \; escapes a separator and empty items are
    // dropped.
    XdgKeyFile file = XdgKeyFile::parse(
        "# comment\n[Desktop Entry]\nName = First \nName=Second\nMimeType=text/plain;a\\;b;;\n"
        "[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=late\n");
    EXPECT_EQ(file.string("Desktop Entry", "Name"), "First");
    EXPECT_EQ(file.list("Desktop Entry", "MimeType"), QStringList({"text/plain", "a;b"}));
    EXPECT_FALSE(file.contains("Desktop Entry", "Exec"));
    EXPECT_EQ(file.string("Desktop Action new", "Exec"), "other");
    EXPECT_FALSE(
        DesktopEntry::fromKeyFile(XdgKeyFile::parse("[Other]\nName=A\n"), "", "").has_value());
}

}  // namespace
}  // namespace kelvo
