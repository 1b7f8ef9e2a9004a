/*
 * Chooses and opens an audio device when the saved settings do not yield a working one. One
 * function runs before a device manager exists and writes a JACK setup into the settings; the
 * other two work on a live manager, trying either each listed output or JACK alone. Both of those
 * stop early when a device already plays or the user saved a setup without a device, and they open
 * devices without marking them as the user's choice.
 */
#include "FirstAudioDevice.h"

namespace fretlark::standalone
{
namespace
{
constexpr auto setupKey = "audioSetup";

// The device to open of a type: its default, else the first it lists.
juce::String defaultName (const juce::AudioIODeviceType& type, bool input)
{
    const auto names = type.getDeviceNames (input);
    // A negative default index becomes 0, and indexing an empty list gives an empty string, so a
    // type without devices yields an empty name.
    return names[juce::jmax (0, type.getDefaultDeviceIndex (input))];
}

// The user's own choice, as the device manager keeps it: nothing when the
// user has chosen nothing yet.
std::unique_ptr<juce::XmlElement> chosenSetup (const juce::AudioDeviceManager& devices)
{
    return devices.createStateXml();
}

bool chosenNoDevice (const juce::AudioDeviceManager& devices)
{
    // A null state means nothing was chosen yet, which differs from a saved setup whose three
    // device names are all empty: only the latter counts as choosing no device.
    const auto saved = chosenSetup (devices);
    return saved != nullptr && saved->getStringAttribute ("audioDeviceName").isEmpty()
           && saved->getStringAttribute ("audioInputDeviceName").isEmpty()
           && saved->getStringAttribute ("audioOutputDeviceName").isEmpty();
}

bool works (juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}
} // namespace

bool preferJackOnFirstStart (juce::PropertySet& settings)
{
    // Any saved setup stops this, even one that names no device.
    if (settings.getXmlValue (setupKey) != nullptr)
        return false;

    // Looks for a server without starting one; libjack is loaded only here.
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return false;

    jack->scanForDevices();
    const auto output = defaultName (*jack, false);
    if (output.isEmpty())
        return false;

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", jack->getTypeName());
    setup.setAttribute ("audioOutputDeviceName", output);
    setup.setAttribute ("audioInputDeviceName", defaultName (*jack, true));
    settings.setValue (setupKey, &setup);
    return true;
}

bool openFirstWorkingDevice (juce::AudioDeviceManager& devices)
{
    // Gives true for a device that already plays, and false where the user wants none.
    if (works (devices) || chosenNoDevice (devices))
        return works (devices);

    const auto originalType = devices.getCurrentAudioDeviceType();
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const auto input = defaultName (*type, true);

        for (const auto& output : type->getDeviceNames (false))
        {
            // The type is switched before the setup is read, so the names below are put into a
            // setup that belongs to this type. False keeps the attempt from being saved as the
            // user's choice.
            devices.setCurrentAudioDeviceType (type->getTypeName(), false);
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = output;
            setup.inputDeviceName = input;
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
            // An empty error string is not enough: the device must also be playing before the
            // search ends.
            if (devices.setAudioDeviceSetup (setup, false).isEmpty() && works (devices))
                return true;
        }
    }

    // Every attempt failed, so the manager goes back from the last type tried to the one it
    // started with.
    devices.setCurrentAudioDeviceType (originalType, false);
    return false;
}
bool joinJackServer (juce::AudioDeviceManager& devices)
{
    if (works (devices) || chosenNoDevice (devices))
        return works (devices);

    const auto chosen = chosenSetup (devices);
    // With no saved setup the search goes on; only a saved type other than JACK ends it.
    if (chosen != nullptr && chosen->getStringAttribute ("deviceType") != "JACK")
        return false;

    const std::unique_ptr<juce::AudioIODeviceType> probe (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (probe == nullptr)
        return false;
    probe->scanForDevices();
    if (probe->getDeviceNames (false).isEmpty())
        return false;

    // A device left from a server that went away is closed first: the same
    // setup again would otherwise count as open already.
    devices.closeAudioDevice();
    // Switching the type makes the manager open that type's device itself, so the result can be
    // read at once.
    if (devices.getCurrentAudioDeviceType() != probe->getTypeName())
    {
        devices.setCurrentAudioDeviceType (probe->getTypeName(), false);
        return works (devices);
    }

    // JACK is already the current type, so switching to it would do nothing. The manager's own
    // type object is scanned again instead, and names still listed are kept, while a vanished one
    // gives way to the default.
    auto* type = devices.getCurrentDeviceTypeObject();
    type->scanForDevices();
    auto setup = devices.getAudioDeviceSetup();
    if (! type->getDeviceNames (false).contains (setup.outputDeviceName))
        setup.outputDeviceName = defaultName (*type, false);
    if (! type->getDeviceNames (true).contains (setup.inputDeviceName))
        setup.inputDeviceName = defaultName (*type, true);
    devices.setAudioDeviceSetup (setup, false);
    return works (devices);
}
} // namespace fretlark::standalone
