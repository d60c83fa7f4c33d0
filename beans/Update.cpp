/*
 * Lists the four upload-entry fields as text members in one static table, built on first call and
 * shared by every Update.
 */
#include "beans/Update.h"

namespace kelvo {

const std::vector<BeanField>& Update::fields() const {
    static const std::vector<BeanField> table = {
        BeanField::text("path", &Update::path),
        BeanField::text("utime", &Update::utime),
        BeanField::text("source", &Update::source),
        BeanField::text("ip", &Update::ip),
    };
    return table;
}

}  // namespace kelvo
