/*
 * Stands in for the platform in memory: calls change plain fields that a test can read, and many
 * also append a line to one shared event log, so the order of actions across services can be
 * checked. Time moves only through advance, which runs the timers and tasks queued on the clock.
 * FakeScreens backs three services with one list of screens, so a picture set through the picture
 * call is also what a settings read returns. InMemoryDesktop holds the fakes and passes them to
 * the delegate through services(). Failures are chosen by setting a field before the call that
 * should fail.
 */
#include "tests/support/InMemoryDesktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace ondrala::testing {

namespace {

// The handle a caller keeps for a repeating timer. It shares only a flag with the clock's entry,
// so either may be destroyed first; dropping the handle stops the ticks just as invalidate does.
class ManualTimer : public RepeatingTimer {
  public:
    explicit ManualTimer(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~ManualTimer() override { invalidate(); }
    void invalidate() override { *alive_ = false; }

  private:
    std::shared_ptr<bool> alive_;
};

// Arguments are joined without quoting, so one holding a space reads like two in the log.
// RecordingToolRunner::runs keeps them apart.
std::string join(const std::string& tool, const std::vector<std::string>& arguments) {
    std::string line = tool;
    for (const auto& a : arguments)
        line += " " + a;
    return line;
}

} // namespace

// ---- ManualClock ----

std::unique_ptr<RepeatingTimer> ManualClock::scheduleRepeating(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) {
    auto alive = std::make_shared<bool>(true);
    // The first tick comes one full interval from now, not at once.
    repeating_.push_back({interval, now_ + interval, std::move(tick), alive});
    return std::make_unique<ManualTimer>(alive);
}

// The task never runs inside this call. Even with a zero delay it waits for the next advance,
// where advance(0) is enough.
void ManualClock::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    tasks_.push_back({now_ + delay, std::move(task)});
}

// Counts flags, not entries, because a stopped timer stays in the list until the next advance
// removes it.
int ManualClock::runningTimers() const {
    return static_cast<int>(std::count_if(repeating_.begin(), repeating_.end(),
                                          [](const Repeating& r) { return *r.alive; }));
}

// Each round finds the earliest due time and runs one callback, then looks again, since that
// callback may have changed both lists. With a 100 ms timer and a task due at 250, advance(300)
// from 0 ticks at 100 and 200, runs the task at 250 and ticks at 300. Intervals must be above
// zero, or a timer would stay due for ever.
void ManualClock::advance(std::chrono::milliseconds by) {
    const auto target = now_ + by;
    for (;;) {
        // Stopped timers must go before the due time is worked out: one left in could be the
        // earliest, yet would not be run, and the loop would make no progress.
        std::erase_if(repeating_, [](const Repeating& r) { return !*r.alive; });
        // The earliest thing due by the target; tasks before ticks at the same time.
        std::optional<std::chrono::milliseconds> due;
        for (const auto& t : tasks_)
            due = due ? std::min(*due, t.due) : t.due;
        for (const auto& r : repeating_)
            due = due ? std::min(*due, r.next) : r.next;
        if (!due || *due > target)
            break;
        // Set before the callback, so what it schedules counts from its own due time. A task due
        // at 50 that asks for 30 more is due at 80, and still runs within an advance to 100.
        now_ = *due;
        // The search follows insertion order, so tasks due at the same time run in the order they
        // were queued.
        const auto task = std::find_if(tasks_.begin(), tasks_.end(),
                                       [&](const Task& t) { return t.due == now_; });
        if (task != tasks_.end()) {
            // Taken out of the list before it is called: the task may queue others, which can move
            // the vector's elements, and pendingTasks should no longer count it.
            auto run = std::move(task->task);
            tasks_.erase(task);
            run();
            continue;
        }
        for (std::size_t i = 0; i < repeating_.size(); ++i) {
            if (repeating_[i].next == now_ && *repeating_[i].alive) {
                // Moved on before the tick, because the tick may add timers and so make references
                // into the list invalid.
                repeating_[i].next += repeating_[i].interval;
                auto tick = repeating_[i].tick; // the tick may schedule or stop timers
                tick();
                // Another timer due at this same time still has next equal to now_, so the next
                // round picks it up.
                break;
            }
        }
    }
    // The clock ends at the target even when nothing was due there.
    now_ = target;
}

// ---- MemoryPreferences ----

std::optional<PreferenceValue> MemoryPreferences::objectForKey(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
}

void MemoryPreferences::setObject(const std::string& key, const PreferenceValue& value) {
    values[key] = value;
    // Every write is recorded, including a repeated key or an unchanged value.
    writtenKeys.push_back(key);
}

// ---- FakeScreens ----

