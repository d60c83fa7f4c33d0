#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beans/BaseBean.h"

namespace kelvo {

// The Digest challenge of the sign-in, read from the "Www-Authenticate" header.
class ResponseHearders : public BaseBean {
  public:
    std::string className() const override { return "ResponseHearders"; }
    const std::vector<BeanField>& fields() const override;
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<ResponseHearders>(); }

    std::optional<std::string> realm;
    std::optional<std::string> qop;
    std::optional<std::string> nonce;
    std::optional<std::string> opaque;
};

}  // namespace kelvo
