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
// "%f": fixed, six digits after the point, independent of the process locale.
std::string FixedText (double value)
{
    return fmt::format ("{:.6f}", value);
}

bool StartsWith (const std::string& text, const char* prefix)
{
    return text.rfind (prefix, 0) == 0;
}

// The two characters after the parenthesis (fewer when the name ends sooner), read
// as std::stoi reads them and checked against the 99 flags.
std::size_t StateIndex (const std::string& name, std::size_t prefixLength)
{
    const auto index = std::stoi (name.substr (prefixLength, 2));

    if (index < 0 || index > 98)
        throw std::invalid_argument ("GetState index is out of range");

    return static_cast<std::size_t> (index);
}

bool IsDigit (char c) { return c >= '0' && c <= '9'; }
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

std::vector<std::string> RequestEngine::SplitSteps (const std::string& transform)
{
    if (transform.find (';') == std::string::npos)
        return { transform };

    std::vector<std::string> steps;
    std::size_t start = 0;

    while (start < transform.size())
    {
        const auto semicolon = transform.find (';', start);

        if (semicolon == std::string::npos)
        {
            steps.push_back (transform.substr (start));
            break;
        }

        steps.push_back (transform.substr (start, semicolon - start));
        start = semicolon + 1;
    }

    return steps;
}

void RequestEngine::ApplyTransformsLocked (const std::string& transform, std::vector<std::string>& items)
{
    for (const auto& step : SplitSteps (transform))
        ApplyTransformLocked (step, items);
}

void RequestEngine::ApplyTransformLocked (const std::string& step, std::vector<std::string>& items)
{
    if (step.size() < 2 || step[1] != '=')
        throw std::invalid_argument ("Command transform data is invalid");

    if (! IsDigit (step[0]))
        throw std::invalid_argument ("Command transform data index is invalid (range 0-9)");

    const auto index = static_cast<std::size_t> (step[0] - '0');
    const auto name = step.substr (2);

    const auto readItem = [&]
    {
        if (index >= items.size())
            throw std::invalid_argument ("Command transform step \"" + step + "\" reads item " + std::to_string (index)
                                         + ", but there are only " + std::to_string (items.size()) + " items");

        return std::stoi (items[index]);
    };

    std::string result;

    if (name == "MidiControllerValueToFader")
    {
        // The curve has no real value below 0; the fader's floor stands there.
        const auto x = readItem();
        result = FixedText (x < 0 ? 0.0 : std::pow (static_cast<double> (x), 5.83252) * 2.143436e-12);
    }
    else if (name == "MidiControllerValueToFreq")
    {
        const auto x = readItem();
        const auto frequency = 20.0 / std::pow (2.0, x / -12.7436) + 4.216916e-08;

        if (! (frequency > static_cast<double> (INT_MIN) - 1.0 && frequency < static_cast<double> (INT_MAX) + 1.0))
            throw std::out_of_range ("Command transform step \"" + step + "\" gives a frequency beyond the int range");

        result = std::to_string (static_cast<int> (frequency));
    }
    else if (name == "Decrement")
    {
        result = std::to_string (static_cast<long long> (readItem()) - 1);
    }
    else if (name == "Increment")
    {
        result = std::to_string (static_cast<long long> (readItem()) + 1);
    }
    else if (name == "Negate")
    {
        result = readItem() == 0 ? "1" : "0";
    }
    else if (name == "AddVarA")
    {
        const auto x = readItem();
        result = std::to_string (static_cast<long long> (x) + VarA());
    }
    else if (StartsWith (name, "GetState("))
    {
        result = Flags()[StateIndex (name, 9)] != 0 ? "1" : "0";
    }
    else if (StartsWith (name, "SetState("))
    {
        const auto flag = StateIndex (name, 9);
        Flags()[flag] = readItem() != 0 ? 1 : 0;
        result = items[index];
    }
    else if (StartsWith (name, "MidiControllerValueTransform("))
    {
        const auto numbers = ExtractNumbers (name);

        if (numbers.size() != 2 && numbers.size() != 5)
            throw std::invalid_argument ("Command transform step \"" + step + "\" needs 2 or 5 numbers, found "
                                         + std::to_string (numbers.size()));

        const auto x = static_cast<double> (readItem());

        if (numbers.size() == 2)
            result = FixedText (x * ((numbers[1] - numbers[0]) / 127.0) + numbers[0]);
        else
            result = FixedText (std::trunc (numbers[3] / std::pow (2.0, x / numbers[4]) + numbers[2]));
    }

    if (index < items.size())
        items[index] = std::move (result);
    else
        items.push_back (std::move (result));
}
} // namespace quillet
