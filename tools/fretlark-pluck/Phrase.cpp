/*
 * Turns a written phrase into plucks and noise levels, then renders them as mono samples.
 * parsePhrase hands a line that starts with a letter to parseNoise and other non-blank lines to
 * parsePluck, which leaves the words after the fourth to parseAdditions; a failure travels back as
 * a reason that parsePhrase prefixes with the line number. playPhrase relies on a successful
 * parse. It drives a single PluckedString through the plucks in time order, so that legato notes
 * inherit its ringing, and mixes the playing noises in beside it.
 */
#include "Phrase.h"

#include "PlayingNoises.h"
#include "PluckedString.h"

#include "RenderOptions.h"

#include <cmath>

namespace fretlark::pluck
{
namespace
{
// The decays are the seconds a 60 dB fall takes, as PluckedString::setDecay expects. The damped
// one replaces the other two once a note has rung for its time.
constexpr double ringingDecaySeconds = 9.0;
constexpr double dampedDecaySeconds = 0.04;
constexpr double mutedDecaySeconds = 0.25;
// Room after the last note's ring for its damping and the let-go thump to fade before the buffer
// ends.
constexpr double tailSeconds = 0.6;

// "E2", "F#3", "Bb4" with middle C as C4; -1 when the text is no note.
int noteNumber (const juce::String& name)
{
    // A letter's index is its distance from C in semitones, with spaces holding the places
    // between: D is at 2, F at 5, B at 11. A name that starts with a space would match one of
    // those gaps, hence the test for it below.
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
    // The pitch differs from the letter only when an accidental was read, so its character is
    // dropped here to leave the octave alone: "Bb4" becomes "4".
    if (pitch != letter)
        rest = rest.substring (1);

    const auto octave = fretlark::render::parseNumber (rest);
    if (! octave.has_value() || ! juce::exactlyEqual (*octave, std::floor (*octave)) || *octave < 0 || *octave > 8)
        return -1;
    // C4 is 60, so octave 0 starts at 12. "E2" gives (2 + 1) * 12 + 4 = 40 and "Bb4" gives 60 + 10
    // = 70. The lowest result is 11, for "Cb0", which keeps -1 free to mean failure.
    return (int) (*octave + 1) * 12 + pitch;
}

// The words from `first` on are a pluck's additions: a pitch move, vibrato,
// legato and palm mute, in any order.
bool parseAdditions (const juce::StringArray& words, int first, Pluck& pluck, juce::String& problem)
{
    // The loop has no step of its own: each branch moves i past the words it used, six for a move
    // or vibrato and one for a flag.
    for (int i = first; i < words.size();)
    {
        const auto& word = words[i];
        if (word == "bend" || word == "slide")
        {
            // StringArray returns an empty string for an index past its end, so these words can be
            // read before the count is checked. In "bend +2 after 0.30 over 0.25" the numbers sit
            // 1, 3 and 5 words after the keyword.
            const auto semitones = fretlark::render::parseNumber (words[i + 1]);
            const auto after = fretlark::render::parseNumber (words[i + 3]);
            const auto duration = fretlark::render::parseNumber (words[i + 5]);
            if (pluck.move.kind != PitchMove::none || i + 6 > words.size() || words[i + 2] != "after"
                || words[i + 4] != "over" || ! semitones.has_value() || ! after.has_value() || ! duration.has_value()
                || *after < 0.0 || *duration <= 0.0)
            {
                problem = "a pitch move reads \"bend|slide SEMITONES after SECONDS over SECONDS\", once a pluck";
                return false;
            }
            pluck.move = { word == "bend" ? PitchMove::bend : PitchMove::slide, *semitones, *after, *duration };
            i += 6;
        }
        else if (word == "vibrato")
        {
            const auto semitones = fretlark::render::parseNumber (words[i + 1]);
            const auto hz = fretlark::render::parseNumber (words[i + 3]);
            const auto after = fretlark::render::parseNumber (words[i + 5]);
            if (i + 6 > words.size() || words[i + 2] != "at" || words[i + 4] != "after" || ! semitones.has_value()
                || ! hz.has_value() || ! after.has_value() || *semitones <= 0.0 || *hz <= 0.0 || *after < 0.0)
            {
                problem = "vibrato reads \"vibrato SEMITONES at HZ after SECONDS\", with a depth and a rate above 0";
                return false;
            }
            pluck.vibrato = { *semitones, *hz, *after };
            i += 6;
        }
        else if (word == "legato" || word == "mute")
        {
            (word == "legato" ? pluck.legato : pluck.muted) = true;
            ++i;
        }
        else
        {
            problem = "\"" + word + "\" is none of bend, slide, vibrato, legato or mute";
            return false;
        }
    }
    return true;
}

// Reads the four fixed words, then the additions. On failure the pluck may be partly filled, its
// note already overwritten, so the caller has to discard it.
bool parsePluck (const juce::StringArray& words, Pluck& pluck, juce::String& problem)
{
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
    return parseAdditions (words, 4, pluck, problem);
}

// A line that sets one of the phrase's noises; `given` tracks which were set.
bool parseNoise (const juce::StringArray& words, Noises& noises, juce::StringArray& given, juce::String& problem)
{
    const auto& name = words[0];
    // The level is the last word of every form. In "hum 50 0.1" the second word is the frequency;
    // in "picknoise 0.3" both reads land on the same word and hz goes unused. The caller passes at
    // least one word, so the index is not negative.
    const auto level = fretlark::render::parseNumber (words[words.size() - 1]);
    const auto hz = fretlark::render::parseNumber (words[1]);
    const auto levelInRange = level.has_value() && *level >= 0.0 && *level <= 1.0;

    if (given.contains (name))
    {
        problem = name + " is set twice";
        return false;
    }
    given.add (name);

    if (name == "hum" && words.size() == 3 && hz.has_value() && *hz > 0.0 && levelInRange)
        noises.humHz = *hz, noises.humLevel = (float) *level;
    else if (name == "picknoise" && words.size() == 2 && levelInRange)
        noises.pickNoise = (float) *level;
    else if (name == "fretnoise" && words.size() == 2 && levelInRange)
        noises.fretNoise = (float) *level;
    else
    {
        problem =
            "a noise reads \"hum HZ LEVEL\", \"picknoise LEVEL\" or \"fretnoise LEVEL\", with a level from 0 to 1";
        return false;
    }
    return true;
}

// Semitones away from the plucked note, a given time into the note.
double pitchOffset (const PitchMove& move, double time)
{
    if (move.kind == PitchMove::none || time <= move.after)
        return 0.0;

    // Progress stops at 1, so the string stays at the new pitch once the move is over. The parser
    // accepts only durations above 0, which keeps the division defined.
    const auto progress = juce::jmin (1.0, (time - move.after) / move.duration);
    // Half a cosine wave starts and ends with no slope, so the glide has no corner at either end;
    // halfway through, a bend of 2 semitones has reached 1.
    if (move.kind == PitchMove::bend)
        return move.semitones * 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * progress));

