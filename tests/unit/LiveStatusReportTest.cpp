/*
 * Checks how a session's status is worked out from the files on disk and how the result is worded.
 * readFrom lays out a state file, a journal and preferences in a temporary directory and passes
 * them to readLiveStatus, with no delegate launched. The two rendering tests start from hand-built
 * reports instead, so liveStatusJson and liveStatusText are checked apart from the reading.
 */
#include "app/LiveStatusReport.h"
#include "app/JsonPreferenceStore.h"
#include "session/LiveState.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ondrala;
using namespace ondrala::testing;
using namespace std::chrono;

namespace {

// 2026-12-14 01:02:03 UTC.
const system_clock::time_point sessionStart = sys_days{2026y / 12 / 14} + 1h + 2min + 3s;

// A member left at nullopt means the file is not created, which differs from a file with damaged
// or empty content. A row that gives one text, such as {twoScreens}, sets the state file alone.
struct Files {
    std::optional<std::string> state = std::nullopt;   // live-state.json's text
    std::optional<std::string> journal = std::nullopt; // restore-journal.json's text
    std::optional<std::string> preferences = std::nullopt;
};

struct StatusCase {
    const char* name;
    Files files;
    LiveStatusReport expected;
};

// Holds pictures but no "screens" member, so a report that lists DUMMY0 and DUMMY1 has taken them
// from the keys of the wallpapers. The dereference needs the encoding to succeed, which these
// plain ASCII paths ensure.
const std::string twoScreens = *encodeLiveState(LiveState{
    {{"DUMMY0", "/usr/share/backgrounds/a.jpg"}, {"DUMMY1", "/usr/share/backgrounds/b.png"}},
    true});
// One change not yet undone is enough to make the journal count as a session. The two literals
// join into a single JSON text.
const std::string oneEntry =
    R"({"entries":[{"store":"xfconf","group":"xfce4-desktop","key":"/desktop-icons/style",)"
    R"("before":2,"set":0}]})";

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// caller sets the file's time or reads it.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Support files and preferences lie in separate trees, and the preferences path is passed on even
// when no such file was written. That is how the rows without preferences reach the defaults,
// "Dark Grey" and "off".
LiveStatusReport readFrom(const TempDir& dir, const Files& files) {
    const auto support = dir.path() / "data" / "Ondrala";
    const auto preferences = dir.path() / "config" / "Ondrala" / "preferences.json";
    if (files.state) {
        write(support / "live-state.json", *files.state);
        // The state text holds no time, so the report's since comes from the file's last write. It
        // is set after the writing, which would otherwise stamp the present moment, and converted
        // because the file clock may count from another epoch than the system clock.
        std::filesystem::last_write_time(support / "live-state.json",
                                         file_clock::from_sys(sessionStart));
    }
    if (files.journal)
        write(support / "restore-journal.json", *files.journal);
    if (files.preferences)
        write(preferences, *files.preferences);
    return readLiveStatus(support, JsonPreferenceStore(preferences));
}

} // namespace

TEST(LiveStatusReportTest, TellsTheSessionFromTheFiles) {
    const std::vector<std::string> none;
    const std::vector<std::string> both = {"DUMMY0", "DUMMY1"};
    // A state file means live whatever its text, and so does a journal unless it reads as having
    // no entries: in doubt there is something to end. The journal gives no start time, so since
    // stays nullopt in those rows. Unknown or wrongly typed preferences fall back to the defaults
    // and do not affect live.
    const std::vector<StatusCase> cases = {
        {"no files", {}, {false, std::nullopt, none, "Dark Grey", "off", false}},
        {"a state file", {twoScreens}, {true, sessionStart, both, "Dark Grey", "off", false}},
        {"screens that showed no picture of their own (a desktop's default)",
         {R"({"wallpapers":{},"hidIcons":false,"screens":["DUMMY0","DUMMY1"]})"},
         {true, sessionStart, both, "Dark Grey", "off", false}},
        {"a state file with no pictures",
         {R"({"wallpapers":{},"hidIcons":false})"},
         {true, sessionStart, none, "Dark Grey", "off", false}},
        {"a damaged state file is still a session",
         {"{\"wallpa"},
         {true, sessionStart, none, "Dark Grey", "off", false}},
        {"only the journal: a session a crash left half ended",
         {std::nullopt, oneEntry},
         {true, std::nullopt, none, "Dark Grey", "off", false}},
        {"an empty journal is nothing to end",
         {std::nullopt, R"({"entries":[]})"},
         {false, std::nullopt, none, "Dark Grey", "off", false}},
        {"a damaged journal is not taken for an empty one",
         {std::nullopt, "{\"entr"},
         {true, std::nullopt, none, "Dark Grey", "off", false}},
        {"the chosen backdrop and following",
         {std::nullopt, std::nullopt, R"({"color":"Navy","followOBS":"stream+record"})"},
         {false, std::nullopt, none, "Navy", "stream+record", false}},
        {"following while streaming",
         {std::nullopt, std::nullopt, R"({"followOBS":"stream"})"},
         {false, std::nullopt, none, "Dark Grey", "stream", false}},
        {"an unknown colour and following mode fall back",
         {std::nullopt, std::nullopt, R"({"color":"Hot Pink","followOBS":"always"})"},
         {false, std::nullopt, none, "Dark Grey", "off", false}},
        {"a colour that is not a text falls back",
         {std::nullopt, std::nullopt, R"({"color":["Navy"],"followOBS":true})"},
         {false, std::nullopt, none, "Dark Grey", "off", false}},
        {"damaged preferences read as none",
         {twoScreens, std::nullopt, "{\"color\":\"Na"},
         {true, sessionStart, both, "Dark Grey", "off", false}},
    };
    for (const auto& [name, files, expected] : cases) {
        SCOPED_TRACE(name);
        // A new directory for each row keeps one row's files out of the next; a journal left over
        // from an earlier row would turn "no session" into live.
        TempDir dir;
        const LiveStatusReport report = readFrom(dir, files);
        EXPECT_EQ(report.live, expected.live);
        EXPECT_EQ(report.since, expected.since);
        EXPECT_EQ(report.screens, expected.screens);
        EXPECT_EQ(report.backdrop, expected.backdrop);
        EXPECT_EQ(report.followOBS, expected.followOBS);
        EXPECT_FALSE(report.running) << "only the program can say it runs";
    }
}

