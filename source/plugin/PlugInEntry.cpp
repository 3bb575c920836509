// The plug-ins' entry point (VST3, LV2): the host makes one processor per
// instance; the wrapper type the host set makes it a plug-in (see IsPlugIn).

#include "plugin/PlugInReporter.h"
#include "processor/QuilletAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quillet::QuilletAudioProcessor (quillet::PlugInReporter::Get());
}
