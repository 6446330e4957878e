/*
 * Builds the object that owns the program's state from the platform services it is given, and
 * sends a chosen menu item to its command. The members are built in the order the class declares
 * them, not the order written here: platform_ takes over the services first, and journal_ comes
 * before icons_ and silence_, which are given it. The callbacks capture this and are meant for
 * later calls, because supportDir_ is declared last and does not exist while the others are being
 * built.
 */
#include "app/AppDelegate.h"

namespace ondrala {

AppDelegate::AppDelegate(PlatformServices services)
    : platform_(std::move(services)), defaults_(*platform_.defaults),
      journal_(*platform_.settings,
               [this]() -> std::optional<std::filesystem::path> {
                   const auto dir = supportDir();
                   if (!dir)
                       return std::nullopt;
                   return *dir / "restore-journal.json";
               }),
      screenWatch_(*platform_.timers, *platform_.desktopChanges,
                   [this] {
                       // New screens only; a failure is tried again a little later.
                       return isLive() ? showBackdrop(/*onlyNew=*/true, {}) : Status::success();
                   }),
      icons_(platform_.capabilities.icons, journal_, *platform_.settings, *platform_.tools,
             *platform_.timers),
      silence_(journal_, platform_.capabilities.silence), keepAwake_(*platform_.awake),
      follower_(*platform_.streamingLink, followerSession()), automation_(*platform_.remote) {}

// Releases what the delegate owns and nothing more: the status item and the
// blink timer go with it.
AppDelegate::~AppDelegate() = default;

void AppDelegate::perform(const MenuItem& sender) {
    // There is no default case, so an action added to MenuAction without a case here does nothing
    // when chosen. Only the two choices whose command needs to know which item was picked pass the
    // item on.
    switch (sender.action) {
    case MenuAction::None:
        return;
    case MenuAction::ToggleLive:
        return toggleLive();
    case MenuAction::PickColor:
        return pickColor(sender);
    case MenuAction::ToggleHideApps:
        return toggleHideApps();
    case MenuAction::ToggleBlink:
        return toggleBlink();
    case MenuAction::ToggleHideIcons:
        return toggleHideIcons();
    case MenuAction::ToggleLogin:
        return toggleLogin();
    case MenuAction::ToggleSilenceNotifications:
        return toggleSilenceNotifications();
    case MenuAction::ToggleKeepAwake:
        return toggleKeepAwake();
    case MenuAction::FollowOBS:
        return chooseFollowOBS(sender);
    case MenuAction::Quit:
        return quit();
    }
}

} // namespace ondrala
