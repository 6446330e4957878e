/*
 * Keeps the start-at-login setting in one desktop entry file, with no flag in memory: registering
 * writes the file, unregistering deletes it, and the query reads it again on every call, so
 * changes made by other programs count. The free functions supply the entry's location, the
 * running program's path and the text to write.
 */
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "platform/linux/DesktopEntryFile.h"
#include "session/AtomicFile.h"
#include "session/XdgPaths.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace ondrala::linux_shell {

namespace {

Status errnoFailure(int error) {
    return Status::failure(std::strerror(error));
}

// Takes blanks and a carriage return off both ends, so " true\r" gives "true"; text of blanks
// alone gives an empty string.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

} // namespace

std::optional<std::filesystem::path> autostartEntryPath() {
    const auto config = xdgConfigHome(processEnvironment());
    if (!config)
        return std::nullopt;
    return *config / "autostart" / "ondrala.desktop";
}

// A link that cannot be read gives an empty path, which registerItem() refuses.
std::filesystem::path runningProgramPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

// Escapes in the reverse of the order a reader undoes it: quoting first, then percent signs, then
// string escapes. The path /opt/a $b becomes "/opt/a \$b" with its quotes, and then "/opt/a \\$b",
// as the last pass doubles the backslash the first one added. A percent sign alone needs no
// quotes: /opt/50% becomes /opt/50%%.
std::string desktopExecArgument(const std::string& path) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) == std::string::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (char c : path) {
            // These four keep a special meaning inside double quotes; the other reserved
            // characters need only the quotes.
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // Field codes start with '%': a literal one is written twice.
    std::string withPercents;
    for (char c : argument) {
        withPercents += c;
        if (c == '%')
            withPercents += '%';
    }
    // The Exec value is a string value too, whose own escapes apply last.
    std::string escaped;
    for (char c : withPercents) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string autostartEntryText(const std::filesystem::path& program) {
    std::ostringstream out;
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Ondrala\n"
        << "Comment=Prepares the desktop for a live broadcast\n"
        << "Exec=" << desktopExecArgument(program.string()) << "\n"
        << "Icon=ondrala\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    return out.str();
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::optional<std::filesystem::path> entryFile,
                                             std::filesystem::path program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

Result<bool> XdgAutostartLoginItem::isEnabled() const {
    if (!entryFile_)
        return false;
    // No entry is a program that does not start at login; an entry that is
    // there but cannot be read may well start it.
    std::error_code missing;
    // A file that is not there leaves `missing` clear. When it is set, the lookup itself failed,
    // for instance on a directory that may not be searched, and the code goes on to the read
    // instead of answering false.
    if (!std::filesystem::exists(*entryFile_, missing) && !missing)
        return false;
    const auto keys = linux_platform::readDesktopEntryGroup(*entryFile_);
    if (!keys) {
        // Copied first, because building the message may change errno.
        const int error = errno;
        return Status::failure("Cannot read " + entryFile_->string() + ": " + std::strerror(error));
    }
    // A key that is absent matches nothing, so an entry with neither key counts as enabled. The
    // comparison is case-sensitive.
    const auto isSetTo = [&keys](const char* key, const char* value) {
        const auto it = keys->find(key);
        return it != keys->end() && trim(it->second) == value;
    };
    return !isSetTo("Hidden", "true") && !isSetTo("X-GNOME-Autostart-enabled", "false");
}

Status XdgAutostartLoginItem::registerItem() {
    if (!entryFile_)
        return Status::failure(
            "No configuration directory: neither XDG_CONFIG_HOME nor HOME is set");
    if (program_.empty() || !program_.is_absolute())
        return Status::failure("The program's own path is unknown");
    std::error_code error;
    // A new account may have no autostart directory yet; one that already exists is no error.
    std::filesystem::create_directories(entryFile_->parent_path(), error);
    if (error)
        return Status::failure(error.message());

    // A new entry gets the mode any new file of the user's gets.
    return writeFileAtomically(*entryFile_, autostartEntryText(program_));
}

Status XdgAutostartLoginItem::unregisterItem() {
    if (!entryFile_)
        return Status::success();
    if (::unlink(entryFile_->c_str()) != 0 && errno != ENOENT)
        return errnoFailure(errno);
    return Status::success();
}

} // namespace ondrala::linux_shell
