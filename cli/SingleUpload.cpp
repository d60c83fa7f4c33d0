/*
 * Sends one upload and waits for it. A PutTarget records each "uploaded:" status and drives the
 * progress line, and FileUpload starts the upload. WaitLimit::serve then waits until the last
 * status is neither a percentage nor a step, and is also given the count of statuses. The outcome
 * is read from the recorded statuses.
 */
#include "cli/SingleUpload.h"

#include <iostream>
#include <vector>

#include "app/Target.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalPresenter.h"
#include "cli/WaitLimit.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadErrorText.h"

namespace kelvo {

namespace {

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
        // With no status yet, the upload is still running.
        if (statuses.empty()) {
            return false;
        }
        const std::string& last = statuses.back();
        // "success" or an error text ends the upload; "57" or "101" does not.
        return !ProgressLine::isPercentage(last) && ProgressLine::stepText(last).empty();
    }
    // The server held the content already: the file was created right after the start,
    // with no block and no content check.
    bool atOnce() const {
        // Exactly these four statuses in this order count; a percentage anywhere among them means
        // blocks were sent.
        return statuses.size() == 4 && statuses[0] == "-1" && statuses[1] == "0" &&
               statuses[2] == "101" && statuses[3] == "success";
    }

    std::vector<std::string> statuses;
    ProgressLine progress;

  private:
    std::string label_;
};

}  // namespace

SingleUpload::Result SingleUpload::send(TerminalPresenter& presenter,
                                        std::shared_ptr<UploadContent> content,
                                        const std::string& name, const std::string& folder) {
    const std::string path = FileUpload::fullPath(folder, name);
    auto target = std::make_shared<PutTarget>(name);
    const auto limit =
        WaitLimit::silence("上传 " + path, WaitLimit::kUploadSilenceSeconds, content->size());
    FileUpload::upload(target)->uploadContent(std::move(content), name, folder, "uploaded");
    const auto ending = limit.serve(
        presenter, {[&target] { return target->ended(); },
                    [&target] { return static_cast<int64_t>(target->statuses.size()); }});
    // The progress line is cleared before any message, so messages start on a clean line.
    target->progress.end();
    if (!ending.done) {
        // When the wait ends without a final status, the upload is cancelled; expired is passed
        // back so PutRun stops the run.
        FileUpload::upload(nullptr)->cancel();
        std::cerr << "未能上传 " << path << "\n";
        return {false, false, ending.expired};
    }
    const std::string& last = target->statuses.back();
    // Any other final status is the service's error text, unescaped for display, and a
    // default-built Result is returned.
    if (last != "success") {
        std::cerr << UploadErrorText::unescape(last) << " (" << path << ")\n";
        return {};
    }
    return {true, target->atOnce(), false};
}

}  // namespace kelvo
