// Feeds arbitrary bytes to the preference reader through its public interface:
// the bytes become preferences.json on the real file system and every key the
// program reads is read the way the program reads it. Inputs whose length is a
// multiple of 8 also go through a write, which must keep the value and, for a
// damaged file, keep the user's bytes beside it.
#include "app/JsonPreferenceStore.h"
#include "app/PreferenceValues.h"
#include "backdrops/Palette.h"
#include "session/AtomicFile.h"
#include "session/StreamingAppFollower.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path workDirectory() {
    // A RAM-backed directory keeps the write path (which syncs) fast.
    std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    return base / ("ondrala-fuzz-prefs-" + std::to_string(::getpid()));
}

// The palette row the program shows for a stored "color", as the menu does.
std::string backdropName(const ondrala::JsonPreferenceStore& store) {
    const std::string chosen = ondrala::readText(store.objectForKey("color")).value_or("Dark Grey");
    for (const ondrala::Backdrop& backdrop : ondrala::backdrops) {
        if (backdrop.name == chosen)
            return backdrop.name;
    }
    return ondrala::backdrops.front().name;
}

// What the program makes of the keys other than the one written.
std::string otherReadings(const ondrala::JsonPreferenceStore& store) {
    return std::to_string(ondrala::readSwitch(store.objectForKey("hideApps"))) +
           std::to_string(ondrala::readSwitch(store.objectForKey("hideIcons"))) +
           std::to_string(ondrala::readSwitch(store.objectForKey("silenceNotifications"))) + "|" +
           ondrala::followModeKey(
               ondrala::followModeFromKey(ondrala::readText(store.objectForKey("followOBS")))) +
           "|" + backdropName(store);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = workDirectory();
    static const std::filesystem::path file = dir / "preferences.json";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary) << bytes;

    ondrala::JsonPreferenceStore store(file);
    for (const char* key : {"hideApps", "blink", "hideIcons", "silenceNotifications", "keepAwake"})
        (void)ondrala::readSwitch(store.objectForKey(key));
    (void)ondrala::followModeFromKey(ondrala::readText(store.objectForKey("followOBS")));
    (void)backdropName(store);

    if (size % 8 == 0) {
        const std::string before = otherReadings(store);
        store.setObject("blink", false);
        if (store.objectForKey("blink") != ondrala::PreferenceValue{false})
            fail("a stored Boolean did not read back");
        const auto aside = ondrala::readWholeFile(dir / "preferences.json.damaged");
        if (aside && *aside != bytes)
            fail("the damaged file kept aside is not the user's file");
        if (!aside && otherReadings(store) != before)
            fail("writing one key changed another");
    }
    std::filesystem::remove_all(dir, ec);
    return 0;
}
