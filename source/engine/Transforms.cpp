#include "engine/RequestEngine.h"

#include <fmt/format.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace quillet
{
namespace
{
// "%f": fixed, six digits after the point, independent of the process locale. A
// result that is not finite ("inf", "-nan") is never sent: the step fails.
std::string FixedText (const std::string& step, double value)
{
    if (! std::isfinite (value))
        throw std::out_of_range ("Command transform step \"" + step + "\" gives " + fmt::format ("{}", value)
                                 + ", which is not a finite number");

    return fmt::format ("{:.6f}", value);
}

// The index text read as std::stoi reads it and checked against the flags.
std::size_t StateIndex (const std::string& name)
{
    const auto index = std::stoi (StateIndexText (name));

    if (index < 0 || index >= kStateFlagCount)
        throw std::invalid_argument ("GetState index is out of range");

    return static_cast<std::size_t> (index);
}

bool IsDigit (char c) { return c >= '0' && c <= '9'; }

// The item a step reads, as a number; its absence is the step's fault.
int ReadItem (const std::string& step, const std::vector<std::string>& items, std::size_t index)
{
    if (index >= items.size())
        throw std::invalid_argument ("Command transform step \"" + step + "\" reads item " + std::to_string (index)
                                     + ", but there are only " + std::to_string (items.size()) + " items");

    return std::stoi (items[index]);
}

// ValueToFader: the curve has no real value below 0; the fader's floor stands there.
std::string FaderText (const std::string& step, int x)
{
    return FixedText (step, x < 0 ? 0.0 : std::pow (static_cast<double> (x), 5.83252) * 2.143436e-12);
}

// ValueToFreq: a whole frequency in Hz, refused beyond the int range.
std::string FrequencyText (const std::string& step, int x)
{
    const auto frequency = 20.0 / std::pow (2.0, x / -12.7436) + 4.216916e-08;

    if (! (frequency > static_cast<double> (INT_MIN) - 1.0 && frequency < static_cast<double> (INT_MAX) + 1.0))
        throw std::out_of_range ("Command transform step \"" + step + "\" gives a frequency beyond the int range");

    return std::to_string (static_cast<int> (frequency));
}

// MidiControllerValueTransform: two numbers map 0..127 linearly onto [a, b];
// five give the exponential curve trunc(d / 2^(x / e) + c).
std::string ValueTransformText (const std::string& step, const std::vector<double>& numbers, double x)
{
    if (numbers.size() == 2)
        return FixedText (step, x * ((numbers[1] - numbers[0]) / 127.0) + numbers[0]);

    return FixedText (step, std::trunc (numbers[3] / std::pow (2.0, x / numbers[4]) + numbers[2]));
}
} // namespace

int RequestEngine::SafeToInt (const std::string& text) noexcept
{
    try
    {
        return std::stoi (text);
    }
    catch (...)
    {
        return -1;
    }
}

std::vector<double> RequestEngine::ExtractNumbers (const std::string& text)
{
    // A scanner with exactly the leftmost, non-overlapping matches of
    // -?\d+(\.\d+)? : an optional minus directly before a digit, digits, then a
    // point with at least one digit after it.
    std::vector<double> numbers;
    const auto size = text.size();
    std::size_t i = 0;

    while (i < size)
    {
        std::size_t start = i;

        if (text[i] == '-' && i + 1 < size && IsDigit (text[i + 1]))
            ++i;
        else if (! IsDigit (text[i]))
        {
            ++i;
            continue;
        }

        while (i < size && IsDigit (text[i]))
            ++i;

        if (i + 1 < size && text[i] == '.' && IsDigit (text[i + 1]))
        {
            ++i;
            while (i < size && IsDigit (text[i]))
                ++i;
        }

        double value = 0.0;
        const auto result = std::from_chars (text.data() + start, text.data() + i, value);

        if (result.ec == std::errc::result_out_of_range)
            throw std::out_of_range ("stod");

        numbers.push_back (value);
    }

    return numbers;
}

void RequestEngine::ApplyTransforms (const std::string& transform, std::vector<std::string>& items)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    ApplyTransformsLocked (transform, items);
}

void RequestEngine::ApplyTransform (const std::string& step, std::vector<std::string>& items)
{
    const std::lock_guard<std::mutex> lock (m_mutex);
    ApplyTransformLocked (step, items);
}

void RequestEngine::ApplyTransformsLocked (const std::string& transform, std::vector<std::string>& items)
{
    for (const auto& step : SplitSteps (transform))
        ApplyTransformLocked (step, items);
}

void RequestEngine::ApplyTransformLocked (const std::string& step, std::vector<std::string>& items)
{
    ApplyParsedStepLocked (step, ParseStep (step), items);
}

void RequestEngine::ApplyParsedStepLocked (const std::string& step, const ParsedStep& parsed, std::vector<std::string>& items)
{
    const auto index = parsed.index;
    const auto& name = parsed.name;
    const auto readItem = [&] { return ReadItem (step, items, index); };
    std::string result;

    switch (parsed.kind)
    {
        case StepKind::valueToFader: result = FaderText (step, readItem()); break;
        case StepKind::valueToFreq: result = FrequencyText (step, readItem()); break;
        case StepKind::decrement: result = std::to_string (static_cast<long long> (readItem()) - 1); break;
        case StepKind::increment: result = std::to_string (static_cast<long long> (readItem()) + 1); break;
        case StepKind::negate: result = readItem() == 0 ? "1" : "0"; break;
        case StepKind::addVarA: result = std::to_string (static_cast<long long> (readItem()) + m_varA); break;
        case StepKind::getState: result = m_stateFlags[StateIndex (name)] != 0 ? "1" : "0"; break;
        case StepKind::setState:
        {
            const auto flag = StateIndex (name);
            m_stateFlags[flag] = readItem() != 0 ? 1 : 0;
            result = items[index];
            break;
        }
        case StepKind::valueTransform:
        {
            // The numbers are checked before the item is read.
            const auto numbers = ExtractNumbers (name);

            if (numbers.size() != 2 && numbers.size() != 5)
                throw std::invalid_argument ("Command transform step \"" + step + "\" needs 2 or 5 numbers, found "
                                             + std::to_string (numbers.size()));

            result = ValueTransformText (step, numbers, static_cast<double> (readItem()));
            break;
        }
        case StepKind::unknown:
            break; // an unknown name blanks its item
    }

    if (index < items.size())
        items[index] = std::move (result);
    else
        items.push_back (std::move (result));
}
} // namespace quillet
