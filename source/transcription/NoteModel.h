#pragma once

#include <cstddef>
#include <vector>

namespace fretlark::transcription
{
// The note model: a small network, the same for every note, from one note's
// inputs at one pitch frame (NoteInputs) to the log-odds that the note is
// picked there and that it is the one sounding. Plain arithmetic, so the
// library needs no runtime to run it.
class NoteModel
{
public:
    // The weights as training writes them: the layer count, each layer's
    // width from the inputs to the two outputs, then each layer's weights
    // (row by row, one row per output) and biases. Empty where the values
    // do not make such a network.
    static NoteModel fromValues (const float* values, size_t count);

    // The weights compiled into the library.
    static const NoteModel& builtIn();

    bool valid() const { return ! layers.empty(); }
    int inputCount() const { return valid() ? layers.front().inputs : 0; }

    struct Odds
    {
        float picked, sounding; // log-odds
    };

    // scratch is reused between calls, so an evaluation allocates nothing once it is large enough.
    Odds evaluate (const float* inputs, std::vector<float>& scratch) const;

private:
    struct Layer
    {
        int inputs = 0, outputs = 0;
        std::vector<float> weights, biases; // weights input by input: all of an input's outputs together
    };
    std::vector<Layer> layers;
};
} // namespace fretlark::transcription
