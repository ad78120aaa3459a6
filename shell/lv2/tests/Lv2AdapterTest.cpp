// The LV2 bundles' modules loaded as an LV2 host loads them (dlopen and the
// exported descriptor functions), driven the way careless or hostile hosts
// might: no instance-access for the UI, ports left unconnected, values that are
// no values, position messages whose sizes lie; and the state and time
// information the plug-ins depend on; and UIs of one library on two threads.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own.
#include <X11/Xlib.h>

#include "platform/tests/XServer.h"

namespace {

// Stands in for the host's URI map: a URI gets a number on first sight and keeps it. Numbers stay
// above 0, which LV2 reserves for a failed mapping. The map's handle is this object's own address,
// so a copy would still fill the original's table.
struct UridMap {
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map = {this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                            auto& ids = static_cast<UridMap*>(h)->ids;
                            auto found = ids.find(uri);
                            return found != ids.end() ? found->second : ids[uri] = (LV2_URID)ids.size() + 1;
                        }};
    LV2_URID operator()(const char* uri) { return map.map(this, uri); }
};

// Both descriptors point into the loaded library, so a Module has to outlive the instances and UIs
// made from it; the tests declare it first for that reason. A failed load or a missing symbol
// leaves a null pointer, which the tests assert on.
class Module {
public:
    explicit Module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_) {
            auto plugin = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle_, "lv2_descriptor"));
            auto ui = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle_, "lv2ui_descriptor"));
            descriptor = plugin ? plugin(0) : nullptr;
            uiDescriptor = ui ? ui(0) : nullptr;
        }
    }
    ~Module()
    {
        if (handle_)
            dlclose(handle_);
    }
    const LV2_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;

private:
    void* handle_;
};

// One instance with every port connected to buffers of its own; control ports
// are found by their index in the bundle's layout (audio 0 ... 3 first).
struct Instance {
    static constexpr uint32_t kFrames = 512;

    // The port count only sizes the control buffer. Tests that connect no control ports pass 0.
    Instance(const LV2_Descriptor* d, UridMap& urids, uint32_t ports) : descriptor(d), controls(ports, 0.0f)
    {
        LV2_Feature map = {LV2_URID__map, &urids.map};
        const LV2_Feature* features[] = {&map, nullptr};
        handle = d->instantiate(d, 44100.0, "", features);
        for (auto& b : audio)
            b.assign(kFrames, 0.0f);
    }
    ~Instance()
    {
        if (handle) {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }
    // Controls are indexed by port number, so the entries below firstControl stay unused. The
    // plug-in gets the address of each entry, and a test changes a port by writing to the vector
    // between runs. With firstControl equal to ports, as in (4, 4), only the audio is connected.
    void connectAll(uint32_t ports, uint32_t firstControl, const void* time = nullptr, uint32_t timePort = 0)
    {
        for (uint32_t p = 0; p < 4; ++p)
            descriptor->connect_port(handle, p, audio[p].data());
        if (time)
            descriptor->connect_port(handle, timePort, const_cast<void*>(time));
        for (uint32_t p = firstControl; p < ports; ++p)
            descriptor->connect_port(handle, p, &controls[p]);
    }
    // The offset carries the signal on across blocks. Channel 0 is a sine; channel 1 is a single
    // click every 700 frames, so the block at offset 512 has its click at frame 188.
    void input(uint32_t offset)
    {
        for (uint32_t i = 0; i < kFrames; ++i) {
            audio[0][i] = 0.5f * std::sin(0.05f * (float)(i + offset));
            audio[1][i] = (i + offset) % 700 == 0 ? 0.9f : 0.0f;
        }
    }
    // Channels 2 and 3 are the outputs; the first two hold the test's own input.
    bool finite() const
    {
        for (uint32_t c = 2; c < 4; ++c)
            for (float v : audio[c])
                if (!std::isfinite(v))
                    return false;
        return true;
    }

    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    std::vector<float> audio[4];
    std::vector<float> controls;
};

// Polytap's ports: 4 audio, the time port, the program, 241 parameters.
constexpr uint32_t kPolytapTime = 4, kPolytapProgram = 5, kPolytapPorts = 6 + 241;

// A saved state, as a host keeps it.
struct SavedState {
    struct Value {
        std::vector<uint8_t> bytes;
        uint32_t type;
    };
    // Keyed by mapped number, so a state can only be read back through the same UridMap it was
    // saved with.
    std::map<uint32_t, Value> values;

