/*
 * Looks at the application's audio device in two ways: on request, through a reporter function,
 * and every two seconds, to join a JACK server. The reporter is a plain function with no object to
 * hold, so it finds the device manager through a file-wide pointer, which the constructor sets and
 * the destructor clears.
 */
#include "DeviceWatch.h"

#include "AudioDeviceTrouble.h"
#include "FirstAudioDevice.h"

namespace fretlark::standalone
{
namespace
{
juce::AudioDeviceManager* watched = nullptr;

AudioDeviceTrouble troubleOfWatchedDevice()
{
    if (watched == nullptr)
        return AudioDeviceTrouble::none;

    auto* device = watched->getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return AudioDeviceTrouble::noDevice;
    if (device->getActiveInputChannels().isZero())
        return AudioDeviceTrouble::noInput;
    if (device->getActiveOutputChannels().isZero())
        return AudioDeviceTrouble::noOutput;
    return AudioDeviceTrouble::none;
}
} // namespace

DeviceWatch::DeviceWatch (juce::AudioDeviceManager& deviceManager) : devices (deviceManager)
{
    watched = &devices;
    setAudioDeviceTroubleReporter (&troubleOfWatchedDevice);
    startTimer (2000);
}

DeviceWatch::~DeviceWatch()
{
    setAudioDeviceTroubleReporter (nullptr);
    watched = nullptr;
}

void DeviceWatch::timerCallback()
{
    // A device that runs without inputs or without outputs is reported but not reopened here.
    if (troubleOfWatchedDevice() == AudioDeviceTrouble::noDevice)
        joinJackServer (devices);
}
} // namespace fretlark::standalone
