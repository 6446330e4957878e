// Open at Login as an XDG autostart entry, on the real file system.
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrala::linux_shell {
namespace {

namespace fs = std::filesystem;

// "yes", "no", or why it cannot be told.
std::string enabled(const XdgAutostartLoginItem& item) {
    // Folds three outcomes into one string, so that a comparison with "yes" or "no" shows the
    // system's error text when the query itself failed.
    const Result<bool> result = item.isEnabled();
    // The outer test asks whether the query succeeded, and only then is the value inside read.
    return result ? (*result ? "yes" : "no") : result.description();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    // Copies the whole file, line breaks included. A file that cannot be opened yields an empty
    // string.
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    // Creates missing parents, so callers can name nested paths in a fresh TempDir.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Undoes the string-value escapes and then the Exec quoting, as a desktop
// reads the first argument of Exec.
std::string firstExecArgument(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            // Any other escaped character stands for itself. Four backslashes in the file
            // therefore become two here, and the quoting loop below turns those two into one.
            unescaped += n == 'n' ? '\n' : n == 't' ? '\t' : n == 's' ? ' ' : n;
        } else {
            unescaped += value[i];
        }
    }
    std::string argument;
    if (!unescaped.empty() && unescaped[0] == '"') {
        // Ends at the first quote that has no backslash before it; escaped quotes are stepped over
        // by the skip inside the loop.
        for (std::size_t i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\' && i + 1 < unescaped.size())
                ++i;
            argument += unescaped[i];
        }
    } else {
        // Without a space find returns npos, and substr then takes the whole value.
        argument = unescaped.substr(0, unescaped.find(' '));
    }
    // Must come last, after both layers of backslashes are gone. "100%%" becomes "100%", while a
    // single '%' is kept.
    std::string decoded; // "%%" is a literal '%'
    for (std::size_t i = 0; i < argument.size(); ++i) {
        decoded += argument[i];
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%')
            ++i;
    }
    return decoded;
}

std::string execValue(const std::string& entry) {
    std::istringstream in(entry);
    std::string line;
    // Takes the first line that begins with "Exec=", whatever group it stands in.
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    // Cannot equal a program path, so a missing line shows up readably in the failed comparison.
    return "<no Exec>";
}

TEST(AutostartEntry, StatusFollowsTheFileAndItsSwitches) {
    struct Case {
        const char* what;
        // std::nullopt means that no file is written, as opposed to an empty one.
        std::optional<std::string> content;
        int status; // 1: starts at login
    };
    // An entry counts as on unless its own [Desktop Entry] group says Hidden=true or switches off
    // the GNOME key. The last case has Hidden=true under another group and must still be on.
    const Case cases[] = {
        {"no file", std::nullopt, 0},
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=/usr/bin/ondrala\n", 1},
        {"hidden", "[Desktop Entry]\nExec=/usr/bin/ondrala\nHidden=true\n", 0},
        {"hidden with spaces", "[Desktop Entry]\nHidden = true\n", 0},
        {"gnome switch off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", 0},
        {"gnome switch on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n", 1},
        {"switch in another group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n",
         1},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the "no file" case and the ones after it never see
        // another's entry.
        testing::TempDir temp;
        const fs::path entry = temp.path() / "autostart" / "ondrala.desktop";
        if (c.content)
            writeFile(entry, *c.content);
        XdgAutostartLoginItem item(entry, "/usr/bin/ondrala");
        EXPECT_EQ(enabled(item), c.status == 1 ? "yes" : "no") << c.what;
    }
}

TEST(AutostartEntry, AnEntryThatCannotBeReadIsNotTakenForNone) {
    // Root passes permission checks, so the read below would succeed and the expected error would
    // not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    testing::TempDir temp;
    const fs::path entry = temp.path() / "ondrala.desktop";
    writeFile(entry, "[Desktop Entry]\nExec=/usr/bin/ondrala\n");
    // Takes the read permission from the file only; the folder stays writable, so the entry can
    // still be removed.
    fs::permissions(entry, fs::perms::none);
    XdgAutostartLoginItem item(entry, "/usr/bin/ondrala");
    // The error has to surface with the path and the system's reason. Answering "no", as for a
    // missing file, would hide an entry that may be active.
    EXPECT_EQ(enabled(item), "Cannot read " + entry.string() + ": Permission denied");
}

TEST(AutostartEntry, RegisterWritesAnEntryThatStartsThisProgramAndUnregisterRemovesIt) {
    // From plain to awkward: a space needs quoting, and the last path holds quotes, '$',
    // backticks, a backslash and a percent sign, each of which must survive being written and
    // decoded.
    const char* programs[] = {"/usr/bin/ondrala", "/opt/My Apps/ondrala",
                              "/home/a \"quoted\" $HOME `x` \\ 100%/ondrala"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        testing::TempDir temp;
        const fs::path entry = temp.path() / "config" / "autostart" / "ondrala.desktop";
        XdgAutostartLoginItem item(entry, program);
        // Neither config nor autostart exists yet, so registering has to create both folders.
        ASSERT_TRUE(item.registerItem().ok());
        EXPECT_EQ(enabled(item), "yes");
        const std::string text = readFile(entry);
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nName=Ondrala\n"), std::string::npos) << text;
        // Compares after decoding, so the test fixes the program a desktop would start, not one
        // particular way of escaping it.
        EXPECT_EQ(firstExecArgument(execValue(text)), program) << text;
        // Written atomically: no temporary file is left beside it.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
            1);

        ASSERT_TRUE(item.unregisterItem().ok());
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_EQ(enabled(item), "no");
        // Removing twice succeeds: the aim is that no entry exists, and that already holds.
        EXPECT_TRUE(item.unregisterItem().ok()) << "removing what is gone";
    }
}

