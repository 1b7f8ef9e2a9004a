/*
 * Holds one reporter for the whole process and asks it anew on each call, answering none while it
 * is null.
 */
#include "AudioDeviceTrouble.h"

namespace fretlark
{
namespace
{
AudioDeviceTroubleReporter installedReporter = nullptr;
} // namespace

void setAudioDeviceTroubleReporter (AudioDeviceTroubleReporter reporter) { installedReporter = reporter; }

AudioDeviceTrouble currentAudioDeviceTrouble()
{
    return installedReporter != nullptr ? installedReporter() : AudioDeviceTrouble::none;
}
} // namespace fretlark
