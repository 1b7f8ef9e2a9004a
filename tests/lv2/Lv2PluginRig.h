// A small LV2 host for the tests: it loads the built plug-in through its LV2
// entry points, with the LV2 headers of Debian's lv2-dev and none of the
// framework, connects the ports of the default stereo layout and runs blocks
// with the messages a test forges, returning the values the plug-in sent.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace fretlark::test::lv2
{
inline std::string bundlePath;

inline const std::string pluginUri = "urn:brindlecot:fretlark";
constexpr int parameterCount = 35;
constexpr uint32_t blockSize = 256;

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    std::string uri (LV2_URID id) const
    {
        for (const auto& [text, value] : ids)
            if (value == id)
                return text;
        return {};
    }

    LV2_URID_Map feature{ this, [] (LV2_URID_Map_Handle handle, const char* uri) {
                             return static_cast<UridMap*> (handle)->map (uri);
                         } };

private:
    std::map<std::string, LV2_URID> ids;
};

// Holds an atom sequence with room for the plug-in's messages.
struct SequenceBuffer
{
    SequenceBuffer() : storage (1 << 16) {}

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    std::vector<uint64_t> storage;
    uint32_t capacity() const { return (uint32_t) (storage.size() * sizeof (uint64_t)) - sizeof (LV2_Atom); }
};

// A value the plug-in sent, or not-a-number when it sent none.
inline float sentValue (const std::map<std::string, float>& sent, const char* id)
{
    const auto it = sent.find (id);
    return it != sent.end() ? it->second : std::numeric_limits<float>::quiet_NaN();
}

class Lv2PluginRig : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto binary = bundlePath + "/libFretlark.so";
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        ASSERT_NE (entry, nullptr) << "no lv2_descriptor in " << binary;
        descriptor = entry (0);
        ASSERT_NE (descriptor, nullptr);
        ASSERT_EQ (std::string (descriptor->URI), pluginUri);

        maxBlock = blockSize;
        options = { { { LV2_OPTIONS_INSTANCE,
                        0,
                        urids.map (LV2_BUF_SIZE__maxBlockLength),
                        sizeof (int32_t),
                        urids.map (LV2_ATOM__Int),
                        &maxBlock },
                      { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } } };
        features = { LV2_Feature{ LV2_URID__map, &urids.feature },
                     LV2_Feature{ LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     LV2_Feature{ LV2_OPTIONS__options, options.data() } };
        featureList = { &features[0], &features[1], &features[2], nullptr };

        handle = descriptor->instantiate (descriptor, 48000.0, (bundlePath + "/").c_str(), featureList.data());
        ASSERT_NE (handle, nullptr) << "the plug-in refused to start";

        // The ports of the default stereo layout, in dsp.ttl's order: audio in
        // 0 and 1, audio out 2 and 3, messages in 4 and out 5, latency 6,
        // free-wheeling 7, enabled 8.
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port (handle, port, audio[port].data());
        descriptor->connect_port (handle, 4, input.sequence());
        descriptor->connect_port (handle, 5, output.sequence());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);
        descriptor->activate (handle);
    }

    void TearDown() override
    {
        // The library stays loaded: the framework does not expect to be unloaded mid-process.
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
    }

    LV2_URID urid (const char* uri) { return urids.map (uri); }
    LV2_URID parameter (const char* id) { return urids.map ((pluginUri + ":" + id).c_str()); }

    void startInput()
    {
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (
            &forge, reinterpret_cast<uint8_t*> (input.storage.data()), input.storage.size() * sizeof (uint64_t));
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    }

    void sendSet (const char* id, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, parameter (id));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
    }

    // A request for one parameter, or with no id for all of them.
    void sendGet (const char* id = nullptr)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_PATCH__Get));
        if (id != nullptr)
        {
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, parameter (id));
        }
        lv2_atom_forge_pop (&forge, &frame);
    }

    void sendMidi (std::array<uint8_t, 3> bytes)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), urid (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
    }

    // Runs one block with the messages forged since startInput and returns
    // the values the plug-in sent with patch:Set, by parameter id.
    std::map<std::string, float> runBlock()
    {
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        output.sequence()->atom.type = 0;
        output.sequence()->atom.size = output.capacity();
        descriptor->run (handle, blockSize);

        std::map<std::string, float> sent;
        const auto prefix = pluginUri + ":";
        LV2_ATOM_SEQUENCE_FOREACH (output.sequence(), event)
        {
            if (event->body.type != urid (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urid (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
            EXPECT_TRUE (property != nullptr && property->type == urid (LV2_ATOM__URID))
                << "patch:Set without a property";
            EXPECT_TRUE (value != nullptr && value->type == urid (LV2_ATOM__Float))
                << "patch:Set without a float value";
            if (property == nullptr || value == nullptr)
                continue;

            const auto name = urids.uri (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            EXPECT_EQ (name.rfind (prefix, 0), 0u) << name << " is none of ours";
            sent[name.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }

        startInput();
        return sent;
    }

    UridMap urids;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    int32_t maxBlock = 0;
    std::array<LV2_Options_Option, 2> options{};
    std::array<LV2_Feature, 3> features{};
    std::array<const LV2_Feature*, 4> featureList{};
    std::array<std::array<float, blockSize>, 4> audio{};
    SequenceBuffer input, output;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};
};

// The test programs take the bundle to load as their one argument.
inline int runTests (int argc, char** argv, const char* program)
{
    testing::InitGoogleTest (&argc, argv);
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s LV2_BUNDLE\n", program);
        return 2;
    }
    bundlePath = argv[1];
    return RUN_ALL_TESTS();
}
} // namespace fretlark::test::lv2
