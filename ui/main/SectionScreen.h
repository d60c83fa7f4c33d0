#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace kelvo {

class FileViewController;
class FolderBrowser;
class Target;

// What a section of the main screen draws with: the screen itself (the target of
// callbacks and the busy overlay), its view (the elements of MyKelvoLayout are found in
// it), the selected section and orientation, the viewer, and the folder browser that
// opens files (FileActions::beforeDownloadFile, FolderBrowser::reloadFileBefore).
struct SectionScreen {
    std::weak_ptr<Target> target;
    QWidget* view = nullptr;
    std::function<int()> section;      // currentBtn
    std::function<int()> orientation;  // current
    std::function<std::shared_ptr<FileViewController>()> viewer;
    std::function<FolderBrowser*()> browser;
};

}  // namespace kelvo
