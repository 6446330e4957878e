/*
 * Works out from files alone whether the desktop is live, and words the answer as JSON or as a
 * sentence. readLiveStatus takes the backdrop and follow mode from the preferences, then looks for
 * the state file, and turns to the restore journal only when that file does not exist. The two
 * formatting functions work from the finished report and read no files, so a caller can set
 * running in between.
 */
#include "app/LiveStatusReport.h"

#include "app/PreferenceValues.h"
#include "backdrops/Palette.h"
#include "session/AtomicFile.h"
#include "session/LiveState.h"
#include "session/RestoreJournal.h"
#include "session/StreamingAppFollower.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <system_error>

namespace ondrala {

namespace {

// The same names the program keeps its files and preferences under.
constexpr const char* stateFileName = "live-state.json";
constexpr const char* journalFileName = "restore-journal.json";
constexpr const char* colorKey = "color";
constexpr const char* followOBSKey = "followOBS";

// The journal is only looked at, never applied: no setting is read or
// written through this.
class UnreachableSettings : public DesktopSettings {
  public:
    // RestoreJournal has to be given some DesktopSettings. These fail on every call, so even a
    // journal that tried to use them could not change the desktop from here.
    Result<std::vector<SettingRead>> read(const std::vector<SettingAddress>&) override {
        return Status::failure("not reachable from here");
    }
    Status write(const SettingAddress&, const SettingValue&) override {
        return Status::failure("not reachable from here");
    }
    Status reset(const SettingAddress&) override {
        return Status::failure("not reachable from here");
    }
};

// As the delegate's current backdrop: the stored name, else (none, or a name
// not in the palette) the first of the palette.
std::string backdropName(const PreferenceStore& preferences) {
    const std::string chosen =
        readText(preferences.objectForKey(colorKey)).value_or(backdrops.front().name);
    // Only a name found in the palette is returned, so a mistyped or outdated preference never
    // shows up in the report.
    for (const Backdrop& backdrop : backdrops) {
        if (backdrop.name == chosen)
            return backdrop.name;
    }
    return backdrops.front().name;
}

// Fractions of a second are dropped. The text must fit in 64 bytes with its terminator, otherwise
// strftime returns 0 and the result is empty; the two formats used below need 20 and 23 characters
// for a four-digit year.
std::string formatUtc(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

std::string followText(const std::string& key) {
    if (key == "stream")
        return "while streaming";
    if (key == "stream+record")
        return "while streaming or recording";
    return "off";
}

} // namespace

LiveStatusReport readLiveStatus(const std::optional<std::filesystem::path>& supportDir,
                                const PreferenceStore& preferences) {
    LiveStatusReport report;
    report.backdrop = backdropName(preferences);
    // Going through FollowMode and back means the report holds a key the program itself would
    // write, whatever text the preference contains.
    report.followOBS =
        followModeKey(followModeFromKey(readText(preferences.objectForKey(followOBSKey))));
    // The preferences are already in the report at this point; without a support directory there
    // is no session file to look at, so live stays false.
    if (!supportDir)
        return report;

    const std::filesystem::path stateFile = *supportDir / stateFileName;
    std::error_code error;
    // The file's existence alone decides that the session is live. The steps below only add
    // details, and each may fail without changing that.
    if (std::filesystem::exists(stateFile, error)) {
        report.live = true;
        // File times use a clock of their own, whose starting point may differ from the system
        // clock's, so the time is converted before it is stored. If it cannot be read, since stays
        // empty.
        if (const auto written = std::filesystem::last_write_time(stateFile, error); !error)
            report.since = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(written));
        if (const auto text = readWholeFile(stateFile)) {
            if (const auto state = decodeLiveState(*text)) {
                // Screens without a picture of their own (a desktop's
                // default) are live too; older records name only the others.
                if (!state->screens.empty()) {
                    report.screens = state->screens;
                } else {
                    // Only the screen names are taken from these records; the pictures are not
                    // part of the report.
                    for (const auto& [screen, picture] : state->wallpapers)
                        report.screens.push_back(screen);
                }
            }
        }
        return report;
    }

    // Reached only without a state file. Anything still in the journal means a desktop not yet put
    // back, so it counts as live, but since and screens stay empty because the journal is asked
    // nothing more. The settings are declared first so that they outlive the journal using them.
    UnreachableSettings settings;
    const RestoreJournal journal(settings, [&supportDir] { return *supportDir / journalFileName; });
    report.live = journal.holdsAny();
    return report;
}

std::string liveStatusJson(const LiveStatusReport& report) {
    nlohmann::ordered_json object;
    // ordered_json writes members in the order they are first assigned, so the order of these
    // lines is the order of the keys in the output.
    object["live"] = report.live;
    object["backdrop"] = report.backdrop;
    object["since"] = report.since
                          ? nlohmann::ordered_json(formatUtc(*report.since, "%Y-%m-%dT%H:%M:%SZ"))
                          : nlohmann::ordered_json(nullptr);
    object["screens"] = report.screens;
    object["followOBS"] = report.followOBS;
    object["running"] = report.running;
    // Names come from files others may have written: never fail on one
    // that is not UTF-8.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string liveStatusText(const LiveStatusReport& report) {
    std::string text = report.live ? "Live" : "Off";
    if (report.live && report.since)
        text += " since " + formatUtc(*report.since, "%Y-%m-%d %H:%M:%S UTC");
    text += " \u2014 " + report.backdrop + " backdrop";
    if (report.live && !report.screens.empty()) {
        text += report.screens.size() == 1 ? ", screen " : ", screens ";
        // The separator goes before each name but the first: one screen gives ", screen A", two
        // give ", screens A, B".
        for (std::size_t i = 0; i < report.screens.size(); ++i)
            text += (i ? ", " : "") + report.screens[i];
    }
    text += ". Following OBS: " + followText(report.followOBS) + ".";
    if (!report.running)
        text += " Ondrala is not running.";
    return text;
}

} // namespace ondrala
