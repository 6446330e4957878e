#include "app/AppDelegate.h"
#include "session/AtomicFile.h"
#include "session/LiveState.h"

#include <chrono>
#include <system_error>

namespace ondrala {

namespace {

constexpr auto hidingDelay = std::chrono::milliseconds(1500);
// A window manager that missed the first try (busy drawing without a GPU on a
// loaded machine) gets a second one this much later, before the user is told.
constexpr auto hidingRetryDelay = std::chrono::milliseconds(1000);
constexpr const char* goLiveFailedTitle = "Couldn't go live";
constexpr const char* endLiveFailedTitle = "Couldn't end live";

bool nameContains(const std::optional<std::string>& name, const std::string& fragment) {
    return name.value_or(std::string()).find(fragment) != std::string::npos;
}

} // namespace

void AppDelegate::toggleLive() {
    if (isLive())
        endLive();
    else
        goLive();
}

void AppDelegate::goLive() {
    if (Status begun = beginLive(/*openStreamingApp=*/true); !begun) {
        refresh();
        return alert(goLiveFailedTitle, begun.description());
    }
    // Said once a run, in the program: the picture on screen stays the user's.
    if (const auto why = platform_.pictures->whyPicturesStay(); why && !toldPicturesStay_) {
        toldPicturesStay_ = true;
        alert("The desktop picture stays", *why);
    }
}

Status AppDelegate::requestGoLive(bool openStreamingApp) {
    if (isLive())
        return Status::success();
    if (Status begun = beginLive(openStreamingApp); !begun) {
        refresh();
        return Status::failure(std::string(goLiveFailedTitle) + ": " + begun.description());
    }
    return Status::success();
}

Status AppDelegate::requestEndLive() {
    if (!isLive())
        return Status::success();
    if (Status restored = restoreDesktop(); !restored) {
        refresh();
        return Status::failure(std::string(endLiveFailedTitle) + ": " + restored.description() +
                               "\nOndrala stays live. End live again to finish putting the "
                               "desktop back.");
    }
    refresh();
    return Status::success();
}

Status AppDelegate::requestToggle() {
    return isLive() ? requestEndLive() : requestGoLive();
}

Status AppDelegate::beginLive(bool openStreamingApp) {
    // The pictures' settings read once for every screen's lookup and changes
    // below, up to the first change.
    struct SharedPictureReads {
        DesktopPictures& pictures;
        explicit SharedPictureReads(DesktopPictures& p) : pictures(p) { pictures.shareReads(true); }
        ~SharedPictureReads() { pictures.shareReads(false); }
        SharedPictureReads(const SharedPictureReads&) = delete;
        SharedPictureReads& operator=(const SharedPictureReads&) = delete;
    };
    std::optional<SharedPictureReads> sharedReads;
    sharedReads.emplace(*platform_.pictures);
    LiveState state;
    for (const Screen& screen : platform_.screens->screens()) {
        PictureLookup picture = platform_.pictures->desktopImagePath(screen);
        // A picture that could not be read would be replaced and never come
        // back: better not to go live at all.
        if (!picture)
            return Status::failure("The desktop picture of " + screen.localizedName +
                                   " could not be read: " + picture.description());
        if (*picture)
            state.wallpapers[screenID(screen)] = **picture;
        state.screens.push_back(screenID(screen));
    }
    state.hidIcons = hideIcons();

    // Without a record of the user's own pictures nothing may be changed:
    // ending live could never put them back. The record goes to disk with
    // the restore journal, in one crash-safe step before the first change.
    const auto encoded = encodeLiveState(state);
    if (!encoded)
        return Status::failure("A desktop picture's path could not be recorded.");
    const auto state_path = stateURL();
    if (!state_path)
        return Status::failure(
            platform_.supportLocation->applicationSupportDirectory().description());
    BackdropStep step;
    step.alongside.push_back({*state_path, *encoded});

    // The icon setting is recorded and changed with the pictures (one write
    // to disk, one batch of changes), the do-not-disturb setting recorded
    // with them.
    const std::vector<SettingChange> iconChanges =
        hideIcons() ? icons_.changesToRecord() : std::vector<SettingChange>{};
    std::vector<SettingChange>& alsoRecord = step.alsoRecord;
    // Where the desktop must draw the backdrop before the icons go, they are
    // only recorded now, and hidden from the event loop once it has.
    std::function<bool()> picturesDrawn =
        iconChanges.empty() ? nullptr : icons_.watchPicturesDrawn();
    if (picturesDrawn)
        alsoRecord = iconChanges;
    else
        step.alsoChange = iconChanges;
    if (silenceNotifications()) {
        const auto silenced = silence_.changes();
        alsoRecord.insert(alsoRecord.end(), silenced.begin(), silenced.end());
    }
    // Recorded before the streaming application takes the focus, and put
    // back after the windows hidden later: the journal puts back the last
    // recorded first. A focus that cannot be read is no reason to stay off
    // air.
    if (const auto& windows = platform_.capabilities.windows; hideApps() && windows) {
        if (const auto focused = windows->focusedWindow(); focused && *focused)
            alsoRecord.push_back(**focused);
    }
    Status shown = showBackdrop(false, step);
    sharedReads.reset();
    if (!shown) {
        // Without the state file on disk nothing changed: the step failed at
        // its reads or at its write to disk.
        if (!isLive())
            return Status::failure(shown.description());
        // Whatever did change goes back, and the session never began.
        if (Status undone = restoreDesktop(); !undone)
            return Status::failure(shown.description() + "\n" + undone.description());
        return Status::failure(shown.description());
    }
    // Icons left on screen are no reason to stay off air.
    if (picturesDrawn) {
        icons_.hideOncePicturesDrawn(std::move(picturesDrawn), [weak = weak_from_this()] {
            const auto self = weak.lock();
            return self && self->isLive() && self->hideIcons();
        });
    } else if (!iconChanges.empty())
        icons_.hiddenWithBackdrop();
    else if (hideIcons())
        (void)setDesktopIcons(false);
    // Before the streaming application opens: its own first notifications
    // must not show on air either.
    if (keepAwake())
        keepScreenAwakeWhileLive();
    if (silenceNotifications())
        silenceNotificationsWhileLive();

    // Opening the streaming application must not start a second one: OBS
    // answers a second start with a modal "already running" dialog, on air.
    // A running one is brought forward instead, as the open tool does where
    // it does that itself.
    if (auto streaming = ecamm()) {
        (void)streaming->activateWithOptions(ActivationOptions::AllWindows);
    } else if (openStreamingApp) {
        const ToolCommand& open = platform_.capabilities.streamingApp.open;
        if (!open.tool.empty())
            run(open.tool, open.arguments, open.output);
    }
    if (hideApps()) {
        platform_.timers->runAfter(hidingDelay,
                                   [self = shared_from_this()] { self->hideOtherApplications(); });
    }
    refresh();
    return Status::success();
}

void AppDelegate::hideOtherApplications() {
    // A session ended before the task came due must not leave the user's
    // applications hidden with nothing to unhide them.
    if (!isLive())
        return;
    if (platform_.capabilities.windows) {
        if (!hideOtherWindows()) {
            platform_.timers->runAfter(hidingRetryDelay, [self = shared_from_this()] {
                if (!self->isLive())
                    return;
                if (Status hidden = self->hideOtherWindows(); !hidden)
                    self->alert("Couldn't hide the other applications", hidden.description());
                if (auto streaming = self->ecamm())
                    (void)streaming->activateWithOptions(ActivationOptions::AllWindows);
            });
            return;
        }
    } else {
        hideEachOtherApplication();
    }
    if (auto streaming = ecamm())
        (void)streaming->activateWithOptions(ActivationOptions::AllWindows);
}

Status AppDelegate::hideOtherWindows() {
    // Window by window through the journal, the topmost first: ending live
    // puts back the last recorded first, so the windows come back from the
    // bottom up, in their stacking order. Windows hidden by an earlier try
    // are minimised already and not taken twice.
    const Result<std::vector<SettingChange>> changes =
        platform_.capabilities.windows->otherWindowsHidden();
    return changes ? journal_.apply(*changes) : changes.status();
}

void AppDelegate::hideEachOtherApplication() {
    const pid_t own = platform_.processInfo->processIdentifier();
    const std::string& fragment = platform_.capabilities.streamingApp.nameFragment;
    for (const auto& app : platform_.workspace->runningApplications()) {
        if (app->activationPolicy() != ActivationPolicy::Regular)
            continue;
        if (app->processIdentifier() == own)
            continue;
        if (nameContains(app->localizedName(), fragment))
            continue;
        // One application that cannot be hidden must not keep the others on
        // screen.
        (void)app->hide();
    }
}

void AppDelegate::endLive() {
    if (Status restored = restoreDesktop(); !restored) {
        refresh();
        return alert(endLiveFailedTitle,
                     restored.description() +
                         "\n\nOndrala stays live. Choose End Live again to finish putting the "
                         "desktop back.");
    }
    refresh();
}

Status AppDelegate::restoreDesktop() {
    const auto state_path = stateURL();
    std::optional<LiveState> saved;
    if (state_path) {
        if (auto text = readWholeFile(*state_path))
            saved = decodeLiveState(*text);
    }
    const LiveState state = saved.value_or(LiveState{{}, true, {}});

    // The pictures first, then the icons, as they were changed.
    const auto isIconSetting = [this](const SettingAddress& address) {
        return icons_.isIconSetting(address);
    };
    bool journaledPictures = false;
    bool journaledIcons = false;
    for (const auto& entry : journal_.entries()) {
        journaledIcons = journaledIcons || isIconSetting(entry.address);
        journaledPictures = journaledPictures || (!isIconSetting(entry.address) &&
                                                  !silence_.isSilenceSetting(entry.address));
    }
    // Both from the journal in one step (one read, the icon setting sent as
    // soon as the pictures are accepted, one write to disk) where both are
    // there; a session of an earlier version puts its pictures back first,
    // then its icons.
    const bool iconsWithPictures = journaledPictures && journaledIcons && state.hidIcons;
    std::vector<RestoreJournal::Selector> stages{
        [&](const SettingAddress& a) { return !isIconSetting(a); }};
    if (iconsWithPictures)
        stages.push_back(isIconSetting);
    // Not all back: nothing more is done and the record stays, and so does
    // the session, for the next try (a menu choice, Quit, or the next
    // start). Still live, the icons stay hidden and the other applications
    // too, and a service that does not answer is not waited for twice.
    if (Status pictures = journal_.restoreInStages(stages); !pictures)
        return pictures;
    if (!journaledPictures)
        restoreUnjournaledPictures(state);
    if (iconsWithPictures) {
        icons_.shownWithBackdrop();
    } else if (state.hidIcons) {
        if (Status icons = setDesktopIcons(true); !icons)
            return icons;
    }
    for (const auto& app : platform_.workspace->runningApplications()) {
        if (app->isHidden())
            (void)app->unhide();
    }
    if (state_path) {
        std::error_code ignored;
        std::filesystem::remove_all(*state_path, ignored);
    }
    keepAwake_.release();
    silence_.releaseHold();
    return Status::success();
}

void AppDelegate::restoreUnjournaledPictures(const LiveState& state) {
    // A session begun before the journal existed has only the state file.
    // Its picture goes back only where the screen still shows one of
    // Ondrala's backdrops: a screen Ondrala never changed (plugged in while
    // live, say) keeps its own picture.
    const auto dir = supportDir();
    if (!dir)
        return;
    for (const Screen& screen : platform_.screens->screens()) {
        const auto entry = state.wallpapers.find(screenID(screen));
        if (entry == state.wallpapers.end())
            continue;
        const PictureLookup shown = platform_.pictures->desktopImagePath(screen);
        if (!shown || !*shown || !isBackdropFile(**shown))
            continue;
        (void)platform_.pictures->setDesktopImage(screen, entry->second, std::nullopt);
    }
}

} // namespace ondrala
