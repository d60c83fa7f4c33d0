/*
 * The main screen's keys take two paths. An application-wide event filter handles the selection
 * keys (arrows, Enter, Delete, F2) and must beat any shortcut. Window shortcuts on the view handle
 * the rest. Both act only when the screen reports itself in front and no alert is up, and the
 * filter also refuses keys meant for text fields or for other windows.
 */
#include "ui/main/MainKeys.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include "ui/kit/views/AlertView.h"

namespace kelvo {

namespace {

// The keys that have their meaning only where no field takes them: read before any shortcut
// (the viewer's arrows wait behind the screen) and handed to the screen while it is in front.
class SelectionKeys : public QObject {
  public:
    SelectionKeys(QWidget* view, MainKeys::Actions actions)
        : QObject(view), view_(view), actions_(std::move(actions)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        std::function<void()> act = actionFor(key);
        // When inFront is missing, the screen counts as not in front here, so the selection keys
        // never act without it; returning false passes the event on untouched.
        if (!act || !reaches(watched) || !(actions_.inFront && actions_.inFront()) ||
            AlertView::top() != nullptr) {
            return false;
        }
        // Accepting the override claims the key, and the key press that follows comes back through
        // this same filter and runs the action.
        if (type == QEvent::ShortcutOverride) {
            // the key comes as a key press, not as another screen's shortcut
            event->accept();
            return true;
        }
        act();
        return true;
    }

  private:
    std::function<void()> actionFor(const QKeyEvent* event) const {
        // Any modifier other than keypad or Shift ends the match, so Ctrl+Left stays free for
        // other shortcuts while arrows on the numeric keypad, which carry the keypad modifier,
        // still move.
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
            return {};
        }
        const int key = event->key();
        switch (key) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // The key is bound into the call so that one move handler serves all four arrows;
                // with no move handler the arrows do nothing.
                return actions_.move ? [move = actions_.move, key] { move(key); }
                                     : std::function<void()>();
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return actions_.open;
            case Qt::Key_Delete:
                return actions_.remove;
            case Qt::Key_F2:
                return actions_.rename;
            default:
                return {};
        }
    }

    // Keys typed into a field are the field's; those of another window are not the screen's.
    bool reaches(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget)) {
            return false;
        }
        QWidget* device = view_->window();
        if (widget == device || device->isAncestorOf(widget)) {
            return true;
        }
        // the desktop frame's surface, when nothing inside has the focus
        auto* frame = qobject_cast<QGraphicsView*>(widget);
        // A key may reach the graphics view's viewport rather than the view itself, so its parent
        // is tried too; it counts when the device window sits in that view's scene through a
        // proxy.
        if (!frame && widget->parentWidget()) {
            frame = qobject_cast<QGraphicsView*>(widget->parentWidget());
        }
        return frame && frame->scene() && device->graphicsProxyWidget() &&
               device->graphicsProxyWidget()->scene() == frame->scene();
    }

    QWidget* view_;
    MainKeys::Actions actions_;
};

}  // namespace

void MainKeys::install(QWidget* view, Actions actions) {
    // The filter is parented to the view, so it is deleted with the view and then leaves the
    // application's filters.
    qApp->installEventFilter(new SelectionKeys(view, actions));
    auto bind = [view, inFront = actions.inFront](const QKeySequence& keys,
                                                  std::function<void()> act) {
        auto* shortcut = new QShortcut(keys, view);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, [inFront, act] {
            // Unlike in the filter, a missing inFront counts as in front here; a shortcut bound to
            // an empty action is still made but does nothing.
            if ((!inFront || inFront()) && AlertView::top() == nullptr && act) {
                act();
            }
        });
    };
    bind(QKeySequence(Qt::Key_F5), actions.refresh);
    bind(QKeySequence(Qt::Key_Backspace), actions.up);
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), actions.newFolder);
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), actions.filter);
    bind(QKeySequence(Qt::CTRL | Qt::Key_U), actions.upload);
    bind(QKeySequence(Qt::Key_F1), [] { showHelp(); });
}

QString MainKeys::helpText() {
    const QStringList lines = {
        "F5\t刷新当前文件夹",
        "Backspace\t返回上一级文件夹",
        "Ctrl+N\t新建文件夹",
        "← → ↑ ↓\t在文件夹中选择",
        "Enter\t打开选中的文件或文件夹",
        "Delete\t删除选中的项 (先确认)",
        "F2\t重命名选中的项",
        "Ctrl+F\t按名称筛选当前文件夹, Esc 清除",
        "Ctrl+U\t上传文件到当前文件夹 (也可以把文件和文件夹拖到窗口里)",
        "← →\t查看器中的上一页、下一页",
        "+ − 0\t查看器中放大、缩小、适合页面",
        "Esc\t关闭查看器",
        "Enter / Esc\t确认 / 取消提示框",
        "Tab, Enter\t登录页: 下一项; 填好账号和密码后登录",
        "Ctrl+1 … Ctrl+4\t旋转设备",
        "Ctrl+←  Ctrl+→\t向左或向右旋转",
        "F1\t显示本页",
    };
    return lines.join('\n');
}

void MainKeys::showHelp() {
    // The help page is not stacked over an alert that is already showing, including an earlier
    // help page.
    if (AlertView::top() != nullptr) {
        return;
    }
    auto* alert = new AlertView(kHelpTitle, helpText(), {kClose}, {});
    alert->show();
}

}  // namespace kelvo
