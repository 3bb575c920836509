// The request engine's expansion of the Mute example against a map whose match
// is its last row (128 and 10,000 rows), and the floor: {fmt} formatting the same
// request and body alone. The ratios expansion / floor are printed at the end.

#include "BenchSupport.h"
#include "config/Csv.h"
#include "engine/RequestEngine.h"
#include "helpers/EngineFixture.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
const std::string kBoundary = "------WebKitFormBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n{}\r\n------WebKitFormBoundary";
const std::string kRequest = "{{\"mix/chan/{1}/matrix/mute\":{2}}}";

// The Mute example behind a map of the given size.
quillet::test::EngineFixture MuteEngine (int rows)
{
    return { quillet::bench::MapWithLastRowMatching (rows),
             "Command,Request,Transform\nMute," + kRequest + ",2=GetState(0);2=Negate;2=SetState(0)\n", kBoundary };
}

void BM_FormatFloor (benchmark::State& state)
{
    const std::string a = "127", b = "0", c = "1";

    for (auto _ : state)
    {
        auto inner = fmt::vformat (kRequest, fmt::make_format_args (a, b, c));
        auto body = fmt::vformat (kBoundary, fmt::make_format_args (inner));
        benchmark::DoNotOptimize (body);
    }
}
BENCHMARK (BM_FormatFloor);

void BM_BuildRequestMute (benchmark::State& state)
{
    auto mute = MuteEngine ((int) state.range (0));
    const auto message = juce::MidiMessage::controllerEvent (1, 20, 127);

    for (auto _ : state)
    {
        std::string action, inner, body;
        benchmark::DoNotOptimize (mute.engine.BuildRequest (message, action, inner, body));
        benchmark::DoNotOptimize (body);
    }
}
BENCHMARK (BM_BuildRequestMute)->Arg (128)->Arg (10000);
} // namespace
