// The built LV2 plug-in with its UI open, both driven as a host drives them on
// one thread: the UI writes to a parameter's control port each change the host
// did not make, once, and when it opens each port that differs from the value
// in force; it never writes back a value the host sent; and its own write,
// arriving in the port after the parameter has moved on, does not set the
// parameter back.
#include "Lv2ControlPortRig.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <thread>

namespace
{
using namespace fretlark::test::lv2;

struct PortWrite
{
    std::string symbol;
    float value;

    bool operator== (const PortWrite& other) const { return symbol == other.symbol && value == other.value; }
};

std::ostream& operator<< (std::ostream& stream, const PortWrite& write)
{
    return stream << write.symbol << " = " << write.value;
}

// Controllers that the host teaches the plug-in on their ports: X drives the
// filter, Y the drive.
constexpr uint8_t filterController = 20, driveController = 21;
constexpr uint8_t allNotesOff = 123;

class Lv2UiPortWrites : public Lv2ControlPorts
{
public:
    using Lv2ControlPorts::controls;
    using Lv2ControlPorts::pluginValue;
    using Lv2PluginRig::descriptor;
    using Lv2PluginRig::handle;
    using Lv2PluginRig::runBlock;
    using Lv2PluginRig::sendMidi;
    using Lv2PluginRig::sendSet;

protected:
    void SetUp() override
    {
        Lv2ControlPorts::SetUp();
        ASSERT_NE (handle, nullptr);

        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display: the test runs under tests/support/virtual-display.sh";
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1100, 760, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);

        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr) << "no lv2ui_descriptor in the plug-in";
        uiDescriptor = entry (0);
        ASSERT_NE (uiDescriptor, nullptr);

        controls["ccX"] = filterController;
        controls["ccY"] = driveController;
        runBlock();
    }

    void TearDown() override
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
        Lv2ControlPorts::TearDown();
    }

    void openUi()
    {
        uiFeatures = { LV2_Feature{ LV2_URID__map, &urids.feature },
                       LV2_Feature{ LV2_INSTANCE_ACCESS_URI, handle },
                       LV2_Feature{ LV2_UI__parent, reinterpret_cast<void*> (parent) } };
        uiFeatureList = { &uiFeatures[0], &uiFeatures[1], &uiFeatures[2], nullptr };

        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (uiDescriptor,
                                        pluginUri.c_str(),
                                        (bundlePath + "/").c_str(),
                                        &Lv2UiPortWrites::write,
                                        this,
                                        &widget,
                                        uiFeatureList.data());
        ASSERT_NE (ui, nullptr) << "the UI refused to start";
        idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr) << "the UI has no idle interface";
    }

    // Opens the UI and serves it until it has written what differed when it
    // opened (a drive moved just before), which the host then puts in the ports.
    void openUiPastItsFirstWrites()
    {
        const auto drive = moveTheDrive (10);
        openUi();
        ASSERT_TRUE (waitFor (drive)) << "the UI did not write the drive it opened with within ten seconds";
        applyWrites();
        runBlock();
        writes.clear();
        applied = 0;
    }

    // The host tells the UI a port's value, as hosts do after they change one.
    void tellUi (const char* symbol)
    {
        for (const auto& [index, name] : symbols)
            if (name == symbol)
                uiDescriptor->port_event (ui, index, sizeof (float), 0, &controls[symbol]);
    }

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<Lv2UiPortWrites*> (controller);
        const auto symbol = self.symbols.find (port);

        EXPECT_EQ (protocol, 0u) << "the UI wrote port " << port << " other than as a float";
        EXPECT_EQ (size, sizeof (float)) << "the UI wrote port " << port << " other than as a float";
        EXPECT_NE (symbol, self.symbols.end()) << "the UI wrote port " << port << ", which is no parameter's";

        if (protocol == 0 && size == sizeof (float) && symbol != self.symbols.end())
            self.writes.push_back ({ symbol->second, *static_cast<const float*> (buffer) });
    }

    // Serves the UI, as a host's GUI thread does, until it has made the
    // write, for up to ten seconds.
    bool waitFor (const PortWrite& expected)
    {
        const auto written = [&] { return std::find (writes.begin(), writes.end(), expected) != writes.end(); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! written() && std::chrono::steady_clock::now() < deadline)
        {
            idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return written();
    }

    // The host puts the UI's writes into their ports, as it does before its next block.
    void applyWrites (size_t upTo = std::numeric_limits<size_t>::max())
    {
        for (; applied < std::min (upTo, writes.size()); ++applied)
            controls[writes[applied].symbol] = writes[applied].value;
    }

    // A change the host does not make: the learned controller moves the
    // drive. Gives the write the UI should make of it.
    PortWrite moveTheDrive (uint8_t value)
    {
        sendMidi ({ 0xb0, driveController, value });
        runBlock();
        return { "drive", pluginValue ("drive") };
    }

    // Each write the UI made until it wrote the drive's last move, in port order.
    std::vector<PortWrite> writesUntil (const PortWrite& driveWrite)
    {
        EXPECT_TRUE (waitFor (driveWrite)) << "the UI did not write the drive within ten seconds";
        return inPortOrder (writes);
    }

    uint32_t describedIndex (const std::string& symbol) const
    {
        for (const auto& [index, name] : symbols)
            if (name == symbol)
                return index;
        return 0;
    }

    std::vector<PortWrite> inPortOrder (std::vector<PortWrite> list) const
    {
        std::stable_sort (list.begin(),
                          list.end(),
                          [this] (const PortWrite& a, const PortWrite& b)
                          { return describedIndex (a.symbol) < describedIndex (b.symbol); });
        return list;
    }

    Display* display = nullptr;
    Window parent = 0;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::array<LV2_Feature, 3> uiFeatures{};
    std::array<const LV2_Feature*, 4> uiFeatureList{};
    std::vector<PortWrite> writes;
    size_t applied = 0;
};

