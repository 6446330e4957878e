#pragma once
// The in-memory desktop: every platform service as a recording fake, with a
// manual clock, on a real temporary directory. One fresh instance per test.
#include "app/AppDelegate.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrala::testing {

// What happened on the desktop, in order, as short lines such as
// "picture DUMMY0 /x.png options", "run /usr/bin/open -a Ecamm Live",
// "hide Safari", "unhide Mail", "activate Ecamm Live".
using EventLog = std::vector<std::string>;

class ManualClock : public Timers {
  public:
    std::unique_ptr<RepeatingTimer> scheduleRepeating(std::chrono::milliseconds interval,
                                                      std::function<void()> tick) override;
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;

    // Moves time forward, running every tick and task that comes due, in order.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return now_; }
    int runningTimers() const;
    std::size_t pendingTasks() const { return tasks_.size(); }

  private:
    struct Repeating {
        std::chrono::milliseconds interval, next;
        std::function<void()> tick;
        std::shared_ptr<bool> alive;
    };
    struct Task {
        std::chrono::milliseconds due;
        std::function<void()> task;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Repeating> repeating_;
    std::vector<Task> tasks_;
};

class MemoryPreferences : public PreferenceStore {
  public:
    std::optional<PreferenceValue> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const PreferenceValue& value) override;
    std::map<std::string, PreferenceValue> values;
    std::vector<std::string> writtenKeys;
};

struct FakeScreen {
    Screen screen;
    std::optional<std::string> picture;
    std::optional<PictureOptions> options; // of the last set
    bool setFails = false;
    std::optional<std::string> lookupFailure; // asking for the picture fails so
};

// The screens, their pictures, and the desktop's settings in which pictures
// live: a screen's picture is the setting ("fake", "picture", handle), the
// colour around it ("fake", "fill", handle); other settings are kept in
// `values`. Writes and resets are logged ("picture screen1 /a.png",
// "fill screen1 [0.1,...]", "set icons style 0", "reset fill screen1").
class FakeScreens : public Screens, public DesktopPictures, public DesktopSettings {
  public:
    explicit FakeScreens(EventLog& log) : log_(log) {}
    std::vector<Screen> screens() const override;
    PictureLookup desktopImagePath(const Screen& screen) const override;
    std::optional<std::string> whyPicturesStay() const override { return picturesStay; }
    Result<std::vector<SettingChange>>
    backdropChanges(const Screen& screen, const std::string& path,
                    const PictureOptions& options) const override;
    Status setDesktopImage(const Screen& screen, const std::string& path,
                           const std::optional<PictureOptions>& options) override;

    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>& addresses) override;
    Status write(const SettingAddress& address, const SettingValue& value) override;
    Status reset(const SettingAddress& address) override;
    void changed() override { ++batches; }

    // Pictures cannot be changed on this desktop, for this reason.
    std::optional<std::string> picturesStay;
    // The settings service does not answer: every read and write fails so.
    std::optional<std::string> serviceFailure;
    std::map<SettingAddress, SettingValue> values;
    int batches = 0;
    // Called at each write, before it is made.
    std::function<void(const SettingAddress&)> onWrite;

    FakeScreen& add(std::string name, std::optional<std::string> picture,
                    std::optional<std::uint32_t> displayNumber = std::nullopt);
    FakeScreen& byName(const std::string& name);
    std::vector<FakeScreen> all;

  private:
    FakeScreen* byHandle(const std::string& handle);
    EventLog& log_;
};

class FakeApplication : public RunningApplication {
  public:
    FakeApplication(EventLog& log, ActivationPolicy policy, pid_t pid,
                    std::optional<std::string> name, bool hidden)
        : log_(log), policy_(policy), pid_(pid), name_(std::move(name)), hidden_(hidden) {}
    ActivationPolicy activationPolicy() const override { return policy_; }
    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override { return name_; }
    bool isHidden() const override { return hidden_; }
    Status hide() override;
    Status unhide() override;
    Status activateWithOptions(ActivationOptions options) override;
    std::string label() const { return name_.value_or("<pid " + std::to_string(pid_) + ">"); }

  private:
    EventLog& log_;
    ActivationPolicy policy_;
    pid_t pid_;
    std::optional<std::string> name_;
    bool hidden_;
};

