#pragma once

namespace quillon
{

// Monophonic pitch tracker for a clean guitar: decimates to 12 kHz (below
// that, takes the input as it is) and every 48 decimated samples analyses the
// newest 256 with a cumulative-mean-normalised difference function.
class PitchTracker
{
public:
    struct Result
    {
        bool ready = false;
        bool voiced = false;
        float pitch = 0.0f;
        float confidence = 0.0f;
    };

    static constexpr double analysisRate = 12000.0;
    static constexpr int ringSize = 1024;
    static constexpr int windowSize = 256;
    static constexpr int hopSize = 48;
    static constexpr int maxLag = 400;
    static constexpr int minimumHistory = 275;

    void prepare (double newSampleRate);
    void reset();
    Result process (float sample, int lowestNote, int highestNote, float requiredConfidence);

    float ring[ringSize] {};
    float normalisedDifference[maxLag + 1] {};
    int writeIndex = 0;
    int filled = 0;
    int hopCounter = 0;
    double sampleRate = 48000.0;
    double decimationPhase = 0.0;
    double lowpass1 = 0.0;
    double lowpass2 = 0.0;
    double dcLevel = 0.0;
    double lowpassCoefficient = 0.2;

private:
    struct LagRange
    {
        int lowestNote, highestNote, shortestLag, longestLag;
    };

    double analysedRate() const;
    bool filterAndDecimate (float limitedSample);
    int storeDecimatedSample();
    LagRange lagRangeFor (int lowestNote, int highestNote, int history) const;
    void copyAnalysedSamples (int longestLag);
    void computeNormalisedDifference (int longestLag);
    Result pickPitch (const LagRange& range, float requiredConfidence) const;

    // The window and its lagged copies, newest first and unwrapped from the
    // ring, so that the difference loops run over contiguous memory.
    float analysedSamples[windowSize + maxLag] {};
};

} // namespace quillon
