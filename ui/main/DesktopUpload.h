#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "app/Target.h"
#include "app/Value.h"

class QWidget;

namespace kelvo {

class ProgressHud;

// Files and folders from the desktop (dropped on the folder shown, or chosen with Ctrl+U) put
// into the folder shown, one file after another through the one uploader. A folder goes up
// with everything in it, its sub-folders made on the service. A name the folder holds already
// is settled by the user's choice: replace (the new content goes up under a free name, then
// the old entry is deleted and the new one takes its name, so a failed upload loses nothing;
// a folder takes what is put into it), keep both (the new one gets a free name, "name (1).ext")
// or skip; each choice can be taken for all the names that follow. Inside a folder a symbolic
// link is never followed and a name the service would refuse is not sent; both are skipped
// and said at the end, with every refusal of the service. The overlay shows the file being
// sent and its progress; one upload runs at a time.
class DesktopUpload : public Target {
  public:
    enum class Choice { Replace, KeepBoth, Skip };

    static constexpr const char* kUploading = "正在上传";
    static constexpr const char* kExistsMessage = "目标文件夹中已有同名的项, 要怎么做?";
    // The conflict's buttons, in order: the one choice, then the choice for all.
    static constexpr const char* kSkip = "跳过";
    static constexpr const char* kReplace = "替换";
    static constexpr const char* kKeepBoth = "保留两者";
    static constexpr const char* kSkipAll = "全部跳过";
    static constexpr const char* kReplaceAll = "全部替换";
    static constexpr const char* kKeepBothAll = "全部保留两者";
    static constexpr const char* kBusy = "上一次上传还没有结束";

    struct Tally {
        int sent = 0;
        int skipped = 0;
        int failed = 0;
        // what was skipped or failed, and why: a line each
        std::vector<std::string> notes;
    };
    using Done = std::function<void(const Tally& tally)>;

    // Starts putting the local `paths` into the service's `folder`, whose entries are `shown`;
    // the overlay covers `view`. `done` runs on the main loop when all is over. Null when an
    // upload is running already (it says so).
    static std::shared_ptr<DesktopUpload> start(std::vector<std::string> paths, std::string folder,
                                                std::vector<Json> shown, QWidget* view, Done done);
    // The upload running now, or null.
    static std::shared_ptr<DesktopUpload> running();

    // The text said at the end: the counts, then the notes.
    static QString summary(const Tally& tally);
    // The title of the question about an existing name.
    static QString existsTitle(const std::string& name);

    std::string targetName() const override { return "DesktopUpload"; }

  private:
    struct Step {
        bool folder = false;
        std::string local;
        // the service's folder the entry goes into, and its name there
        std::string into;
        std::string name;
        // the entry the new content takes the place of, or null
        Json replaces;
    };

    DesktopUpload(std::vector<std::string> paths, std::string folder, std::vector<Json> shown,
                  QWidget* view, Done done);
    void install();

    // The paths named, one by one: each becomes steps, after a question where its name exists.
    void planNext();
    void plan(const std::string& local, const std::string& name, bool isFolder,
              std::optional<Choice> choice);
    void planFolder(const std::string& local, const std::string& into);
    void ask(const std::string& local, const std::string& name, bool isFolder);

    void runNext();
    void uploaded(const std::string& status);
    void stepDone();
    void stepFailed(const std::string& why);
    void skip(const std::string& why, const std::string& path);
    void finish();
    void showProgress(double progress);
    bool taken(const std::string& name) const;

    std::vector<std::string> paths_;
    std::size_t nextPath_ = 0;
    std::string folder_;
    std::vector<Json> shown_;
    std::optional<Choice> forAll_;
    std::vector<Step> steps_;
    std::size_t nextStep_ = 0;
    std::size_t files_ = 0;
    std::size_t filesDone_ = 0;
    // the folders of the service that could not be made: what goes into them fails
    std::set<std::string> unmade_;
    std::string sentName_;
    QPointer<QWidget> view_;
    QPointer<ProgressHud> hud_;
    Tally tally_;
    Done done_;
};

}  // namespace kelvo
