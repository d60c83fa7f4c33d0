#pragma once

#include <optional>
#include <set>
#include <string>

#include "app/Value.h"
#include "cli/FileCommands.h"
#include "cli/TransferTally.h"

namespace kelvo {

class CliSession;
class LocalFolder;
class TransferCommands;

// One kelvo get -r: a folder of the service with everything in it. Each file is fetched as
// kelvo get fetches one, into the document folder and resuming what an earlier attempt
// left. With a target folder the service's folder is made again inside it, sub-folders and
// all, and each file copied to its place; nothing is reached through a symbolic link there,
// and a name that is not one safe folder entry becomes no path. Without one the files stay
// in the document folder, which holds one file per name: a second file of a name already
// fetched fails and asks for a target folder.
class FolderGet {
  public:
    FolderGet(CliSession& session, TransferCommands& transfers);

    // `folder`: the service's path of the folder. Returns the exit code.
    int run(const std::string& folder, const std::optional<std::string>& to);

  private:
    void getFolder(const std::string& remote, LocalFolder* local);
    void getFile(const Json& record, const std::string& remote, LocalFolder* local);
    void fail(bool expired);

    FileCommands files_;
    TransferCommands& transfers_;
    TransferTally tally_;
    // the names fetched so far, when the files stay in the document folder
    std::set<std::string> fetched_;
    // a wait ran out: the service is not answering, and the rest is not tried
    bool stopped_ = false;
};

}  // namespace kelvo
