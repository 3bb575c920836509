/*
 * Implements the step rules declared in the header. FindStepKind walks kStepNames in table order,
 * ParseStep turns "D=Name" into an item index, the name and its kind, StateIndexText cuts out a
 * GetState(/SetState( index, and SplitSteps cuts a Transform text at ';'.
 */
#include "engine/TransformSteps.h"

#include "config/StringUtil.h"

#include <stdexcept>

namespace quillet
{
StepKind FindStepKind (std::string_view name) noexcept
{
    // The first match in table order wins: exact names are compared whole, prefix names by their
    // start, so "GetState(03)" gives StepKind::getState.
    for (const auto& step : kStepNames)
        if (step.isPrefix ? StartsWith (name, step.text) : name == step.text)
            return step.kind;

    return StepKind::unknown;
}

ParsedStep ParseStep (const std::string& step)
{
    if (step.size() < 2 || step[1] != '=')
        throw std::invalid_argument ("Command transform data is invalid");

    if (step[0] < '0' || step[0] > '9')
        throw std::invalid_argument ("Command transform data index is invalid (range 0-9)");

    ParsedStep parsed;
    parsed.index = static_cast<std::size_t> (step[0] - '0');
    parsed.name = step.substr (2);
    parsed.kind = FindStepKind (parsed.name);
    return parsed;
}

std::string StateIndexText (const std::string& name)
{
    // "GetState(" and "SetState(" are equally long.
    constexpr auto prefixLength = std::string_view ("GetState(").size();
    // Takes the two characters after the nine-character prefix: "GetState(03)" gives "03",
    // "GetState(7)" gives "7)", and "GetState(" alone gives an empty text.
    return name.size() > prefixLength ? name.substr (prefixLength, 2) : std::string();
}

std::vector<std::string> SplitSteps (const std::string& transform)
{
    // An empty transform becomes one empty step, which ParseStep rejects because it is shorter
    // than two characters.
    if (transform.find (';') == std::string::npos)
        return { transform };

    return SplitAt (transform, ';');
}
} // namespace quillet