    static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                  uint32_t)
    {
        // The value is copied because LV2 lets the plug-in's memory go once the call returns.
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        static_cast<SavedState*>(h)->values[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
        return LV2_STATE_SUCCESS;
    }
    // Hands out a pointer into the stored bytes, good for as long as this SavedState is unchanged.
    // A key that was not saved gives null, LV2's answer for a missing value.
    static const void* retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<SavedState*>(h)->values;
        auto found = values.find(key);
        if (found == values.end())
            return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = LV2_STATE_IS_POD;
        return found->second.bytes.data();
    }
};

const LV2_State_Interface* stateOf(const LV2_Descriptor* d)
{
    return static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
}

// A program's values as a preset holds them: the plug-in's own after selecting
// it with nothing but the program port connected.
std::vector<float> programValues(const LV2_Descriptor* d, uint32_t programPort, float program)
{
    UridMap urids;
    LV2_Feature map = {LV2_URID__map, &urids.map};
    const LV2_Feature* features[] = {&map, nullptr};
    LV2_Handle handle = d->instantiate(d, 44100.0, "", features);
    // The port is connected to the function's own parameter, which lives until the instance is
    // cleaned up.
    d->connect_port(handle, programPort, &program);
    // Zero frames: the program port is read without any audio buffers being needed.
    d->run(handle, 0);
    SavedState saved;
    stateOf(d)->save(handle, SavedState::store, &saved, 0, nullptr);
    d->cleanup(handle);
    const auto& bytes = saved.values.at(urids("https://vandrel.example/lv2/state#parameters")).bytes;
    // The values follow an 8-byte header. Polytap's 972 bytes give (972 - 8) / 4 = 241 floats.
    std::vector<float> values((bytes.size() - 8) / 4);
    std::memcpy(values.data(), bytes.data() + 8, values.size() * 4);
    return values;
}

// An atom sequence holding one time:Position object with the given properties.
class PositionMessage {
public:
    explicit PositionMessage(UridMap& urids) : urids_(urids) {}
    // One property takes 24 bytes: a 16-byte header of key, context, size and type, the 4-byte
    // float, and 4 bytes of padding. The stated size is 4, because atom sizes leave padding out.
    void add(const char* key, float value)
    {
        uint32_t header[4] = {urids_(key), 0, sizeof(float), urids_(LV2_ATOM__Float)};
        append(header, sizeof header);
        append(&value, sizeof value);
        append("\0\0\0\0", 4); // padding to 8 bytes
    }
    // The sequence, with an event body size that may be a lie.
    std::vector<uint8_t> sequence(uint32_t bodySizeLie = 0) const
    {
        std::vector<uint8_t> out;
        auto put = [&out](const void* data, size_t size) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            out.insert(out.end(), bytes, bytes + size);
        };
        // The 8 bytes are the object's id and type. With two properties of 24 bytes the object is
        // 8 + 48 = 56 bytes.
        const uint32_t objectSize = 8 + (uint32_t)properties_.size();
        // Counts the unit and pad fields (8), the event's time stamp and atom header (16) and the
        // object. For two properties that is 8 + 16 + 56 = 80.
        const uint32_t sequenceHeader[4] = {8 + 16 + objectSize, urids_(LV2_ATOM__Sequence), 0, 0};
        put(sequenceHeader, sizeof sequenceHeader);
        const int64_t frames = 0;
        put(&frames, sizeof frames);
        // Only this size can lie. The sequence's own size stays true, so a reader has a correct
        // bound to hold the event against.
        const uint32_t body[4] = {bodySizeLie ? bodySizeLie : objectSize, urids_(LV2_ATOM__Object), 0,
                                  urids_(LV2_TIME__Position)};
        put(body, sizeof body);
        put(properties_.data(), properties_.size());
        out.resize(out.size() + 64, 0); // room a host's buffer has beyond the message
        return out;
    }

private:
    void append(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        properties_.insert(properties_.end(), bytes, bytes + size);
    }
    UridMap& urids_;
    std::vector<uint8_t> properties_;
};

