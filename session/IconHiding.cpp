#include "session/IconHiding.h"

#include <chrono>

namespace ondrala {

namespace {

// How often, and how many times, the drawn backdrop is asked for before the
// icons go anyway: caja fades to a new picture in about 1.4 s (0.25 s
// without the fade).
constexpr auto picturesDrawnCheckInterval = std::chrono::milliseconds(50);
constexpr int picturesDrawnChecks = 100;

template <class... Ways> struct Overloaded : Ways... { using Ways::operator()...; };
template <class... Ways> Overloaded(Ways...) -> Overloaded<Ways...>;

Status runAll(ToolRunner& tools, const std::vector<ToolCommand>& commands) {
    // Each command runs whatever became of the one before.
    for (const ToolCommand& command : commands)
        (void)tools.run(command.tool, command.arguments, command.output);
    return Status::success();
}

Status afterChange(Status result, const IconsBySetting& setting, bool visible) {
    if (result && setting.upkeep)
        setting.upkeep(visible);
    return result;
}

} // namespace

std::vector<SettingChange> IconHiding::changesToRecord() const {
    if (const auto* setting = std::get_if<IconsBySetting>(&way_))
        return {setting->hidden};
    return {};
}

std::function<bool()> IconHiding::watchPicturesDrawn() const {
    const auto* setting = std::get_if<IconsBySetting>(&way_);
    if (!setting || !setting->watchPicturesDrawn)
        return {};
    return setting->watchPicturesDrawn();
}

void IconHiding::hideOncePicturesDrawn(std::function<bool()> drawn, std::function<bool()> wanted) {
    checkPicturesDrawn(*this, drawnWaits_, ++*drawnWaits_, std::move(drawn), std::move(wanted),
                       picturesDrawnChecks);
}

void IconHiding::checkPicturesDrawn(IconHiding& self, std::weak_ptr<std::uint64_t> still,
                                    std::uint64_t call, std::function<bool()> drawn,
                                    std::function<bool()> wanted, int checksLeft) {
    const auto calls = still.lock();
    if (!calls || *calls != call || !wanted())
        return;
    if (checksLeft > 0 && !drawn()) {
        self.timers_.runAfter(
            picturesDrawnCheckInterval,
            [&self, still, call, drawn = std::move(drawn), wanted = std::move(wanted), checksLeft] {
                checkPicturesDrawn(self, still, call, drawn, wanted, checksLeft - 1);
            });
        return;
    }
    // Icons left on screen are no reason to alarm the user on air.
    if (const auto* setting = std::get_if<IconsBySetting>(&self.way_))
        (void)afterChange(self.journal_.apply({setting->hidden}), *setting, false);
}

void IconHiding::hiddenWithBackdrop() {
    const auto* setting = std::get_if<IconsBySetting>(&way_);
    if (!setting || !setting->upkeep)
        return;
    // The batch does not fail for the icons: the upkeep follows only a change
    // that was made.
    const auto now = settings_.read({setting->hidden.address});
    if (now && (*now)[0] == SettingRead(setting->hidden.value))
        setting->upkeep(false);
}

void IconHiding::shownWithBackdrop() {
    if (const auto* setting = std::get_if<IconsBySetting>(&way_); setting && setting->upkeep)
        setting->upkeep(true);
}

bool IconHiding::isIconSetting(const SettingAddress& address) const {
    const auto* setting = std::get_if<IconsBySetting>(&way_);
    return setting && (setting->hidden.address == address ||
                       (setting->earlier && setting->earlier->address == address));
}

Status IconHiding::hide(const Color& backdrop) {
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return Status::success(); },
            [this](const IconsByCommands& commands) { return runAll(tools_, commands.hide); },
            [this](const IconsBySetting& setting) {
                return afterChange(journal_.apply({setting.hidden}), setting, false);
            },
            [this](const IconsByWorkedOutSettings& worked) {
                // Shown again by the journal, with everything else going live
                // changed.
                const Result<std::vector<SettingChange>> changes = worked.hiddenChanges();
                return changes ? journal_.apply(*changes) : changes.status();
            },
            [&backdrop](const IconsByCover& cover) { return cover.cover(backdrop); },
        },
        way_);
}

Status IconHiding::show() {
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return Status::success(); },
            [this](const IconsByCommands& commands) { return runAll(tools_, commands.show); },
            [this](const IconsBySetting& setting) {
                return afterChange(showSetting(setting), setting, true);
            },
            [](const IconsByWorkedOutSettings&) { return Status::success(); },
            [](const IconsByCover& cover) { return cover.cover(std::nullopt); },
        },
        way_);
}

Status IconHiding::showSetting(const IconsBySetting& setting) {
    if (journal_.holds(setting.hidden.address) ||
        (setting.earlier && journal_.holds(setting.earlier->address)))
        return journal_.restore(
            [this](const SettingAddress& address) { return isIconSetting(address); });
    // Hidden by an earlier version, which kept no value of the user's: shown
    // the default way, if still hidden the way that version hid them.
    const SettingChange& hiddenThen = setting.earlier ? *setting.earlier : setting.hidden;
    const auto now = settings_.read({hiddenThen.address});
    if (!now)
        return now.status();
    if ((*now)[0] == SettingRead(hiddenThen.value))
        return settings_.write(hiddenThen.address, setting.shownByDefault);
    return Status::success();
}

Status IconHiding::recolour(const Color& backdrop) {
    if (const auto* cover = std::get_if<IconsByCover>(&way_))
        return cover->cover(backdrop);
    return Status::success();
}

Status IconHiding::resume(const Color& backdrop) {
    return recolour(backdrop);
}

} // namespace ondrala