    // A slide passes each fret on the way: whole semitones, evenly spaced.
    const auto frets = std::abs (move.semitones);
    // Adding 0.5 centres the steps: a slide of 3 over 0.3 s changes fret at 0.05, 0.15 and 0.25 s.
    // addFrettingNoises times its knocks by the same rule, so the two must change together. The
    // sign is put back last, for slides downwards.
    return std::copysign (std::floor (progress * frets + 0.5), move.semitones);
}

// The vibrato's swing, a given time into the note; it grows in over its first cycle.
double vibratoOffset (const Vibrato& vibrato, double time)
{
    // A rate of 0, the default, means no vibrato.
    if (vibrato.hz <= 0.0 || time <= vibrato.after)
        return 0.0;

    const auto since = time - vibrato.after;
    // At 5 Hz the swing reaches full depth after 0.2 s. Since the sine also starts from 0, the
    // pitch does not jump when vibrato sets in.
    const auto growth = juce::jmin (1.0, since * vibrato.hz);
    return growth * vibrato.semitones * std::sin (2.0 * juce::MathConstants<double>::pi * vibrato.hz * since);
}

// Equal temperament with note 69 at 440 Hz. The note is a double so that bends and vibrato can
// land between semitones.
double hertz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// A fretting hand that moves further than this between picked notes slides
// along the strings to get there.
constexpr int positionShiftSemitones = 5;

// The fretting hand's own sounds for one pluck: a squeak when it shifts
// position, a knock for a hammer-on or pull-off and at each fret of a slide,
// and a thump when it lets go of the string.
void addFrettingNoises (float* samples,
                        int length,
                        double sampleRate,
                        const Pluck& pluck,
                        const Pluck* previous,
                        int first,
                        int end,
                        float level,
                        uint32_t seed)
{
    if (level <= 0.0f)
        return;

    // A legato note gets its knock and no squeak, however far it jumps. Otherwise a jump of
    // exactly 5 semitones already squeaks. The distance is between the notes as written, whatever
    // pitch a bend or slide left the previous one at.
    if (pluck.legato)
        addFretKnock (samples, length, first, sampleRate, level * pluck.strength, seed + 1);
    else if (previous != nullptr && std::abs (pluck.note - previous->note) >= positionShiftSemitones)
        addFingerSqueak (samples, length, first, sampleRate, 0.5f * level, seed + 2);

    if (pluck.move.kind == PitchMove::slide)
    {
        const auto frets = (int) std::abs (pluck.move.semitones);
        for (int fret = 1; fret <= frets; ++fret)
        {
            // The moment pitchOffset rounds up to this fret. A knock that falls past the end of
            // the buffer adds nothing.
            const auto at = pluck.move.after + pluck.move.duration * (fret - 0.5) / frets;
            addFretKnock (samples,
                          length,
                          first + (int) std::lround (at * sampleRate),
                          sampleRate,
                          0.3f * level,
                          seed + 3 + (uint32_t) fret);
        }
    }

    // No thump when the next pluck comes first, because that pluck takes over the string before
    // the hand lets go.
    const auto letGo = first + (int) std::lround (pluck.rings * sampleRate);
    if (letGo < end)
        addFretKnock (samples, length, letGo, sampleRate, 0.4f * level, seed + 64);
}
} // namespace

