#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Value.h"

namespace kelvo {

// One file or folder of the service as a typed object: the nine values of a file record.
// The values are texts, except `size`, kept as delivered (a number or a text), and
// `update`, the recent-upload list of the root folder. An empty value is a null Json or
// an empty text.
class FileInfo {
  public:
    // Copies the nine keys of the record; a missing key leaves its field empty and other
    // keys are not carried. A number standing where a text belongs is kept as its
    // decimal text; any other non-text value leaves the field empty.
    static std::shared_ptr<FileInfo> fromDictNeedRease(const Json& record);
    // A new record with the nine keys in order ("" for an empty md5, size, url or
    // update). A name that is a full path under "/Netdisk/" is split into the bare name
    // and its folder (without a trailing "/").
    Json toDictNeedRease() const;

    // The full remote path: parent and name, with a "/" between them unless the parent
    // already ends with one. Listing records carry the folder with its "/", records split
    // from a full path carry it without; both give the same path. A name that is a full
    // path itself (an attributes answer) is the path.
    std::string fullPath() const { return fullPath(parent_, name_); }
    static std::string fullPath(const std::string& parent, const std::string& name);
    // The folder that holds the record: its parent without a trailing "/".
    std::string folderPath() const;

    // The size as a 64-bit number: a number as it is, a text by its leading decimal
    // digits (as the service may send "1234"), 0 when empty or unreadable.
    int64_t sizeValue() const { return sizeValue(size_); }
    static int64_t sizeValue(const Json& size);
    // The size as text, as written into information files: "" when empty.
    static std::string sizeText(const Json& size);

    const std::string& createTime() const { return createTime_; }
    void setCreateTime(std::string value) { createTime_ = std::move(value); }
    const std::string& md5() const { return md5_; }
    void setMd5(std::string value) { md5_ = std::move(value); }
    const std::string& modifyTime() const { return modifyTime_; }
    void setModifyTime(std::string value) { modifyTime_ = std::move(value); }
    const std::string& name() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }
    const Json& size() const { return size_; }
    void setSize(Json value) { size_ = std::move(value); }
    const std::string& type() const { return type_; }
    void setType(std::string value) { type_ = std::move(value); }
    const std::string& url() const { return url_; }
    void setUrl(std::string value) { url_ = std::move(value); }
    const std::string& parent() const { return parent_; }
    void setParent(std::string value) { parent_ = std::move(value); }
    const Json& update() const { return update_; }
    void setUpdate(Json value) { update_ = std::move(value); }

  private:
    std::string createTime_;
    std::string md5_;
    std::string modifyTime_;
    std::string name_;
    Json size_;
    std::string type_;
    std::string url_;
    std::string parent_;
    Json update_;
};

}  // namespace kelvo
