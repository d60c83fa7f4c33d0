/*
 * Names the four Digest challenge fields, each read as text into its member, in one static table
 * built on first call and shared by every instance.
 */
#include "beans/ResponseHearders.h"

namespace kelvo {

const std::vector<BeanField>& ResponseHearders::fields() const {
    static const std::vector<BeanField> table = {
        BeanField::text("realm", &ResponseHearders::realm),
        BeanField::text("qop", &ResponseHearders::qop),
        BeanField::text("nonce", &ResponseHearders::nonce),
        BeanField::text("opaque", &ResponseHearders::opaque),
    };
    return table;
}

}  // namespace kelvo
