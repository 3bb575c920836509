// quillet-check's whole run (read, check, report) on a configuration whose map
// has 2,000 to 100,000 rows: the time must grow in proportion to the rows (the
// figure per row stays flat), and 100,000 rows take well under 2 s.

#include "check/ConfigurationCheck.h"
#include "helpers/TestHelpers.h"

#include <benchmark/benchmark.h>

namespace
{
// A map of rows over many controllers and values, every third with a Value of "-",
// naming the example's commands, with a shadowed row every 100 rows.
std::string LargeMap (int rows)
{
    const char* actions[] = { "Mute", "Fader", "Frequency" };
    std::string map = "Channel,Type,Controller #,Value,Action,Param1,Param2\n";

    for (int i = 0; i < rows; ++i)
    {
        const auto controller = std::to_string (i / 3);
        const auto value = i % 3 == 0 ? std::string ("-") : std::to_string (i % 128);
        map += std::to_string (1 + i % 16) + ",Controller," + controller + "," + value + "," + actions[i % 3] + "," + std::to_string (i % 64) + ",-\n";

        if (i % 100 == 99)
            map += std::to_string (1 + i % 16) + ",Controller," + controller + "," + value + ",Fader,0,-\n";
    }

    return map;
}

void BM_CheckConfiguration (benchmark::State& state)
{
    quillet::test::TempFolder folder ("quillet-bench");
    const auto path = folder.Path();
    quillet::test::WriteFile (path + "/MidiMap.csv", LargeMap ((int) state.range (0)));
    quillet::test::WriteFile (path + "/Commands.csv", quillet::test::ExampleCommands());
    quillet::test::WriteFile (path + "/DC.csv", "Service,http://127.0.0.1:9/api\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");

    for (auto _ : state)
        benchmark::DoNotOptimize (quillet::CheckConfiguration (path + "/DC.csv"));

    state.counters["per_row"] = benchmark::Counter ((double) state.range (0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_CheckConfiguration)->Arg (2000)->Arg (8000)->Arg (32000)->Arg (100000)->Unit (benchmark::kMillisecond);
} // namespace
