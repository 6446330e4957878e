/*
 * Builds the status item's menu from scratch as a value, reading the session, the preferences and
 * the followed application's state at that moment. buildMenu lays out the rows from top to bottom
 * and nests the result of streamingMenu, which in turn nests that of followMenu. Rows that do
 * something come from commandItem; submenu headings and explanatory rows are filled in by hand.
 * Nothing is updated in place, so a changed setting shows only after the menu is built and
 * installed again, as refresh does.
 */
#include "app/AppDelegate.h"

namespace ondrala {

namespace {

// The state marks a switch that is on or the chosen row of a list; plain commands leave it false.
MenuItem commandItem(std::string title, MenuAction action, bool state = false) {
    MenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.targetsDelegate = true;
    item.state = state;
    return item;
}

} // namespace

Image AppDelegate::swatch(const Color& color) const {
    return SwatchImage{color};
}

Menu AppDelegate::buildMenu() {
    // Live state and backdrop are read once here, so the header, the labels and the marked palette
    // row agree with one another.
    const bool live = isLive();
    const Backdrop current = currentBackdrop();
    Menu menu;

    MenuItem header;
    if (live) {
        header.title = "\u25CF LIVE \u2014 ";
        // Where pictures cannot be changed, no backdrop is claimed.
        if (platform_.pictures->whyPicturesStay())
            header.title.append("desktop picture unchanged");
        else
            header.title.append(current.name).append(" backdrop");
        // Nothing in this session keeps the screen on: no pretending.
        if (keepAwake_.mayBlank())
            header.title.append(" \u00B7 screen may blank");
        // Live, and the streaming application followed has quit or crashed.
        if (follower_.linkState().kind == StreamingLinkState::Kind::Gone)
            header.title.append(" \u00B7 OBS Studio is gone");
    } else {
        header.title = "\u25CB Off";
    }
    // Taken from the finished title: built any earlier, it would lack the parts appended above.
    header.styledTitle = StyledText{
        header.title, Color::named(live ? SystemColor::Red : SystemColor::SecondaryLabel),
        Font{13.0, FontWeight::Semibold}};
    header.enabled = false;
    menu.items.push_back(std::move(header));
    menu.items.push_back(MenuItem::separator());

    MenuItem liveItem =
        commandItem(live ? "End Live (restore desktop)" : "Go Live", MenuAction::ToggleLive);
    liveItem.keyEquivalent = 'l';
    liveItem.modifierMask = commandModifierMask;
    const char* liveSymbol = live ? "stop.circle" : "record.circle";
    // Without the symbol the row keeps its title and simply has no image.
    if (platform_.symbols->hasSymbol(liveSymbol))
        liveItem.image = SymbolImage{liveSymbol, std::nullopt, std::nullopt, std::nullopt};
    menu.items.push_back(std::move(liveItem));
    menu.items.push_back(MenuItem::separator());

    auto palette = std::make_shared<Menu>();
    for (const Backdrop& backdrop : backdrops) {
        MenuItem row =
            commandItem(backdrop.name, MenuAction::PickColor, backdrop.name == current.name);
        // pickColor stores this name and currentBackdrop compares it exactly, so it must be the
        // palette's own spelling. A stored name that matches no row makes the first row current,
        // and that row is then marked.
        row.representedObject = backdrop.name;
        row.image = swatch(backdrop.color());
        palette->items.push_back(std::move(row));
    }
    MenuItem colorItem;
    colorItem.title = "Backdrop Color";
    colorItem.image = swatch(current.color());
    colorItem.submenu = std::move(palette);
    menu.items.push_back(std::move(colorItem));

    menu.items.push_back(
        commandItem("Hide Other Apps When Live", MenuAction::ToggleHideApps, hideApps()));
    menu.items.push_back(
        commandItem("Blink Red When Live", MenuAction::ToggleBlink, blinkEnabled()));
    menu.items.push_back(
        commandItem("Hide Desktop Icons When Live", MenuAction::ToggleHideIcons, hideIcons()));
    MenuItem streamingItem;
    streamingItem.title = "Streaming";
    streamingItem.submenu = std::make_shared<Menu>(streamingMenu());
    menu.items.push_back(std::move(streamingItem));
    // A login state that cannot be read shows as off. toggleLogin reads it the same way, so
    // choosing the row then tries to register.
    menu.items.push_back(commandItem("Open at Login", MenuAction::ToggleLogin,
                                     platform_.loginItem->isEnabled().valueOr(false)));
    menu.items.push_back(MenuItem::separator());

    // The label follows quit(), which restores the desktop only while live.
    MenuItem quitItem =
        commandItem(live ? "Quit (restores desktop first)" : "Quit Ondrala", MenuAction::Quit);
    quitItem.keyEquivalent = 'q';
    menu.items.push_back(std::move(quitItem));
    return menu;
}

Menu AppDelegate::streamingMenu() {
    Menu menu;
    MenuItem silenceItem =
        commandItem("Silence Notifications When Live", MenuAction::ToggleSilenceNotifications,
                    silenceNotifications());
    // The row still shows the stored choice where silencing is unsupported; it is disabled, and
    // the row below it says why.
    silenceItem.enabled = silence_.supported();
    menu.items.push_back(std::move(silenceItem));
    if (!silence_.supported()) {
        MenuItem why;
        why.title = "This desktop's notifications can't be silenced";
        why.enabled = false;
        menu.items.push_back(std::move(why));
    }
    menu.items.push_back(
        commandItem("Keep Screen Awake When Live", MenuAction::ToggleKeepAwake, keepAwake()));
    menu.items.push_back(MenuItem::separator());
    MenuItem followItem;
    followItem.title = "Follow OBS";
    followItem.submenu = std::make_shared<Menu>(followMenu());
    menu.items.push_back(std::move(followItem));
    return menu;
}

Menu AppDelegate::followMenu() {
    Menu menu;
    const FollowMode mode = followOBS();
    for (const auto& [title, choice] :
         {std::pair{"Off", FollowMode::Off}, std::pair{"While Streaming", FollowMode::Stream},
          std::pair{"While Streaming or Recording", FollowMode::StreamOrRecord}}) {
        MenuItem row = commandItem(title, MenuAction::FollowOBS, choice == mode);
        // The row carries the mode as its key text, the form in which the "followOBS" preference
        // is read back.
        row.representedObject = followModeKey(choice);
        menu.items.push_back(std::move(row));
    }
    // Why OBS is not followed right now, and what to do about it.
    if (const std::string& why = follower_.linkState().message; !why.empty()) {
        menu.items.push_back(MenuItem::separator());
        MenuItem reason;
        reason.title = why;
        reason.enabled = false;
        menu.items.push_back(std::move(reason));
    }
    return menu;
}

} // namespace ondrala
