#pragma once
// Mounts that only this test process sees: a tmpfs of a given size (a small
// disk that fills up) or a read-only view of a directory. They need root (as
// in CI) for a private mount namespace; without it `available()` is false and
// the reason says why.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ondrala::testing {

class PrivateMounts {
  public:
    PrivateMounts();
    ~PrivateMounts(); // unmounts everything it mounted, last first
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    bool available() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

    // A fresh tmpfs of `bytes` at `where` (made if missing). False on failure.
    bool tmpfs(const std::filesystem::path& where, std::size_t bytes);
    // Makes `where` (already a mount point or a directory) read-only, or
    // writable again.
    bool setReadOnly(const std::filesystem::path& where, bool readOnly);

  private:
    std::string reason_;
    std::vector<std::filesystem::path> mounted_;
};

// Writes to a file in `dir` until the file system is full.
void fillUp(const std::filesystem::path& dir);

} // namespace ondrala::testing
