#pragma once

#include <memory>
#include <string>

namespace kelvo {

class TerminalPresenter;
class UploadContent;

// One file sent through the one uploader: its steps shown on the progress line, waited for
// with the upload's silence limit, a failure said on standard error.
class SingleUpload {
  public:
    struct Result {
        bool ok = false;
        // the service held the content already: no block was sent
        bool atOnce = false;
        // the wait ran out: the service is not answering
        bool expired = false;
    };

    static Result send(TerminalPresenter& presenter, std::shared_ptr<UploadContent> content,
                       const std::string& name, const std::string& folder);
};

}  // namespace kelvo
