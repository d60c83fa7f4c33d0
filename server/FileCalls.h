#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "server/FileTree.h"
#include "server/RestApi.h"
#include "server/ServerContext.h"

namespace kelvo::server {

// The folder calls of the REST endpoint: listing, attributes, delete, move, attribute
// writes and creation (of folders, and of the file entries that uploads end with).
class FileCalls {
  public:
    static constexpr std::size_t kMaxFilesPerCall = 1000;

    explicit FileCalls(ServerContext& ctx) : ctx_(ctx) {}
    void addTo(RestApi& api);

    // The answer record of an entry with the fields asked for ("name" and "type" always);
    // "name" is the bare name for a listing, the full path for an attributes answer.
    // `session` is the handle the entry's address carries (ServerContext::sessionHandle).
    nlohmann::json record(const RestApi::Call& call, const std::string& session,
                          const FileTree::Entry& entry, const std::vector<std::string>& fields,
                          bool fullName) const;

  private:
    nlohmann::json lsdir(const RestApi::Call& call);
    nlohmann::json getattr(const RestApi::Call& call);
    nlohmann::json rmfile(const RestApi::Call& call);
    nlohmann::json movefile(const RestApi::Call& call);
    nlohmann::json setattr(const RestApi::Call& call);
    nlohmann::json mkfile(const RestApi::Call& call);
    // `used` is the account's space in use, grown by the file when it is made.
    std::string makeFileEntry(long long userId, const std::string& path, const nlohmann::json& item,
                              long long& used);

    static std::optional<std::vector<std::string>> fieldsOf(const RestApi::Call& call,
                                                            std::string* error);
    // The "files" parameter as a list of paths (each canonical), or none with `error` set.
    static std::optional<std::vector<std::string>> pathsOf(const RestApi::Call& call,
                                                           std::string* error);

    ServerContext& ctx_;
};

}  // namespace kelvo::server
