// The README's tool sections held against the tools, so that they cannot drift
// apart: every option a usage block shows is in the tool's --help, and every
// example session ("$ command" and what it prints) prints what the README shows,
// run in a copy of tests/tools/readme (the files the examples name).

#include "common/HttpSink.h"
#include "helpers/ChildProcess.h"
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

using namespace quillet::test;

namespace
{
// One fenced block of the README: the text after the opening ``` (such as "sh", or nothing) and
// the lines up to the closing fence, with the fences left out.
struct CodeBlock
{
    std::string language;
    std::vector<std::string> lines;
};

// The fenced code blocks between "## Tools" and the next section of that level.
std::vector<CodeBlock> ToolSectionBlocks()
{
    const auto readme = juce::File (QUILLET_SOURCE_DIR "/README.md").loadFileAsString();
    // The section starts after "## Tools" and stops at the next "\n## ". A "### " heading does not
    // match that text, so subsections stay inside. Without a "## Tools" heading the section is
    // empty and no blocks come back.
    const auto section = readme.fromFirstOccurrenceOf ("\n## Tools\n", false, false).upToFirstOccurrenceOf ("\n## ", false, false);
    std::vector<CodeBlock> blocks;
    bool inside = false;

    for (const auto& line : juce::StringArray::fromLines (section))
    {
        if (line.startsWith ("```"))
        {
            if (! inside)
                blocks.push_back ({ line.substring (3).toStdString(), {} });

            // Every fence line flips the state, so one fence opens a block and the next closes it.
            // Lines outside fences are dropped.
            inside = ! inside;
        }
        else if (inside)
        {
            blocks.back().lines.push_back (line.toStdString());
        }
    }

    return blocks;
}

// A command line as a shell splits it: words, "double-quoted" ones whole.
std::vector<std::string> SplitCommand (const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    // any tells whether a word has begun, and a quote sets it too, so "" gives an empty word while
    // runs of spaces give none. For example, quillet-replay --bytes "B0 14 7F" splits into three
    // words, the last being B0 14 7F.
    bool quoted = false, any = false;

    for (const auto c : command)
    {
        if (c == '"')
            quoted = ! quoted, any = true;
        else if (c == ' ' && ! quoted)
        {
            if (any)
                words.push_back (word);

            word.clear();
            any = false;
        }
        else
            word += c, any = true;
    }

    if (any)
        words.push_back (word);

    return words;
}

const std::map<std::string, std::string>& Tools()
{
    // Built once. The keys are the names the README uses, and the values are the paths of the
    // built tools that the build passes in.
    static const std::map<std::string, std::string> tools {
        { "quillet-replay", QUILLET_REPLAY },
        { "quillet-check", QUILLET_CHECK },
        { "quillet-bridge", QUILLET_BRIDGE },
        { "quillet-receiver", QUILLET_RECEIVER },
    };
    return tools;
}

// What differs from run to run: the log's file name and the port.
std::string Normalised (std::string text)
{
    // Both the README text and the real output go through this, so they compare equal despite a
    // different log file or port.
    text = std::regex_replace (text, std::regex (", log [^\n]*"), ", log LOG");
    return std::regex_replace (text, std::regex ("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
}

class ReadmeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_work = home.Home() + "/work";
        // The examples run in this copy and cannot change the checked-in files. An ASSERT failing
        // here stops the test before its body runs.
        ASSERT_TRUE (juce::File (QUILLET_SOURCE_DIR "/tests/tools/readme").copyDirectoryTo (juce::File (m_work)));

        // The rehearsal uses the shipped example map and commands, so the README shows what those
        // files produce.
        for (const auto* name : { "MidiMap.csv", "Commands.csv" })
            ASSERT_TRUE (juce::File (QUILLET_EXAMPLES_DIR).getChildFile (name).copyFileTo (juce::File (m_work + "/rehearsal/" + name)));
    }

    // The rehearsal configuration posting to the port.
    void PointRehearsalAt (int port)
    {
        const juce::File dc (m_work + "/rehearsal/DC.csv");
        // Every loopback address with a port in DC.csv is pointed at the given port.
        const auto text = std::regex_replace (dc.loadFileAsString().toStdString(), std::regex ("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:" + std::to_string (port));
        ASSERT_TRUE (dc.replaceWithText (text));
    }

    std::unique_ptr<Process> Start (std::vector<std::string> words)
    {
        // The README's tool name becomes the built binary's path. A name that Tools() lacks makes
        // at throw std::out_of_range.
        words[0] = Tools().at (words[0]);
        Process::Options options;
        options.workingDirectory = m_work;
        return std::make_unique<Process> (words, home.Home(), options);
    }

    ScopedHome home;
    std::string m_work;
};
} // namespace

TEST_F (ReadmeTest, EveryOptionTheUsageBlocksShowIsOneTheToolKnows)
{
    int checked = 0;

    for (const auto& block : ToolSectionBlocks())
    {
        if (block.language != "sh")
            continue;

        std::string tool;

        for (const auto& line : block.lines)
        {
            const auto words = SplitCommand (line);

            if (words.empty())
                continue;

            // A line naming a tool starts that tool's usage. A later line starting with "--"
            // counts as an option line of the last tool named, and any other line is skipped.
            if (Tools().count (words[0]) != 0)
                tool = words[0];
            else if (words[0].rfind ("--", 0) != 0)
                continue;

            ASSERT_FALSE (tool.empty()) << line;
            auto help = Start ({ tool, "--help" });
            ASSERT_EQ (help->Wait(), 0);

            // Text after a # is a remark and is dropped before the words are read.
            for (const auto& option : SplitCommand (std::regex_replace (line, std::regex ("#.*"), "")))
            {
                // Keeps a word's leading option name without an opening [: "[--fast]" gives
                // "--fast" and "--config=path" gives "--config". A word that is no option stays as
                // it is and is skipped below.
                const auto name = std::regex_replace (option, std::regex ("^\\[?(--[a-z-]+).*"), "$1");

                if (name.rfind ("--", 0) != 0)
                    continue;

                // The lookahead keeps a shorter name from matching inside a longer one, so
                // "--block" is not found in "--block-size" alone.
                EXPECT_TRUE (std::regex_search (help->Out(), std::regex (name + "(?![a-z-])")))
                    << tool << " --help does not know " << name << " (README: " << line << ")";
                ++checked;
            }
        }
    }

    // A floor on the count, so a README whose tool section moved or lost its blocks fails instead
    // of passing with nothing checked.
    EXPECT_GE (checked, 20) << "the README's usage blocks were not found";
}

TEST_F (ReadmeTest, EveryExampleSessionPrintsWhatTheReadmeShows)
{
    quillet::tools::HttpSink device;
    PointRehearsalAt (device.Port());
    int sessions = 0;

    for (const auto& block : ToolSectionBlocks())
    {
        // Only blocks whose first line is a "$ " command are sessions. The rest of such a block is
        // the expected output, each line ending in a newline.
        if (block.lines.empty() || block.lines[0].rfind ("$ ", 0) != 0)
            continue;

        const auto command = block.lines[0].substr (2);
        SCOPED_TRACE (command);
        std::string expected;

        for (std::size_t i = 1; i < block.lines.size(); ++i)
            expected += block.lines[i] + "\n";

        auto words = SplitCommand (command);
        ASSERT_EQ (Tools().count (words[0]), 1u) << "not a tool";
        std::string actual;

        if (words[0] == "quillet-receiver")
        {
            // On a free port, not 8080, with the rehearsal's first press sent to it.
            words.insert (words.end(), { "--port", "0" });
            auto receiver = Start (words);
            ASSERT_TRUE (receiver->WaitForOutput ("listening"));
            const auto out = receiver->Out();
            PointRehearsalAt (std::stoi (out.substr (out.find ("127.0.0.1:") + 10)));
            ASSERT_EQ (Start ({ "quillet-replay", "--config", "rehearsal/DC.csv", "--bytes", "B0 14 7F" })->Wait(), 0);
            receiver->Signal (SIGTERM);
            ASSERT_EQ (receiver->Wait(), 0);
            // The output is cut before the receiver's "stopped" line, which the README does not
            // show.
            actual = receiver->Out().substr (0, receiver->Out().find ("quillet-receiver: stopped"));
        }
        else
        {
            auto tool = Start (words);
            // Any exit status passes, since a session may show a tool failing. -1 is what Wait
            // gives for a process still running.
            EXPECT_NE (tool->Wait(), -1);
            actual = tool->Out();
        }

        EXPECT_EQ (Normalised (actual), Normalised (expected));
        ++sessions;
    }

    EXPECT_GE (sessions, 5) << "the README's example sessions were not found";
}
