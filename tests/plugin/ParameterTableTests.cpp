/*
 * Checks the parameter table against the JUCE parameters beneath it: enum, ID and host index must
 * agree, reads must see a change without waiting for listeners, and plain values must come back
 * limited to their range and steps. Each test works on a ParameterHolder, which registers the
 * table's layout with a processor that does no audio work.
 */
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

namespace
{
using P = ParameterTable;

// A processor with nothing but the parameters, so the table is tested alone.
class ParameterHolder : public juce::AudioProcessor
{
public:
    // Constructing the state registers the layout's parameters with this processor; the null means
    // no undo manager.
    ParameterHolder() : state (*this, nullptr, "QUILLON", ParameterTable::layout()) {}

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
    // Must stay declared after state: members are built in declaration order, and the table is
    // built from the state.
    ParameterTable table { state };
};

TEST (ParameterTable, FindsEveryParameterAtItsPlaceByItsId)
{
    ParameterHolder holder;
    for (int index = 0; index < P::parameterCount; ++index)
    {
        // The enum value is used directly as an index, so the enum and the layout must list the
        // parameters in the same order. A parameter inserted in only one of them would shift all
        // that follow.
        const auto parameter = static_cast<P::Parameter> (index);
        EXPECT_EQ (holder.table.parameter (parameter).getParameterID(), P::id (parameter)) << "parameter " << index;
        EXPECT_EQ (holder.table.parameter (parameter).getParameterIndex(), index);
    }
}

// A change made on another thread, where the framework tells its listeners
// only later, is read at once; so is a value a host sets on the parameter
// itself without telling anyone.
TEST (ParameterTable, ReadsEveryChangeAtOnceOnAnyThread)
{
    // Each thread is joined before the read, so the set itself has finished, but no message loop
    // runs here to deliver late notifications. A table that relied on those would still return the
    // old value.
    const struct
    {
        const char* how;
        std::function<void (ParameterHolder&)> change;
    } cases[] = {
        { "set on another thread",
          [] (ParameterHolder& holder) { std::thread ([&holder] { holder.table.set (P::cutoff, 5000.0f); }).join(); } },
        { "set normalised on another thread",
          [] (ParameterHolder& holder)
          {
              const auto position = holder.table.parameter (P::cutoff).convertTo0to1 (5000.0f);
              std::thread ([&holder, position] { holder.table.setNormalized (P::cutoff, position); }).join();
          } },
        { "set on the parameter, unannounced",
          [] (ParameterHolder& holder)
          {
              // Taken as the base class, where setValue is public; it stores the value without
              // notifying the host or listeners.
              auto& parameter = *holder.getParameters()[P::cutoff];
              parameter.setValue (holder.table.parameter (P::cutoff).convertTo0to1 (5000.0f));
          } },
    };

    for (const auto& c : cases)
    {
        // A new holder for each case, or the 5000 Hz left by the one before would let a change
        // that did nothing pass.
        ParameterHolder holder;
        c.change (holder);
        EXPECT_NEAR (holder.table.plain (P::cutoff), 5000.0f, 0.01f) << c.how;
        EXPECT_NEAR (holder.table.controls().cutoffHz, 5000.0f, 0.01f) << c.how;
    }
}

TEST (ParameterTable, PlainValuesAreTheParametersOwnInTheirUnits)
{
    ParameterHolder holder;
    // Values outside the range stop at its ends (20000 reads 14000, 10 reads 70, -40 reads -30),
    // and channel 3.4 snaps to the whole number 3. The other rows are legal values that must come
    // back unchanged.
    const struct
    {
        P::Parameter parameter;
        float set, read;
    } cases[] = {
        { P::cutoff, 20000.0f, 14000.0f }, { P::cutoff, 10.0f, 70.0f },   { P::channel, 3.4f, 3.0f },
        { P::transpose, -7.0f, -7.0f },    { P::shape, 2.0f, 2.0f },      { P::arp, 1.0f, 1.0f },
        { P::output, -40.0f, -30.0f },     { P::ccPanic, 64.0f, 64.0f },
    };

    for (const auto& c : cases)
    {
        holder.table.set (c.parameter, c.set);
        EXPECT_FLOAT_EQ (holder.table.plain (c.parameter), c.read) << P::id (c.parameter) << " set to " << c.set;
    }

    // A skewed range's own value, not one taken there and back through 0..1.
    auto& cutoff = dynamic_cast<juce::AudioParameterFloat&> (*holder.getParameters()[P::cutoff]);
    for (const auto hertz : { 71.3f, 440.0f, 1234.5f, 9999.9f })
    {
        holder.table.set (P::cutoff, hertz);
        // Compared exactly, because a tolerance would hide the small rounding error of a trip
        // through 0..1.
        EXPECT_EQ (holder.table.plain (P::cutoff), cutoff.get()) << hertz << " Hz";
    }

    // Limiting to a range does not by itself stop a NaN, since comparisons with it are false. The
    // value to be kept is the one left by the loop above, about 9999.9 Hz.
    const auto before = holder.table.plain (P::cutoff);
    holder.table.set (P::cutoff, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (holder.table.plain (P::cutoff), before) << "a value that is no number changed the parameter";
}
} // namespace
