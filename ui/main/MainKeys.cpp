#include "ui/main/MainKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

#include "ui/kit/views/AlertView.h"

namespace kelvo {

void MainKeys::install(QWidget* view, Actions actions) {
    auto bind = [view, inFront = actions.inFront](const QKeySequence& keys,
                                                  std::function<void()> act) {
        auto* shortcut = new QShortcut(keys, view);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, [inFront, act] {
            if ((!inFront || inFront()) && AlertView::top() == nullptr && act) {
                act();
            }
        });
    };
    bind(QKeySequence(Qt::Key_F5), actions.refresh);
    bind(QKeySequence(Qt::Key_Backspace), actions.up);
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), actions.newFolder);
    bind(QKeySequence(Qt::Key_F1), [] { showHelp(); });
}

QString MainKeys::helpText() {
    const QStringList lines = {
        "F5\t刷新当前文件夹",
        "Backspace\t返回上一级文件夹",
        "Ctrl+N\t新建文件夹",
        "← →\t查看器中的上一页、下一页",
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
    if (AlertView::top() != nullptr) {
        return;
    }
    auto* alert = new AlertView(kHelpTitle, helpText(), {kClose}, {});
    alert->show();
}

}  // namespace kelvo