TEST(Lv2Adapter, EditorsWithoutInstanceAccessOrParentGiveNoUiAndThePluginRunsOn)
{
    for (const char* path : {VANDRELEQ_LV2_PATH, REVERB_LV2_PATH, POLYTAP_LV2_PATH}) {
        SCOPED_TRACE(path);
        Module module(path);
        ASSERT_TRUE(module.descriptor && module.uiDescriptor);
        UridMap urids;
        Instance plugin(module.descriptor, urids, 0);
        ASSERT_TRUE(plugin.handle);
        const LV2UI_Descriptor* ui = module.uiDescriptor;
        LV2UI_Widget widget = nullptr;
        auto write = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
        // This is no real window. The cases that pass it lack a valid instance, so creation has to
        // refuse before the parent is used.
        LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x1234))};
        LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, plugin.handle};
        // Zeroed memory of the test's own: reading a mark from it is harmless and does not find
        // the one isValid expects.
        int notOurs[64] = {};
        LV2_Feature strangeAccess = {LV2_INSTANCE_ACCESS_URI, notOurs};
        const LV2_Feature* noAccess[] = {&parent, nullptr};
        const LV2_Feature* noParent[] = {&access, nullptr};
        const LV2_Feature* strange[] = {&strangeAccess, &parent, nullptr};
        EXPECT_EQ(ui->instantiate(ui, module.descriptor->URI, "", write, nullptr, &widget, noAccess), nullptr);
        EXPECT_EQ(ui->instantiate(ui, module.descriptor->URI, "", write, nullptr, &widget, noParent), nullptr);
        EXPECT_EQ(ui->instantiate(ui, module.descriptor->URI, "", write, nullptr, &widget, strange), nullptr);
        // A URI other than the library's own is refused before the features are looked at.
        EXPECT_EQ(ui->instantiate(ui, "urn:another:plugin", "", write, nullptr, &widget, noParent), nullptr);
        EXPECT_EQ(ui->instantiate(ui, module.descriptor->URI, "", write, nullptr, &widget, nullptr), nullptr);

        // Audio only: time, program and parameter ports stay unconnected, and the plug-in must
        // still run after the refused UIs.
        plugin.connectAll(4, 4);
        module.descriptor->activate(plugin.handle);
        plugin.input(0);
        module.descriptor->run(plugin.handle, Instance::kFrames);
        EXPECT_TRUE(plugin.finite());
    }
}

// Hosts may give each UI a thread: two of one library come and go at once,
// many times, and every one of them opens its editor.
TEST(Lv2Adapter, UisOfOneLibraryOnTwoThreadsEachOpenTheirEditor)
{
    TestXServer server;
    if (!server.start(640, 480))
        GTEST_SKIP() << "Xvfb is not available";
    for (const char* path : {REVERB_LV2_PATH, POLYTAP_LV2_PATH}) {
        SCOPED_TRACE(path);
        Module module(path);
        ASSERT_TRUE(module.descriptor && module.uiDescriptor);
        // Atomic because both threads count in them; the expectations are checked on the main
        // thread after the joins.
        std::atomic<int> shown{0}, refused{0};
        auto host = [&] {
            Display* display = XOpenDisplay(nullptr);
            // A thread without a display counts nothing, so the total falls short of 80 and the
            // test still fails.
            if (!display)
                return;
            const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 540, 380, 0, 0, 0);
            XMapWindow(display, parent);
            // The parent must exist on the server before the editor, which may use another
            // connection, makes a child of it.
            XSync(display, False);
            const LV2UI_Descriptor* ui = module.uiDescriptor;
            const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
            for (int round = 0; round < 40; ++round) {
                UridMap urids;
                // Declared inside the round and ahead of the UI, so each round has a new instance,
                // destroyed only after the UI's cleanup.
                Instance plugin(module.descriptor, urids, 0);
                LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>((uintptr_t)parent)};
                LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, plugin.handle};
                const LV2_Feature* features[] = {&parentFeature, &access, nullptr};
                LV2UI_Widget widget = nullptr;
                // The write function is null here, so passing edits on must cope without one.
                LV2UI_Handle handle = ui->instantiate(ui, module.descriptor->URI, "", nullptr, nullptr, &widget, features);
                if (!handle) {
                    ++refused;
                    continue;
                }
                ++shown;
                for (int i = 0; i < 3; ++i)
                    idle->idle(handle);
                ui->cleanup(handle);
            }
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        };
        // Overlapping rounds take the count of open windows up and down between none and two, so
        // the class is registered and unregistered while the other thread is opening or closing.
        std::thread first(host), second(host);
        first.join();
        second.join();
        EXPECT_EQ(refused.load(), 0);
        // Two threads of 40 rounds each.
        EXPECT_EQ(shown.load(), 80);
    }
}