std::vector<Screen> FakeScreens::screens() const {
    std::vector<Screen> result;
    for (const auto& s : all)
        result.push_back(s.screen);
    return result;
}

// Finds the screen by handle alone. An unknown handle gives a successful lookup with no picture,
// the same answer as a known screen without one; only lookupFailure makes it fail.
PictureLookup FakeScreens::desktopImagePath(const Screen& screen) const {
    for (const auto& s : all) {
        if (s.screen.handle != screen.handle)
            continue;
        if (s.lookupFailure)
            return Status::failure(*s.lookupFailure);
        return s.picture;
    }
    return std::optional<std::string>();
}

Status FakeScreens::setDesktopImage(const Screen& screen, const std::string& path,
                                    const std::optional<PictureOptions>& options) {
    // Logged before the outcome is known, so refused attempts appear in the log too.
    log_.push_back("picture " + screen.handle + " " + path + (options ? " options" : ""));
    for (auto& s : all) {
        if (s.screen.handle != screen.handle)
            continue;
        if (s.setFails)
            return Status::failure("screen refuses pictures");
        s.picture = path;
        // Replaced even when no options are given, after which the screen's fill reads as unset.
        s.options = options;
        return Status::success();
    }
    return Status::failure("no such screen");
}

Result<std::vector<SettingChange>>
FakeScreens::backdropChanges(const Screen& screen, const std::string& path,
                             const PictureOptions& options) const {
    // Only the success of this lookup matters: a screen whose picture cannot be read yields no
    // changes. Nothing is written here; the addresses returned are the ones read, write and reset
    // recognise.
    const PictureLookup current = desktopImagePath(screen);
    if (!current)
        return current.status();
    const Color& fill = options.fillColor;
    return std::vector<SettingChange>{
        {{"fake", "picture", screen.handle}, path},
        {{"fake", "fill", screen.handle},
         SettingValue::array({fill.red, fill.green, fill.blue, fill.alpha})}};
}

// Returns null for an unknown handle. The pointer is into `all`, so it must not be kept across an
// add.
FakeScreen* FakeScreens::byHandle(const std::string& handle) {
    for (auto& s : all) {
        if (s.screen.handle == handle)
            return &s;
    }
    return nullptr;
}

// Answers hold one entry per address, in the order asked. A setting that is not there is an empty
// entry, while one screen's lookupFailure fails the whole batch.
Result<std::vector<SettingRead>> FakeScreens::read(const std::vector<SettingAddress>& addresses) {
    if (serviceFailure)
        return Status::failure(*serviceFailure);
    std::vector<SettingRead> result;
    for (const auto& address : addresses) {
        FakeScreen* screen = byHandle(address.key);
        if (address.group == "picture" && screen) {
            if (screen->lookupFailure)
                return Status::failure(*screen->lookupFailure);
            result.push_back(screen->picture ? SettingRead(*screen->picture) : std::nullopt);
        } else if (address.group == "fill" && screen) {
            // The fill lives in the options of the last set, so a screen that has none has no fill
            // to report.
            if (!screen->options) {
                result.push_back(std::nullopt);
                continue;
            }
            const Color& c = screen->options->fillColor;
            result.push_back(SettingValue::array({c.red, c.green, c.blue, c.alpha}));
        } else {
            const auto found = values.find(address);
            result.push_back(found != values.end() ? SettingRead(found->second) : std::nullopt);
        }
    }
    return result;
}

namespace {

// A fill colour as "#2B2B2B" (with "@alpha" unless opaque).
std::string fillText(const SettingValue& rgba) {
    // Room for "#", six hex digits and the terminator, given components from 0 to 1. A component
    // of 0.17 becomes 43.35, rounds to 43 and prints as 2B.
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X",
                  static_cast<unsigned>(std::lround(rgba[0].get<double>() * 255)),
                  static_cast<unsigned>(std::lround(rgba[1].get<double>() * 255)),
                  static_cast<unsigned>(std::lround(rgba[2].get<double>() * 255)));
    // An alpha of 0.5 is appended as "@0.500000", since to_string writes six decimals.
    const double alpha = rgba[3];
    return std::string(text) + (alpha == 1.0 ? "" : "@" + std::to_string(alpha));
}

} // namespace