class FakeWorkspace : public Applications {
  public:
    explicit FakeWorkspace(EventLog& log) : log_(log) {}
    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;
    std::shared_ptr<FakeApplication> add(std::optional<std::string> name,
                                         ActivationPolicy policy = ActivationPolicy::Regular,
                                         bool hidden = false, pid_t pid = 0);
    std::vector<std::shared_ptr<FakeApplication>> apps;

  private:
    EventLog& log_;
    pid_t nextPid_ = 1000;
};

// The status item's appearance as the platform would show it.
struct RecordedTitle {
    std::string text;
    std::optional<StyledText> styled; // set by setAttributedTitle, cleared by setTitle
};

class RecordingButton : public StatusButton {
  public:
    void setImagePosition(ImagePosition position) override { imagePosition = position; }
    void setImage(const std::optional<Image>& newImage) override;
    void setContentTintColor(const std::optional<Color>& newTint) override { tint = newTint; }
    void setTitle(const std::string& text) override { title = {text, std::nullopt}; }
    void setAttributedTitle(const StyledText& styled) override { title = {styled.text, styled}; }
    void setToolTip(const std::string& text) override { toolTip = text; }

    std::optional<ImagePosition> imagePosition;
    std::optional<Image> image;
    std::optional<Color> tint;
    RecordedTitle title;
    std::string toolTip;
    std::vector<std::optional<Image>> imageHistory;
};

class RecordingStatusItem : public StatusItem {
  public:
    StatusButton* button() override { return hasButton ? &recorded : nullptr; }
    void setMenu(const Menu& newMenu) override;
    RecordingButton recorded;
    bool hasButton = true;
    std::optional<Menu> menu;
    int menusInstalled = 0;
};

class RecordingStatusBar : public StatusBar {
  public:
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
    RecordingStatusItem* item = nullptr; // owned by the delegate
    bool itemsHaveButtons = true;
    std::optional<double> requestedLength;
};

class FakeSymbols : public SymbolCatalog {
  public:
    bool hasSymbol(const std::string& name) const override { return available.count(name) > 0; }
    std::set<std::string> available{"record.circle", "record.circle.fill", "stop.circle"};
};

class FakeLoginItem : public LoginItem {
  public:
    Result<bool> isEnabled() const override {
        if (readFailure)
            return Status::failure(*readFailure);
        return enabled;
    }
    Status registerItem() override;
    Status unregisterItem() override;
    bool enabled = false;
    std::optional<std::string> readFailure; // the registration cannot be read
    std::optional<std::string> failure;     // every change fails with this
    std::vector<std::string> calls;
};

