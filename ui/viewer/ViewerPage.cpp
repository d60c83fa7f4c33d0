/*
 * Stores a page's kind and path; the base layoutForSize only resizes, and fileName takes the text
 * after the last slash.
 */
#include "ui/viewer/ViewerPage.h"

namespace kelvo {

ViewerPage::ViewerPage(Kind kind, const QString& path, QSize size, QWidget* parent)
    : QWidget(parent), kind_(kind), path_(path) {
    resize(size);
}

QString ViewerPage::fileName() const {
    int slash = path_.lastIndexOf('/');
    // "/a/b.png" gives "b.png"; a path without a slash is returned whole.
    return slash < 0 ? path_ : path_.mid(slash + 1);
}

void ViewerPage::layoutForSize(QSize size, int /*orientation*/) {
    resize(size);
}

}  // namespace kelvo
