/*
 * Deletes one KConfig entry, through an external tool or by a locked rewrite of the file.
 * removeKConfigKey asks kwriteconfigTool first; once a tool is found its outcome is final, and the
 * edit done here is not tried after it fails. Without a tool the text is read, passed through
 * withoutKConfigKey, which works on strings alone, and written back only if it changed. trimmed
 * and entryKey bring headers and keys into the form in which that pass compares them.
 */
#include "platform/linux/desktop/kde/KConfigKeys.h"

#include "session/AtomicFile.h"
#include "session/ChildProcess.h"

#include <QLockFile>
#include <QStandardPaths>

#include <chrono>

namespace ondrala::linux_desktop {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // The carriage return is dropped only at the end, so lines of a CRLF file compare like any
    // others: "Key=1\r" gives "Key=1".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An entry's key without its "[de]" or "[$e]" options.
std::string entryKey(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return {};
    std::string key = trimmed(line.substr(0, equals));
    // Cut at the first bracket, so "Image[$e]=a" yields "Image[$e]" before this step and "Image"
    // after it.
    if (const auto bracket = key.find('['); bracket != std::string::npos)
        key = trimmed(key.substr(0, bracket));
    return key;
}

} // namespace

std::optional<std::string> kwriteconfigTool() {
    for (const char* name : {"kwriteconfig6", "kwriteconfig5"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found.toStdString();
    }
    return std::nullopt;
}

std::string withoutKConfigKey(const std::string& text, const std::vector<std::string>& groups,
                              const std::string& key) {
    // Groups "Containments" and "2" become "[Containments][2]". With no groups the header stays
    // empty, no line equals it, and nothing is removed.
    std::string header;
    for (const auto& group : groups)
        header += "[" + group + "]";
    std::string kept;
    kept.reserve(text.size());
    bool inGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // One past the newline, so a kept line is copied with its own ending and a last line
        // without one stays that way.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        const std::string content = trimmed(line.substr(0, line.find_last_not_of("\n") + 1));
        // The whole header must match: "[Containments][2][General]" ends the group
        // "[Containments][2]". Entries before the first header belong to no group and are kept.
        if (!content.empty() && content.front() == '[')
            inGroup = content == header;
        const bool entry = !content.empty() && content.front() != '[' && content.front() != '#';
        if (!(inGroup && entry && entryKey(content) == key))
            kept += line;
        start = end;
    }
    return kept;
}

Status removeKConfigKey(const std::filesystem::path& file, const std::vector<std::string>& groups,
                        const std::string& key) {
    if (const auto tool = kwriteconfigTool()) {
        std::vector<std::string> arguments{"--file", file.string()};
        // One --group for each level of the path, in the order given.
        for (const auto& group : groups)
            arguments.insert(arguments.end(), {"--group", group});
        arguments.insert(arguments.end(), {"--key", key, "--delete"});
        const std::string name = std::filesystem::path(*tool).filename().string();
        const Result<int> ran = runProcess(*tool, arguments, std::chrono::seconds(5));
        if (!ran)
            return Status::failure(name + " could not remove " + key + ": " + ran.description());
        if (*ran != 0)
            return Status::failure(name + " could not remove " + key + " (exit status " +
                                   std::to_string(*ran) + ").");
        return Status::success();
    }

    // Neither tool: the same edit, here.
    QLockFile lock(QString::fromStdString(file.string() + ".lock"));
    // Waits up to 5000 ms. The lock is held until the function returns, so reading, editing and
    // writing all happen under it.
    if (!lock.tryLock(5000))
        return Status::failure("Neither kwriteconfig6 nor kwriteconfig5 is installed, and " +
                               file.filename().string() + " stayed locked by another program.");
    const std::optional<std::string> text = readWholeFile(file);
    if (!text) {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return Status::success();
        return Status::failure("Neither kwriteconfig6 nor kwriteconfig5 is installed, and " +
                               file.string() + " cannot be read.");
    }
    const std::string edited = withoutKConfigKey(*text, groups, key);
    // Without a matching entry the text comes back identical, and the file is not replaced for
    // nothing.
    if (edited == *text)
        return Status::success();
    // The file keeps its permissions (a user's configuration is often 0600).
    std::error_code error;
    const auto permissions = std::filesystem::status(file, error).permissions();
    // The mask lets only the 0777 bits through, and 0600 stands in when the status cannot be read.
    const mode_t mode = error ? 0600 : static_cast<mode_t>(permissions & std::filesystem::perms::all);
    if (Status written = writeFileAtomically(file, edited, mode); !written)
        return Status::failure("Neither kwriteconfig6 nor kwriteconfig5 is installed, and " +
                               file.string() + " could not be written: " + written.description());
    return Status::success();
}

} // namespace ondrala::linux_desktop
