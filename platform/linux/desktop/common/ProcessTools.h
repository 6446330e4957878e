#pragma once
// Starting outside programs without a shell, and finding the desktop's own
// processes.
#include "platform/Result.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrala::linux_desktop {

// Starts the program in a session of its own, not as our child, with its
// streams on /dev/null: it outlives us, as a program the desktop session
// started would.
Status startDetached(const std::string& tool, const std::vector<std::string>& arguments);

// This user's processes whose command name is `name` and that run on the X
// display `display` ($DISPLAY in their environment; any display when empty).
std::vector<pid_t> processesOnDisplay(const std::string& name, const std::string& display);

// Whether the process still runs (a zombie counts as ended).
bool isRunning(pid_t pid);

} // namespace ondrala::linux_desktop
