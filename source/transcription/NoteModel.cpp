#include "fretlark/transcription/NoteModel.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
#include "fretlark/transcription/NoteModelWeights.inc"
} // namespace

NoteModel NoteModel::fromValues (const float* values, size_t count)
{
    NoteModel model;
    size_t at = 0;
    const auto next = [&] { return at < count ? values[at++] : -1.0f; };
    const int layerCount = (int) next();
    if (layerCount < 1 || layerCount > 8)
        return {};
    std::vector<int> widths;
    for (int i = 0; i <= layerCount; ++i)
        widths.push_back ((int) next());
    if (*std::min_element (widths.begin(), widths.end()) < 1 || widths.back() != 2)
        return {};
    for (int i = 0; i < layerCount; ++i)
    {
        Layer layer;
        layer.inputs = widths[(size_t) i];
        layer.outputs = widths[(size_t) i + 1];
        const auto weightCount = (size_t) layer.inputs * (size_t) layer.outputs;
        if (at + weightCount + (size_t) layer.outputs > count)
            return {};
        // Kept input by input, so a layer adds one input's share to all its
        // outputs at once, a loop the compiler can run on several outputs in
        // one instruction, each output's sum still taken in input order.
        layer.weights.resize (weightCount);
        for (size_t output = 0; output < (size_t) layer.outputs; ++output)
            for (size_t input = 0; input < (size_t) layer.inputs; ++input)
                layer.weights[input * (size_t) layer.outputs + output] =
                    values[at + output * (size_t) layer.inputs + input];
        at += weightCount;
        layer.biases.assign (values + at, values + at + layer.outputs);
        at += (size_t) layer.outputs;
        model.layers.push_back (std::move (layer));
    }
    if (at != count)
        return {};
    return model;
}

const NoteModel& NoteModel::builtIn()
{
    static const NoteModel model = fromValues (noteModelValues, std::size (noteModelValues));
    return model;
}

NoteModel::Odds NoteModel::evaluate (const float* inputs, std::vector<float>& scratch) const
{
    size_t widest = 0;
    for (const auto& layer : layers)
        widest = std::max (widest, (size_t) layer.outputs);
    scratch.resize (2 * widest);
    const float* in = inputs;
    float* out = scratch.data();
    for (size_t l = 0; l < layers.size(); ++l)
    {
        const auto& layer = layers[l];
        const auto inputCount = (size_t) layer.inputs, outputCount = (size_t) layer.outputs;
        // Through pointers the compiler may take as apart, so the inner loop
        // runs on several outputs at once.
        float* __restrict sums = out;
        std::copy (layer.biases.begin(), layer.biases.end(), sums);
        const float* __restrict column = layer.weights.data();
        for (size_t i = 0; i < inputCount; ++i, column += outputCount)
        {
            const float x = in[i];
            for (size_t o = 0; o < outputCount; ++o)
                sums[o] += column[o] * x;
        }
        // Rectified between layers; the last gives the log-odds as they are.
        if (l + 1 < layers.size())
            for (size_t o = 0; o < outputCount; ++o)
                sums[o] = std::max (0.0f, sums[o]);
        in = out;
        out = out == scratch.data() ? scratch.data() + widest : scratch.data();
    }
    return { in[0], in[1] };
}
} // namespace fretlark::transcription
