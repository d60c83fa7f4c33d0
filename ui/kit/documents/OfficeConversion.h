#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/kit/documents/OfficeConverter.h"

namespace kelvo {

// One run of LibreOffice for OfficeConverter: the process (in a process group of its own,
// so a kill reaches the office program it starts), its profile, its time limit and its
// output folder beside the kept copy. Lives on the main loop from start() until the process
// has ended, and deletes itself then.
class OfficeConversion : public QObject {
    Q_OBJECT
  public:
    using Deliver = std::function<void(const OfficeConverter::Result&)>;

    // `deliver` gets the one result (it posts it), unless `context` went first.
    static void start(const QString& program, const QString& source, const QString& kept,
                      std::chrono::milliseconds limit, QObject* context, Deliver deliver);

  private:
    OfficeConversion(const QString& source, const QString& kept, Deliver deliver);
    ~OfficeConversion() override;
    bool takeProfile();
    bool writeSafeSettings() const;
    void run(const QString& program, std::chrono::milliseconds limit);
    void finished(int exitCode, QProcess::ExitStatus status);
    // moves the PDF the office program wrote to the kept copy's place
    bool keep();
    void stop();
    void end(const OfficeConverter::Result& result);

    QString source_;
    QString kept_;
    Deliver deliver_;
    QProcess process_;
    QTimer limit_;
    std::unique_ptr<QTemporaryDir> output_;
    std::unique_ptr<QLockFile> profileLock_;
    QString profile_;
    bool timedOut_ = false;
    bool abandoned_ = false;
    bool ended_ = false;
};

}  // namespace kelvo