TEST(Lv2Adapter, UnconnectedPortsNonValuesAndLyingPositionsDoNotHurt)
{
    Module module(POLYTAP_LV2_PATH);
    ASSERT_TRUE(module.descriptor);
    UridMap urids;
    Instance plugin(module.descriptor, urids, kPolytapPorts);
    ASSERT_TRUE(plugin.handle);
    module.descriptor->activate(plugin.handle);
    module.descriptor->run(plugin.handle, Instance::kFrames); // nothing connected at all

    PositionMessage message(urids);
    message.add(LV2_TIME__beatsPerMinute, 90.0f);
    message.add(LV2_TIME__speed, 1.0f);
    // The event claims a gigabyte, while the buffer holds 152 bytes.
    const std::vector<uint8_t> lying = message.sequence(1u << 30);
    plugin.connectAll(kPolytapPorts, kPolytapProgram, lying.data(), kPolytapTime);
    plugin.controls[kPolytapProgram] = 1.0f;
    // Port 6 gets NaN, port 7 infinity, port 8 -7, and so on round: not a number, too large and
    // too small all occur among the parameters.
    for (uint32_t p = kPolytapProgram + 1; p < kPolytapPorts; ++p)
        plugin.controls[p] = p % 3 == 0 ? NAN : p % 3 == 1 ? INFINITY : -7.0f;
    plugin.input(0);
    module.descriptor->run(plugin.handle, Instance::kFrames);
    EXPECT_TRUE(plugin.finite());
    // A block of no frames is allowed in LV2 and must pass with the same bad ports connected.
    module.descriptor->run(plugin.handle, 0);

    // What reached the plug-in: only values inside 0 ... 1.
    SavedState saved;
    ASSERT_EQ(stateOf(module.descriptor)->save(plugin.handle, SavedState::store, &saved, 0, nullptr),
              LV2_STATE_SUCCESS);
    const auto& parameters = saved.values.at(urids("https://vandrel.example/lv2/state#parameters"));
    ASSERT_EQ(parameters.bytes.size(), 8u + 241u * 4u);
    for (size_t i = 0; i < 241; ++i) {
        float v;
        std::memcpy(&v, parameters.bytes.data() + 8 + 4 * i, 4);
        // NaN fails both comparisons, so this catches it as well as values out of range.
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << i << " is " << v;
    }
}

