#pragma once

#include <functional>

#include <QObject>

namespace kelvo {

// Runs a function after every move or resize of the widgets it is installed on as an
// event filter: a scrolling view's content moves with every scroll, and the view resizes
// with the screen. A grid lays out the cells in view from it.
class GeometryWatch : public QObject {
  public:
    explicit GeometryWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
    // The function runs no more, though the filter may still be installed.
    void stop() { changed_ = nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> changed_;
};

}  // namespace kelvo
