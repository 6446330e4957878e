// The desktop icons in each way a desktop offers, on recording fakes: what
// reaches the desktop, what the journal keeps, and what a refusal stops.
#include "session/IconHiding.h"
#include "tests/support/InMemoryDesktop.h"

#include <gtest/gtest.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

const SettingAddress enabledExtensions{"fake", "shell", "enabled"};

enum class Way { None, Commands, Setting, WorkedOut, Cover };

const char* name(Way way) {
    switch (way) {
    case Way::None:
        return "none";
    case Way::Commands:
        return "commands";
    case Way::Setting:
        return "a setting with upkeep";
    case Way::WorkedOut:
        return "settings worked out at Go Live";
    case Way::Cover:
        return "a cover";
    }
    return "?";
}

// A desktop whose icons are hidden `way`, every call recorded in `events`.
struct IconDesktop {
    explicit IconDesktop(Way way) : icons(makeWay(way), journal, settings, tools, clock) {
        settings.values[fakeIconStyle] = 1; // the user's own: minimised-window icons
        settings.values[enabledExtensions] = "['ding', 'dock']";
    }

    IconHidingWay makeWay(Way way) {
        switch (way) {
        case Way::None:
            return std::monostate{};
        case Way::Commands:
            return IconsByCommands{{{"/bin/hide-icons", {"now"}}}, {{"/bin/show-icons", {}}}};
        case Way::Setting:
            return IconsBySetting{SettingChange{fakeIconStyle, 0}, 2, [this](bool visible) {
                                      events.push_back(visible ? "upkeep shown" : "upkeep hidden");
                                  }};
        case Way::WorkedOut:
            return IconsByWorkedOutSettings{[this]() -> Result<std::vector<SettingChange>> {
                events.push_back("worked out");
                if (workingOutFails)
                    return Status::failure("GNOME Shell did not answer");
                return std::vector<SettingChange>{{enabledExtensions, "['dock']"}};
            }};
        case Way::Cover:
            return IconsByCover{[this](std::optional<Color> color) {
                events.push_back(color ? "cover " + describe(*color) : "uncover");
                return Status::success();
            }};
        }
        return std::monostate{};
    }

    SettingRead value(const SettingAddress& address) {
        const auto found = settings.values.find(address);
        return found != settings.values.end() ? SettingRead(found->second) : std::nullopt;
    }

    TempDir temp;
    EventLog events;
    FakeScreens settings{events};
    RecordingToolRunner tools{events};
    RestoreJournal journal{settings,
                           [this] { return std::optional(temp.path() / "journal.json"); }};
    bool workingOutFails = false;
    ManualClock clock;
    IconHiding icons;
};

const Color navy = Color::srgb(0, 0, 0.5);
const Color wine = Color::srgb(0.5, 0, 0);

} // namespace

TEST(IconHiding, HidesAndShowsEachWay) {
    struct Case {
        Way way;
        // Go Live's change to record with the pictures.
        std::vector<SettingChange> recorded;
        EventLog hidden;
        EventLog shown;
        // The icon style and the extension list once shown again: the
        // extension list comes back with the pictures, not here.
        SettingRead styleAfter, extensionsAfter;
        bool journalHoldsAfter;
    };
    const Case cases[] = {
        {Way::None, {}, {}, {}, 1, "['ding', 'dock']", false},
        {Way::Commands,
         {},
         {"run /bin/hide-icons now"},
         {"run /bin/show-icons"},
         1,
         "['ding', 'dock']",
         false},
        {Way::Setting,
         {{fakeIconStyle, 0}},
         {"set icons style 0", "upkeep hidden"},
         {"set icons style 1", "upkeep shown"},
         1,
         "['ding', 'dock']",
         false},
        {Way::WorkedOut, {}, {"worked out", "set shell enabled ['dock']"}, {}, 1, "['dock']", true},
        {Way::Cover, {}, {"cover " + describe(navy)}, {"uncover"}, 1, "['ding', 'dock']", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.way));
        IconDesktop desktop(c.way);
        EXPECT_EQ(desktop.icons.changesToRecord(), c.recorded);
        EXPECT_EQ(desktop.icons.isIconSetting(fakeIconStyle), !c.recorded.empty());

        ASSERT_TRUE(desktop.icons.hide(navy));
        EXPECT_EQ(desktop.events, c.hidden);
        desktop.events.clear();
        ASSERT_TRUE(desktop.icons.show());
        EXPECT_EQ(desktop.events, c.shown);
        EXPECT_EQ(desktop.value(fakeIconStyle), c.styleAfter);
        EXPECT_EQ(desktop.value(enabledExtensions), c.extensionsAfter);
        EXPECT_EQ(desktop.journal.holdsAny(), c.journalHoldsAfter);
    }
}

