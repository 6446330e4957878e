// The windows Go Live hides where the window manager lists them by id (KWin,
// GNOME Shell), against a small window manager of the test's own: which
// windows are taken, in which order they are recorded and put back, and what
// the journal's view of them answers when a window is gone, refuses or the
// window manager fails.
#include "platform/linux/desktop/common/ManagedWindows.h"
#include "session/RestoreJournal.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace ondrala::linux_desktop {
namespace {

// The process id that plays our own application; windows from appWindow have 100 unless told
// otherwise.
constexpr pid_t ownPid = 10;
constexpr const char* store = "kwin";

// Gives a window that hiding would take: normal, minimizable, not minimised, not ours. A test then
// spoils one property at a time, so the outcome can be put down to that property.
ManagedWindow appWindow(const std::string& id, int stacking, pid_t pid = 100) {
    ManagedWindow window;
    window.id = id;
    window.pid = pid;
    window.resourceClass = "App" + id;
    window.normal = window.minimizable = true;
    window.stacking = stacking;
    return window;
}

// Windows by id, bottom first; it minimises and focuses as a window manager
// does (a minimised window loses the focus) and remembers every request.
class FakeWindowManager : public WindowManager {
  public:
    explicit FakeWindowManager(std::vector<ManagedWindow> windows) : windows(std::move(windows)) {}

    Result<std::vector<ManagedWindow>> list() override {
        // Stands for a window manager that no longer answers, which must stay distinct from one
        // with no windows.
        if (listFails)
            return Status::failure("The window manager is gone.");
        return windows;
    }

    Result<std::vector<std::optional<std::string>>>
    change(const std::vector<WindowChange>& changes) override {
        // Logged before any is judged, so requests for refused or missing windows show up in the
        // log too.
        requests.insert(requests.end(), changes.begin(), changes.end());
        std::vector<std::optional<std::string>> results;
        for (const WindowChange& change : changes) {
            ManagedWindow* window = find(change.id);
            // Only a window that exists can refuse; an id in the set without a window still counts
            // as gone.
            if (window && refusing.contains(change.id)) {
                results.emplace_back(change.id + " refused");
                continue;
            }
            // Minimising clears active, while bringing a window back leaves active as it was. That
            // is why the focus needs a change of its own on the way back.
            if (window && change.key == minimizedKey) {
                window->minimized = change.value;
                window->active = window->active && !change.value;
            } else if (window && change.value) {
                // Any other key is taken as a focus request: one window becomes active and the
                // rest lose it. A focus request with the value false changes nothing.
                for (ManagedWindow& other : windows)
                    other.active = &other == window;
            }
            results.emplace_back(std::nullopt); // made, or gone: nothing to do
        }
        // Leaves one answer fewer than requests, so callers can be tested on a reply they cannot
        // match up.
        if (answersOneShort && !results.empty())
            results.pop_back();
        return results;
    }

    // The pointer leads into the vector and holds until windows are added or erased.
    ManagedWindow* find(const std::string& id) {
        const auto found = std::find_if(windows.begin(), windows.end(),
                                        [&](const ManagedWindow& w) { return w.id == id; });
        return found == windows.end() ? nullptr : &*found;
    }

