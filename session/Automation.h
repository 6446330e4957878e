#pragma once
// Ondrala driven by other programs in the session: the remote control gets
// the delegate's own commands, so the menu, the command line and the bus can
// never disagree, and is told the state after every change the menu shows
// (only what changed reaches the bus).
#include "platform/RemoteControl.h"

#include <iostream>
#include <optional>

namespace ondrala {

class Automation {
  public:
    explicit Automation(RemoteControl& remote) : remote_(remote) {}

    // At launch. Without it the program still works from its menu; the
    // reason goes to standard error for the user who wonders.
    void serve(RemoteControl::Commands commands) {
        if (Status served = remote_.serve(std::move(commands)); !served)
            std::cerr << "ondrala: other programs can't drive Ondrala: " << served.description()
                      << '\n';
    }

    void publish(const RemoteState& state) {
        if (published_ == state)
            return;
        published_ = state;
        remote_.publish(state);
    }

  private:
    RemoteControl& remote_;
    std::optional<RemoteState> published_;
};

} // namespace ondrala
