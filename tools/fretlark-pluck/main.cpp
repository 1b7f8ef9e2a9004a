// fretlark-pluck: plays a phrase description on a plucked-string model and
// writes it as a mono WAV file, the example input of fretlark-render.

#include "Phrase.h"

#include "OutputFiles.h"
#include "RenderOptions.h"

#include <iostream>

namespace
{
constexpr double defaultSampleRate = 48000.0;

// Returns false with the reason in error, which main prints. The arguments are a copy, so the
// option can be removed from them.
bool run (juce::StringArray arguments, juce::String& error)
{
    auto sampleRate = defaultSampleRate;
    if (arguments[0] == "--rate")
    {
        const auto rate = fretlark::render::parseNumber (arguments[1]);
        if (! rate.has_value() || *rate < 8000.0 || *rate > 192000.0)
        {
            error = "--rate takes a sample rate from 8000 to 192000 Hz";
            return false;
        }
        sampleRate = *rate;
        // With the option gone, the two file names are at 0 and 1 whether or not a rate was given.
        arguments.removeRange (0, 2);
    }

    if (arguments.size() != 2 || arguments[0].startsWith ("-"))
    {
        error = "usage: fretlark-pluck [--rate HZ] PHRASE.txt OUTPUT.wav   (48000 Hz unless --rate says)";
        return false;
    }

    const auto phraseFile = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]);

    if (! phraseFile.existsAsFile())
    {
        error = phraseFile.getFullPathName() + " does not exist";
        return false;
    }

    fretlark::pluck::Phrase phrase;
    if (! fretlark::pluck::parsePhrase (phraseFile.loadFileAsString(), phrase, error))
    {
        error = phraseFile.getFullPathName() + ", " + error;
        return false;
    }

    // Reached only once the phrase has parsed, so a faulty description never gets as far as
    // registering an output.
    fretlark::render::PendingOutputs output;
    if (! output.add (target, error))
        return false;

    const auto audio = fretlark::pluck::playPhrase (phrase, sampleRate);
    // The samples go to the temporary file held for the target, and commit runs only if writing
    // succeeded, since || stops at the first failure.
    if (! fretlark::render::writeWav (audio, sampleRate, output.temporaryFor (target), error)
        || ! output.commit (error))
        return false;

    std::cout << "Played " << phrase.plucks.size() << " plucks ("
              << juce::String (audio.getNumSamples() / sampleRate, 1) << " s) into " << target.getFullPathName()
              << std::endl;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    // Skips the program's name. The wrapper marks the bytes as UTF-8, because juce::String takes a
    // plain char pointer as ASCII.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    juce::String error;
    if (run (arguments, error))
        return 0;

    std::cerr << "fretlark-pluck: " << error << std::endl;
    return 1;
}
