// The plug-in with every parameter's control input port connected, as a host
// connects them, each starting at the default that dsp.ttl gives it; and its
// saved state, kept as a host keeps it.
#pragma once

#include "Lv2PluginRig.h"

#include <lv2/state/state.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace fretlark::test::lv2
{
struct ControlPort
{
    uint32_t index;
    float defaultValue;
};

// Skewed ranges take a value to the parameter and back within a part in 10^5.
inline constexpr float closeTo (float value) { return 1.0e-5f * (value < 0.0f ? -value : value) + 1.0e-6f; }

// The control input ports that dsp.ttl gives a symbol and a default, by symbol.
inline std::map<std::string, ControlPort> describedControlPorts()
{
    std::ifstream file (bundlePath + "/dsp.ttl");
    std::stringstream text;
    text << file.rdbuf();
    const auto ttl = text.str();

    const std::regex port (R"ttl(lv2:index (\d+) ;\s*lv2:symbol "(\w+)" ;[^\]]*?lv2:default ([-+0-9.eE]+) ;)ttl");
    std::map<std::string, ControlPort> ports;

    for (std::sregex_iterator it (ttl.begin(), ttl.end(), port), end; it != end; ++it)
        ports[(*it)[2]] = { (uint32_t) std::stoul ((*it)[1]), std::stof ((*it)[3]) };

    return ports;
}

class Lv2ControlPorts : public Lv2PluginRig
{
protected:
    void SetUp() override
    {
        Lv2PluginRig::SetUp();
        ASSERT_NE (handle, nullptr);

        const auto ports = describedControlPorts();
        ASSERT_EQ ((int) ports.size(), parameterCount) << "parameters described as control ports in dsp.ttl";

        // A host starts each port at its default; std::map keeps each value where it is.
        for (const auto& [symbol, port] : ports)
        {
            controls[symbol] = port.defaultValue;
            symbols[port.index] = symbol;
            descriptor->connect_port (handle, port.index, &controls[symbol]);
        }

        startInput();
        runBlock();
    }

    // The plug-in's own value of a parameter, as it answers patch:Get.
    float pluginValue (const char* id)
    {
        sendGet (id);
        return sentValue (runBlock(), id);
    }

    std::map<std::string, float> controls;
    std::map<uint32_t, std::string> symbols; // of the control ports, by index
};

// The plug-in's saved state, as a host keeps it: each property's bytes and type.
class SavedState
{
public:
    void storeFrom (const LV2_Descriptor& descriptor, LV2_Handle handle)
    {
        interfaceOf (descriptor).save (handle, store, this, LV2_STATE_IS_POD, nullptr);
    }

    void restoreInto (const LV2_Descriptor& descriptor, LV2_Handle handle)
    {
        interfaceOf (descriptor).restore (handle, retrieve, this, 0, nullptr);
    }

    bool isEmpty() const { return properties.empty(); }

private:
    static const LV2_State_Interface& interfaceOf (const LV2_Descriptor& descriptor)
    {
        return *static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    }

    static LV2_State_Status
    store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        static_cast<SavedState*> (handle)->properties[key] = { std::string (static_cast<const char*> (value), size),
                                                               type };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<SavedState*> (handle)->properties;
        const auto it = properties.find (key);
        if (it == properties.end())
            return nullptr;
        *size = it->second.first.size();
        *type = it->second.second;
        *flags = LV2_STATE_IS_POD;
        return it->second.first.data();
    }

    std::map<uint32_t, std::pair<std::string, uint32_t>> properties;
};
} // namespace fretlark::test::lv2
