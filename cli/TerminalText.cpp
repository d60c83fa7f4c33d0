/*
 * Escapes terminal control bytes by putting a filtering buffer in front of a stream's own. Guard
 * installs an EscapingBuffer and restores the original buffer when it goes. escaped runs a string
 * through a guarded string stream. control hands the program's own sequences straight to the
 * wrapped buffer, past the filter.
 */
#include "cli/TerminalText.h"

#include <cstdio>
#include <ostream>
#include <sstream>

namespace kelvo {

namespace {

bool isControl(unsigned char c) {
    // Line feed and tab stay as they are so text keeps its layout; DEL is escaped along with the
    // C0 controls.
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f;
}

std::string hex(const char* form, unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, form, c);
    return text;
}

// Escapes as it passes bytes on. A lead byte 0xC2 is held until the next byte shows whether
// the pair is a C1 control.
class EscapingBuffer : public std::streambuf {
  public:
    explicit EscapingBuffer(std::streambuf* out) : out_(out) {}
    ~EscapingBuffer() override { sync(); }

    void passThrough(std::string_view text) {
        release();
        write(text);
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        put(static_cast<unsigned char>(traits_type::to_char_type(c)));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) {
            put(static_cast<unsigned char>(s[i]));
        }
        return n;
    }
    int sync() override {
        release();
        return out_->pubsync();
    }

  private:
    void write(std::string_view text) { out_->sputn(text.data(), std::streamsize(text.size())); }
    // the held lead byte turned out to start an ordinary character
    void release() {
        if (held_) {
            out_->sputc(static_cast<char>(0xc2));
            held_ = false;
        }
    }
    void put(unsigned char c) {
        if (held_ && c >= 0x80 && c <= 0x9f) {
            held_ = false;
            write(hex("\\u00%02x", c));
            return;
        }
        // Any other follower means the held 0xC2 began an ordinary character, so it goes out first
        // to keep the byte order.
        release();
        if (c == 0xc2) {
            held_ = true;
        } else if (isControl(c)) {
            write(hex("\\x%02x", c));
        } else {
            out_->sputc(static_cast<char>(c));
        }
    }

    std::streambuf* out_;
    bool held_ = false;
};

}  // namespace

std::string TerminalText::escaped(std::string_view text) {
    std::ostringstream out;
    {
        // The guard's scope closes before str(), so its destructor's flush reaches sync and a held
        // 0xC2 lands in the string.
        Guard escaping(out);
        out << text;
    }
    return out.str();
}

void TerminalText::control(std::ostream& stream, std::string_view sequence) {
    // Only a guarded stream has an EscapingBuffer, and passThrough releases a held 0xC2 first so
    // order is kept.
    if (auto* escaping = dynamic_cast<EscapingBuffer*>(stream.rdbuf())) {
        escaping->passThrough(sequence);
    } else {
        stream << sequence;
    }
}

TerminalText::Guard::Guard(std::ostream& stream)
    : stream_(stream),
      original_(stream.rdbuf()),
      escaping_(std::make_unique<EscapingBuffer>(original_)) {
    stream_.rdbuf(escaping_.get());
}

TerminalText::Guard::~Guard() {
    stream_.flush();
    stream_.rdbuf(original_);
}

}  // namespace kelvo
