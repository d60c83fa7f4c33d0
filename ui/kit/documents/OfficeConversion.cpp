#include "ui/kit/documents/OfficeConversion.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "app/AtomicFile.h"
#include "app/Log.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

// Profiles that may exist side by side; one more conversion than this waits for none and
// fails, which two cores never reach.
constexpr int kProfiles = 8;

bool syncFile(const QString& path) {
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

void OfficeConversion::start(const QString& program, const QString& source, const QString& kept,
                             std::chrono::milliseconds limit, QObject* context, Deliver deliver) {
    auto* conversion = new OfficeConversion(source, kept, std::move(deliver));
    if (context) {
        connect(context, &QObject::destroyed, conversion, [conversion] {
            conversion->abandoned_ = true;
            conversion->stop();
        });
    }
    std::string folder = QFileInfo(kept).absolutePath().toStdString();
    if (!Paths::ensureFolder(folder) || !conversion->takeProfile()) {
        conversion->end(OfficeConverter::failed(OfficeConverter::Failure::Failed));
        return;
    }
    // beside the kept copy, so the finished PDF is renamed into place, never copied
    conversion->output_ =
        std::make_unique<QTemporaryDir>(QString::fromStdString(folder) + "/convert-XXXXXX");
    if (!conversion->output_->isValid()) {
        conversion->end(OfficeConverter::failed(OfficeConverter::Failure::Failed));
        return;
    }
    conversion->run(program, limit);
}

OfficeConversion::OfficeConversion(const QString& source, const QString& kept, Deliver deliver)
    : QObject(QCoreApplication::instance()),
      source_(source),
      kept_(kept),
      deliver_(std::move(deliver)) {}

OfficeConversion::~OfficeConversion() {
    // only when the application goes while a conversion runs
    if (process_.state() != QProcess::NotRunning) {
        stop();
        process_.waitForFinished(1000);
    }
}

bool OfficeConversion::takeProfile() {
    QString profiles = QString::fromStdString(Paths::home()) + "/office-profile";
    if (!Paths::ensureFolder(profiles.toStdString())) {
        return false;
    }
    for (int slot = 0; slot < kProfiles; ++slot) {
        auto lock = std::make_unique<QLockFile>(profiles + QStringLiteral("/%1.lock").arg(slot));
        // held as long as the conversion runs, which may be longer than the default
        // thirty seconds; a lock of a process that died is still taken over
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            profileLock_ = std::move(lock);
            profile_ = profiles + '/' + QString::number(slot);
            return writeSafeSettings();
        }
    }
    return false;
}

bool OfficeConversion::writeSafeSettings() const {
    // Macros never run, linked pictures and files are never fetched, links are never
    // updated: the settings of the profile, written before every conversion.
    static const char* const kSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>2</value></prop></item>
</oor:items>
)";
    const std::string user = (profile_ + "/user").toStdString();
    return Paths::ensureFolder(user) &&
           AtomicFile::write(user + "/registrymodifications.xcu", kSettings);
}

void OfficeConversion::run(const QString& program, std::chrono::milliseconds limit) {
    process_.setProgram(program);
    process_.setArguments(
        {"-env:UserInstallation=" + QUrl::fromLocalFile(profile_).toString(QUrl::FullyEncoded),
         "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "--convert-to", "pdf", "--outdir", output_->path(), source_});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own: the office program is a grandchild that a kill of the child alone
    // would leave running. And a network of its own, with nothing in it: a document that
    // links to a picture or a file elsewhere must not tell anyone it was opened, or where.
    // (root may make the namespace directly; another user makes it inside a user namespace
    // of its own.) Where neither is allowed, the profile's settings below still hold.
    process_.setChildProcessModifier([] {
        ::setsid();
        if (::unshare(CLONE_NEWNET) != 0) {
            ::unshare(CLONE_NEWUSER | CLONE_NEWNET);
        }
    });
    connect(&process_, &QProcess::finished, this, &OfficeConversion::finished);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end(OfficeConverter::failed(OfficeConverter::Failure::NoConverter));
        }
    });
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        stop();
    });
    limit_.start(limit);
    process_.start();
}

void OfficeConversion::stop() {
    limit_.stop();
    qint64 pid = process_.processId();
    if (process_.state() != QProcess::NotRunning && pid > 0) {
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        process_.kill();
    }
}

void OfficeConversion::finished(int exitCode, QProcess::ExitStatus status) {
    limit_.stop();
    using Failure = OfficeConverter::Failure;
    if (abandoned_) {
        end(OfficeConverter::failed(Failure::Failed));  // to no one
    } else if (timedOut_) {
        Log::line("文档转换超时: " + source_.toStdString());
        end(OfficeConverter::failed(Failure::TimedOut));
    } else if (status == QProcess::NormalExit && exitCode == 0 && keep()) {
        OfficeConverter::Result result;
        result.pdf = kept_;
        end(result);
    } else {
        Log::line("文档转换失败: " + source_.toStdString() + " (" + std::to_string(exitCode) + ")");
        end(OfficeConverter::failed(Failure::Failed));
    }
}

bool OfficeConversion::keep() {
    QDir output(output_->path());
    QStringList written = output.entryList({"*.pdf"}, QDir::Files);
    if (written.size() != 1) {
        return false;
    }
    QString pdf = output.filePath(written.front());
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.read(5).startsWith("%PDF-")) {
        return false;
    }
    file.close();
    return syncFile(pdf) && std::rename(QFile::encodeName(pdf).constData(),
                                        QFile::encodeName(kept_).constData()) == 0;
}

void OfficeConversion::end(const OfficeConverter::Result& result) {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (!abandoned_) {
        deliver_(result);
    }
    output_.reset();
    profileLock_.reset();
    deleteLater();
}

}  // namespace kelvo
