#pragma once

#include <memory>
#include <string>

#include "service/HttpClient.h"
#include "service/Signer.h"
#include "transfer/UploadRange.h"

namespace kelvo {

class UploadContent;

// The multipart body of one block sent to "/up/up_blk": every form field as a text part,
// then the block's bytes as the part "file", then the closing line. Each block gets a fresh
// boundary id, so no two blocks of an upload share one.
class UploadForm {
  public:
    // "7b" and the last 10 characters of a new UUID without its "-": 12 characters.
    static std::string newBoundaryId();
    // "multipart/form-data; boundary=----------<id>"
    static std::string contentType(const std::string& id);
    // The body with D = "------------<id>" and CRLF line ends, the fields in the order given.
    static std::string body(const std::string& id, const CallParams& fields,
                            const std::string& fileName, std::string_view bytes);
    // The same body with the range of the content as the file's bytes, read piece by piece
    // while it is sent: a block of any size the server asks for costs no more memory than a
    // small one.
    static std::shared_ptr<const HttpBodySource> streamed(
        const std::string& id, const CallParams& fields, const std::string& fileName,
        std::shared_ptr<const UploadContent> content, const UploadRange& range);
    // The file name as it stands between the quotes of "filename=": a quote or a line
    // break would end the header early, so they are written as percent escapes.
    static std::string quotedName(const std::string& fileName);

  private:
    // What stands before the file's bytes, and after them.
    static std::string head(const std::string& id, const CallParams& fields,
                            const std::string& fileName, std::size_t reserve);
    static std::string tail(const std::string& id);
};

}  // namespace kelvo
