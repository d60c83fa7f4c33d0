#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QMimeData;
class QWidget;

namespace kelvo {

// Files and folders dragged from a file manager onto a view: the view takes the drag while
// `accepts` says it may (a folder is shown, nothing covers it) and the drag carries local
// files, and hands their paths to `dropped`. Anything else dragged over it is refused.
class UploadDrop : public QObject {
  public:
    using Accepts = std::function<bool()>;
    using Dropped = std::function<void(std::vector<std::string> paths)>;

    // Installs itself on `view`, which it lives as long as.
    UploadDrop(QWidget* view, Accepts accepts, Dropped dropped);

    // The local paths a drag carries; none when it carries anything that is not a local file.
    static std::vector<std::string> localPaths(const QMimeData* data);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* view_;
    Accepts accepts_;
    Dropped dropped_;
};

}  // namespace kelvo
