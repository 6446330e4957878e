#pragma once
// Going live when the streaming application goes on air, and ending when it
// stops: its own stream (and, if the user wants, its recording) as it
// reports it over its remote-control connection.
//
// Rules:
// - An output starting makes the session live, unless it is live already.
// - An output stopping ends the session only when following started it: a
//   session the user began by hand is never ended by the application. Only
//   an output seen active since connecting can stop: one found idle on
//   connecting (the mode chosen again while on air) ends nothing.
// - Starting, stopping and reconnecting change nothing (the link passes on
//   only "active" and "ended for good").
// - The application going away (a quit or a crash) leaves the session live
//   (its stream may be recovering): from then on the session is the user's
//   to end, and the menu says the application is gone.
// - When the follow mode is off there is no connection, no timer, nothing.
#include "platform/Status.h"
#include "platform/StreamingAppLink.h"

#include <functional>
#include <optional>
#include <string>

namespace ondrala {

enum class FollowMode { Off, Stream, StreamOrRecord };

// The stored key: "off", "stream", "stream+record"; anything else is Off.
FollowMode followModeFromKey(const std::optional<std::string>& key);
const char* followModeKey(FollowMode mode);

class StreamingAppFollower {
  public:
    struct Session {
        std::function<bool()> isLive;
        // Go live without opening the application (it is running), and end.
        std::function<Status()> goLive;
        std::function<Status()> endLive;
        // Something the menu shows changed.
        std::function<void()> changed;
        // A command the application's state asked for failed.
        std::function<void(const std::string& title, const std::string& text)> tell;
    };

    StreamingAppFollower(StreamingAppLink& link, Session session)
        : link_(link), session_(std::move(session)) {}
    ~StreamingAppFollower();
    StreamingAppFollower(const StreamingAppFollower&) = delete;
    StreamingAppFollower& operator=(const StreamingAppFollower&) = delete;

    // Connects, or disconnects for Off; a new mode starts afresh (the
    // outputs' state is asked again).
    void follow(FollowMode mode);
    FollowMode mode() const { return mode_; }
    const StreamingLinkState& linkState() const { return state_; }
    // Whether the live session now was begun by following.
    bool startedThisSession() const { return startedSession_; }
    // Told by the session whenever it may have changed: a session that
    // ended, however, is no longer following's.
    void sessionChanged(bool live);

  private:
    void outputChanged(StreamingOutput output, bool active);
    void linkChanged(const StreamingLinkState& state);
    bool wantsLive() const;

    StreamingAppLink& link_;
    Session session_;
    FollowMode mode_ = FollowMode::Off;
    StreamingLinkState state_;
    bool streaming_ = false;
    bool recording_ = false;
    bool startedSession_ = false;
};

} // namespace ondrala