TEST(AutostartEntry, RegisterReplacesAHiddenEntry) {
    testing::TempDir temp;
    const fs::path entry = temp.path() / "ondrala.desktop";
    writeFile(entry, "[Desktop Entry]\nExec=/old\nHidden=true\n");
    XdgAutostartLoginItem item(entry, "/usr/bin/ondrala");
    // Makes sure that the old entry really counts as off; otherwise the "yes" below would prove
    // nothing.
    ASSERT_EQ(enabled(item), "no");
    ASSERT_TRUE(item.registerItem().ok());
    EXPECT_EQ(enabled(item), "yes");
}

TEST(AutostartEntry, TheEntryGetsTheUsersUmask) {
    // A new file's mode is 0666 without the bits of the umask: 022 leaves 0644, 077 leaves 0600
    // and 002 leaves 0664. An entry that kept the private 0600 of a typical temporary file would
    // fail the first and third.
    for (const auto& [mask, mode] : std::vector<std::pair<mode_t, fs::perms>>{
             {022, fs::perms(0644)}, {077, fs::perms(0600)}, {002, fs::perms(0664)}}) {
        testing::TempDir dir;
        const fs::path entry = dir.path() / "autostart" / "ondrala.desktop";
        // The umask belongs to the whole process. It is put back straight after registering and
        // before the ASSERT, which could leave the function early and pass the mask on to later
        // tests.
        const mode_t previous = ::umask(mask);
        XdgAutostartLoginItem item(entry, "/usr/bin/ondrala");
        const Status registered = item.registerItem();
        ::umask(previous);
        ASSERT_TRUE(registered.ok()) << registered.description();
        EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, mode) << "umask " << mask;
    }
}

TEST(AutostartEntry, FailuresCarryTheSystemsDescription) {
    testing::TempDir temp;
    // A file where the autostart directory should be.
    writeFile(temp.path() / "config" / "autostart", "not a directory");
    const fs::path entry = temp.path() / "config" / "autostart" / "ondrala.desktop";
    XdgAutostartLoginItem item(entry, "/usr/bin/ondrala");
    const Status registered = item.registerItem();
    EXPECT_FALSE(registered.ok());
    // ENOTDIR, because a component of the path is a file. The description is compared with the
    // system's own text and nothing added.
    EXPECT_EQ(registered.description(), std::strerror(ENOTDIR));
    // Reading treats this as having no entry, since none can exist below a file, while registering
    // and unregistering report the error.
    EXPECT_EQ(enabled(item), "no");

    const Status unregistered = item.unregisterItem();
    EXPECT_FALSE(unregistered.ok());
    EXPECT_EQ(unregistered.description(), std::strerror(ENOTDIR));

    // With no path at all there is nowhere to write, so registering fails, yet the state is a
    // plain "no" and not an error.
    XdgAutostartLoginItem homeless(std::nullopt, "/usr/bin/ondrala");
    EXPECT_FALSE(homeless.registerItem().ok());
    EXPECT_EQ(enabled(homeless), "no");
}

TEST(AutostartEntry, LocationFollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* configHome;
        const char* home;
        std::optional<std::string> path;
    };
    // Same order as for OBS's file: an absolute XDG_CONFIG_HOME first, then .config under HOME,
    // and a relative value is passed over.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/autostart/ondrala.desktop"},
        {nullptr, "/home/u", "/home/u/.config/autostart/ondrala.desktop"},
        {"relative/cfg", "/home/u", "/home/u/.config/autostart/ondrala.desktop"},
        {nullptr, nullptr, std::nullopt},
    };
    // An unset variable is stored as an empty string, since std::string cannot be built from a
    // null pointer.
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string savedConfig = saved("XDG_CONFIG_HOME");
    const std::string savedHome = saved("HOME");
    // The loop changes the process's real environment. Its check is an EXPECT, so a mismatch does
    // not return early and the variables are still put back below.
    for (const auto& c : cases) {
        c.configHome ? setenv("XDG_CONFIG_HOME", c.configHome, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        const auto path = autostartEntryPath();
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path);
    }
    // An empty saved value stands for "was unset", so the variable is removed again instead of
    // being set to nothing.
    savedConfig.empty() ? unsetenv("XDG_CONFIG_HOME")
                        : setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace ondrala::linux_shell
