// Benchmarks run with JUCE initialised (the processor owns a timer) and with HOME
// pointed at a temporary folder that holds the example configuration, so the
// processor reads a real DC.csv and writes its log there.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace quillet::bench
{
static juce::File g_home;

juce::File BenchHome() { return g_home; }

void WriteBenchConfiguration (const std::string& service, const std::string& mapText, const std::string& commandText)
{
    const auto folder = g_home.getChildFile ("Documents/Marrowick/Quillet");
    folder.createDirectory();
    folder.getChildFile ("DC.csv").replaceWithText ("Service," + juce::String (service) + "\nMapFile,MidiMap.csv\nCommandFile,Commands.csv\n");
    folder.getChildFile ("MidiMap.csv").replaceWithText (juce::String (mapText));
    folder.getChildFile ("Commands.csv").replaceWithText (juce::String (commandText));
}

std::string ExampleFile (const char* name)
{
    return juce::File (juce::String (QUILLET_EXAMPLES_DIR) + "/" + name).loadFileAsString().toStdString();
}
} // namespace quillet::bench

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

    g_home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillet-bench", "", false);
    g_home.createDirectory();
    ::setenv ("HOME", g_home.getFullPathName().toRawUTF8(), 1);
    WriteBenchConfiguration ("http://127.0.0.1:9/api", ExampleFile ("MidiMap.csv"), ExampleFile ("Commands.csv"));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::Initialize (&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();
    }

    g_home.deleteRecursively();
    return result;
}