Status FakeScreens::write(const SettingAddress& address, const SettingValue& value) {
    FakeScreen* screen = byHandle(address.key);
    const bool onScreen = screen && (address.group == "picture" || address.group == "fill");
    // Strings are logged bare, without the quotes dump would add, which makes a picture line match
    // the one from setDesktopImage.
    const std::string text = value.is_string()              ? value.get<std::string>()
                             : onScreen && value.is_array() ? fillText(value)
                                                            : value.dump();
    log_.push_back((onScreen ? address.group + " " + address.key
                             : "set " + address.group + " " + address.key) +
                   " " + text);
    // Runs before the failure checks, so a test can set serviceFailure here and make this very
    // write fail. It must not add screens, as `screen` points into `all`.
    if (onWrite)
        onWrite(address);
    if (serviceFailure)
        return Status::failure(*serviceFailure);
    if (onScreen && screen->setFails)
        return Status::failure("screen refuses pictures");
    if (onScreen && address.group == "picture") {
        screen->picture = value.get<std::string>();
    } else if (onScreen) {
        // Only the colour comes from the value, in the order red, green, blue, alpha that read
        // returns. The scaling is fixed, whatever the screen had before.
        screen->options = PictureOptions{ImageScaling::AxesIndependently, true,
                                         Color::srgb(value[0], value[1], value[2], value[3])};
    } else {
        values[address] = value;
    }
    return Status::success();
}

// Neither setFails nor onWrite applies here, so a screen that refuses pictures can still be reset.
// Resetting a setting that is absent succeeds.
Status FakeScreens::reset(const SettingAddress& address) {
    log_.push_back("reset " + address.group + " " + address.key);
    if (serviceFailure)
        return Status::failure(*serviceFailure);
    FakeScreen* screen = byHandle(address.key);
    if (screen && address.group == "picture")
        screen->picture.reset();
    else if (screen && address.group == "fill")
        screen->options.reset();
    else
        values.erase(address);
    return Status::success();
}

FakeScreen& FakeScreens::add(std::string name, std::optional<std::string> picture,
                             std::optional<std::uint32_t> displayNumber) {
    // Handles count from 1 by position, so the third screen added is "screen3". They stay unique
    // as long as no screen is removed from `all`.
    const std::string handle = "screen" + std::to_string(all.size() + 1);
    all.push_back(
        {Screen{handle, displayNumber, std::move(name)}, std::move(picture), {}, false, {}});
    // Valid only until the next add, which may move the screens; byName finds the screen again.
    return all.back();
}

FakeScreen& FakeScreens::byName(const std::string& name) {
    for (auto& s : all) {
        if (s.screen.localizedName == name)
            return s;
    }
    // Throws, so a misspelt name in a test does not pass for a screen without a picture.
    throw std::out_of_range("no fake screen " + name);
}

// ---- Applications ----

Status FakeApplication::hide() {
    log_.push_back("hide " + label());
    hidden_ = true;
    return Status::success();
}

Status FakeApplication::unhide() {
    log_.push_back("unhide " + label());
    hidden_ = false;
    return Status::success();
}

// Only logged: activating does not unhide a hidden application.
Status FakeApplication::activateWithOptions(ActivationOptions options) {
    log_.push_back("activate " + label() +
                   (options == ActivationOptions::AllWindows ? " all-windows" : ""));
    return Status::success();
}

std::vector<std::shared_ptr<RunningApplication>> FakeWorkspace::runningApplications() const {
    // The list is new but the applications are shared, so hiding one through it shows in `apps`.
    return {apps.begin(), apps.end()};
}

std::shared_ptr<FakeApplication> FakeWorkspace::add(std::optional<std::string> name,
                                                    ActivationPolicy policy, bool hidden,
                                                    pid_t pid) {
    // A pid of 0 asks for the next number, from 1000 up. Pids given by a test are not checked
    // against that range.
    auto app = std::make_shared<FakeApplication>(log_, policy, pid ? pid : nextPid_++,
                                                 std::move(name), hidden);
    apps.push_back(app);
    return app;
}

// ---- Status bar ----

void RecordingButton::setImage(const std::optional<Image>& newImage) {
    image = newImage;
    // Clearing the image is recorded as well, as an empty entry.
    imageHistory.push_back(newImage);
}

void RecordingStatusItem::setMenu(const Menu& newMenu) {
    menu = newMenu;
    ++menusInstalled;
}

std::unique_ptr<StatusItem> RecordingStatusBar::statusItemWithLength(double length) {
    requestedLength = length;
    auto created = std::make_unique<RecordingStatusItem>();
    created->hasButton = itemsHaveButtons;
    // Points at the newest item, which the caller owns, so it is valid only while the caller keeps
    // it. InMemoryDesktop's button() and menu() go through it and need an item to exist.
    item = created.get();
    return created;
}

// ---- Small services ----

Status FakeLoginItem::registerItem() {
    // Recorded before the failure check, so a failed attempt is counted while `enabled` keeps its
    // value.
    calls.push_back("register");
    if (failure)
        return Status::failure(*failure);
    enabled = true;
    readFailure.reset(); // a new registration, readable
    return Status::success();
}

