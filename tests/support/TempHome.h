#pragma once

#include <cstddef>
#include <string>

namespace kelvo::test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "kelvo-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file of that name in the folder and returns its path.
    std::string file(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

// Points KELVO_HOME at a fresh temporary folder for the lifetime of the object and
// clears the session store's "userPath", so the document folder is the new base folder.
class TempHome {
  public:
    TempHome();
    ~TempHome();

    const std::string& path() const { return folder_.path(); }

  private:
    TempFolder folder_;
    std::string previous_;
};

// Points HOME, KELVO_HOME and the XDG folders of the whole test process at a temporary
// folder and leaves it without a session bus, so that no test reads or writes the user's
// own files or keyring. Called first in main().
void isolateProcessHome();

// Writes a file whole; creates nothing else.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// `size` pseudo-random bytes, the same for the same seed: content that no other file of a
// test holds (so the service, which keeps content once per MD5, never has it already) and
// that no compression shrinks.
std::string noise(std::size_t size, unsigned seed);

}  // namespace kelvo::test
