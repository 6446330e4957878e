/*
 * Starts programs that outlive this one and finds the user's running processes, with plain POSIX
 * calls and /proc. startDetached() forks twice and waits for the short-lived first child alone.
 * processesOnDisplay() narrows the /proc entries by owner, name, state and display, using
 * isRunning() for the state. What they report may be out of date at once, since processes come and
 * go meanwhile.
 */
#include "platform/linux/desktop/common/ProcessTools.h"

#include "session/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondrala::linux_desktop {

namespace {

// The result borrows the strings' memory, so `tool` and `arguments` must outlive it unchanged.
// execve() needs the closing null pointer to find the end, and takes char* though it doesn't write
// to the strings.
std::vector<char*> argumentVector(const std::string& tool,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

} // namespace

Status startDetached(const std::string& tool, const std::vector<std::string>& arguments) {
    // Built before the fork, because the child of a program with several threads may not safely
    // allocate memory.
    std::vector<char*> argv = argumentVector(tool, arguments);
    // Two forks: the grandchild runs the program and is adopted by init (or
    // the session's subreaper), so we neither wait for it nor leave a zombie.
    const pid_t child = ::fork();
    if (child < 0)
        return Status::failure(std::string("Cannot start ") + tool + ": " + std::strerror(errno));
    if (child == 0) {
        ::setsid();
        // Its own streams: a caller reading ours to their end must not wait
        // for a desktop process that runs on for the rest of the session.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2)
                ::close(null);
        }
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(tool.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay a zombie and
    // `status` would be meaningless.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The first child exits 0 once the second fork worked. Success therefore means the grandchild
    // exists, not that `tool` could be executed: its 127 is not seen here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Status::failure("Cannot start " + tool);
    return Status::success();
}

// `name` is compared with the kernel's comm, which is cut to 15 characters, so a longer name has
// to be passed cut the same way. An empty `display` accepts processes on any display.
std::vector<pid_t> processesOnDisplay(const std::string& name, const std::string& display) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        // Only all-digit names in /proc are processes. The test also keeps names such as "self"
        // away from std::stol, which would throw.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat info {};
        // Leaves out other users' processes, and those that ended since the directory was read,
        // for which stat() fails.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        std::string comm = readWholeFile(entry.path() / "comm").value_or("");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != name)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(id));
        // A zombie still has its comm, so a matching name doesn't prove that the process runs.
        if (!isRunning(pid))
            continue;
        if (!display.empty()) {
            const std::string environment = readWholeFile(entry.path() / "environ").value_or("");
            // Variables in environ are separated by NUL bytes and compared whole, so that ":1"
            // does not match a process on ":10".
            const std::string wanted = "DISPLAY=" + display;
            bool sameDisplay = false;
            std::istringstream variables(environment);
            for (std::string variable; std::getline(variables, variable, '\0');)
                sameDisplay = sameDisplay || variable == wanted;
            if (!sameDisplay)
                continue;
        }
        found.push_back(pid);
    }
    return found;
}

bool isRunning(pid_t pid) {
    // Signal 0 sends nothing and just tests for the process. Other errors, such as EPERM, mean it
    // exists, so its state is still looked up.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const std::string status =
        readWholeFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    const auto state = status.find("State:");
    if (state == std::string::npos)
        return false;
    // "State:" is six characters long, hence the 6. From "State:\tS (sleeping)" this finds the S.
    // Z is a process that has ended but wasn't waited for, X a dead one; neither counts as
    // running.
    const auto letter = status.find_first_not_of(" \t", state + 6);
    return letter != std::string::npos && status[letter] != 'Z' && status[letter] != 'X';
}

} // namespace ondrala::linux_desktop
