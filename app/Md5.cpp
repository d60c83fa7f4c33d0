/*
 * Computes MD5 through OpenSSL's EVP interface, keeping the context in a State behind a pointer so
 * the header needs no OpenSSL types. update feeds bytes, and hexDigest finishes, writes the
 * lowercase hex text and re-initialises the context for the next digest. of and ofFile each build
 * a fresh Md5, for a string or for a file read in 1 MiB chunks.
 */
#include "app/Md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace kelvo {

namespace {
// large reads keep the digest at the disk's or the hash's speed, whichever is lower
constexpr std::size_t kFileChunkBytes = 1 << 20;
}  // namespace

struct Md5::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Md5::Md5() : state_(new State) {
    EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr);
}

Md5::~Md5() {
    delete state_;
}

void Md5::update(const void* data, std::size_t size) {
    // A zero-length update is skipped, so `data` may be null then.
    if (size > 0) {
        EVP_DigestUpdate(state_->context, data, size);
    }
}

std::string Md5::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    // Re-initialising right away lets the same object digest a new input.
    EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0x3f gives "3f", and the 16-byte MD5 gives 32 digits.
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

std::string Md5::of(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.hexDigest();
}

std::optional<std::string> Md5::ofFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buffer(new char[kFileChunkBytes]);
    Md5 md5;
    for (;;) {
        // A read interrupted by a signal is retried; any other error closes the file and yields
        // none, and a read of 0 bytes is the end of the file.
        ssize_t got = ::read(fd, buffer.get(), kFileChunkBytes);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        md5.update(buffer.get(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return md5.hexDigest();
}

bool Md5::isDigest(std::string_view text) {
    constexpr std::size_t kDigits = 32;
    if (text.size() != kDigits) {
        return false;
    }
    for (char c : text) {
        // Both cases pass here, although hexDigest itself writes only lowercase.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvo
