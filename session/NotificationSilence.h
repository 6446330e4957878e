#pragma once
// The desktop's do-not-disturb while live. Where it is a setting the desktop
// keeps, it goes through the restore journal like the backdrop: the user's
// own value (on, off, or never set) is recorded before it changes, and comes
// back at End Live or, after a crash, at the next End Live. A user who had it
// on already sees nothing change; one who turns it off while live keeps that
// choice. Where it is a hold on the notification service instead (Plasma),
// the hold is taken and given back, and a crash gives it back by itself.
#include "platform/DesktopCapabilities.h"
#include "platform/DesktopSettings.h"
#include "session/RestoreJournal.h"

#include <functional>
#include <optional>
#include <vector>

namespace ondrala {

class NotificationSilence {
  public:
    // `way` is the desktop's: a setting that turns do-not-disturb on, a hold,
    // or none Ondrala knows.
    NotificationSilence(RestoreJournal& journal, const SilenceWay& way) : journal_(journal) {
        if (const auto* setting = std::get_if<SettingChange>(&way))
            silenced_ = *setting;
        else if (const auto* hold = std::get_if<NotificationHold>(&way))
            hold_ = hold->hold;
    }

    bool supported() const { return silenced_.has_value() || static_cast<bool>(hold_); }

    // The change to record with Go Live's other changes (one write to disk);
    // empty where unsupported.
    std::vector<SettingChange> changes() const {
        if (!silenced_)
            return {};
        return {*silenced_};
    }

    bool isSilenceSetting(const SettingAddress& address) const {
        return silenced_ && silenced_->address == address;
    }

    // Turns do-not-disturb on, recorded first.
    Status silence() {
        if (silenced_)
            return journal_.apply({*silenced_});
        if (!hold_)
            return Status::failure("This desktop has no do-not-disturb setting Ondrala knows.");
        if (!holding_)
            hold_(true);
        holding_ = true;
        return Status::success();
    }

    // Puts the user's own setting back now (the switch turned off while live).
    Status unsilence() {
        if (holding_) {
            hold_(false);
            holding_ = false;
        }
        if (!silenced_)
            return Status::success();
        return journal_.restore(
            [this](const SettingAddress& address) { return isSilenceSetting(address); });
    }

    // A hold is what End Live gives back; a setting comes back with the
    // journal's other entries.
    void releaseHold() {
        if (holding_)
            hold_(false);
        holding_ = false;
    }

    // After a restart into a live session: a hold is taken again (the
    // setting kind stayed as it was).
    void resumeHold() {
        if (hold_ && !silenced_ && !holding_) {
            hold_(true);
            holding_ = true;
        }
    }

  private:
    RestoreJournal& journal_;
    std::optional<SettingChange> silenced_;
    std::function<void(bool)> hold_;
    bool holding_ = false;
};

} // namespace ondrala
