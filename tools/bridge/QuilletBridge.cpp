// quillet-bridge [--input NAME ...] [--virtual NAME] [--raw PATH|-] [--block-ms N] [--quiet|--verbose] [--config PATH]
// quillet-bridge --list
//
// Quillet without a window: the headless host (source/headless/BridgeApp.h says
// what it does and its exit statuses).

#include "headless/BridgeApp.h"

// The core is the plug-in's shared code, where this macro only makes the factory;
// the entry point is spelled out.
START_JUCE_APPLICATION (quillet::headless::BridgeApp)
JUCE_MAIN_FUNCTION_DEFINITION
