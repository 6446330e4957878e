#include "session/StreamingAppFollower.h"

namespace ondrala {

FollowMode followModeFromKey(const std::optional<std::string>& key) {
    if (key == "stream")
        return FollowMode::Stream;
    if (key == "stream+record")
        return FollowMode::StreamOrRecord;
    return FollowMode::Off;
}

const char* followModeKey(FollowMode mode) {
    switch (mode) {
    case FollowMode::Off:
        return "off";
    case FollowMode::Stream:
        return "stream";
    case FollowMode::StreamOrRecord:
        return "stream+record";
    }
    return "off";
}

StreamingAppFollower::~StreamingAppFollower() {
    if (mode_ != FollowMode::Off)
        link_.stop();
}

void StreamingAppFollower::follow(FollowMode mode) {
    if (mode_ != FollowMode::Off)
        link_.stop();
    mode_ = mode;
    streaming_ = recording_ = false;
    state_ = StreamingLinkState{};
    if (mode == FollowMode::Off)
        return;
    link_.start({[this](StreamingOutput output, bool active) { outputChanged(output, active); },
                 [this](const StreamingLinkState& state) { linkChanged(state); }});
}

void StreamingAppFollower::sessionChanged(bool live) {
    if (!live)
        startedSession_ = false;
}

bool StreamingAppFollower::wantsLive() const {
    return streaming_ || (mode_ == FollowMode::StreamOrRecord && recording_);
}

void StreamingAppFollower::outputChanged(StreamingOutput output, bool active) {
    bool& known = output == StreamingOutput::Stream ? streaming_ : recording_;
    // Only an output seen active on this connection can stop: an idle one
    // found on connecting (after a new choice of mode, say) ends nothing.
    const bool stopped = known && !active;
    known = active;
    // A recording means nothing to a user who follows the stream only.
    if (output == StreamingOutput::Record && mode_ != FollowMode::StreamOrRecord)
        return;
    const bool live = session_.isLive();
    if (active && !live) {
        if (Status begun = session_.goLive(); begun)
            startedSession_ = true;
        else
            session_.tell("Couldn't follow OBS Studio", begun.description());
    } else if (stopped && live && startedSession_ && !wantsLive()) {
        if (Status ended = session_.endLive(); !ended)
            session_.tell("Couldn't follow OBS Studio", ended.description());
    }
}

void StreamingAppFollower::linkChanged(const StreamingLinkState& state) {
    state_ = state;
    if (state.kind == StreamingLinkState::Kind::Gone) {
        // What it reports once back is about a new run: this session is the
        // user's now, ended by hand.
        startedSession_ = false;
        streaming_ = recording_ = false;
    }
    session_.changed();
}

} // namespace ondrala
