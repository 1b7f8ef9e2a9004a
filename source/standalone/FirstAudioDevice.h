#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace fretlark::standalone
{
// Which audio device the application opens when the user has chosen none.
//
// Before the plug-in holder opens its device: with no audio setup saved and a
// JACK server running, names JACK's default client in the settings, as the
// settings dialog would, so the first start has JACK ports without a visit to
// the dialog. Gives whether it did.
bool preferJackOnFirstStart (juce::PropertySet& settings);

// After: when no device opened (nothing saved and the framework's default did
// not open, or the saved device is gone), opens the first device of any type
// that does, without making it the user's choice: the saved setup stays for
// the next start. A choice of no device at all is the user's and is left
// alone. Gives whether a device works.
bool openFirstWorkingDevice (juce::AudioDeviceManager& devices);

// While no device works: opens JACK if a server runs now, unless the user
// chose another type or no device. Gives whether a device works.
bool joinJackServer (juce::AudioDeviceManager& devices);
} // namespace fretlark::standalone
