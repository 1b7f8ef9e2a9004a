#include "Phrase.h"

#include "PluckedString.h"

#include "RenderOptions.h"

#include <cmath>

namespace fretlark::pluck
{
namespace
{
constexpr double ringingDecaySeconds = 9.0;
constexpr double dampedDecaySeconds = 0.04;
constexpr double tailSeconds = 0.6;

// "E2", "F#3", "Bb4" with middle C as C4; -1 when the text is no note.
int noteNumber (const juce::String& name)
{
    static const juce::String letters = "C D EF G A B";
    const auto letter = letters.indexOfChar (juce::CharacterFunctions::toUpperCase (name[0]));
    if (name.length() < 2 || letter < 0 || name[0] == ' ')
        return -1;

    auto rest = name.substring (1);
    auto pitch = letter;
    if (rest.startsWithChar ('#'))
        ++pitch;
    else if (rest.startsWithChar ('b'))
        --pitch;
    if (pitch != letter)
        rest = rest.substring (1);

    const auto octave = fretlark::render::parseNumber (rest);
    if (! octave.has_value() || ! juce::exactlyEqual (*octave, std::floor (*octave)) || *octave < 0 || *octave > 8)
        return -1;
    return (int) (*octave + 1) * 12 + pitch;
}

bool parseMove (const juce::StringArray& words, PitchMove& move, juce::String& problem)
{
    const auto semitones = fretlark::render::parseNumber (words[5]);
    const auto after = fretlark::render::parseNumber (words[7]);
    const auto duration = fretlark::render::parseNumber (words[9]);

    if (words.size() != 10 || (words[4] != "bend" && words[4] != "slide") || words[6] != "after" || words[8] != "over"
        || ! semitones.has_value() || ! after.has_value() || ! duration.has_value() || *after < 0.0 || *duration <= 0.0)
    {
        problem = "a pitch move reads \"bend|slide SEMITONES after SECONDS over SECONDS\"";
        return false;
    }

    move = { words[4] == "bend" ? PitchMove::bend : PitchMove::slide, *semitones, *after, *duration };
    return true;
}

bool parsePluck (const juce::String& line, Pluck& pluck, juce::String& problem)
{
    juce::StringArray words;
    words.addTokens (line, " \t", "");
    words.removeEmptyStrings();

    const auto start = fretlark::render::parseNumber (words[0]);
    const auto rings = fretlark::render::parseNumber (words[2]);
    const auto strength = fretlark::render::parseNumber (words[3]);
    pluck.note = noteNumber (words[1]);

    if (words.size() < 4 || ! start.has_value() || *start < 0.0 || pluck.note < 0 || ! rings.has_value()
        || *rings <= 0.0 || ! strength.has_value() || *strength <= 0.0 || *strength > 1.0)
    {
        problem = "a pluck reads \"START NOTE RINGS PICK\", with times in seconds and a pick strength from 0 to 1";
        return false;
    }

    pluck.start = *start;
    pluck.rings = *rings;
    pluck.strength = (float) *strength;
    return words.size() == 4 || parseMove (words, pluck.move, problem);
}

// Semitones away from the plucked note, a given time into the note.
double pitchOffset (const PitchMove& move, double time)
{
    if (move.kind == PitchMove::none || time <= move.after)
        return 0.0;

    const auto progress = juce::jmin (1.0, (time - move.after) / move.duration);
    if (move.kind == PitchMove::bend)
        return move.semitones * 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * progress));

    // A slide passes each fret on the way: whole semitones, evenly spaced.
    const auto frets = std::abs (move.semitones);
    return std::copysign (std::floor (progress * frets + 0.5), move.semitones);
}

double hertz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace

bool parsePhrase (const juce::String& text, std::vector<Pluck>& plucks, juce::String& error)
{
    plucks.clear();
    juce::StringArray lines;
    lines.addLines (text);

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = lines[index].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;

        Pluck pluck;
        juce::String problem;
        if (! parsePluck (line, pluck, problem))
        {
            error = "line " + juce::String (index + 1) + ": " + problem;
            return false;
        }
        if (! plucks.empty() && pluck.start < plucks.back().start)
        {
            error = "line " + juce::String (index + 1) + ": the plucks must come in time order";
            return false;
        }
        plucks.push_back (pluck);
    }

    if (plucks.empty())
    {
        error = "the phrase has no plucks";
        return false;
    }
    return true;
}

juce::AudioBuffer<float> playPhrase (const std::vector<Pluck>& plucks, double sampleRate)
{
    const auto& last = plucks.back();
    const auto length = (int) std::ceil ((last.start + last.rings + tailSeconds) * sampleRate);

    juce::AudioBuffer<float> audio (1, length);
    audio.clear();
    auto* samples = audio.getWritePointer (0);

    PluckedString string (sampleRate, hertz (28.0));
    for (size_t index = 0; index < plucks.size(); ++index)
    {
        const auto& pluck = plucks[index];
        const auto first = (int) std::lround (pluck.start * sampleRate);
        const auto end = index + 1 < plucks.size() ? (int) std::lround (plucks[index + 1].start * sampleRate) : length;

        string.pluck (hertz (pluck.note), pluck.strength, 0x5eed0000u + (uint32_t) index);
        string.setDecay (ringingDecaySeconds);

        for (int n = first; n < juce::jmin (end, length); ++n)
        {
            const auto time = (n - first) / sampleRate;
            if (time >= pluck.rings)
                string.setDecay (dampedDecaySeconds);
            string.setFrequency (hertz (pluck.note + pitchOffset (pluck.move, time)));
            samples[n] += string.next();
        }
    }

    return audio;
}
} // namespace fretlark::pluck
