// The single redraw point: building a complete menu and installing it with the
// status item's appearance, as every command does once.
#include "tests/support/InMemoryDesktop.h"

#include <benchmark/benchmark.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

void prepare(InMemoryDesktop& desktop, bool live) {
    desktop.screens.add("DUMMY0", "/home/ana/Pictures/left.jpg");
    desktop.screens.add("DUMMY1", "/home/ana/Pictures/right.png");
    desktop.preferences.values["color"] = std::string("Navy");
    if (live) {
        std::filesystem::create_directories(desktop.supportDir());
        std::filesystem::create_directories(desktop.stateFile()); // any entry means live
    }
}

void BM_BuildMenu(benchmark::State& state) {
    InMemoryDesktop desktop;
    prepare(desktop, state.range(0) != 0);
    auto delegate = desktop.launch();
    for (auto _ : state) {
        Menu menu = delegate->buildMenu();
        benchmark::DoNotOptimize(menu);
    }
}
BENCHMARK(BM_BuildMenu)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Refresh(benchmark::State& state) {
    InMemoryDesktop desktop;
    prepare(desktop, state.range(0) != 0);
    auto delegate = desktop.launch();
    for (auto _ : state)
        delegate->refresh();
    benchmark::DoNotOptimize(desktop.statusBar.item->menusInstalled);
}
BENCHMARK(BM_Refresh)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
