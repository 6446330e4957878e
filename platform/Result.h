#pragma once
// The outcome of a platform step that gives something back: the value, or the
// failure with the system's own description of what went wrong, as `Status`
// says for steps that give nothing back. Every platform interface reports
// failures in one of these two shapes.
#include "platform/Status.h"

#include <cassert>
#include <optional>
#include <utility>

namespace ondrala {

template <class T> class [[nodiscard]] Result {
  public:
    // A success holding `value`.
    Result(T value) : value_(std::move(value)) {}
    // A failure; `failure` must not be a success.
    Result(Status failure) : status_(std::move(failure)) {
        assert(!status_.ok());
        if (status_.ok())
            status_ = Status::failure("Unknown error");
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success, or the failure with its description.
    const Status& status() const { return status_; }
    // Empty for a success.
    const std::string& description() const { return status_.description(); }

    // Only for a success.
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }

    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

  private:
    std::optional<T> value_;
    Status status_ = Status::success();
};

} // namespace ondrala
