/*
 * Makes a uniquely named directory under the system's temporary directory and deletes it on
 * destruction, where file system errors go to an error_code instead of being thrown.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ondrala::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrala-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in pattern itself, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may take write permission away; give it back so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before increment opens the directory, so one made unreadable can still be entered.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // The iterator does not yield path_ itself.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

} // namespace ondrala::testing