class AlertRecorder : public Alerts {
  public:
    void runModal(const std::string& title, const std::string& text) override {
        shown.push_back({title, text});
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

class FakeApplicationControl : public ApplicationControl {
  public:
    explicit FakeApplicationControl(EventLog& log) : log_(log) {}
    void terminate() override;
    int terminations = 0;

  private:
    EventLog& log_;
};

class FakeProcessInfo : public ProcessInfo {
  public:
    pid_t processIdentifier() const override { return pid; }
    pid_t pid = 4242;
};

class FakeSupportLocation : public SupportLocation {
  public:
    Result<std::filesystem::path> applicationSupportDirectory() const override {
        if (!base)
            return Status::failure("no home directory");
        return *base;
    }
    std::optional<std::filesystem::path> base;
};

class RecordingToolRunner : public ToolRunner {
  public:
    explicit RecordingToolRunner(EventLog& log) : log_(log) {}
    using ToolRunner::run;
    Result<int> run(const std::string& tool, const std::vector<std::string>& arguments,
                    ToolOutput output) override;
    std::vector<ToolCommand> runs;
    Result<int> exitStatus = 0;

  private:
    EventLog& log_;
};

// The session's inhibitors. Its own record of calls, apart from the desktop's
// event log: holding is part of every Go Live where the switch is on.
class FakeScreenAwake : public ScreenAwake {
  public:
    void hold(const std::string& reason, std::function<void()> changed) override {
        calls.push_back("hold " + reason);
        holding = true;
        onChange = std::move(changed);
    }
    void release() override {
        calls.push_back("release");
        holding = false;
    }
    std::vector<std::string> held() const override {
        return holding ? offered : std::vector<std::string>{};
    }
    // What the session offers; empty for a session with no inhibitor at all.
    std::vector<std::string> offered{"org.freedesktop.ScreenSaver"};
    bool holding = false;
    std::vector<std::string> calls;
    std::function<void()> onChange;
};

// The streaming application's link: a test plays the application by calling
// the listener it was started with.
class FakeStreamingLink : public StreamingAppLink {
  public:
    void start(Listener given) override {
        calls.push_back("start");
        listener = std::move(given);
    }
    void stop() override {
        calls.push_back("stop");
        listener = {};
    }
    bool connected() const { return static_cast<bool>(listener.output); }
    void output(StreamingOutput which, bool active) { listener.output(which, active); }
    void state(StreamingLinkState::Kind kind, std::string message = {}) {
        listener.state({kind, std::move(message)});
    }
    Listener listener;
    std::vector<std::string> calls;
};

// Other programs' side of the remote control: the commands it was given, and
// every state published.
class FakeRemoteControl : public RemoteControl {
  public:
    Status serve(Commands given) override {
        commands = std::move(given);
        if (failure)
            return Status::failure(*failure);
        return Status::success();
    }
    void publish(const RemoteState& state) override { published.push_back(state); }
    Commands commands;
    std::vector<RemoteState> published;
    std::optional<std::string> failure;
};

// The desktop's changes: a test tells of one as the desktop would.
class FakeDesktopChanges : public DesktopChanges {
  public:
    std::unique_ptr<DesktopChangeSubscription> subscribe(std::function<void()> changed) override;
    // Calls every subscriber, as the desktop does after a change.
    void fire();
    std::size_t subscribers() const { return listeners_.size(); }

  private:
    class Subscription;
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 0;
};

// The icon setting of the desktop shaped like Linux's below: XFCE's style,
// where 0 shows none, 1 minimised windows and 2 file icons.
const SettingAddress fakeIconStyle{"fake", "icons", "style"};

// A desktop shaped like the ones users run (XFCE's): the icons one of its
// settings, journaled, shown by default as file icons; applications hidden
// one by one; no do-not-disturb. Its streaming application is the macOS
// table's, which the fakes' applications are named after.
DesktopCapabilities linuxShapedDesktop();
// The macOS table's desktop: the icons by the Finder's commands.
DesktopCapabilities macDesktop();

class InMemoryDesktop {
  public:
    InMemoryDesktop();
    // Every service of this desktop, for a test that replaces one of them.
    PlatformServices services(DesktopCapabilities capabilities = linuxShapedDesktop());
    // The delegate, built on this desktop with the given capabilities.
    std::shared_ptr<AppDelegate>
    makeDelegate(DesktopCapabilities capabilities = linuxShapedDesktop());
    // Builds the delegate and finishes launching, as the program starts.
    std::shared_ptr<AppDelegate> launch(DesktopCapabilities capabilities = linuxShapedDesktop());

    std::filesystem::path supportDir() const { return temp.path() / "data" / "Ondrala"; }
    std::filesystem::path stateFile() const { return supportDir() / "live-state.json"; }
    RecordingButton& button() { return statusBar.item->recorded; }
    const Menu& menu() { return *statusBar.item->menu; }

    TempDir temp;
    EventLog events;
    // Before the clock: a task still pending holds the delegate, which uses
    // these until it is gone.
    FakeScreenAwake awake;
    FakeStreamingLink streamingLink;
    FakeRemoteControl remote;
    FakeDesktopChanges changes;
    ManualClock clock;
    MemoryPreferences preferences;
    FakeScreens screens{events};
    FakeWorkspace workspace{events};
    RecordingStatusBar statusBar;
    FakeSymbols symbols;
    FakeLoginItem loginItem;
    AlertRecorder alerts;
    FakeApplicationControl application{events};
    FakeProcessInfo processInfo;
    FakeSupportLocation supportLocation;
    RecordingToolRunner tools{events};
};

// Short descriptions for assertions and failure messages.
std::string describe(const std::optional<Image>& image);
std::string describe(const Color& color);

} // namespace ondrala::testing
