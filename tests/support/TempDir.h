#pragma once
// A fresh directory on the real file system, removed with everything in it.
#include <filesystem>

namespace ondrala::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace ondrala::testing
