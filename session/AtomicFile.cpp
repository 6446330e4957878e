/*
 * Replaces files by writing each one's bytes to a temporary file beside it, flushing that, and
 * renaming it over the target. Single-file writes go through the same batch path as a list of one.
 * The batch runs in phases (write all, flush all, close all, rename all, flush the directories),
 * and a failure up to the renames removes the temporary files not yet renamed. Names built here
 * carry a marker that the leftover sweep looks for, so the two must change together.
 */
#include "session/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace ondrala {

namespace {

// Reads errno, so it must run before any other system call can overwrite it; callers pass its
// result to `abandon`, whose argument is built before its cleanup closes and unlinks.
Status lastError(const std::string& what) {
    return Status::failure(what + ": " + std::strerror(errno));
}

// The name stays in the target's own directory because rename cannot cross filesystems. For
// process 4321, a first call for "dir/state" gives "dir/.state.tmp-4321-0", the next call ends in
// "-1".
std::filesystem::path temporaryPathFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a chain of
    // string operator+ here.
    std::string name(".");
    name.append(path.filename().string());
    name.append(".tmp-");
    name.append(std::to_string(::getpid()));
    name.append("-");
    name.append(std::to_string(counter++));
    return path.parent_path() / name;
}

bool writeAll(int fd, const std::string& contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the pointer and the count advance by what
        // was taken: 10 bytes with 4 written leaves 6 to send.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

Status writeFileAtomically(const std::filesystem::path& path, const std::string& contents,
                           mode_t mode) {
    return replaceFilesAtomically({{path, contents, mode}});
}

Status replaceFilesAtomically(const std::vector<FileReplacement>& files) {
    struct Written {
        std::filesystem::path temporary;
        int fd;
    };
    std::vector<Written> written;
    const auto abandon = [&written](Status failure) {
        for (const Written& file : written) {
            if (file.fd >= 0)
                ::close(file.fd);
            ::unlink(file.temporary.c_str());
        }
        return failure;
    };
    // Every file's bytes are handed to the kernel before the first flush, so
    // that the disk can take them in one go.
    for (const FileReplacement& file : files) {
        const std::filesystem::path temporary = temporaryPathFor(file.path);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode);
        if (fd < 0)
            return abandon(lastError(file.path.string()));
        // Recorded before its bytes are written, so that a failed write still has its descriptor
        // closed and its temporary file unlinked.
        written.push_back({temporary, fd});
        if (!writeAll(fd, file.contents))
            return abandon(lastError(file.path.string()));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::fsync(written[i].fd) != 0)
            return abandon(lastError(files[i].path.string()));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Marked -1 before closing, so that `abandon` cannot close the same number again, which by
        // then might belong to another open file.
        const int fd = std::exchange(written[i].fd, -1);
        if (::close(fd) != 0)
            return abandon(lastError(files[i].path.string()));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::rename(written[i].temporary.c_str(), files[i].path.c_str()) != 0) {
            Status failure = lastError(files[i].path.string());
            // Entries before `i` are renamed and their temporary names are gone, so only the rest
            // are cleaned up: if the third rename fails, `i` is 2 and two entries are dropped.
            written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(i));
            return abandon(std::move(failure));
        }
    }
    // Make the renames themselves durable: one flush per directory.
    std::vector<std::filesystem::path> directories;
    for (const FileReplacement& file : files) {
        if (std::find(directories.begin(), directories.end(), file.path.parent_path()) ==
            directories.end())
            directories.push_back(file.path.parent_path());
    }
    for (const auto& directory : directories) {
        const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return Status::success();
}

void removeLeftoverTemporaries(const std::filesystem::path& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos &&
            entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt; // e.g. EISDIR
        }
        // Zero bytes means end of file, so an empty file gives an empty string, not nullopt.
        if (n == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

} // namespace ondrala
