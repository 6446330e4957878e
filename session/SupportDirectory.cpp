/*
 * Finds the program's folder and the live-state file in it, and answers questions about the
 * session from that file. Whether a session is live depends only on the file being there; its
 * content matters only for the icons. Everything goes through supportDir, which prepares the
 * folder at the first request and remembers the result.
 */
#include "session/SupportDirectory.h"

#include "app/AppDelegate.h"
#include "session/AtomicFile.h"
#include "session/LiveState.h"

#include <system_error>

namespace ondrala {

namespace {
constexpr const char* stateFileName = "live-state.json";
} // namespace

std::optional<std::filesystem::path> programSupportDirectory(const SupportLocation& location) {
    if (auto base = location.applicationSupportDirectory())
        return *base / programFolderName;
    return std::nullopt;
}

std::optional<std::filesystem::path> AppDelegate::supportDir() {
    if (!supportDir_) {
        const std::optional<std::filesystem::path> dir =
            programSupportDirectory(*platform_.supportLocation);
        if (dir) {
            // A directory that cannot be made shows up later, as the failure
            // to write into it.
            std::error_code ignored;
            std::filesystem::create_directories(*dir, ignored);
            // A kill inside a write leaves its temporary file behind.
            removeLeftoverTemporaries(*dir);
        }
        // Set even when there is no folder, so that answer is remembered too and the lookup,
        // creation and clearing are not repeated.
        supportDir_ = dir;
    }
    return *supportDir_;
}

std::optional<std::filesystem::path> AppDelegate::stateURL() {
    const auto dir = supportDir();
    if (!dir)
        return std::nullopt;
    return *dir / stateFileName;
}

bool AppDelegate::isLive() {
    const auto state = stateURL();
    if (!state)
        return false;
    // With an error code exists does not throw: a path that cannot be examined counts as not live.
    std::error_code ec;
    return std::filesystem::exists(*state, ec);
}

bool AppDelegate::sessionHidIcons() {
    const auto state_path = stateURL();
    if (!state_path)
        return false;
    const auto text = readWholeFile(*state_path);
    // A file that cannot be read or decoded gives false, though isLive still says true for it.
    const auto state = text ? decodeLiveState(*text) : std::nullopt;
    return state && state->hidIcons;
}

} // namespace ondrala