TEST(LiveStatusReportTest, NoSupportDirectoryIsNoSession) {
    TempDir dir;
    // Without a support directory there is no state file or journal to look for, but the
    // preferences are still consulted, here a missing file that gives the default backdrop.
    const LiveStatusReport report =
        readLiveStatus(std::nullopt, JsonPreferenceStore(dir.path() / "preferences.json"));
    EXPECT_FALSE(report.live);
    EXPECT_EQ(report.backdrop, "Dark Grey");
}

TEST(LiveStatusReportTest, JsonIsOneStableObject) {
    const std::vector<std::pair<LiveStatusReport, std::string>> cases = {
        {{true, sessionStart, {"DUMMY0", "DUMMY1"}, "Dark Grey", "off", true},
         R"({"live":true,"backdrop":"Dark Grey","since":"2026-12-14T01:02:03Z",)"
         R"("screens":["DUMMY0","DUMMY1"],"followOBS":"off","running":true})"},
        {{false, std::nullopt, {}, "Deep Teal", "stream+record", false},
         R"({"live":false,"backdrop":"Deep Teal","since":null,"screens":[],)"
         R"("followOBS":"stream+record","running":false})"},
        // A screen name that is not UTF-8 still gives valid JSON.
        {{true, std::nullopt, {"HDMI\xff"}, "Navy", "stream", true},
         R"({"live":true,"backdrop":"Navy","since":null,"screens":["HDMI\ufffd"],)"
         R"("followOBS":"stream","running":true})"},
    };
    for (const auto& [report, expected] : cases) {
        SCOPED_TRACE(expected);
        const std::string json = liveStatusJson(report);
        // Parsed back, the text is the same object; as text, it has the
        // documented order and no line break.
        EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(expected));
        std::string normalized = json;
        // The loop ends because the six ASCII characters put in contain none of the bytes searched
        // for.
        for (std::size_t at; (at = normalized.find("\xef\xbf\xbd")) != std::string::npos;)
            normalized.replace(at, 3, "\\ufffd");
        EXPECT_EQ(normalized, expected);
    }
}

TEST(LiveStatusReportTest, TextSaysItInOneLine) {
    // Parts with nothing to say are left out: no "since" without a start time, no screens for an
    // empty list. One screen gives "screen", two give "screens", and the closing sentence appears
    // when running is false. The backdrop is named even when the session is off.
    const std::vector<std::pair<LiveStatusReport, std::string>> cases = {
        {{true, sessionStart, {"DUMMY0", "DUMMY1"}, "Dark Grey", "off", true},
         "Live since 2026-12-14 01:02:03 UTC \u2014 Dark Grey backdrop, screens DUMMY0, DUMMY1. "
         "Following OBS: off."},
        {{true, sessionStart, {"eDP-1"}, "Navy", "stream", true},
         "Live since 2026-12-14 01:02:03 UTC \u2014 Navy backdrop, screen eDP-1. "
         "Following OBS: while streaming."},
        {{true, std::nullopt, {}, "Dark Grey", "stream+record", false},
         "Live \u2014 Dark Grey backdrop. Following OBS: while streaming or recording. "
         "Ondrala is not running."},
        {{false, std::nullopt, {}, "Black", "off", false},
         "Off \u2014 Black backdrop. Following OBS: off. Ondrala is not running."},
    };
    for (const auto& [report, expected] : cases)
        EXPECT_EQ(liveStatusText(report), expected);
}
