#pragma once
// The outcome of a platform step that can fail: success, or a failure with the
// system's own description of what went wrong (shown to the user where a
// command reports it, e.g. "Permission denied").
#include <string>
#include <utility>

namespace ondrala {

class [[nodiscard]] Status {
  public:
    static Status success() { return Status(); }
    static Status failure(std::string description) { return Status(std::move(description)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty for a success.
    const std::string& description() const { return description_; }

  private:
    Status() = default;
    explicit Status(std::string description) : ok_(false), description_(std::move(description)) {
        if (description_.empty())
            description_ = "Unknown error";
    }
    bool ok_ = true;
    std::string description_;
};

} // namespace ondrala
