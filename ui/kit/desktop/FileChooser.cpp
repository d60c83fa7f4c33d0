#include "ui/kit/desktop/FileChooser.h"

#include <QFileDialog>

namespace kelvo {

namespace {

FileChooser::Answer& answer() {
    static FileChooser::Answer given;
    return given;
}

}  // namespace

std::vector<std::string> FileChooser::chooseFiles(const QString& title) {
    if (answer()) {
        return answer()(false);
    }
    std::vector<std::string> paths;
    // no parent: the dialog is a window of the desktop's, not a part of the scaled device
    for (const QString& chosen : QFileDialog::getOpenFileNames(nullptr, title)) {
        paths.push_back(chosen.toStdString());
    }
    return paths;
}

std::vector<std::string> FileChooser::chooseFolder(const QString& title) {
    if (answer()) {
        return answer()(true);
    }
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, title);
    if (chosen.isEmpty()) {
        return {};
    }
    return {chosen.toStdString()};
}

void FileChooser::answerWith(Answer given) {
    answer() = std::move(given);
}

}  // namespace kelvo
