#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "platform/linux/DesktopEntryFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrala::linux_shell {

namespace {

Status errnoFailure(int error) {
    return Status::failure(std::strerror(error));
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Writes `text` to `fd` completely; errno on failure.
int writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

} // namespace

std::optional<std::filesystem::path> autostartEntryPath() {
    std::optional<std::filesystem::path> config = absoluteEnv("XDG_CONFIG_HOME");
    if (!config) {
        std::optional<std::filesystem::path> home = absoluteEnv("HOME");
        if (!home)
            return std::nullopt;
        config = *home / ".config";
    }
    return *config / "autostart" / "ondrala.desktop";
}

std::filesystem::path runningProgramPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::string desktopExecArgument(const std::string& path) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) == std::string::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (char c : path) {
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

int XdgAutostartLoginItem::status() const {
    if (!entryFile_)
        return 0;
    const auto keys = linux_platform::readDesktopEntryGroup(*entryFile_);
    if (!keys)
        return 0;
    const auto isSetTo = [&keys](const char* key, const char* value) {
        const auto it = keys->find(key);
        return it != keys->end() && trim(it->second) == value;
    };
    if (isSetTo("Hidden", "true") || isSetTo("X-GNOME-Autostart-enabled", "false"))
        return 0;
    return LoginItem::enabled;
}

Status XdgAutostartLoginItem::registerItem() {
    if (!entryFile_)
        return Status::failure(
            "No configuration directory: neither XDG_CONFIG_HOME nor HOME is set");
    if (program_.empty() || !program_.is_absolute())
        return Status::failure("The program's own path is unknown");
    std::error_code error;
    std::filesystem::create_directories(entryFile_->parent_path(), error);
    if (error)
        return Status::failure(error.message());

    std::string temporary = entryFile_->string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return errnoFailure(errno);
    int failure = writeAll(fd, autostartEntryText(program_));
    // mkstemp makes the file private; give it the mode any new file of the
    // user's gets. umask can only be read by setting it, so set it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (failure == 0 && ::fchmod(fd, 0666 & ~mask) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), entryFile_->c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return errnoFailure(failure);
    }
    return Status::success();
}

Status XdgAutostartLoginItem::unregisterItem() {
    if (!entryFile_)
        return Status::success();
    if (::unlink(entryFile_->c_str()) != 0 && errno != ENOENT)
        return errnoFailure(errno);
    return Status::success();
}

} // namespace ondrala::linux_shell