    std::vector<ManagedWindow> windows;
    std::vector<WindowChange> requests;
    std::set<std::string> refusing;
    bool listFails = false;
    bool answersOneShort = false;
};

// A window's id travels in the group part of its setting's address.
std::vector<std::string> idsOf(const std::vector<SettingChange>& changes) {
    std::vector<std::string> ids;
    for (const SettingChange& change : changes)
        ids.push_back(change.address.group);
    return ids;
}

// Writes each request as id, key and 1 or 0 with a space after it, as in "top minimized=0 ", so
// expected texts end in a space too.
std::string describe(const std::vector<WindowChange>& requests) {
    std::string text;
    for (const WindowChange& change : requests)
        text += change.id + " " + change.key + "=" + (change.value ? "1 " : "0 ");
    return text;
}

// --- Which windows are hidden ---------------------------------------------

struct HidingCase {
    // make alters a window that would otherwise be hidden; hidden says whether it still is.
    const char* name;
    std::function<void(ManagedWindow&)> make;
    bool hidden;
};

void PrintTo(const HidingCase& c, std::ostream* out) {
    *out << c.name;
}

class WhichWindowsHide : public ::testing::TestWithParam<HidingCase> {};

TEST_P(WhichWindowsHide, OnlyTheUsersApplicationWindowsThatAreOnScreen) {
    ManagedWindow window = appWindow("w", 0);
    GetParam().make(window);
    FakeWindowManager windows({window});
    // The list holds a single window, so the number of changes, 1 or 0, is the whole answer.
    const auto changes = hidingChanges(windows, store, ownPid, "");
    ASSERT_TRUE(changes) << changes.description();
    EXPECT_EQ(changes->size(), GetParam().hidden ? 1u : 0u);
    EXPECT_TRUE(windows.requests.empty()) << "working out the changes changes nothing";
}

// The first case leaves the window untouched and proves that the starting point is taken; without
// it the others could pass for the wrong reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhichWindowsHide,
    ::testing::Values(
        HidingCase{"AnApplicationsWindow", [](ManagedWindow&) {}, true},
        HidingCase{"OurOwn", [](ManagedWindow& w) { w.pid = ownPid; }, false},
        HidingCase{"ADialogOrDock", [](ManagedWindow& w) { w.normal = false; }, false},
        HidingCase{"NotInTheTaskBar", [](ManagedWindow& w) { w.skipTaskbar = true; }, false},
        HidingCase{"OneThatCannotBeMinimised", [](ManagedWindow& w) { w.minimizable = false; },
                   false},
        HidingCase{"MinimisedAlready", [](ManagedWindow& w) { w.minimized = true; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The windows are listed bottom first with stacking 1, 2 and 3, and the changes come out as 3, 2,
// 1. The journal undoes changes from the last to the first, so this order is what brings the
// windows back from the bottom up.
TEST(HidingChanges, TakeTheTopmostFirstAndMinimiseEach) {
    FakeWindowManager windows(
        {appWindow("bottom", 1), appWindow("middle", 2), appWindow("top", 3)});
    const auto changes = hidingChanges(windows, store, ownPid, "");
    ASSERT_TRUE(changes) << changes.description();
    EXPECT_EQ(idsOf(*changes), (std::vector<std::string>{"top", "middle", "bottom"}));
    for (const SettingChange& change : *changes)
        EXPECT_EQ(change, (SettingChange{{store, change.address.group, minimizedKey}, true}));
}

TEST(HidingChanges, AWindowManagerThatFailsIsNoEmptyList) {
    FakeWindowManager windows({appWindow("w", 0)});
    windows.listFails = true;
    // Both calls must give a failed Result. An empty success would read as nothing to hide, or no
    // focus to put back.
    EXPECT_FALSE(hidingChanges(windows, store, ownPid, ""));
    EXPECT_FALSE(focusChange(windows, store, ownPid));
}

struct FocusCase {
    const char* name;
    std::function<void(ManagedWindow&)> make;
    // Whether the focused window yields a change to record.
    bool taken;
};

void PrintTo(const FocusCase& c, std::ostream* out) {
    *out << c.name;
}

class WhichFocusIsRecorded : public ::testing::TestWithParam<FocusCase> {};

TEST_P(WhichFocusIsRecorded, OnlyAnApplicationsOfTheUser) {
    // A second application window without the focus is there to show that no other window is
    // picked in its place.
    ManagedWindow other = appWindow("other", 1);
    ManagedWindow focused = appWindow("focused", 2);
    focused.active = true;
    GetParam().make(focused);
    FakeWindowManager windows({other, focused});
    const auto change = focusChange(windows, store, ownPid);
    // Two layers are told apart: the Result must succeed in every case, and the optional inside it
    // is empty when there is no focus to record.
    ASSERT_TRUE(change) << change.description();
    // The recorded value is false, the state the window will be in once it is minimised. The
    // journal later puts back the true it found before.
    if (GetParam().taken)
        EXPECT_EQ(*change, (SettingChange{{store, "focused", activeKey}, false}));
    else
        EXPECT_FALSE(*change);
}

// NoneHasIt is a success without a change, unlike a window manager that fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhichFocusIsRecorded,
    ::testing::Values(FocusCase{"AnApplicationsWindow", [](ManagedWindow&) {}, true},
                      FocusCase{"OurOwn", [](ManagedWindow& w) { w.pid = ownPid; }, false},
                      FocusCase{"ADialog", [](ManagedWindow& w) { w.normal = false; }, false},
                      FocusCase{"NoneHasIt", [](ManagedWindow& w) { w.active = false; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Stacking order -------------------------------------------------------

TEST(SortBottomFirst, OrdersByStackingAndKeepsTheListedOrderOfEquals) {
    // a1 and a2 share stacking 1 with b between them in the list: the sort must bring them
    // together and still keep a1 ahead of a2.
    std::vector<ManagedWindow> windows = {appWindow("c", 3), appWindow("a1", 1), appWindow("b", 2),
                                          appWindow("a2", 1)};
    sortBottomFirst(windows);
    std::vector<std::string> ids;
    for (const ManagedWindow& window : windows)
        ids.push_back(window.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "b", "c"}));
}

// --- Through the restore journal ------------------------------------------

class WindowJournal : public ::testing::Test {
  protected:
    // "ours" lies on top of the others but belongs to ownPid, so hiding must pass over it. "top"
    // gets the focus as the topmost window of another application.
    WindowJournal()
        : manager(std::make_shared<FakeWindowManager>(
              std::vector<ManagedWindow>{appWindow("bottom", 1), appWindow("middle", 2),
                                         appWindow("top", 3), appWindow("ours", 4, ownPid)})),
          settings(manager, store), journal(settings, [this] { return dir.path() / "j.json"; }) {
        manager->find("top")->active = true;
    }

    // As Go Live does: the focus recorded first, then the windows hidden.
    void goLive() {
        // The focus has to be read first: minimising "top" clears its active flag, and focusChange
        // would then find nothing to record.
        const auto focus = focusChange(*manager, store, ownPid);
        // A failed ASSERT in this helper leaves the helper, not the test that called it; the test
        // goes on and fails at its own checks.
        ASSERT_TRUE(focus && *focus);
        ASSERT_TRUE(journal.apply({}, {**focus}));
        const auto hiding = hidingChanges(*manager, store, ownPid, "");
        ASSERT_TRUE(hiding);
        ASSERT_TRUE(journal.apply(*hiding));
        // Forgets the requests made while hiding, so a test sees what restoring sent and nothing
        // else.
        manager->requests.clear();
    }

    // The order of these members matters: settings is built from manager, and journal from
    // settings and a path inside dir. Destruction runs the other way, so the journal goes before
    // what it uses.
    testing::TempDir dir;
    std::shared_ptr<FakeWindowManager> manager;
    WindowSettings settings;
    RestoreJournal journal;
};

// Recorded were the focus, then top, middle and bottom. Restoring walks that backwards, giving
// bottom, middle, top and at last the focus, which goes to a window that is no longer minimised.
TEST_F(WindowJournal, PutsTheWindowsBackFromTheBottomUpThenTheFocus) {
    goLive();
    for (const char* id : {"bottom", "middle", "top"})
        EXPECT_TRUE(manager->find(id)->minimized) << id;
    EXPECT_FALSE(manager->find("ours")->minimized);

    ASSERT_TRUE(journal.restore());
    EXPECT_EQ(describe(manager->requests),
              "bottom minimized=0 middle minimized=0 top minimized=0 top active=1 ");
    EXPECT_TRUE(manager->find("top")->active);
    EXPECT_FALSE(journal.holdsAny());
}

TEST_F(WindowJournal, KeepsWhatTheUserDidMeanwhile) {
    goLive();
    // The user brings one back and closes another while live.
    manager->find("middle")->minimized = false;
    // Neither window gets a request: "middle" no longer has the value we set, and "bottom" reads
    // as absent. Both records are still dropped, so holdsAny is false afterwards.
    std::erase_if(manager->windows, [](const ManagedWindow& w) { return w.id == "bottom"; });

    ASSERT_TRUE(journal.restore());
    EXPECT_EQ(describe(manager->requests), "top minimized=0 top active=1 ");
    EXPECT_FALSE(journal.holdsAny());
}

// One refusal makes the restore fail as a whole but does not stop the others: bottom and top come
// back, and only the record of "middle" is checked to remain. A second restore then needs no new
// recording.
TEST_F(WindowJournal, AWindowThatRefusesStaysRecordedForTheNextTry) {
    goLive();
    manager->refusing = {"middle"};
    const Status restored = journal.restore();
    EXPECT_FALSE(restored);
    EXPECT_NE(restored.description().find("middle refused"), std::string::npos)
        << restored.description();
    EXPECT_FALSE(manager->find("bottom")->minimized);
    EXPECT_FALSE(manager->find("top")->minimized);
    EXPECT_TRUE(journal.holds({store, "middle", minimizedKey}));

    manager->refusing.clear();
    ASSERT_TRUE(journal.restore());
    EXPECT_FALSE(manager->find("middle")->minimized);
}

// --- The journal's view of the windows --------------------------------------

TEST(WindowSettingsRead, AnswersEachWindowsStateAndNothingForOneGone) {
    // The list has "min" before "focused" while the questions start with "focused", so answers
    // have to follow the order asked and not the order listed. The window that is gone leaves
    // nullopt in second place and shifts none of the later answers.
    ManagedWindow minimized = appWindow("min", 1);
    minimized.minimized = true;
    ManagedWindow focused = appWindow("focused", 2);
    focused.active = true;
    WindowSettings settings(
        std::make_shared<FakeWindowManager>(std::vector<ManagedWindow>{minimized, focused}), store);
    const auto read = settings.read({{store, "focused", minimizedKey},
                                     {store, "gone", minimizedKey},
                                     {store, "min", minimizedKey},
                                     {store, "focused", activeKey},
                                     {store, "min", activeKey}});
    ASSERT_TRUE(read) << read.description();
    EXPECT_EQ(*read,
              (std::vector<SettingRead>{SettingValue(false), std::nullopt, SettingValue(true),
                                        SettingValue(true), SettingValue(false)}));
}

// A wrong key spoils the whole read, even beside a valid one.
TEST(WindowSettingsRead, FailsForAKeyAWindowDoesNotHaveOrAFailedList) {
    auto manager =
        std::make_shared<FakeWindowManager>(std::vector<ManagedWindow>{appWindow("w", 0)});
    WindowSettings settings(manager, store);
    EXPECT_FALSE(settings.read({{store, "w", minimizedKey}, {store, "w", "maximized"}}));
    // A window's state has no default to go back to, so reset fails even for a known key and an
    // existing window.
    EXPECT_FALSE(settings.reset({store, "w", minimizedKey}));
    manager->listFails = true;
    EXPECT_FALSE(settings.read({{store, "w", minimizedKey}}));
}

struct WriteCase {
    const char* name;
    // Runs on the window manager before the writes, to make it refuse or answer short.
    std::function<void(FakeWindowManager&)> arrange;
    std::vector<SettingWrite> writes;
    // One entry per write, in the same order, including writes that are never sent.
    std::vector<bool> succeeded;
    std::string sent; // what reached the window manager
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowSettingsChange : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WindowSettingsChange, AnswersEachWriteInItsPlace) {
    const WriteCase& c = GetParam();
    auto manager = std::make_shared<FakeWindowManager>(
        std::vector<ManagedWindow>{appWindow("a", 1), appWindow("b", 2)});
    c.arrange(*manager);
    WindowSettings settings(manager, store);
    const std::vector<Status> results = settings.change(c.writes);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(results.size(), c.succeeded.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(static_cast<bool>(results[i]), c.succeeded[i])
            << "write " << i << ": " << results[i].description();
    // Compares what was sent apart from the answers: a write can fail after being sent, or without
    // being sent.
    EXPECT_EQ(describe(manager->requests), c.sent);
}

const SettingAddress minimizedA{store, "a", minimizedKey};
const SettingAddress minimizedB{store, "b", minimizedKey};

// A write can fail on either side of the request. A value that is no boolean or an unknown key is
// sorted out beforehand, and the valid writes still go out and keep their places in the answer.
// With answersOneShort, the 2 is held back and two writes are sent, but one answer returns.
// Nothing tells which write it belongs to, so both fail, and all three places read false. A window
// that is gone is still asked for and counts as success.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSettingsChange,
    ::testing::Values(
        WriteCase{"AllMadeInOneRequestInOrder",
                  [](FakeWindowManager&) {},
                  {{minimizedB, SettingValue(true)}, {minimizedA, SettingValue(true)}},
                  {true, true},
                  "b minimized=1 a minimized=1 "},
        WriteCase{"AValueThatIsNoBooleanFailsAloneAndIsNotSent",
                  [](FakeWindowManager&) {},
                  {{minimizedA, SettingValue("yes")},
                   {minimizedB, SettingValue(true)},
                   {minimizedA, std::nullopt}},
                  {false, true, false},
                  "b minimized=1 "},
        WriteCase{"AnUnknownKeyFailsAloneAndIsNotSent",
                  [](FakeWindowManager&) {},
                  {{{store, "a", "sticky"}, SettingValue(true)}, {minimizedB, SettingValue(true)}},
                  {false, true},
                  "b minimized=1 "},
        WriteCase{"AWindowThatRefusesFailsInItsPlace",
                  [](FakeWindowManager& m) { m.refusing = {"a"}; },
                  {{minimizedB, SettingValue(true)}, {minimizedA, SettingValue(true)}},
                  {true, false},
                  "b minimized=1 a minimized=1 "},
        WriteCase{"AWindowGoneIsNothingToDo",
                  [](FakeWindowManager&) {},
                  {{{store, "gone", minimizedKey}, SettingValue(false)}},
                  {true},
                  "gone minimized=0 "},
        WriteCase{"AnAnswerThatDoesNotMatchFailsEveryWriteSent",
                  [](FakeWindowManager& m) { m.answersOneShort = true; },
                  {{minimizedA, SettingValue(true)},
                   {minimizedA, SettingValue(2)},
                   {minimizedB, SettingValue(true)}},
                  {false, false, false},
                  "a minimized=1 b minimized=1 "},
        WriteCase{"NothingValidSendsNothing",
                  [](FakeWindowManager&) {},
                  {{minimizedA, SettingValue(nullptr)}},
                  {false},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_desktop
