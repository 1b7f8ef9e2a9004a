#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace fretlark::standalone
{
// Tells the editor when the application's audio device is not working, and
// while none works looks again every two seconds for a JACK server, so that
// a server started after the application (or started again) is joined
// without a visit to the settings. A user's choice of no device at all, or
// of another type, is left alone.
class DeviceWatch : private juce::Timer
{
public:
    explicit DeviceWatch (juce::AudioDeviceManager& devices);
    ~DeviceWatch() override;

private:
    void timerCallback() override;

    juce::AudioDeviceManager& devices;
};
} // namespace fretlark::standalone
