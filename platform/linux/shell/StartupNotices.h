#pragma once
// What cannot work on this desktop (pictures that stay, windows that cannot
// be hidden, an extension that needs a new login), told to the user once: in
// a small window at the first start that finds it, and on standard error at
// every start. Which notices were told is kept in the program's data
// directory, so a notice that changes (or comes back after it went away) is
// told again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrala::linux_shell {

// The notices not told before, in order; records them all as told. Without
// a record (no data directory, a file that cannot be read or written) every
// notice counts as untold.
std::vector<std::string> untoldNotices(const std::vector<std::string>& notices,
                                       const std::optional<std::filesystem::path>& record);

// One window listing `notices`, not modal, closed by the user.
void showNotices(const std::vector<std::string>& notices);

} // namespace ondrala::linux_shell
