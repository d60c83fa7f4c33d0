#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beans/BaseBean.h"

namespace kelvo {

// A recent-upload entry: the file's full path on the service, the upload time in
// milliseconds since 1970, the source ("iPad") and the device's public address.
class Update : public BaseBean {
  public:
    std::string className() const override { return "Update"; }
    const std::vector<BeanField>& fields() const override;
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<Update>(); }

    std::optional<std::string> path;
    std::optional<std::string> utime;
    std::optional<std::string> source;
    std::optional<std::string> ip;
};

}  // namespace kelvo
