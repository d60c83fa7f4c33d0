#pragma once

class QThreadPool;

namespace kelvo {

// The threads that decode and scale pictures for the screens. They are not Qt's global
// pool: the raster painter splits its own work (tiling a pattern, say) over that pool and
// waits for it on the main thread, so a decode holding it would stall the window's paints.
class PictureWorkers {
  public:
    static QThreadPool* pool();
};

}  // namespace kelvo