// A change of a parameter that the host did not make, with what comes before it.
struct ChangeNotByHost
{
    const char* what;
    const char* symbol;
    std::function<void (Lv2UiPortWrites&, SavedState&)> before, change;
};

std::ostream& operator<< (std::ostream& stream, const ChangeNotByHost& change) { return stream << change.what; }

const ChangeNotByHost changesNotByHost[] = {
    { "a learned controller turning the filter",
      "cutoff",
      [] (Lv2UiPortWrites&, SavedState&) {},
      [] (Lv2UiPortWrites& rig, SavedState&)
      {
          rig.sendMidi ({ 0xb0, filterController, 64 });
          rig.runBlock();
      } },
    { "a panic turning hold off",
      "hold",
      [] (Lv2UiPortWrites& rig, SavedState&)
      {
          rig.controls["hold"] = 1.0f;
          rig.runBlock();
      },
      [] (Lv2UiPortWrites& rig, SavedState&)
      {
          rig.sendMidi ({ 0xb0, allNotesOff, 0 });
          rig.runBlock();
      } },
    { "a state loaded in the plug-in",
      "cutoff",
      [] (Lv2UiPortWrites& rig, SavedState& state)
      {
          rig.sendSet ("cutoff", 5000.0f);
          rig.runBlock();
          state.storeFrom (*rig.descriptor, rig.handle);
          rig.sendSet ("cutoff", 1200.0f);
          rig.runBlock();
      },
      [] (Lv2UiPortWrites& rig, SavedState& state) { state.restoreInto (*rig.descriptor, rig.handle); } },
};

class Lv2UiWritesAChange : public Lv2UiPortWrites, public testing::WithParamInterface<ChangeNotByHost>
{
};

