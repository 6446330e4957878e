#pragma once
// The one object that owns the program's state and carries every command.
// Its member functions live with their subsystems:
//   app/        construction, preferences
//   backdrops/  currentBackdrop, backdropFile, applyBackdrop, screenID
//   session/    supportDir, stateURL, isLive, goLive, endLive, toggleLive,
//               run, setDesktopIcons, ecamm
//   menubar/    applicationDidFinishLaunching, serveOtherPrograms, refresh,
//               liveDot, startBlink, stopBlink, buildMenu, swatch, the menu
//               commands, alert, quit
#include "backdrops/Palette.h"
#include "platform/Services.h"
#include "session/Automation.h"
#include "session/IconHiding.h"
#include "session/KeepAwake.h"
#include "session/LiveScreenWatch.h"
#include "session/NotificationSilence.h"
#include "session/RestoreJournal.h"
#include "session/StreamingAppFollower.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrala {

struct LiveState;

// Built with std::make_shared: the blink timer holds the delegate weakly and
// the delayed hiding task holds it until it has run.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
  public:
    // Touches no file, creates no status item and starts no timer.
    explicit AppDelegate(PlatformServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- Commands the platform sends by name ---
    void applicationDidFinishLaunching();
    // Takes other programs' commands (the bus, the command line) and follows
    // the streaming application, before the status item exists if called
    // first: once, and finishing launching does it if nobody did.
    void serveOtherPrograms();
    void toggleLive();
    void pickColor(const MenuItem& sender);
    void toggleHideApps();
    void toggleHideIcons();
    void toggleBlink();
    void toggleLogin();
    void toggleSilenceNotifications();
    void toggleKeepAwake();
    void chooseFollowOBS(const MenuItem& sender);
    void quit();
    // Sends `sender`'s action to the command of that name.
    void perform(const MenuItem& sender);

    // --- Preferences ---
    bool hideApps() const;
    void setHideApps(bool value);
    bool blinkEnabled() const;
    void setBlinkEnabled(bool value);
    bool hideIcons() const;
    void setHideIcons(bool value);
    bool silenceNotifications() const;
    void setSilenceNotifications(bool value);
    bool keepAwake() const;
    void setKeepAwake(bool value);
    FollowMode followOBS() const;
    void setFollowOBS(FollowMode mode);

    // --- Backdrops ---
    Backdrop currentBackdrop() const;
    // The backdrop's PNG in the support directory, rendered first when nothing
    // exists there; the path is given back also when rendering failed, and
    // nullopt only when the user has no support directory at all.
    std::optional<std::filesystem::path> backdropFile(const Backdrop& backdrop);
    // Through the restore journal: fails, with the reason, when the screens'
    // settings cannot be read, recorded or changed.
    Status applyBackdrop();
    std::string screenID(const Screen& screen) const;

    // --- Live session ---
    // The support directory, created on first use and then remembered;
    // nullopt when the user has no place for application data at all.
    std::optional<std::filesystem::path> supportDir();
    std::optional<std::filesystem::path> stateURL();
    bool isLive();
    void goLive();
    void endLive();
    // Go Live, End Live and the toggle for other programs (the command line,
    // the bus, the streaming application): the same work as the menu's, with
    // a failure given back in the program's own words ("Couldn't go live:
    // ...") instead of shown. Asking for what is so already succeeds.
    Status requestGoLive(bool openStreamingApp = true);
    Status requestEndLive();
    Status requestToggle();
    int run(const std::string& tool, const std::vector<std::string>& arguments,
            ToolOutput output = ToolOutput::Shared);
    // Through the desktop's way of hiding icons (IconHiding.h): hiding
    // records the icon setting in the restore journal; showing puts the
    // user's own setting back. Fails where that cannot be done.
    Status setDesktopIcons(bool visible);
    std::shared_ptr<RunningApplication> ecamm() const;

    // --- Status item and menu ---
    void refresh();
    std::optional<Image> liveDot(bool bright) const;
    void startBlink();
    void stopBlink();
    Menu buildMenu();
    Image swatch(const Color& color) const;
    void alert(const std::string& title, const std::string& text);

    // Read-only views for the platform's presentation and for tests.
    StatusItem* statusItem() const { return statusItem_.get(); }
    bool blinkBright() const { return blinkBright_; }
    bool isBlinking() const { return blinkTimer_ != nullptr; }
    bool isWatchingScreens() const { return screenWatch_.watching(); }
    RestoreJournal& journal() { return journal_; }
    bool isKeepingAwake() const { return keepAwake_.holding(); }
    const StreamingAppFollower& follower() const { return follower_; }

  private:
    void hideOtherApplications();
    void hideEachOtherApplication();
    // Hides other windows through the journal where the platform offers them.
    Status hideOtherWindows();
    // Whether the live session hid the icons (its record says so).
    bool sessionHidIcons();
    void blinkTick();
    // The state other programs see, told to them and to the follower;
    // whether live.
    bool publishState();
    bool preferenceSwitch(const char* key) const;
    // Go Live's work; the reason when it could not (then nothing changed).
    Status beginLive(bool openStreamingApp);
    StreamingAppFollower::Session followerSession();
    Menu followMenu();
    // Everything ending live does, without telling the user: whether the
    // desktop is back, else what could not be put back and why (the session
    // then stays live, to be ended again).
    Status restoreDesktop();
    // applyBackdrop's work. With `onlyNew`, settings the journal holds
    // already are left as they are (screens and workspaces that came while
    // live get the backdrop; the others stay as they are). Go Live's own
    // step: `alsoChange` (the icon setting) is changed after the pictures in
    // the same batch (its failure does not fail the step), `alsoRecord` is
    // recorded in the same
    // write, to be changed next, and `alongside` (the state file) is written with it: one
    // crash-safe write to disk for all of Go Live, before any change.
    struct BackdropStep {
        std::vector<SettingChange> alsoChange;
        std::vector<SettingChange> alsoRecord;
        std::vector<FileReplacement> alongside;
    };
    Status showBackdrop(bool onlyNew, const BackdropStep& step);
    void restoreUnjournaledPictures(const LiveState& state);
    // Quiet and awake while live, each as its switch says; a part that
    // cannot be had is told, and is no reason to stay off air.
    void silenceNotificationsWhileLive();
    void keepScreenAwakeWhileLive();
    Menu streamingMenu();
    bool isBackdropFile(const std::string& path);

    PlatformServices platform_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<RepeatingTimer> blinkTimer_;
    bool blinkBright_ = true;
    bool toldPicturesStay_ = false;
    bool serving_ = false;
    PreferenceStore& defaults_;
    RestoreJournal journal_;
    LiveScreenWatch screenWatch_;
    IconHiding icons_;
    NotificationSilence silence_;
    KeepAwake keepAwake_;
    StreamingAppFollower follower_;
    Automation automation_;
    std::optional<std::optional<std::filesystem::path>> supportDir_; // outer: computed yet
};

} // namespace ondrala
