// What each stage of the transcription finds in a recording, for the
// evaluation to score the stages one by one:
//
//   fretlark-transcription-stages RATE < samples
//
// reads mono float32 samples (native byte order, as the tracker is fed them)
// and prints, in input samples, a line per onset candidate ("onset FIRST"),
// per part of a note segment ("part START END") and per note ("note START END
// PITCH"), with the default settings that fretlark-render --transcribe uses.
#include "fretlark/transcription/NoteSegments.h"
#include "fretlark/transcription/OnsetCandidates.h"
#include "fretlark/transcription/Transcriber.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    using namespace fretlark::transcription;
    const double sampleRate = argc == 2 ? std::atof (argv[1]) : 0.0;
    if (sampleRate < 8000.0 || sampleRate > 768000.0)
    {
        std::fprintf (stderr, "usage: fretlark-transcription-stages RATE < mono-float32-samples\n");
        return 2;
    }

    const Settings settings;
    FeatureAnalyser analyser (sampleRate, settings.lowestNote, settings.highestNote);
    analyser.pushAll (stdin);
    const auto features = analyser.take();

    const FeatureView view (features, settings);
    const auto onsets = findOnsetCandidates (view);
    for (const auto onset : onsets)
        std::printf ("onset %lld\n", (long long) features.frameStart (onset));
    for (const auto& segment : findNoteSegments (view, onsets))
        for (size_t p = 0; p < segment.parts.size(); ++p)
            std::printf ("part %lld %lld\n", (long long) segment.parts[p].start, (long long) segment.partEnd (p));
    for (const auto& note : findNotes (features, settings))
        std::printf ("note %lld %lld %d\n", (long long) note.start, (long long) note.end, note.note);
    return 0;
}
