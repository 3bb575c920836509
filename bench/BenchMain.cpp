// Google Benchmark main: JUCE initialised (the processor owns a timer), HOME in a
// temporary folder with the example configuration, ratios printed at the end.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
// The console report, followed by the ratios of named runs to their floors.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_ns[run.benchmark_name()] = run.GetAdjustedRealTime();

        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        const std::pair<const char*, const char*> ratios[] = {
            { "BM_BuildRequestMute/128", "BM_FormatFloor" },
            { "BM_BuildRequestMute/10000", "BM_FormatFloor" },
        };

        for (const auto& [run, floor] : ratios)
            if (m_ns.count (run) != 0 && m_ns.count (floor) != 0 && m_ns[floor] > 0.0)
                std::printf ("ratio %s / %s = %.2f\n", run, floor, m_ns[run] / m_ns[floor]);
    }

private:
    std::map<std::string, double> m_ns;
};
} // namespace

int main (int argc, char** argv)
{
    using namespace quillet::bench;

    quillet::test::ScopedHome home;
    home.WriteExampleConfiguration();

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::Initialize (&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();
    }

    return 0;
}
