#include "cli/PutRun.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/Paths.h"
#include "app/Target.h"
#include "cli/CliSession.h"
#include "cli/LocalFolder.h"
#include "cli/ProgressLine.h"
#include "cli/WaitLimit.h"
#include "files/FileInfo.h"
#include "files/ListingParser.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadErrorText.h"

namespace kelvo {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
// the service's own words for a taken name
constexpr const char* kSameName = "目标文件夹下面包含同名文件";

// Receives the statuses of one upload.
class PutTarget : public Target {
  public:
    explicit PutTarget(std::string label) : label_(std::move(label)) {
        handle("uploaded:", [this](const Value& value) {
            const std::string& status = value.text();
            statuses.push_back(status);
            // the second status is the start, "0", whatever the share of the first block
            progress.show(label_, status, statuses.size() <= 2);
        });
    }
    std::string targetName() const override { return "kelvo put"; }

    bool ended() const {
        if (statuses.empty()) {
            return false;
        }
        const std::string& last = statuses.back();
        return !ProgressLine::isPercentage(last) && ProgressLine::stepText(last).empty();
    }
    // The server held the content already: the file was created right after the start,
    // with no block and no content check.
    bool atOnce() const {
        return statuses.size() == 4 && statuses[0] == "-1" && statuses[1] == "0" &&
               statuses[2] == "101" && statuses[3] == "success";
    }

    std::vector<std::string> statuses;
    ProgressLine progress;

  private:
    std::string label_;
};

// Bytes that are UTF-8: no stray continuation, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            point = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            point = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            point = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

// The name a folder named on the command line goes up under: its last component, or, for
// ".", ".." and the like, that of the folder it is.
std::string nameOfFolder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::string name = Paths::lastComponent(trimmed);
    if (name == "." || name == ".." || name.empty()) {
        char real[PATH_MAX];
        if (::realpath(trimmed.c_str(), real)) {
            name = Paths::lastComponent(real);
        }
    }
    return name;
}

std::string stemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

PutRun::PutRun(CliSession& session, OnConflict onConflict)
    : session_(session), files_(session), onConflict_(onConflict) {}

std::string PutRun::freeName(const std::string& name,
                             const std::function<bool(const std::string&)>& taken) {
    const std::size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0;
    const std::string stem = extension ? name.substr(0, dot) : name;
    const std::string ext = extension ? name.substr(dot) : "";
    for (int n = 1;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

bool PutRun::serviceAccepts(const std::string& name) {
    if (!Paths::isSafeName(name) || name.size() > kMaxNameBytes) {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return isUtf8(name);
}

bool PutRun::renamable(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || (dot > 0 && Paths::isSafeName(name.substr(0, dot)));
}

PutRun::Into PutRun::filled(const std::string& path, const Json& records) {
    Into into{path, {}};
    for (const auto& record : records) {
        into.records[record.value("name", "")] = record;
    }
    return into;
}

Json PutRun::recordOf(const std::string& name, const char* type, const std::string& folder) {
    return Json{{"name", name}, {"type", type}, {"parent", ListingParser::parentOf(folder)}};
}

void PutRun::skip(const std::string& why, const std::string& path) {
    std::cerr << why << ", 已跳过: " << path << "\n";
    tally_.skipped();
}

void PutRun::fail(bool expired) {
    tally_.failed();
    stopped_ = stopped_ || expired;
}

int PutRun::run(const std::vector<std::string>& paths, const std::string& folder) {
    int refusal = 0;
    std::vector<Given> given;
    for (const auto& path : paths) {
        if (auto checked = check(path, paths.size() == 1, &refusal)) {
            given.push_back(std::move(*checked));
        }
    }
    // one file is the old form: its one result and the exit codes it always had, no summary
    const bool single = paths.size() == 1 && (given.empty() || !given.front().folder);
    if (refusal != 0) {
        return refusal;
    }
    // nothing to send: the service is not asked anything
    if (!given.empty()) {
        // the folder is checked first: the service would refuse an entry only after its blocks
        auto into = files_.lookUp(folder);
        if (!into) {
            return 1;
        }
        if ((*into)->type() != "Directory") {
            std::cerr << "不是文件夹: " << folder << "\n";
            return 1;
        }
        auto records = files_.listing(folder);
        if (!records) {
            return 1;
        }
        Into target = filled(folder, *records);
        for (const auto& item : given) {
            if (stopped_) {
                break;
            }
            if (!item.folder) {
                putFile(
                    item.path, item.name,
                    [&item](std::string* error) { return UploadContent::ofFile(item.path, error); },
                    target);
                continue;
            }
            std::string error;
            auto local = LocalFolder::open(item.path, &error);
            if (!local) {
                std::cerr << error << "\n";
                fail();
                continue;
            }
            putFolder(*local, item.name, target);
        }
    }
    if (!single) {
        std::cout << tally_.summary("上传") << "\n";
    }
    return tally_.exitCode();
}

std::optional<PutRun::Given> PutRun::check(const std::string& path, bool single, int* refusal) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::cerr << "无法读取文件 " << path << ": " << std::strerror(errno) << "\n";
        tally_.failed();
        return std::nullopt;
    }
    Given item{path, Paths::lastComponent(path), S_ISDIR(info.st_mode)};
    if (item.folder) {
        item.name = nameOfFolder(path);
    } else if (!S_ISREG(info.st_mode)) {
        std::cerr << "无法读取文件 " << path << ": not a regular file\n";
        tally_.failed();
        return std::nullopt;
    } else {
        // read once here, so that a put of nothing readable asks the service nothing
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::cerr << "无法读取文件 " << path << ": " << std::strerror(errno) << "\n";
            tally_.failed();
            return std::nullopt;
        }
        ::close(fd);
    }
    if (!serviceAccepts(item.name)) {
        if (single) {
            std::cerr << "名称不合法.\n";
            *refusal = 2;
        } else {
            skip("名称不合法", path);
        }
        return std::nullopt;
    }
    return item;
}