bool parsePhrase (const juce::String& text, Phrase& phrase, juce::String& error)
{
    // Starts from an empty phrase, so nothing of an earlier parse survives. After a failure it
    // holds whatever was read before the bad line.
    phrase = {};
    juce::StringArray lines, noisesGiven;
    lines.addLines (text);

    for (int index = 0; index < lines.size(); ++index)
    {
        juce::StringArray words;
        words.addTokens (lines[index].upToFirstOccurrenceOf ("#", false, false), " \t", "");
        words.removeEmptyStrings();
        if (words.isEmpty())
            continue;

        juce::String problem;
        // Reads problem by reference, so the reason must be set before the call. Blank lines and
        // comments count towards the number.
        const auto fail = [&]
        {
            error = "line " + juce::String (index + 1) + ": " + problem;
            return false;
        };

        if (juce::CharacterFunctions::isLetter (words[0][0]))
        {
            if (! parseNoise (words, phrase.noises, noisesGiven, problem))
                return fail();
            continue;
        }

        Pluck pluck;
        if (! parsePluck (words, pluck, problem))
            return fail();

        auto& plucks = phrase.plucks;
        // Equal starts pass: the earlier pluck then gets no string samples of its own, as its span
        // is empty.
        if (! plucks.empty() && pluck.start < plucks.back().start)
        {
            problem = "the plucks must come in time order";
            return fail();
        }
        if (pluck.legato && plucks.empty())
        {
            problem = "a legato note needs a note before it on the string";
            return fail();
        }
        plucks.push_back (pluck);
    }

    if (phrase.plucks.empty())
    {
        error = "the phrase has no plucks";
        return false;
    }
    return true;
}

// The phrase must have at least one pluck, since the length is taken from the last; parsePhrase
// returns true only for such a phrase.
juce::AudioBuffer<float> playPhrase (const Phrase& phrase, double sampleRate)
{
    const auto& plucks = phrase.plucks;
    const auto& noises = phrase.noises;
    const auto& last = plucks.back();
    const auto length = (int) std::ceil ((last.start + last.rings + tailSeconds) * sampleRate);

    juce::AudioBuffer<float> audio (1, length);
    audio.clear();
    auto* samples = audio.getWritePointer (0);

    // The pitch of note 28, about 41.2 Hz, sets the length of the delay line, and the string
    // clamps lower pitches to what that line can hold.
    PluckedString string (sampleRate, hertz (28.0));
    for (size_t index = 0; index < plucks.size(); ++index)
    {
        const auto& pluck = plucks[index];
        const auto first = (int) std::lround (pluck.start * sampleRate);
        const auto end = index + 1 < plucks.size() ? (int) std::lround (plucks[index + 1].start * sampleRate) : length;
        const auto seed = 0x5eed0000u + (uint32_t) index;

        if (pluck.legato)
            string.fret (hertz (pluck.note), pluck.strength, seed);
        else
            string.pluck (hertz (pluck.note), pluck.strength, seed, pluck.muted);
        // Needed for each note, because neither pluck nor fret touches the decay and the previous
        // note may have left the damped one in force.
        string.setDecay (pluck.muted ? mutedDecaySeconds : ringingDecaySeconds);

        for (int n = first; n < juce::jmin (end, length); ++n)
        {
            const auto time = (n - first) / sampleRate;
            if (time >= pluck.rings)
                string.setDecay (dampedDecaySeconds);
            // Set before next(), which reads the delay for the sample it makes. The offsets are
            // added to the written note afresh each time, so they do not accumulate.
            string.setFrequency (
                hertz (pluck.note + pitchOffset (pluck.move, time) + vibratoOffset (pluck.vibrato, time)));
            samples[n] += string.next();
        }

        // The string's own burst uses the same generator as the noises, so the seed is altered to
        // keep the click from repeating the burst's values. The click is mixed into the output and
        // does not circulate in the string.
        if (noises.pickNoise > 0.0f && ! pluck.legato)
            addPickClick (samples, length, first, sampleRate, noises.pickNoise * pluck.strength, seed ^ 0x00c11c00u);
        addFrettingNoises (samples,
                           length,
                           sampleRate,
                           pluck,
                           index > 0 ? &plucks[index - 1] : nullptr,
                           first,
                           end,
                           noises.fretNoise,
                           seed ^ 0x0f4e7000u);
    }

    // Covers the whole buffer, including any silence before the first pluck and after the last.
    if (noises.humLevel > 0.0f)
        addHum (samples, length, sampleRate, noises.humHz, noises.humLevel);

    return audio;
}
} // namespace fretlark::pluck
