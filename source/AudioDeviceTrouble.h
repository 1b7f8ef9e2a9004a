#pragma once

namespace fretlark
{
// What is wrong with the audio device of the application the editor runs in.
// Only the standalone application knows its device: it sets a reporter, and
// the editor asks on its timer. In a plug-in nobody sets one, and the host's
// audio is the host's business.
enum class AudioDeviceTrouble
{
    none,
    noDevice, // nothing open, or the device stopped
    noInput,
    noOutput
};

using AudioDeviceTroubleReporter = AudioDeviceTrouble (*)();

// Message thread only, as is the reporter's call.
void setAudioDeviceTroubleReporter (AudioDeviceTroubleReporter reporter);
AudioDeviceTrouble currentAudioDeviceTrouble();
} // namespace fretlark