// A new backdrop colour while live, and a restart into a live session: only
// a cover, which ends with the program, has anything to do.
TEST(IconHiding, OnlyACoverTakesANewColourAndComesBackAfterACrash) {
    struct Case {
        Way way;
        EventLog events;
    };
    const Case cases[] = {
        {Way::None, {}},
        {Way::Commands, {}},
        {Way::Setting, {}},
        {Way::WorkedOut, {}},
        {Way::Cover, {"cover " + describe(wine), "cover " + describe(navy)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.way));
        IconDesktop desktop(c.way);
        EXPECT_TRUE(desktop.icons.recolour(wine));
        EXPECT_TRUE(desktop.icons.resume(navy));
        EXPECT_EQ(desktop.events, c.events);
        EXPECT_FALSE(desktop.journal.holdsAny());
    }
}

// A change the desktop refused is no change: its upkeep is not run, and the
// reason is given back.
TEST(IconHiding, ARefusedChangeRunsNoUpkeep) {
    struct Case {
        const char* what;
        Way way;
        bool hideFirst;
        EventLog events;
    };
    const Case cases[] = {
        {"the setting cannot be read to record it", Way::Setting, false, {}},
        {"the setting cannot be read to put it back", Way::Setting, true, {}},
        {"the changes cannot be worked out", Way::WorkedOut, false, {"worked out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IconDesktop desktop(c.way);
        if (c.hideFirst) {
            ASSERT_TRUE(desktop.icons.hide(navy));
        }
        desktop.events.clear();
        desktop.settings.serviceFailure = "Did not receive a reply";
        desktop.workingOutFails = true;
        const Status result = c.hideFirst ? desktop.icons.show() : desktop.icons.hide(navy);
        EXPECT_FALSE(result);
        EXPECT_EQ(desktop.events, c.events);
        EXPECT_EQ(desktop.journal.holdsAny(), c.hideFirst) << "kept for the next try";
    }
}

// Icons hidden by an earlier version, which journaled nothing: shown the
// desktop's default way where they are still hidden Ondrala's way; a style
// the user chose since is left alone.
TEST(IconHiding, ShowingAnOlderVersionsSessionUsesTheShownByDefaultValue) {
    struct Case {
        SettingRead styleNow;
        SettingRead styleAfter;
        EventLog events;
    };
    const Case cases[] = {
        {0, 2, {"set icons style 2", "upkeep shown"}},
        {1, 1, {"upkeep shown"}},
        {std::nullopt, std::nullopt, {"upkeep shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styleNow ? c.styleNow->dump() : "absent");
        IconDesktop desktop(Way::Setting);
        if (c.styleNow)
            desktop.settings.values[fakeIconStyle] = *c.styleNow;
        else
            desktop.settings.values.erase(fakeIconStyle);
        ASSERT_TRUE(desktop.icons.show());
        EXPECT_EQ(desktop.value(fakeIconStyle), c.styleAfter);
        EXPECT_EQ(desktop.events, c.events);
    }
}