void PutRun::putFile(const std::string& local, const std::string& name, const Opener& open,
                     Into& into) {
    const std::string path = FileUpload::fullPath(into.path, name);
    if (!serviceAccepts(name)) {
        skip("名称不合法", local);
        return;
    }
    std::string as = name;
    bool swap = false;
    std::optional<Json> removeFirst;
    if (into.taken(name)) {
        const Json& existing = into.records[name];
        switch (onConflict_) {
            case OnConflict::Refuse:
                std::cerr << kSameName << ": " << path << "\n";
                fail();
                return;
            case OnConflict::Skip:
                skip("已存在", path);
                return;
            case OnConflict::Rename:
                as = freeName(name, [&into](const std::string& n) { return into.taken(n); });
                break;
            case OnConflict::Replace:
                if (existing.value("type", "") == "Directory") {
                    std::cerr << "同名文件夹不能被文件替换: " << path << "\n";
                    fail();
                    return;
                }
                // sent aside and moved onto the name, so that a failed upload loses nothing;
                // a name a rename cannot reach has its old entry removed first
                if (renamable(name)) {
                    as = freeName(name, [&into](const std::string& n) { return into.taken(n); });
                    swap = true;
                } else {
                    removeFirst = existing;
                }
                break;
        }
    }
    if (!serviceAccepts(as)) {
        std::cerr << "找不到可用的名称: " << path << "\n";
        fail();
        return;
    }
    std::string error;
    auto content = open(&error);
    if (!content) {
        std::cerr << "无法读取文件 " << local << ": " << error << "\n";
        fail();
        return;
    }
    if (removeFirst) {
        if (!files_.remove(*FileInfo::fromDictNeedRease(*removeFirst))) {
            fail(files_.expired());
            return;
        }
        into.records.erase(name);
    }
    const int64_t size = content->size();
    const Sent sent = upload(std::move(content), as, into.path);
    if (!sent.ok) {
        if (removeFirst) {
            std::cerr << "原文件已删除: " << path << "\n";
        }
        fail();
        return;
    }
    into.records[as] = recordOf(as, "File", into.path);
    if (swap && !swapIn(as, name, into)) {
        fail(files_.expired());
        return;
    }
    if (sent.atOnce) {
        std::cout << "服务上已有此内容, 已秒传\n";
    }
    std::cout << "已上传 " << FileUpload::fullPath(into.path, swap ? name : as) << "\n";
    tally_.moved(size);
}

bool PutRun::swapIn(const std::string& sent, const std::string& name, Into& into) {
    const std::string sentPath = FileUpload::fullPath(into.path, sent);
    if (!files_.remove(*FileInfo::fromDictNeedRease(into.records[name]))) {
        std::cerr << "无法删除原文件 " << FileUpload::fullPath(into.path, name) << ", 新内容在 "
                  << sentPath << "\n";
        return false;
    }
    into.records.erase(name);
    if (!files_.renameTo(*FileInfo::fromDictNeedRease(into.records[sent]), stemOf(name))) {
        std::cerr << "新内容在 " << sentPath << ", 未能改名为 " << name << "\n";
        return false;
    }
    into.records.erase(sent);
    into.records[name] = recordOf(name, "File", into.path);
    return true;
}

