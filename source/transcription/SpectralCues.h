#pragma once

#include "fretlark/transcription/Features.h"

#include <complex>
#include <vector>

namespace fretlark::transcription
{
// What a pick adds to the spectrum, one pitch frame at a time: the note whose
// partials rose against the spectrum a whole span before (each bin against
// the largest of its neighbours there), which held only the last note's
// decaying tail. A note is tested against its own partials,
// weighted down the series, so a subharmonic that lacks its odd partials
// scores under the note itself.
class SpectralCues
{
public:
    SpectralCues (double analysisRate, int transformSize, int spanLength, double hopLength, NoteRange range);

    // spectrum: bins 0 .. transformSize / 2 of the frame's span.
    void analyse (const std::vector<std::complex<float>>& spectrum, Features::PitchFrame& frame);

    // How strongly a note's partials rose in the frame last analysed, as
    // addedShare, counting only those more than a bin and a half from every
    // partial of another note: a note whose partials are all the other's
    // (a subharmonic missing its odd ones) has none of its own. With
    // readTurns, a closer partial counts where its risen bin turns, from the
    // frame before, at the note's own frequency rather than the other's: a
    // freshly picked string outweighs the ringing one in its bins, so a
    // semitone step separates at the low partials the two share. (The ringing note's own bins turn at its
    // frequency whether anything rose or not, so its partials are not read so.)
    float risenApart (int note, int other, bool readTurns) const;


private:
    size_t before (int frames) const; // the history's index that many frames back
    double frequencyAt (int bin) const; // Hz: what the newest frame's bin turns at since the one before
    float salience (const std::vector<float>& spectrum, int note) const;
    int withOwnPartials (int best) const;

    int bins;
    int riseLag;
    double hop; // analysis samples between two frames
    int transformLength;
    NoteRange range;
    std::vector<std::vector<float>> history; // magnitude frames, a ring
    std::vector<std::vector<std::complex<float>>> spectra; // the same frames' spectra
    size_t newest = 0;
    std::vector<float> rise;
    float strongest = 0.0f; // the strongest note's salience in the frame last analysed
    double binHz;
    std::vector<std::vector<int>> partialBins; // per note: the lower bin of each partial
    std::vector<float> weights; // per partial, down the series
};
} // namespace fretlark::transcription
