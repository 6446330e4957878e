// currentBackdrop reads the "color" preference on every call (nothing is
// cached), so with the program's store each call reads and parses the file.
#include "app/JsonPreferenceStore.h"
#include "tests/support/InMemoryDesktop.h"

#include <benchmark/benchmark.h>
#include <fstream>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

// Times the lookup with the preference held in memory. "Navy" is the sixth palette row, so each
// call compares six names before it returns.
void BM_CurrentBackdrop_MemoryStore(benchmark::State& state) {
    InMemoryDesktop desktop;
    desktop.preferences.values["color"] = std::string("Navy");
    auto delegate = desktop.makeDelegate();
    for (auto _ : state) {
        Backdrop backdrop = delegate->currentBackdrop();
        benchmark::DoNotOptimize(backdrop);
    }
}
BENCHMARK(BM_CurrentBackdrop_MemoryStore);

void BM_CurrentBackdrop_JsonFile(benchmark::State& state) {
    InMemoryDesktop desktop;
    const auto file = desktop.temp.path() / "config" / "Ondrala" / "preferences.json";
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the store is built on it.
    std::ofstream(file)
        << R"({"color": "Navy", "hideApps": false, "blink": true, "hideIcons": true})" << '\n';
    JsonPreferenceStore store(file);
    PlatformServices services = desktop.services();
    services.defaults = store;
    auto delegate = std::make_shared<AppDelegate>(services);
    // A missing or unknown colour would give "Dark Grey", and the loop would then time the wrong
    // path unnoticed. After SkipWithError the loop runs no iterations.
    if (delegate->currentBackdrop().name != "Navy")
        state.SkipWithError("the preference file was not read");
    for (auto _ : state) {
        Backdrop backdrop = delegate->currentBackdrop();
        benchmark::DoNotOptimize(backdrop);
    }
}
BENCHMARK(BM_CurrentBackdrop_JsonFile)->Unit(benchmark::kMicrosecond);

} // namespace
