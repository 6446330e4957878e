/*
 * Starts a program directly from its path and argument list, then waits for it and turns the way
 * it ended into an exit status or a failure. A caller may start and wait separately, keeping the
 * process id in between, or do both in one call, which leaves the child the program's own streams.
 * Each started child needs one wait, since that is what reaps it.
 */
#include "session/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ondrala {

namespace {

// The child's file actions: its streams opened on /dev/null, or none.
class FileActions {
  public:
    explicit FileActions(ChildStreams streams) {
        if (streams == ChildStreams::Inherited)
            return;
        ::posix_spawn_file_actions_init(&actions_);
        // Records that the actions were initialised, as only then may the destructor destroy them.
        used_ = true;
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~FileActions() {
        if (used_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    // A copy would destroy the same actions a second time.
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    // Null tells posix_spawn to make no changes, so the child keeps the parent's streams.
    const posix_spawn_file_actions_t* get() const { return used_ ? &actions_ : nullptr; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool used_ = false;
};

} // namespace

Result<pid_t> startProcess(const std::string& tool, const std::vector<std::string>& arguments,
                           ChildStreams streams) {
    std::vector<char*> argv;
    // Two more than the arguments: the tool's path in front and the null pointer that ends the
    // list.
    argv.reserve(arguments.size() + 2);
    // The casts only satisfy posix_spawn's signature, which does not modify the strings. The
    // pointers borrow from `tool` and `arguments`, which outlive the call.
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const FileActions actions(streams);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so the message is made from
    // the returned value.
    if (const int error =
            ::posix_spawn(&pid, tool.c_str(), actions.get(), nullptr, argv.data(), environ);
        error != 0)
        return Status::failure("Cannot start " + tool + ": " + std::strerror(error));
    return pid;
}

namespace {

// A nonzero exit is still a result, not a failure: exit code 3 gives 3, while a child ended by
// SIGKILL gives a failure naming signal 9.
Result<int> exitStatusOf(int status, const std::string& tool) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return Status::failure(tool + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

} // namespace

Result<int> waitForExit(pid_t pid, const std::string& tool,
                        std::optional<std::chrono::milliseconds> limit) {
    int status = 0;
    if (!limit) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return Status::failure(tool + ": " + std::strerror(errno));
        }
        return exitStatusOf(status, tool);
    }
    // No waitpid with a timeout: poll, finely enough that a quick tool is not
    // held up by the polling itself.
    const auto deadline = std::chrono::steady_clock::now() + *limit;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // WNOHANG returns 0 while the child runs. Polling comes before the deadline check, so a
        // child that has already ended is reported as such even with a limit of 0.
        if (done == pid)
            return exitStatusOf(status, tool);
        if (done < 0 && errno != EINTR)
            return Status::failure(tool + ": " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The killed child must still be reaped or it would remain a zombie; its status is
            // dropped, as the failure reports the limit instead.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return Status::failure(tool + " did not finish within " +
                                   std::to_string(limit->count()) + " ms");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Result<int> runProcess(const std::string& tool, const std::vector<std::string>& arguments,
                       std::optional<std::chrono::milliseconds> limit) {
    const Result<pid_t> started = startProcess(tool, arguments);
    if (!started)
        return started.status();
    return waitForExit(*started, tool, limit);
}

} // namespace ondrala