TEST(Lv2Adapter, RestoredStateSoundsAsTheSavedOne)
{
    Module module(POLYTAP_LV2_PATH);
    ASSERT_TRUE(module.descriptor);
    UridMap urids;
    Instance first(module.descriptor, urids, kPolytapPorts);
    first.connectAll(kPolytapPorts, kPolytapProgram);
    module.descriptor->activate(first.handle);
    // Program 3, as a preset sets it, then one value moved.
    SavedState defaults;
    stateOf(module.descriptor)->save(first.handle, SavedState::store, &defaults, 0, nullptr);
    // The control ports carry a value for every parameter, so the program's values are fetched
    // first. Left at 0, the ports would override the program they are sent with.
    const std::vector<float> program3 = programValues(module.descriptor, kPolytapProgram, 3.0f);
    first.controls[kPolytapProgram] = 3.0f;
    std::copy(program3.begin(), program3.end(), first.controls.begin() + kPolytapProgram + 1);
    module.descriptor->run(first.handle, Instance::kFrames);
    // Parameter 20 is port 26. The change comes in a block of its own, after the program has been
    // taken up.
    first.controls[kPolytapProgram + 1 + 20] = 0.25f; // wet/dry mix
    module.descriptor->run(first.handle, Instance::kFrames);
    SavedState saved;
    ASSERT_EQ(stateOf(module.descriptor)->save(first.handle, SavedState::store, &saved, 0, nullptr),
              LV2_STATE_SUCCESS);
    // Shows that the edits reached the saved state. Without this, a save that always wrote the
    // defaults would pass the comparisons below.
    EXPECT_NE(saved.values.at(urids("https://vandrel.example/lv2/state#parameters")).bytes,
              defaults.values.at(urids("https://vandrel.example/lv2/state#parameters")).bytes);

    // A fresh instance restored from it, before its ports are connected (as hosts do on loading a session).
    Instance second(module.descriptor, urids, kPolytapPorts);
    ASSERT_EQ(stateOf(module.descriptor)->restore(second.handle, SavedState::retrieve, &saved, 0, nullptr),
              LV2_STATE_SUCCESS);
    // The ports must agree with the restored state, or the first run would take their values as
    // changes and move away from it.
    second.controls = first.controls;
    second.connectAll(kPolytapPorts, kPolytapProgram);
    module.descriptor->activate(second.handle);
    SavedState again;
    stateOf(module.descriptor)->save(second.handle, SavedState::store, &again, 0, nullptr);
    // Both instances use one UridMap, so the keys match and each entry can be compared byte for
    // byte.
    for (const auto& entry : saved.values)
        EXPECT_EQ(again.values.at(entry.first).bytes, entry.second.bytes);

    // Both from cleared delay lines: the same input gives the same output.
    module.descriptor->deactivate(first.handle);
    module.descriptor->activate(first.handle);
    double energy = 0.0;
    for (uint32_t block = 0; block < 8; ++block) {
        first.input(block * Instance::kFrames);
        second.input(block * Instance::kFrames);
        module.descriptor->run(first.handle, Instance::kFrames);
        module.descriptor->run(second.handle, Instance::kFrames);
        for (uint32_t c = 2; c < 4; ++c) {
            // Exact equality, not a tolerance: the same code with the same state and input must
            // give the same samples.
            ASSERT_EQ(first.audio[c], second.audio[c]) << "block " << block;
            for (float v : first.audio[c])
                energy += (double)v * v;
        }
    }
    // Two silent outputs would also be equal, so the sound has to have some energy.
    EXPECT_GT(energy, 1.0);
}

TEST(Lv2Adapter, TheHostsTempoReachesSyncedDelays)
{
    // Program 1 of Polytap has voices synced to the beat.
    Module module(POLYTAP_LV2_PATH);
    ASSERT_TRUE(module.descriptor);
    std::vector<float> renders[2];
    // A beat lasts 22050 frames at 120 and 35280 at 75, at 44100 Hz. The 200 blocks below make
    // 102400 frames, room for delays of either length. As 120 is also the adapter's default, a
    // difference shows that 75 arrived.
    const float tempos[2] = {120.0f, 75.0f};
    const std::vector<float> program1 = programValues(module.descriptor, kPolytapProgram, 1.0f);
    for (int t = 0; t < 2; ++t) {
        UridMap urids;
        Instance plugin(module.descriptor, urids, kPolytapPorts);
        PositionMessage message(urids);
        message.add(LV2_TIME__beatsPerMinute, tempos[t]);
        message.add(LV2_TIME__speed, 1.0f);
        const std::vector<uint8_t> position = message.sequence();
        // Here 8 is the true size of an object without properties, so this message does not lie.
        const std::vector<uint8_t> empty = PositionMessage(urids).sequence(8); // an object with no properties
        plugin.connectAll(kPolytapPorts, kPolytapProgram, position.data(), kPolytapTime);
        module.descriptor->activate(plugin.handle);
        plugin.controls[kPolytapProgram] = 1.0f;
        std::copy(program1.begin(), program1.end(), plugin.controls.begin() + kPolytapProgram + 1);
        // One frame is enough to deliver the position message.
        module.descriptor->run(plugin.handle, 1);
        // From here on the time port says nothing about tempo, so the plug-in has to keep the one
        // it was told. The buffer must outlive the runs that follow.
        module.descriptor->connect_port(plugin.handle, kPolytapTime, const_cast<uint8_t*>(empty.data()));
        for (uint32_t block = 0; block < 200; ++block) {
            plugin.input(block * Instance::kFrames);
            module.descriptor->run(plugin.handle, Instance::kFrames);
            renders[t].insert(renders[t].end(), plugin.audio[2].begin(), plugin.audio[2].end());
        }
    }
    // Guards the comparison below: the render has to contain sound before a difference means
    // anything.
    EXPECT_GT(*std::max_element(renders[0].begin(), renders[0].end()), 0.01f);
    EXPECT_NE(renders[0], renders[1]);
}

} // namespace
