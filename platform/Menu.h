#pragma once
// The status menu as plain data. The core builds a complete new Menu on every
// redraw; the platform only shows it and sends the chosen item's action back.
#include "platform/Image.h"
#include "platform/Text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

// The commands an item can send, named after the delegate's methods.
enum class MenuAction {
    None,
    ToggleLive,
    PickColor, // sends the chosen item along (its represented object)
    ToggleHideApps,
    ToggleBlink,
    ToggleHideIcons,
    ToggleLogin,
    ToggleSilenceNotifications,
    ToggleKeepAwake,
    FollowOBS, // sends the chosen item along (its represented object: the mode)
    Quit,
};

const char* actionName(MenuAction action); // "toggleLive", "pickColor:", ... ; "" for None

// The primary command modifier: Command on macOS, shown as Ctrl on Linux.
inline constexpr std::uint32_t commandModifierMask = 0x100000;

struct Menu;

struct MenuItem {
    bool isSeparator = false;
    std::string title;
    std::optional<StyledText> styledTitle; // replaces the plain title when shown
    MenuAction action = MenuAction::None;
    bool targetsDelegate = false; // the item's target is the delegate
    std::string keyEquivalent;    // one character, or empty for none
    std::uint32_t modifierMask = commandModifierMask;
    bool state = false; // check mark
    bool enabled = true;
    std::optional<Image> image;
    std::optional<std::string> representedObject;
    std::shared_ptr<const Menu> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

struct Menu {
    std::vector<MenuItem> items;
};

} // namespace ondrala
