#pragma once
// The desktop's do-not-disturb while live. It is a setting the desktop
// keeps, so it goes through the restore journal like the backdrop: the
// user's own value (on, off, or never set) is recorded before it changes,
// and comes back at End Live or, after a crash, at the next End Live. A user
// who had it on already sees nothing change; one who turns it off while live
// keeps that choice.
#include "platform/DesktopSettings.h"
#include "session/RestoreJournal.h"

#include <optional>
#include <vector>

namespace ondrala {

class NotificationSilence {
  public:
    // `silenced` turns do-not-disturb on; nullopt where the desktop has none
    // Ondrala knows.
    NotificationSilence(RestoreJournal& journal, std::optional<SettingChange> silenced)
        : journal_(journal), silenced_(std::move(silenced)) {}

    bool supported() const { return silenced_.has_value(); }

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
        if (!silenced_)
            return Status::failure("This desktop has no do-not-disturb setting Ondrala knows.");
        return journal_.apply({*silenced_});
    }

    // Puts the user's own setting back now (the switch turned off while live).
    Status unsilence() {
        if (!silenced_)
            return Status::success();
        return journal_.restore(
            [this](const SettingAddress& address) { return isSilenceSetting(address); });
    }

  private:
    RestoreJournal& journal_;
    std::optional<SettingChange> silenced_;
};

} // namespace ondrala
