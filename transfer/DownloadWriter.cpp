/*
 * Each accessor builds its thread once in a function-local static, after calling RunLoop::main().
 * The loop is then constructed first and destroyed after the thread.
 */
#include "transfer/DownloadWriter.h"

#include "app/RunLoop.h"

namespace kelvo {

std::shared_ptr<DownloadWriter> DownloadWriter::shared() {
    static std::shared_ptr<DownloadWriter> writer = [] {
        RunLoop::main();
        return std::make_shared<DownloadWriter>("kelvo-writer");
    }();
    return writer;
}

std::shared_ptr<DownloadWriter> DownloadWriter::hasher() {
    static std::shared_ptr<DownloadWriter> hasher = [] {
        RunLoop::main();
        return std::make_shared<DownloadWriter>("kelvo-hasher");
    }();
    return hasher;
}

}  // namespace kelvo
