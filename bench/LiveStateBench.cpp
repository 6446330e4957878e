// The state file's text: written once per Go Live, read once per End Live.
#include "session/LiveState.h"

#include <benchmark/benchmark.h>

using namespace ondrala;

namespace {

// One wallpaper per screen under the keys DUMMY0, DUMMY1 and so on, so the benchmark's argument
// sets how long the text gets.
LiveState sampleState(int screens) {
    LiveState state;
    for (int i = 0; i < screens; ++i) {
        // The path has spaces and a letter outside ASCII, so the timed code handles more than
        // plain ASCII.
        state.wallpapers["DUMMY" + std::to_string(i)] =
            "/home/ana/Pictures/Wallpapers/Gr\u00fcne Wiese " + std::to_string(i) + ".jpg";
    }
    state.hidIcons = true;
    return state;
}

void BM_EncodeLiveState(benchmark::State& state) {
    const LiveState record = sampleState(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto text = encodeLiveState(record);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeLiveState)->ArgName("screens")->Arg(1)->Arg(16);

void BM_DecodeLiveState(benchmark::State& state) {
    // Encoded once before the loop, so that only decoding is timed. The dereference requires that
    // the sample can be encoded.
    const std::string text = *encodeLiveState(sampleState(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto record = decodeLiveState(text);
        if (!record)
            state.SkipWithError("the encoded record did not decode");
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_DecodeLiveState)->ArgName("screens")->Arg(1)->Arg(16);

} // namespace
