#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Value.h"
#include "cli/FileCommands.h"
#include "cli/TransferTally.h"

namespace kelvo {

class CliSession;
class LocalFolder;
class UploadContent;

// One kelvo put: local files and folders into a folder of the service, one file after
// another through the one uploader. A folder goes up with everything in it, its sub-folders
// made on the service; a folder the service has already takes what is put into it. A name
// that the target folder holds already is settled by the conflict rule. Inside a folder a
// symbolic link is never followed, and a name the service would refuse is not sent: both
// are said and skipped, and so is anything that is neither a file nor a folder. A file that
// cannot be read is said and counts as failed; the others go on.
class PutRun {
  public:
    enum class OnConflict {
        Refuse,   // the name's entry stays and the file fails, as the service itself refuses it
        Replace,  // the new content takes the name (a folder is never replaced by a file)
        Rename,   // both stay: the new one gets a free name, "name (1).ext"
        Skip,     // the entry stays and the file is skipped
    };

    PutRun(CliSession& session, OnConflict onConflict);

    // Puts the local paths (a link named here is followed: the user chose it) into the
    // service's folder. A single file says its one result as a put always has; anything more
    // ends with the summary. Returns the exit code.
    int run(const std::vector<std::string>& paths, const std::string& folder);

  private:
    // A folder of the service being filled: its path and its entries by name.
    struct Into {
        std::string path;
        std::map<std::string, Json> records;
        bool taken(const std::string& name) const { return records.count(name) > 0; }
        // A name beside `name` that no entry has (RemoteName::freeName).
        std::string freeName(const std::string& name) const;
    };
    // Opens the content of a file about to be sent; none with the reason.
    using Opener = std::function<std::shared_ptr<UploadContent>(std::string* error)>;
    // What a path named on the command line is, checked before the service is asked anything.
    struct Given {
        std::string path;
        std::string name;
        bool folder = false;
    };
    // None for a path that is not sent (said and counted); an unacceptable name of a single
    // file sets `refusal` to the exit code it always had.
    std::optional<Given> check(const std::string& path, bool single, int* refusal);

    void putFile(const std::string& local, const std::string& name, const Opener& open, Into& into);
    void putFolder(LocalFolder& local, const std::string& name, Into& into);
    // The folder `name` in `into`, made (or freed and made) as the conflict rule says; none
    // when it is skipped or failed (already said and counted).
    std::optional<Into> folderFor(const std::string& local, const std::string& name, Into& into);
    // Moves what was sent under `sent` onto `name`, whose old entry goes first.
    bool swapIn(const std::string& sent, const std::string& name, Into& into);

    void skip(const std::string& why, const std::string& path);
    // `expired`: the service did not answer in time, and the rest is not tried.
    void fail(bool expired = false);
    // The folder at `path` with the records of its listing.
    static Into filled(const std::string& path, const Json& records);
    static Json recordOf(const std::string& name, const char* type, const std::string& folder);

    CliSession& session_;
    FileCommands files_;
    OnConflict onConflict_;
    TransferTally tally_;
    // a wait ran out: the service is not answering, and the rest is not tried
    bool stopped_ = false;
};

}  // namespace kelvo
