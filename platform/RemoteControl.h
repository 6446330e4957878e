#pragma once
// Other programs driving Ondrala in the user's session (a hotkey, a Stream
// Deck, a script): the same three commands as the menu, and the state they
// can show. A command can do only what the menu can; nothing it is given
// reaches a path or a command.
#include "platform/Status.h"

#include <functional>
#include <string>

namespace ondrala {

struct RemoteState {
    bool live = false;
    std::string backdrop;  // the backdrop's name, "Dark Grey"
    std::string followOBS; // "off", "stream" or "stream+record"
    bool operator==(const RemoteState&) const = default;
};

class RemoteControl {
  public:
    struct Commands {
        // Each fails with the program's own message ("Couldn't go live: ...").
        std::function<Status()> goLive;
        std::function<Status()> endLive;
        std::function<Status()> toggle;
    };
    virtual ~RemoteControl() = default;
    // Starts taking commands, called from the event loop. A failure says why
    // other programs cannot reach Ondrala (the program itself goes on).
    virtual Status serve(Commands commands) = 0;
    // The state now; those watching are told what changed.
    virtual void publish(const RemoteState& state) = 0;
};

} // namespace ondrala
