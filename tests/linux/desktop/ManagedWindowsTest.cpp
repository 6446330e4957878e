// Which windows Go Live hides where the window manager lists them (KWin,
// GNOME Shell): the streaming application's stay, however it was installed,
// its name found through the desktop entries of the session's directories.
#include "platform/linux/desktop/common/ManagedWindows.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace ondrala::linux_desktop {
namespace {

// The directories must be made first: an ofstream does not create them, and its failure to open
// would pass silently here.
void writeEntry(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << body;
}

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
  public:
    // Saves the old value the first time a name is set, so setting it again cannot replace the
    // original with a test value. The text is copied at once because setenv may invalidate the
    // pointer getenv gave.
    void set(const char* name, const std::string& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // An empty optional means the variable did not exist before, so it is removed rather than set
    // to an empty string, which programs can tell apart.
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A window manager with a fixed list. Its change() does nothing but return one empty entry per
// change, keeping the result as long as the request.
class ListedWindows : public WindowManager {
  public:
    explicit ListedWindows(std::vector<ManagedWindow> windows) : windows_(std::move(windows)) {}
    Result<std::vector<ManagedWindow>> list() override { return windows_; }
    Result<std::vector<std::optional<std::string>>>
    change(const std::vector<WindowChange>& changes) override {
        return std::vector<std::optional<std::string>>(changes.size());
    }

  private:
    std::vector<ManagedWindow> windows_;
};

enum class Obs { Distribution, Flatpak };

// One window as the window manager would report it, with the way OBS is installed. In these cases
// a Wayland window carries an appId and an X11 window a resource name and class, with the others
// left empty.
struct WindowCase {
    const char* name;
    Obs installed;
    std::string appId, resourceName, resourceClass;
    bool hidden;
};

// GoogleTest finds this by the type's namespace and prints the case's name in failures instead of
// the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

class HidingChanges : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HidingChanges, KeepTheStreamingApplicationsWindowsWhereverItCameFrom) {
    const WindowCase& c = GetParam();
    testing::TempDir dir;
    // Both directories lie in the test's own folder, so applications installed on the machine do
    // not take part in the lookup.
    const auto home = dir.path() / "home";
    const auto system = dir.path() / "usr/share";
    writeEntry(system / "applications/org.gnome.TextEditor.desktop",
               "[Desktop Entry]\nName=Text Editor\nExec=gnome-text-editor\n");
    // The Flatpak's entry is exported under the user's data home; the
    // session's XDG_DATA_DIRS names only the system's directory, as in a
    // session that never ran Flatpak's login script.
    if (c.installed == Obs::Distribution)
        writeEntry(system / "applications/com.obsproject.Studio.desktop",
                   "[Desktop Entry]\nName=OBS Studio\nExec=obs\nStartupWMClass=obs\n");
    else
        writeEntry(home / ".local/share/flatpak/exports/share/applications/"
                          "com.obsproject.Studio.desktop",
                   "[Desktop Entry]\nName=OBS Studio\nExec=/usr/bin/flatpak run "
                   "com.obsproject.Studio\nStartupWMClass=obs\n");
    // Must be set before hidingChanges runs. The destructor puts the variables back even when the
    // ASSERT below leaves the test early.
    EnvironmentGuard environment;
    environment.set("HOME", home.string());
    environment.set("XDG_DATA_HOME", (home / ".local/share").string());
    environment.set("XDG_DATA_DIRS", system.string());

    ManagedWindow window;
    window.id = "{window}";
    window.pid = 100;
    window.appId = c.appId;
    window.resourceName = c.resourceName;
    window.resourceClass = c.resourceClass;
    // Set for every case, so the cases differ just in the window's names and in where the desktop
    // entry lies.
    window.normal = window.minimizable = true;
    ListedWindows listed({window});
    const auto changes = hidingChanges(listed, "kwin", 1, "OBS");
    ASSERT_TRUE(changes) << changes.description();
    // The list holds a single window, so one change means it would be hidden and none means it
    // stays.
    EXPECT_EQ(changes->size(), c.hidden ? 1u : 0u);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// In FlatpakObsOnX11ClassedAsUpstream the window says "obs" while the entry's file is
// com.obsproject.Studio.desktop; its StartupWMClass=obs is what ties the two together.
INSTANTIATE_TEST_SUITE_P(
    Cases, HidingChanges,
    ::testing::Values(
        WindowCase{"DistributionObsOnX11", Obs::Distribution, "", "obs", "obs", false},
        WindowCase{"DistributionObsOnWayland", Obs::Distribution, "com.obsproject.Studio", "", "",
                   false},
        WindowCase{"FlatpakObsOnWayland", Obs::Flatpak, "com.obsproject.Studio", "", "", false},
        WindowCase{"FlatpakObsOnX11", Obs::Flatpak, "", "com.obsproject.Studio",
                   "com.obsproject.Studio", false},
        WindowCase{"FlatpakObsOnX11ClassedAsUpstream", Obs::Flatpak, "", "obs", "obs", false},
        WindowCase{"FlatpakObsByItsEntrysName", Obs::Flatpak, "com.obsproject.Studio.desktop", "",
                   "", false},
        WindowCase{"AnotherApplication", Obs::Flatpak, "org.gnome.TextEditor", "", "", true},
        WindowCase{"AnApplicationWithoutAnEntry", Obs::Distribution, "", "xlogo", "XLogo", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ondrala::linux_desktop
