#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/** The rules of a Transform text that the engine runs and the configuration checker
    checks: how a text is cut into steps, how a step "D=Name" reads, and the names a
    step may have. Both read them from here, so a new step is known to both.

    Pure functions and constants: any thread, no state. */
namespace quillet
{
enum class StepKind
{
    valueToFader,
    valueToFreq,
    decrement,
    increment,
    negate,
    addVarA,
    getState,
    setState,
    valueTransform,
    unknown ///< any other name: the engine blanks the item
};

struct StepName
{
    std::string_view text;
    bool isPrefix; ///< the name starts with text (a parameter list follows)
    StepKind kind;
};

/** Every step name, in the order the engine tries them. */
inline constexpr StepName kStepNames[] = {
    { "MidiControllerValueToFader", false, StepKind::valueToFader },
    { "MidiControllerValueToFreq", false, StepKind::valueToFreq },
    { "Decrement", false, StepKind::decrement },
    { "Increment", false, StepKind::increment },
    { "Negate", false, StepKind::negate },
    { "AddVarA", false, StepKind::addVarA },
    { "GetState(", true, StepKind::getState },
    { "SetState(", true, StepKind::setState },
    { "MidiControllerValueTransform(", true, StepKind::valueTransform },
};

/** The number of state flags; a state index runs from 0 to kStateFlagCount - 1. */
inline constexpr int kStateFlagCount = 99;

/** What a step name asks for; StepKind::unknown for a name the table lacks. */
StepKind FindStepKind (std::string_view name) noexcept;

/** A step "D=Name" read: the item it works on and its name. */
struct ParsedStep
{
    std::size_t index = 0;
    std::string name;
    StepKind kind = StepKind::unknown;
};

/** Reads one step. Raises std::invalid_argument "Command transform data is invalid"
    when the second character is not '=', and "Command transform data index is
    invalid (range 0-9)" when the first is not a digit. Allocates. */
ParsedStep ParseStep (const std::string& step);

/** The text a GetState( or SetState( name gives as its index: the two characters
    after the parenthesis (fewer when the name ends sooner). */
std::string StateIndexText (const std::string& name);

/** The steps of a Transform text: the whole text when it holds no ';', else the
    texts between the ';' (a final ';' adds no step; a leading one or two in a row
    make an empty step). Allocates. */
std::vector<std::string> SplitSteps (const std::string& transform);
} // namespace quillet
