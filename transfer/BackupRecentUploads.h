#pragma once

#include <memory>
#include <vector>

#include "app/Value.h"

namespace kelvo {

class Update;

// The recent uploads written back to the service after a backup run: the root folder's
// "update" entries followed by the uploader's records, the oldest dropped until at most 20
// remain; when the root has no "update" value, the uploader's records as they are.
class BackupRecentUploads {
  public:
    static constexpr std::size_t kKept = 20;

    // A record of the uploader that the root's list already holds (same path and time, as
    // after an earlier run of this process) is not added a second time.
    static std::vector<std::shared_ptr<Update>> merge(
        const Json& update, const std::vector<std::shared_ptr<Update>>& recentlyFiles);
};

}  // namespace kelvo
