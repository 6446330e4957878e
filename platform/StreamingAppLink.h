#pragma once
// The streaming application's own word on whether it is on air: its outputs
// (the stream, the recording) starting and stopping, as it reports them.
// Following them is the core's business; keeping the connection, and telling
// why there is none, is the platform's.
#include <functional>
#include <string>

namespace ondrala {

enum class StreamingOutput { Stream, Record };

// Where the link stands, for the menu. `message` is a sentence for the user
// (never holding a password) for every kind but Off and Connected.
struct StreamingLinkState {
    enum class Kind {
        Off,           // not following
        Waiting,       // the application is not running, or not reachable yet
        Connected,     // identified; output events arrive
        ServerOff,     // its remote-control server is switched off in its settings
        WrongPassword, // refused the password from its settings; not retried on its own
        Gone,          // the connection was lost (quit or crash); reconnecting
        Failed,        // anything else that stops the link, said in the message
    };
    Kind kind = Kind::Off;
    std::string message;
    bool operator==(const StreamingLinkState&) const = default;
};

class StreamingAppLink {
  public:
    struct Listener {
        // An output became active (true) or ended for good (false). Only the
        // events that change this are passed on: starting, stopping and
        // reconnecting are not. The state found on connecting comes the
        // same way, unless an event about that output came first.
        std::function<void(StreamingOutput, bool active)> output;
        std::function<void(const StreamingLinkState&)> state;
    };
    virtual ~StreamingAppLink() = default;
    // Connects, and keeps connecting with a growing pause while it cannot;
    // calls `listener` from the event loop until stop().
    virtual void start(Listener listener) = 0;
    // Disconnects; afterwards nothing runs at all (no timer, no socket).
    virtual void stop() = 0;
};

} // namespace ondrala
