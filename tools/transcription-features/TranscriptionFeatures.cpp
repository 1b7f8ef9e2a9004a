// The note model's side of training: what the transcription reads of a
// recording, written out for scripts/train-transcription, and the notes a
// model under training finds, so its decoding can be chosen on them.
//
//   fretlark-transcription-features RATE frames < samples
//       prints "frames COUNT HOP DELAY" (input samples: between two pitch
//       frames, and from a frame's centre to its end), then a line per
//       pitch frame with the candidate notes the model is asked about
//   fretlark-transcription-features RATE inputs PAIRS OUT < samples
//       PAIRS: int32 (pitch frame, note) pairs; OUT receives each pair's
//       float32 model inputs, a row each
//   fretlark-transcription-features RATE notes [WEIGHTS PICK END ABSENT APART PICKWEIGHT PICKFLOOR] < samples
//       prints "note START END PITCH" per note as the transcription finds
//       them, with the built-in model or with float32 weights from WEIGHTS
//       and the decoding's costs
//
// Samples are mono float32 in native byte order, as the tracker is fed them,
// analysed with the default settings that fretlark-render --transcribe uses.
#include "fretlark/transcription/ModelNotes.h"
#include "fretlark/transcription/NoteInputs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace fretlark::transcription;

int usage()
{
    std::fprintf (stderr,
                  "usage: fretlark-transcription-features RATE frames|inputs PAIRS OUT|notes [WEIGHTS PICK END ABSENT "
                  "APART PICKWEIGHT PICKFLOOR]"
                  " < mono-float32-samples\n");
    return 2;
}

Features analyse (double sampleRate, const Settings& settings)
{
    FeatureAnalyser analyser (sampleRate, settings.lowestNote, settings.highestNote, true);
    analyser.pushAll (stdin);
    return analyser.take();
}

template <typename Value>
std::vector<Value> readAll (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<Value> values (bytes.size() / sizeof (Value));
    std::memcpy (values.data(), bytes.data(), values.size() * sizeof (Value));
    return values;
}

void printFrames (const Features& features, const Settings& settings)
{
    const NoteInputs inputs (features);
    std::printf (
        "frames %zu %lld %lld\n", inputs.frames(), (long long) features.pitchHop(), (long long) features.pitchDelay);
    std::vector<int> notes;
    for (size_t t = 0; t < inputs.frames(); ++t)
    {
        inputs.candidates (t, noteRange (settings.lowestNote, settings.highestNote), notes);
        std::printf ("c");
        for (const int note : notes)
            std::printf (" %d", note);
        std::printf ("\n");
    }
}

int writeInputs (const Features& features, const char* pairsPath, const char* outPath)
{
    const NoteInputs inputs (features);
    const auto pairs = readAll<int32_t> (pairsPath);
    std::FILE* out = std::fopen (outPath, "wb");
    if (out == nullptr)
        return 1;
    std::vector<float> row ((size_t) noteInputCount);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    {
        const auto frame = (size_t) pairs[i];
        if (frame >= inputs.frames())
            return 1;
        inputs.fill (frame, pairs[i + 1], row.data());
        std::fwrite (row.data(), sizeof (float), row.size(), out);
    }
    return std::fclose (out) == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const double sampleRate = argc >= 3 ? std::atof (argv[1]) : 0.0;
    if (sampleRate < 8000.0 || sampleRate > 768000.0)
        return usage();
    const std::string mode = argv[2];
    const Settings settings;

    if (mode == "frames" && argc == 3)
    {
        printFrames (analyse (sampleRate, settings), settings);
        return 0;
    }
    if (mode == "inputs" && argc == 5)
        return writeInputs (analyse (sampleRate, settings), argv[3], argv[4]);
    if (mode == "notes" && (argc == 3 || argc == 10))
    {
        auto costs = DecodingCosts::builtIn();
        NoteModel model;
        if (argc == 10)
        {
            const auto values = readAll<float> (argv[3]);
            model = NoteModel::fromValues (values.data(), values.size());
            if (! model.valid() || model.inputCount() != noteInputCount)
            {
                std::fprintf (stderr, "fretlark-transcription-features: %s holds no note model\n", argv[3]);
                return 1;
            }
            costs = { (float) std::atof (argv[4]), (float) std::atof (argv[5]), (float) std::atof (argv[6]),
                      std::atoi (argv[7]),         (float) std::atof (argv[8]), (float) std::atof (argv[9]) };
        }
        const auto& used = argc == 10 ? model : NoteModel::builtIn();
        for (const auto& note : findModelNotes (analyse (sampleRate, settings), settings, used, costs))
            std::printf ("note %lld %lld %d\n", (long long) note.start, (long long) note.end, note.note);
        return 0;
    }
    return usage();
}
