#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace kelvo {

// What the program writes for people goes through this: names and messages come from the
// service, and a control character in them (an escape sequence above all) would act on the
// terminal instead of being read. Control characters other than line feed and tab, DEL and the
// C1 controls (U+0080 to U+009F) are written as "\xNN" or "\u00NN". JSON output is exact and
// does not go through it.
class TerminalText {
  public:
    static std::string escaped(std::string_view text);
    // Writes the program's own terminal control (a carriage return, a line erase) to
    // `stream` as it is, past the escaping.
    static void control(std::ostream& stream, std::string_view sequence);

    // Makes `stream` escape what is written to it until the returned object goes.
    class Guard {
      public:
        explicit Guard(std::ostream& stream);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        std::ostream& stream_;
        std::streambuf* original_;
        std::unique_ptr<std::streambuf> escaping_;
    };
};

}  // namespace kelvo