void PutRun::putFolder(LocalFolder& local, const std::string& name, Into& into) {
    // what cannot be read here makes nothing on the service
    std::string error;
    auto entries = local.entries(&error);
    if (!entries) {
        std::cerr << error << "\n";
        fail();
        return;
    }
    auto child = folderFor(local.path(), name, into);
    if (!child) {
        return;
    }
    for (const auto& entry : *entries) {
        if (stopped_) {
            return;
        }
        const std::string path = local.pathOf(entry.name);
        switch (entry.kind) {
            case LocalFolder::Kind::Link:
                skip("符号链接", path);
                break;
            case LocalFolder::Kind::Other:
                skip("不是普通文件", path);
                break;
            case LocalFolder::Kind::File:
                putFile(
                    path, entry.name,
                    [&local, &entry](std::string* why) -> std::shared_ptr<UploadContent> {
                        const int fd = local.openFile(entry.name, why);
                        return fd < 0 ? nullptr : UploadContent::ofDescriptor(fd, why);
                    },
                    *child);
                break;
            case LocalFolder::Kind::Folder: {
                if (!serviceAccepts(entry.name)) {
                    skip("名称不合法", path);
                    break;
                }
                auto sub = local.folder(entry.name, false, &error);
                if (!sub) {
                    std::cerr << error << "\n";
                    fail();
                    break;
                }
                putFolder(*sub, entry.name, *child);
                break;
            }
        }
    }
}

std::optional<PutRun::Into> PutRun::folderFor(const std::string& local, const std::string& name,
                                              Into& into) {
    std::string path = FileUpload::fullPath(into.path, name);
    std::string as = name;
    if (into.taken(name)) {
        const Json& existing = into.records[name];
        if (existing.value("type", "") == "Directory") {
            // a folder that is there takes what is put into it
            auto records = files_.listing(path);
            if (!records) {
                fail(files_.expired());
                return std::nullopt;
            }
            return filled(path, *records);
        }
        switch (onConflict_) {
            case OnConflict::Refuse:
                std::cerr << kSameName << ": " << path << "\n";
                fail();
                return std::nullopt;
            case OnConflict::Skip:
                skip("已存在", path);
                return std::nullopt;
            case OnConflict::Rename:
                as = freeName(name, [&into](const std::string& n) { return into.taken(n); });
                break;
            case OnConflict::Replace:
                // a file stands where the folder goes: it goes first
                if (!files_.remove(*FileInfo::fromDictNeedRease(existing))) {
                    fail(files_.expired());
                    return std::nullopt;
                }
                into.records.erase(name);
                break;
        }
    }
    path = FileUpload::fullPath(into.path, as);
    if (!serviceAccepts(as)) {
        std::cerr << "找不到可用的名称: " << local << "\n";
        fail();
        return std::nullopt;
    }
    if (!files_.makeFolder(path)) {
        fail(files_.expired());
        return std::nullopt;
    }
    std::cout << "已新建 " << path << "\n";
    into.records[as] = recordOf(as, "Directory", into.path);
    return Into{path, {}};
}

PutRun::Sent PutRun::upload(std::shared_ptr<UploadContent> content, const std::string& name,
                            const std::string& folder) {
    const std::string path = FileUpload::fullPath(folder, name);
    auto target = std::make_shared<PutTarget>(name);
    const auto limit =
        WaitLimit::silence("上传 " + path, WaitLimit::kUploadSilenceSeconds, content->size());
    FileUpload::upload(target)->uploadContent(std::move(content), name, folder, "uploaded");
    const auto ending =
        limit.serve(session_.presenter(),
                    {[&target] { return target->ended(); },
                     [&target] { return static_cast<int64_t>(target->statuses.size()); }});
    target->progress.end();
    if (!ending.done) {
        FileUpload::upload(nullptr)->cancel();
        stopped_ = stopped_ || ending.expired;
        std::cerr << "未能上传 " << path << "\n";
        return {};
    }
    const std::string& last = target->statuses.back();
    if (last != "success") {
        std::cerr << UploadErrorText::unescape(last) << " (" << path << ")\n";
        return {};
    }
    return {true, target->atOnce()};
}

}  // namespace kelvo
