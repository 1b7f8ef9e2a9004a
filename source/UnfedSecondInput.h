#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// An LV2 plug-in's ports are fixed, so a host with fewer channels than our
// stereo input leaves the second unfed: Ardour, on a mono track, feeds it
// nothing but zeros (it hides the pin). A host that chooses the layout (VST3)
// gives us a mono bus there, which is heard on both sides. So until the
// second channel carries a sample other than zero, it is taken to be the
// first; once it has carried a signal it stays its own until forget().
class UnfedSecondInput
{
public:
    // Whether the plug-in runs where the host cannot give it a mono bus (the
    // LV2 wrapper); elsewhere a silent second channel is left as it is.
    explicit UnfedSecondInput (bool appliesHere) noexcept : applies (appliesHere) {}

    // Audio thread: copies the first channel over the second while the second
    // has carried nothing but zeros, for a stereo input only.
    void process (juce::AudioBuffer<float>& buffer, int numInputs) noexcept;

    // The next blocks find out again whether the second channel is fed.
    void forget() noexcept { secondHasCarriedSignal.store (false, std::memory_order_relaxed); }

    bool secondIsFed() const noexcept { return secondHasCarriedSignal.load (std::memory_order_relaxed); }

private:
    const bool applies;
    std::atomic<bool> secondHasCarriedSignal { false };
};
