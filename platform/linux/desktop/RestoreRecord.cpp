#include "platform/linux/desktop/RestoreRecord.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ondrala::linux_desktop {

namespace {

Status systemFailure(const std::string& what) {
    return Status::failure(what + ": " + std::strerror(errno));
}

} // namespace

Status writeFileAtomically(const std::filesystem::path& file, const std::string& contents) {
    const std::filesystem::path temporary =
        file.string() + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemFailure("Cannot write " + temporary.string());
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Status failure = systemFailure("Cannot write " + temporary.string());
            ::close(fd);
            ::unlink(temporary.c_str());
            return failure;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        Status failure = systemFailure("Cannot flush " + temporary.string());
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        Status failure = systemFailure("Cannot replace " + file.string());
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself is durable only once the directory is flushed.
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Status::success();
}

RestoreRecord::RestoreRecord(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

nlohmann::json RestoreRecord::load() const {
    if (!file_)
        return nlohmann::json::object();
    std::ifstream in(*file_, std::ios::binary);
    if (!in)
        return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json record = nlohmann::json::parse(text.str(), nullptr, false);
    if (!record.is_object())
        return nlohmann::json::object();
    return record;
}

Status RestoreRecord::store(const nlohmann::json& record) const {
    if (record.empty()) {
        std::error_code error;
        std::filesystem::remove(*file_, error);
        if (error)
            return Status::failure("Cannot remove " + file_->string() + ": " + error.message());
        return Status::success();
    }
    return writeFileAtomically(*file_, record.dump(2) + "\n");
}

std::optional<nlohmann::json> RestoreRecord::value(const std::string& key) const {
    const nlohmann::json record = load();
    const auto found = record.find(key);
    if (found == record.end())
        return std::nullopt;
    return *found;
}

Status
RestoreRecord::keepFirst(const std::vector<std::pair<std::string, nlohmann::json>>& entries) {
    if (!file_)
        return Status::failure("No place to keep the desktop settings to put back");
    nlohmann::json record = load();
    bool changed = false;
    for (const auto& [key, value] : entries) {
        if (!record.contains(key)) {
            record[key] = value;
            changed = true;
        }
    }
    if (!changed)
        return Status::success();
    return store(record);
}

Status RestoreRecord::forget(const std::vector<std::string>& keys) {
    if (!file_)
        return Status::success();
    nlohmann::json record = load();
    bool changed = false;
    for (const auto& key : keys)
        changed = record.erase(key) > 0 || changed;
    if (!changed)
        return Status::success();
    return store(record);
}

} // namespace ondrala::linux_desktop
