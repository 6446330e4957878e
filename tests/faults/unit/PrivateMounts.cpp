/*
 * Puts a small or read-only file system under a directory for fault tests, and fills it. The first
 * object built moves the process into its own mount namespace; each object then records the mounts
 * it makes and detaches them when destroyed. A failure leaves its text in reason_, which also
 * turns available() false, so later mount calls on that object return at once.
 */
#include "tests/faults/unit/PrivateMounts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ondrala::testing {

PrivateMounts::PrivateMounts() {
    // Once per process: every later mount stays inside this process's view.
    static const std::string entered = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no private mount namespace: ") + std::strerror(errno);
        // A new namespace takes over the old one's propagation, which is often shared; without
        // this recursive change, mounts made here could still spread outside.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make mounts private: ") + std::strerror(errno);
        return "";
    }();
    reason_ = entered;
}

PrivateMounts::~PrivateMounts() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
        ::umount2(it->c_str(), MNT_DETACH);
}

bool PrivateMounts::tmpfs(const std::filesystem::path& where, std::size_t bytes) {
    if (!available())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(where, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = std::string("tmpfs mount failed: ") + std::strerror(errno);
        return false;
    }
    mounted_.push_back(where);
    return true;
}

bool PrivateMounts::setReadOnly(const std::filesystem::path& where, bool readOnly) {
    if (!available())
        return false;
    const bool isOurs = std::find(mounted_.begin(), mounted_.end(), where) != mounted_.end();
    if (!isOurs) {
        // A plain directory has no mount flags of its own; bound onto itself, it becomes a mount
        // that the remount below can switch.
        if (::mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            reason_ = std::string("bind mount failed: ") + std::strerror(errno);
            return false;
        }
        mounted_.push_back(where);
    }
    const unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    if (::mount(nullptr, where.c_str(), nullptr, flags, nullptr) != 0) {
        reason_ = std::string("remount failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void fillUp(const std::filesystem::path& dir) {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    // A short write still counts as progress; the loop ends at the first error.
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial page, byte by byte.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

} // namespace ondrala::testing
