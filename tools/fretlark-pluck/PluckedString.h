#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fretlark::pluck
{
// A Karplus-Strong string: a pick's noise burst circulating in a delay line
// whose averaging, slightly lossy feedback makes it ring at the line's pitch
// and die away. The delay is fractional and may change while the string
// rings, which bends its pitch.
class PluckedString
{
public:
    PluckedString (double sampleRate, double lowestHz);

    // Picks the string afresh at hz; strength 0 to 1 sets loudness and
    // brightness. A palm on the string near the bridge dulls the pick.
    void pluck (double hz, float strength, uint32_t seed, bool palmMuted);

    // A hammer-on or pull-off: the string keeps ringing at a new fret, with the
    // finger's small knock (strength 0 to 1) added.
    void fret (double hz, float strength, uint32_t seed);

    // Moves the pitch of the ringing string, as a bend or a fret change does.
    void setFrequency (double hz);

    // Seconds for the string to fall by 60 dB; a fretting hand that lets go
    // damps it within a few hundredths of a second.
    void setDecay (double secondsTo60dB);

    float next();

private:
    void fillBurst (size_t length, float amplitude, float smoothing, uint32_t seed);
    float delayed (double samples) const;
    float feedbackGain() const;

    double sampleRate;
    std::vector<float> line;
    int writeIndex = 0;
    double delay = 100.0; // loop length in samples, less the averager's half sample
    double decaySeconds = 3.0;
    std::vector<float> burst; // the pick, fed into the loop over its first period
    size_t burstIndex = 0;
    float dcInput = 0.0f, dcOutput = 0.0f;
};
} // namespace fretlark::pluck