Status FakeLoginItem::unregisterItem() {
    calls.push_back("unregister");
    if (failure)
        return Status::failure(*failure);
    enabled = false;
    return Status::success();
}

// Returns to the caller, so code after a quit still runs in a test.
void FakeApplicationControl::terminate() {
    log_.push_back("terminate");
    ++terminations;
}

Result<int> RecordingToolRunner::run(const std::string& tool,
                                     const std::vector<std::string>& arguments, ToolOutput output) {
    log_.push_back("run " + join(tool, arguments));
    runs.push_back({tool, arguments, output});
    // No process is started; the same preset result answers each run until a test changes it.
    return exitStatus;
}

// ---- The desktop ----

InMemoryDesktop::InMemoryDesktop() {
    // supportDir() spells out the same "data" folder, so the two must change together.
    supportLocation.base = temp.path() / "data";
}

DesktopCapabilities linuxShapedDesktop() {
    DesktopCapabilities capabilities = macDesktop();
    // Hiding icons becomes a write of 0 to this setting, and 2 is the default. FakeScreens keeps
    // it in `values`, as its group is neither "picture" nor "fill".
    capabilities.icons = IconsBySetting{SettingChange{fakeIconStyle, 0}, 2, {}};
    return capabilities;
}

DesktopCapabilities macDesktop() {
    return capabilitiesOf(macDesktopToolTable());
}

// Ends the subscription when destroyed. It refers back to the FakeDesktopChanges, which must
// therefore outlive it.
class FakeDesktopChanges::Subscription : public DesktopChangeSubscription {
  public:
    Subscription(FakeDesktopChanges& changes, int id) : changes_(changes), id_(id) {}
    ~Subscription() override { changes_.listeners_.erase(id_); }

  private:
    FakeDesktopChanges& changes_;
    int id_;
};

std::unique_ptr<DesktopChangeSubscription>
FakeDesktopChanges::subscribe(std::function<void()> changed) {
    // Ids are not reused, so ending an old subscription cannot remove a newer one.
    const int id = nextId_++;
    listeners_.emplace(id, std::move(changed));
    return std::make_unique<Subscription>(*this, id);
}

// Works on a copy of the listeners. One removed during the round is still called in it, and one
// added waits for the next.
void FakeDesktopChanges::fire() {
    // A listener may unsubscribe while it is called.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        listener();
}

PlatformServices InMemoryDesktop::services(DesktopCapabilities capabilities) {
    // The values are matched by position; `screens` appears three times because it serves as
    // screens, pictures and settings.
    return PlatformServices{preferences,
                            screens,
                            screens,
                            screens,
                            workspace,
                            statusBar,
                            symbols,
                            clock,
                            alerts,
                            loginItem,
                            application,
                            processInfo,
                            supportLocation,
                            tools,
                            awake,
                            streamingLink,
                            remote,
                            changes,
                            std::move(capabilities)};
}

std::shared_ptr<AppDelegate> InMemoryDesktop::makeDelegate(DesktopCapabilities capabilities) {
    return std::make_shared<AppDelegate>(services(std::move(capabilities)));
}

// Launching is finished before this returns, so fakes that should affect it must be set up
// beforehand.
std::shared_ptr<AppDelegate> InMemoryDesktop::launch(DesktopCapabilities capabilities) {
    auto delegate = makeDelegate(std::move(capabilities));
    delegate->applicationDidFinishLaunching();
    return delegate;
}

// The components show only for a colour that is not a system one; half-transparent red reads
// "srgb(1,0,0)@0.5".
std::string describe(const Color& color) {
    std::ostringstream out;
    switch (color.system) {
    case SystemColor::Red:
        out << "systemRed";
        break;
    case SystemColor::SecondaryLabel:
        out << "secondaryLabel";
        break;
    case SystemColor::Gray:
        out << "gray";
        break;
    case SystemColor::None:
        out << "srgb(" << color.red << "," << color.green << "," << color.blue << ")";
        break;
    }
    if (color.alpha != 1.0)
        out << "@" << color.alpha;
    return out.str();
}

std::string describe(const std::optional<Image>& image) {
    if (!image)
        return "none";
    if (const auto* symbol = std::get_if<SymbolImage>(&*image)) {
        std::string text = "symbol " + symbol->name;
        if (symbol->accessibilityDescription)
            text += " '" + *symbol->accessibilityDescription + "'";
        if (symbol->paletteColor)
            text += " " + describe(*symbol->paletteColor);
        // Three cases: an unset flag adds nothing, so a test can tell it from an explicit false,
        // which adds "not-template".
        if (symbol->isTemplate)
            text += *symbol->isTemplate ? " template" : " not-template";
        return text;
    }
    return "swatch " + describe(std::get<SwatchImage>(*image).color);
}

} // namespace ondrala::testing
