#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include "ui/kit/desktop/DesktopEntry.h"
#include "ui/kit/views/Popover.h"

class QWidget;

namespace kelvo {

// The open-with answer for a file: a popover from an anchor that lists the applications
// OpenWith finds for it, the default first (a tap opens the file in that one and closes
// the menu), or, when none takes the file, the popover with the text
// "没有可供打开的应用程序" (300 × 80, a bold white 18-point label at (0, 0, 300, 100)).
class OpenWithMenu : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWidth = 300;
    static constexpr int kRowHeight = 44;
    // More applications than this scroll.
    static constexpr int kVisibleRows = 6;
    static constexpr int kNoApplicationHeight = 80;
    // The row of application i carries the tag kFirstRowTag + i; the text, kTextTag.
    static constexpr int kFirstRowTag = 1;
    static constexpr int kTextTag = 100;

    explicit OpenWithMenu(QObject* parent = nullptr);
    ~OpenWithMenu() override;

    // True when the application menu was presented, false when the no-application popover
    // was. `anchor` is in `view`'s coordinates.
    bool present(const QString& file, const QRect& anchor, QWidget* view,
                 Popover::ArrowDirection arrow, bool animated = true);
    void dismiss(bool animated);

    // Of the last presentation.
    const QString& file() const { return file_; }
    const QList<DesktopEntry>& applications() const { return applications_; }
    Popover* popover() const { return popover_.get(); }
    QWidget* content() const { return content_.get(); }

  private:
    void buildMenu();
    void buildNoApplication();
    void open(int index);

    QString file_;
    QList<DesktopEntry> applications_;
    std::unique_ptr<QWidget> content_;
    std::unique_ptr<Popover> popover_;
};

}  // namespace kelvo
