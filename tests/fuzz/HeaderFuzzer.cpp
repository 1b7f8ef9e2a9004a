// Offers arbitrary bytes as an audio file to the renderer's input, as the
// renderer opens and reads it. A refused file must come with a one-line
// reason; an accepted one must have a rate and channels the plug-in takes,
// and may never read more frames than its bytes could hold, however its
// header puts it: a hostile header once made hours of silence out of a few
// kilobytes, or a reader that looped for ever.

#include "AudioFileInput.h"
#include "SampleRates.h"

#include <cstdio>
#include <cstdlib>

namespace
{
using fretlark::render::AudioFileInput;

[[noreturn]] void fail (const char* what, juce::int64 value)
{
    std::fprintf (stderr, "header fuzzer: %s (%lld)\n", what, (long long) value);
    std::abort();
}

// One file for every input, removed when the run ends.
struct ScratchFile
{
    ~ScratchFile() { file.deleteFile(); }

    juce::File file =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("fretlark-header-fuzz-" + juce::String (juce::Random::getSystemRandom().nextInt64()))
            .withFileExtension ("wav");
};

ScratchFile& scratch()
{
    static ScratchFile instance;
    return instance;
}

void readWhole (AudioFileInput& input, juce::int64 fileBytes)
{
    const auto channels = input.numChannels();
    if (channels < 1 || channels > 2)
        fail ("an accepted file has a channel count the plug-in does not take", channels);
    if (! (input.sampleRate() >= fretlark::render::lowestSampleRate
           && input.sampleRate() <= fretlark::render::highestSampleRate))
        fail ("an accepted file has a rate the plug-in does not take", (juce::int64) input.sampleRate());

    // A frame takes at least a byte a channel.
    const auto mostFrames = fileBytes / channels;
    if (input.expectedLength() > mostFrames)
        fail ("an accepted file promises more frames than its bytes could hold", input.expectedLength());

    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::int64 total = 0;
    for (int got = blockSize; got > 0;)
    {
        got = input.read (block, blockSize);
        total += got;
        if (total > input.expectedLength() || total > mostFrames)
            fail ("an accepted file read more frames than it promised or its bytes could hold", total);
    }
    if (input.warning().containsAnyOf ("\r\n"))
        fail ("a warning runs over more than one line", input.warning().length());
}
} // namespace

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = scratch().file;
    if (! file.replaceWithData (data, size))
        fail ("cannot write the scratch file", (juce::int64) size);

    AudioFileInput input;
    juce::String error;
    if (input.open (file, error))
        readWhole (input, (juce::int64) size);
    else if (error.isEmpty() || error.containsAnyOf ("\r\n"))
        fail ("a refusal without a reason on one line", error.length());
    return 0;
}
