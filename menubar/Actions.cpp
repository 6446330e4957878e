/*
 * Maps a menu action to a fixed string literal, with an empty one for None and for a value that
 * matches no case.
 */
#include "platform/Menu.h"

namespace ondrala {

const char* actionName(MenuAction action) {
    switch (action) {
    case MenuAction::None:
        return "";
    case MenuAction::ToggleLive:
        return "toggleLive";
    case MenuAction::PickColor:
        // The two names that end in a colon belong to the actions whose menu rows carry a
        // representedObject.
        return "pickColor:";
    case MenuAction::ToggleHideApps:
        return "toggleHideApps";
    case MenuAction::ToggleBlink:
        return "toggleBlink";
    case MenuAction::ToggleHideIcons:
        return "toggleHideIcons";
    case MenuAction::ToggleLogin:
        return "toggleLogin";
    case MenuAction::ToggleSilenceNotifications:
        return "toggleSilenceNotifications";
    case MenuAction::ToggleKeepAwake:
        return "toggleKeepAwake";
    case MenuAction::FollowOBS:
        return "followOBS:";
    case MenuAction::Quit:
        return "quit";
    }
    return "";
}

} // namespace ondrala
