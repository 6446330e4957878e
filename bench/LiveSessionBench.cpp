// One Go Live and one End Live on the in-memory desktop with the real file
// system: the state file is written atomically (with fsync) and read back,
// so this is the core's own share of a live cycle.
#include "tests/support/InMemoryDesktop.h"

#include <benchmark/benchmark.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

void BM_GoLiveEndLive(benchmark::State& state) {
    InMemoryDesktop desktop;
    for (int i = 0; i < state.range(0); ++i)
        desktop.screens.add("DUMMY" + std::to_string(i),
                            "/home/ana/Pictures/" + std::to_string(i) + ".jpg");
    for (int i = 0; i < 10; ++i)
        desktop.workspace.add("App " + std::to_string(i));
    auto delegate = desktop.launch();
    for (auto _ : state) {
        delegate->toggleLive();
        desktop.clock.advance(std::chrono::milliseconds(1500)); // the hiding task
        delegate->toggleLive();
        if (delegate->isLive() || !desktop.alerts.shown.empty()) {
            state.SkipWithError("the cycle did not end off air without alerts");
            break;
        }
        state.PauseTiming();
        desktop.events.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GoLiveEndLive)->ArgName("screens")->Arg(2)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
