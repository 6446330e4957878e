#include "app/AppDelegate.h"

#include <chrono>

namespace ondrala {

namespace {
constexpr auto blinkPhase = std::chrono::milliseconds(600);
constexpr double dimDotAlpha = 0.15;
constexpr const char* offSymbol = "record.circle";
constexpr const char* liveSymbol = "record.circle.fill";
} // namespace

void AppDelegate::applicationDidFinishLaunching() {
    statusItem_ = platform_.statusBar->statusItemWithLength(variableStatusItemLength);
    serveOtherPrograms();
    refresh();
}

void AppDelegate::serveOtherPrograms() {
    // The program may serve long before its item exists (a session with no
    // tray host yet); what follows happens once, whichever comes first.
    if (serving_)
        return;
    serving_ = true;
    // A session that outlived its program (a crash) has lost its holds with
    // it (the screen kept on, Plasma's do-not-disturb): they are taken
    // again. Do-not-disturb kept as a setting stayed as it was.
    if (isLive() && keepAwake())
        keepScreenAwakeWhileLive();
    if (isLive() && silenceNotifications())
        silence_.resumeHold();
    // So has a cover over the icons: the desktop is covered again.
    if (isLive() && sessionHidIcons()) {
        if (Status covered = icons_.resume(currentBackdrop().color()); !covered)
            alert("Couldn't hide the desktop icons", covered.description());
    }
    // Screens and workspaces may have come while no program watched them.
    if (isLive())
        screenWatch_.checkSoon();
    // Other programs' commands and the streaming application's state go
    // through the same calls as the menu's.
    automation_.serve({[this] { return requestGoLive(); }, [this] { return requestEndLive(); },
                       [this] { return requestToggle(); }});
    follower_.follow(followOBS());
    // The state from the start, for `ondrala status` before the item exists.
    publishState();
}

void AppDelegate::refresh() {
    const bool live = publishState();
    StatusButton* button = statusItem_ ? statusItem_->button() : nullptr;
    if (!button)
        return;
    button->setImagePosition(ImagePosition::ImageLeading);
    if (live) {
        button->setContentTintColor(std::nullopt);
        button->setImage(liveDot(true));
        button->setAttributedTitle(
            StyledText{" LIVE", Color::named(SystemColor::Red), Font{12.0, FontWeight::Heavy}});
        std::string tip = "Ondrala is ON (" + currentBackdrop().name + ")";
        if (keepAwake_.mayBlank())
            tip.append(" \u2014 screen may blank");
        button->setToolTip(tip);
        if (blinkEnabled())
            startBlink();
        else
            stopBlink();
        screenWatch_.follow(true);
    } else {
        std::optional<Image> image;
        if (platform_.symbols->hasSymbol(offSymbol))
            image = SymbolImage{offSymbol, "Off", std::nullopt, true};
        button->setImage(image);
        button->setContentTintColor(std::nullopt);
        button->setTitle("");
        button->setToolTip("Ondrala is off");
        stopBlink();
        screenWatch_.follow(false);
    }
    statusItem_->setMenu(buildMenu());
}

bool AppDelegate::publishState() {
    const bool live = isLive();
    follower_.sessionChanged(live);
    automation_.publish({live, currentBackdrop().name, followModeKey(followOBS())});
    return live;
}

std::optional<Image> AppDelegate::liveDot(bool bright) const {
    if (!platform_.symbols->hasSymbol(liveSymbol))
        return std::nullopt;
    Color red = Color::named(SystemColor::Red);
    if (!bright)
        red = red.withAlpha(dimDotAlpha);
    return SymbolImage{liveSymbol, "Live", red, false};
}

void AppDelegate::startBlink() {
    if (blinkTimer_)
        return; // a running blink keeps its phase
    blinkBright_ = true;
    blinkTimer_ = platform_.timers->scheduleRepeating(blinkPhase, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->blinkTick();
    });
}

void AppDelegate::blinkTick() {
    StatusButton* button = statusItem_ ? statusItem_->button() : nullptr;
    if (!button)
        return;
    blinkBright_ = !blinkBright_;
    button->setImage(liveDot(blinkBright_));
}

void AppDelegate::stopBlink() {
    if (blinkTimer_)
        blinkTimer_->invalidate();
    blinkTimer_.reset();
    // A stopped blink never leaves the dim dot showing.
    if (isLive() && statusItem_ && statusItem_->button())
        statusItem_->button()->setImage(liveDot(true));
}

} // namespace ondrala