TEST_P (Lv2UiWritesAChange, ToItsPortOnceAndTheValueBackInThePortChangesNothing)
{
    const auto& change = GetParam();
    SavedState state;
    change.before (*this, state);
    openUiPastItsFirstWrites();

    change.change (*this, state);
    const PortWrite changed{ change.symbol, pluginValue (change.symbol) };
    const auto last = moveTheDrive (90);
    EXPECT_EQ (writesUntil (last), inPortOrder ({ changed, last })) << change.what;

    applyWrites();
    runBlock();
    EXPECT_FLOAT_EQ (pluginValue (change.symbol), changed.value) << "the written value, back in the port, changed it";
}

INSTANTIATE_TEST_SUITE_P (ChangesNotByHost, Lv2UiWritesAChange, testing::ValuesIn (changesNotByHost));

struct HostChange
{
    const char* order;
    bool uiToldFirst;
    float value;
};

TEST_F (Lv2UiPortWrites, AValueTheHostSetIsNeverWrittenBack)
{
    openUiPastItsFirstWrites();

    for (const auto& [order, uiToldFirst, value] : { HostChange{ "the UI told after the block", false, 3000.0f },
                                                     HostChange{ "the UI told before the block", true, 4000.0f } })
    {
        SCOPED_TRACE (order);
        writes.clear();
        applied = 0;

        controls["cutoff"] = value;
        if (uiToldFirst)
            tellUi ("cutoff");
        runBlock();
        if (! uiToldFirst)
            tellUi ("cutoff");

        const auto last = moveTheDrive (uiToldFirst ? 40 : 50);
        EXPECT_EQ (writesUntil (last), (std::vector<PortWrite>{ last }));
        EXPECT_NEAR (pluginValue ("cutoff"), value, closeTo (value)) << "the host's value is not in force";
        applyWrites();
        runBlock();
    }
}

TEST_F (Lv2UiPortWrites, ItsOwnWriteArrivingAfterTheParameterMovedOnDoesNotSetItBack)
{
    openUiPastItsFirstWrites();

    sendMidi ({ 0xb0, filterController, 64 });
    runBlock();
    const PortWrite first{ "cutoff", pluginValue ("cutoff") };
    ASSERT_TRUE (waitFor (first)) << "the UI did not write the filter's port within ten seconds";

    // The controller moves on before the host passes the first write to the port.
    sendMidi ({ 0xb0, filterController, 100 });
    runBlock();
    const PortWrite second{ "cutoff", pluginValue ("cutoff") };
    applyWrites (1);
    runBlock();
    EXPECT_FLOAT_EQ (pluginValue ("cutoff"), second.value) << "the UI's first write set the filter back";

    const auto last = moveTheDrive (90);
    EXPECT_EQ (writesUntil (last), inPortOrder ({ first, second, last }));

    applyWrites();
    runBlock();
    EXPECT_FLOAT_EQ (pluginValue ("cutoff"), second.value);

    controls["cutoff"] = 800.0f;
    runBlock();
    EXPECT_NEAR (pluginValue ("cutoff"), 800.0f, closeTo (800.0f)) << "the host's own change after the UI's writes";
}

TEST_F (Lv2UiPortWrites, OpeningTheUiWritesEachPortThatDiffersFromTheValueInForceOnce)
{
    sendMidi ({ 0xb0, filterController, 64 });
    runBlock();
    controls["hold"] = 1.0f;
    runBlock();
    sendMidi ({ 0xb0, allNotesOff, 0 });
    runBlock();
    const PortWrite filter{ "cutoff", pluginValue ("cutoff") }, hold{ "hold", 0.0f };
    const auto drive = moveTheDrive (90);

    openUi();
    ASSERT_TRUE (waitFor (drive)) << "the UI did not write the drive it opened with within ten seconds";
    const auto last = moveTheDrive (30);
    EXPECT_EQ (writesUntil (last), inPortOrder ({ filter, drive, hold, last }));
}
} // namespace

int main (int argc, char** argv) { return runTests (argc, argv, "lv2_ui_port_write_tests"); }
