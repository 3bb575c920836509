#pragma once

#include "processor/QuilletAudioProcessor.h"

#include <memory>
#include <string>

namespace quillet::headless
{
/** Exit status of a command-line host whose configuration did not load. */
inline constexpr int kExitConfiguration = 3;

/** The processor of a command-line host (quillet-bridge, quillet-replay): made as
    the window app makes it, from config (or the default DC.csv when empty), with
    configuration problems on standard error. When the configuration did not load,
    prints "<tool>: the configuration did not load: <why>" on standard error and
    returns null. Message thread. */
std::unique_ptr<QuilletAudioProcessor> MakeHeadlessProcessor (const char* tool, const std::string& config);

/** Says once (warned keeps track) on standard error what is wrong with the log:
    "<tool>: warning: <problem>". Message thread. */
void WarnAboutTheLog (const char* tool, const QuilletAudioProcessor& processor, bool& warned);
} // namespace quillet::headless
