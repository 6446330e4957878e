#pragma once
// Keeps the screen on while live. Nothing is written to disk: every inhibitor
// is bound to the program's connection to its service, so a crash releases
// it, and a restart that finds the session live takes it again.
#include "platform/ScreenAwake.h"

#include <functional>
#include <utility>

namespace ondrala {

class KeepAwake {
  public:
    static constexpr const char* reason = "Live streaming";

    explicit KeepAwake(ScreenAwake& awake) : awake_(awake) {}

    // `changed` is told when a service answers later (the menu says what
    // is held).
    void hold(std::function<void()> changed) {
        if (holding_)
            return;
        holding_ = true;
        awake_.hold(reason, std::move(changed));
    }

    void release() {
        if (!holding_)
            return;
        holding_ = false;
        awake_.release();
    }

    bool holding() const { return holding_; }

    // Asked to hold, but the session offers nothing that keeps the screen on.
    bool mayBlank() const { return holding_ && awake_.held().empty(); }

  private:
    ScreenAwake& awake_;
    bool holding_ = false;
};

} // namespace ondrala
