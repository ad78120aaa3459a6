// fxhost editor PLUGIN --png FILE [...]: opens a plug-in's editor in a window
// of our own, as a host does, runs its idle calls, sends it mouse input like a
// user's hand and saves what the window shows.
//
// Input goes through the system (XTest on X11, SendInput on Windows) from a
// second thread, because an editor may sit in a modal drag loop inside one
// idle call until the button comes up; the main thread keeps calling idle and
// dispatching messages meanwhile.
#include "EditorCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "OutputFiles.h"
#include "PluginSession.h"
#include "platform/HostInput.h"
#include "platform/Window.h"

using namespace fxhost;

namespace {

// Printed when the plug-in or --png is missing. The limits and times named here are plain text, so
// they must be kept in step with the constants below and with parseStep.
const char kUsage[] =
    "usage: fxhost editor PLUGIN --png FILE [--program N] [--preset FILE] [--set NAME_OR_INDEX=V ...]\n"
    "           [--scale 1|2] [--knob-mode 0|1|2] [STEP ...] [--script FILE] [--idle-ms N]\n"
    "  --scale asks this suite's editors for that scale (VANDREL_EDITOR_SCALE)\n"
    "  steps, run in order with the editor open (each also a line of a --script file,\n"
    "  without the dashes; '#' starts a comment); X,Y are pixels of the host's window:\n"
    "    --click X,Y  --ctrl-click X,Y  --right-click X,Y  --drag X1,Y1:X2,Y2  --ctrl-drag X1,Y1:X2,Y2\n"
    "    --key return|escape|up|down|left|right\n"
    "    --idle-ms N          idle calls for N ms (the final picture always follows 200 ms of them)\n"
    "    --host-set NAME=V    the host sets a parameter while the editor is open\n"
    "    --host-get NAME      prints 'get INDEX VALUE \"DISPLAY\"' of a parameter\n"
    "    --host-program N     the host selects a program while the editor is open\n"
    "    --reopen             closes the editor and opens it again in the same window\n"
    "    --snapshot FILE      saves the picture at this point\n"
    "    --screen-snapshot FILE  saves what the screen shows of the window and the pop-ups over it\n"
    "  prints 'editor WIDTHxHEIGHT', then the plug-in's beginEdit / automate / endEdit calls, and\n"
    "  'popup X,Y WIDTHxHEIGHT' (X,Y from the window's corner) for a pop-up a click or key opened\n";

constexpr int kIdleIntervalMs = 33;  // about 30 idle calls a second, as hosts do
constexpr int kSettleMs = 100;       // after each step, so redraws happen before the next
constexpr int kFinalIdleMs = 200;
// A drag is sent as this many moves 40 ms apart, about half a second, so the editor sees a
// movement and not one jump.
constexpr int kDragSteps = 12;

// One action of the run, filled by parseStep and carried out by EditorRun::run. Which fields count
// depends on the kind, and the others keep their defaults. `kind` itself has no default, so a Step
// is usable only after parseStep has succeeded.
struct Step {
    enum Kind {
        kClick, kCtrlClick, kRightClick, kDrag, kCtrlDrag, kKey, kIdle, kHostSet, kHostGet, kHostProgram, kReopen,
        kSnapshot, kScreenSnapshot, kKnobMode
    };
    Kind kind;
    // Pixels from the client corner of the host's window. A click uses the first point only, a
    // drag goes from the first to the second.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Milliseconds for kIdle, a program or knob mode number, or for kKey the position in the key
    // table.
    long long number = 0;
    // A file name for the snapshots, a parameter for kHostGet, or the whole NAME=V for kHostSet,
    // which is taken apart only when the step runs.
    std::string text;
};

// Splits at the first comma, so "1,2,3" fails because "2,3" is no integer. Blanks around the
// numbers are allowed, and so are negative values, which lie left of or above the window. x and y
// stay untouched on failure.
bool parsePoint(const std::string& text, int& x, int& y)
{
    const size_t comma = text.find(',');
    long long a, b;
    if (comma == std::string::npos || !parseInteger(trim(text.substr(0, comma)), a) ||
        !parseInteger(trim(text.substr(comma + 1)), b) || a < -32768 || a > 32767 || b < -32768 || b > 32767)
        return false;
    x = (int)a;
    y = (int)b;
    return true;
}

// One step from its name (without dashes) and value; false with a reason.
bool parseStep(const std::string& name, const std::string& value, Step& step, std::string& error)
{
    // The names serve script lines as they are and command-line options after their dashes are cut
    // off. A new kind needs an entry here, a case in the switch below and one in EditorRun::run.
    static const struct {
        const char* name;
        Step::Kind kind;
    } kNames[] = {{"click", Step::kClick},         {"ctrl-click", Step::kCtrlClick}, {"right-click", Step::kRightClick},
                  {"drag", Step::kDrag},           {"ctrl-drag", Step::kCtrlDrag},   {"key", Step::kKey},
                  {"idle-ms", Step::kIdle},        {"host-set", Step::kHostSet},     {"host-get", Step::kHostGet},
                  {"host-program", Step::kHostProgram}, {"reopen", Step::kReopen},   {"snapshot", Step::kSnapshot},
                  {"screen-snapshot", Step::kScreenSnapshot}, {"knob-mode", Step::kKnobMode}};
    bool known = false;
    for (const auto& entry : kNames)
        if (name == entry.name) {
            step.kind = entry.kind;
            known = true;
        }
    if (!known) {
        error = "unknown step '" + name + "'";
        return false;
    }
    bool ok = true;
    switch (step.kind) {
    case Step::kClick:
    case Step::kCtrlClick:
    case Step::kRightClick:
        ok = parsePoint(value, step.x1, step.y1);
        break;
    case Step::kDrag:
    case Step::kCtrlDrag: {
        // "10,20:110,20" becomes the points 10,20 and 110,20. Without a colon the step is refused
        // before either point is read.
        const size_t colon = value.find(':');
        ok = colon != std::string::npos && parsePoint(value.substr(0, colon), step.x1, step.y1) &&
             parsePoint(value.substr(colon + 1), step.x2, step.y2);
        break;
    }
    case Step::kIdle:
        // Ten minutes at most, which also keeps the later cast to int in range.
        ok = parseInteger(value, step.number) && step.number >= 0 && step.number <= 600000;
        break;
    case Step::kHostProgram:
    case Step::kKnobMode:
        // The upper limit is the largest 32-bit signed value, because the program number is later
        // cast to VstInt32. Whether the plug-in has such a program is checked when the step runs.
        ok = parseInteger(value, step.number) && step.number >= 0 && step.number <= 0x7FFFFFFF;
        break;
    case Step::kKey: {
        // The position in this table is what the step stores, and EditorRun::input uses it as an
        // index into its own table. Both must keep the same order: "left" is 2 here and Key::kLeft
        // is entry 2 there.
        static const char* const kKeys[] = {"return", "escape", "left", "up", "right", "down"};
        ok = false;
        for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
            if (value == kKeys[i]) {
                step.number = (long long)i;
                ok = true;
            }
        break;
    }
    case Step::kHostSet:
    case Step::kHostGet:
    case Step::kSnapshot:
    case Step::kScreenSnapshot:
        step.text = value;
        // Only emptiness can be checked now: parameter names need the loaded plug-in, and files
        // are written when the step is reached.
        ok = !value.empty();
        break;
    case Step::kReopen:
        ok = value.empty();
        break;
    }
    if (!ok)
        error = "bad value '" + value + "' for " + name;
    return ok;
}

// Appends the script's steps to those already collected, so a script takes its place among the
// steps given before and after it on the command line. On failure the steps ahead of the bad line
// remain in the list, and the caller has to give up.
bool readScript(const std::string& path, std::vector<Step>& steps, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read script " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Blank and comment lines are counted too, so the number in an error is the one a text
        // editor shows.
        ++number;
        // The cut is made at the first '#' wherever it stands, so a value in a script cannot
        // contain one. "click 10,20 # press" leaves the name "click" and the value "10,20".
        const size_t hash = line.find('#');
        line = trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (line.empty())
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string name = line.substr(0, space);
        // A line without a blank is a bare name such as "reopen" and gets an empty value, which
        // parseStep then accepts or refuses by kind.
        const std::string value = space == std::string::npos ? "" : trim(line.substr(space));
        Step step;
        if (!parseStep(name, value, step, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

// --- The host's window ----------------------------------------------------------

const char kWindowClass[] = "fxhostEditorWindow";

// The plug-in's window covers ours; what it leaves uncovered stays dark.
platform::MessageResult PLATFORM_CALLBACK hostWindowProcedure(platform::WindowHandle window, unsigned int message,
                                                             platform::WParam wParam, platform::LParam lParam)
{
    if (message == platform::kPaint) {
        // beginPaint and endPaint stay paired even if the area is empty or the surface cannot be
        // made.
        const platform::IntRect area = platform::beginPaint(window);
        platform::Surface dark;
        // The surface is only as large as the area to repaint, so it is read from 0,0 and placed
        // at the area's own corner.
        if (!area.isEmpty() && dark.create(area.width(), area.height(), platform::rgb(32, 32, 32)))
            platform::present(window, dark, platform::IntRect(0, 0, area.width(), area.height()), area.left, area.top);
        platform::endPaint(window);
        return 0;
    }
    if (message == platform::kClose)
        return 0; // the command decides when the window goes
    return platform::defaultProcedure(window, message, wParam, lParam);
}

// Owns the host window and the time the editor spends in it. open comes first, then run for each
// step, then shutDown, all on the main thread, which also makes the idle calls. Only the pointer
// input of a step is sent from another thread. The session is borrowed and must outlive this
// object, since the destructor may still have to close the editor.
class EditorRun {
public:
    EditorRun(PluginSession& session) : session_(session) {}
    ~EditorRun() { shutDown(); }

    // Prepares the window and then the editor. After a failure part of the setup may exist
    // already; shutDown goes by the members set so far and undoes just that part.
    bool open(long long knobMode, std::string& error)
    {
        AEffect* effect = session_.effect();
        if (!(effect->flags & effFlagsHasEditor)) {
            error = "editor: the plug-in has no editor";
            return false;
        }
        int width = 0, height = 0;
        // The size asked for here is only a first guess for the window, with 640x480 in its place
        // if the plug-in gives none. openEditor asks again.
        editorSize(width, height);
        if (!platform::registerWindowClass(kWindowClass, hostWindowProcedure, nullptr)) {
            error = "editor: cannot register a window class";
            return false;
        }
        registered_ = true;
        window_ = platform::createWindow(kWindowClass, nullptr, platform::WindowKind::kTopLevel, nullptr, 0, 0,
                                         width > 0 ? width : 640, height > 0 ? height : 480);
        if (!window_) {
            error = "editor: cannot open a window (is there a display?)";
            return false;
        }
        platform::showWindow(window_);
        // The editor is not open yet, so this only dispatches messages and gives the new window
        // time to appear before the plug-in is handed its handle.
        idleFor(kIdleIntervalMs, false);
        // -1 means no mode was asked for. Otherwise the mode is sent ahead of effEditOpen, so it
        // already holds when the editor is built.
        if (knobMode >= 0)
            session_.plugin().dispatch(effSetEditKnobMode, 0, (VstIntPtr)knobMode);
        openEditor();
        return true;
    }

    // Used for the first opening and for kReopen, so each of them prints an "editor" line. The
    // window must exist and the editor must be closed.
    void openEditor()
    {
        session_.plugin().dispatch(effEditOpen, 0, 0, platform::nativeWindow(window_));
        editorOpen_ = true;
        // Some editors know their size only once open.
        int width = 0, height = 0;
        editorSize(width, height);
        int currentWidth = 0, currentHeight = 0;
        platform::clientSize(window_, currentWidth, currentHeight);
        // The window is fitted to the editor only if the client area differs. Without a usable
        // size it stays as it is, and its own size is printed below.
        if (width > 0 && height > 0 && (width != currentWidth || height != currentHeight))
            platform::setWindowRect(window_, 0, 0, width, height);
        if (width > 0 && height > 0)
            std::printf("editor %dx%d\n", width, height);
        else
            std::printf("editor %dx%d (no size given)\n", currentWidth, currentHeight);
        std::fflush(stdout);
    }

    // Does nothing when the editor is closed, so kReopen, an explicit shutDown and the destructor
    // can all call it and effEditClose is sent once per opening.
    void closeEditor()
    {
        if (!editorOpen_)
            return;
        session_.plugin().dispatch(effEditClose);
        editorOpen_ = false;
        // Handles the messages the closing left in the queue before the window is reused or
        // destroyed.
        platform::dispatchThreadMessages();
    }

    // Idle calls and messages for a while; with `report`, the host calls heard are printed.
    void idleFor(int milliseconds, bool report = true)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The test comes last, so even 0 ms gives one round and its sleep, plus the idle call
        // after the loop. 100 ms gives about four rounds. The sleep is not cut short, so the wait
        // can overrun by an interval.
        do {
            idleOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
        } while (std::chrono::steady_clock::now() < end);
        idleOnce();
        // Without the report the events are not lost: printed_ stays where it is, and the next
        // reporting call prints them.
        if (report)
            printEvents();
    }

    // Carries out one step and returns false with a reason if it cannot; the command then ends
    // without running the rest. Steps that may change the picture idle before returning, so their
    // redraws and edit calls come out ahead of the next step.
    bool run(const Step& step, std::string& error)
    {
        switch (step.kind) {
        case Step::kClick:
        case Step::kCtrlClick:
        case Step::kRightClick:
        case Step::kDrag:
        case Step::kCtrlDrag:
        case Step::kKey:
            if (!input(step, error))
                return false;
            // Idling prints the edit calls the input caused, so they stand ahead of its "popup"
            // lines.
            idleFor(kSettleMs);
            reportPopups();
            return true;
        case Step::kIdle:
            idleFor((int)step.number);
            return true;
        case Step::kHostSet: {
            // Splits at the first '=', so "Gain=0.5" sets Gain to 0.5 and a name containing '='
            // has to be given by index. parseNumber keeps NaN and infinity away from the plug-in.
            const size_t equals = step.text.find('=');
            double value;
            int index;
            if (equals == std::string::npos || !parseNumber(trim(step.text.substr(equals + 1)), value)) {
                error = "editor: --host-set wants NAME_OR_INDEX=VALUE, not '" + step.text + "'";
                return false;
            }
            if (!session_.findParameter(trim(step.text.substr(0, equals)), index, error))
                return false;
            session_.plugin().setParameter(index, (float)value);
            idleFor(kSettleMs);
            return true;
        }
        case Step::kHostGet: {
            int index;
            if (!session_.findParameter(step.text, index, error))
                return false;
            std::printf("get %d %.6g \"%s\"\n", index, (double)session_.plugin().getParameter(index),
                        session_.plugin().parameterDisplay(index).c_str());
            std::fflush(stdout);
            return true;
        }
        case Step::kHostProgram:
            // Programs count from 0: with 16 of them, 15 is the last one accepted.
            if (step.number >= session_.programCount()) {
                error = "editor: the plug-in has no program " + std::to_string(step.number);
                return false;
            }
            session_.plugin().setProgram((VstInt32)step.number);
            idleFor(kSettleMs);
            return true;
        case Step::kReopen:
            // The host window stays, and the short wait sends no effEditIdle because the editor is
            // closed. Edit calls made while closing are still printed ahead of the new "editor"
            // line.
            closeEditor();
            idleFor(kIdleIntervalMs);
            openEditor();
            idleFor(kSettleMs);
            return true;
        case Step::kSnapshot:
            return snapshot(step.text, error);
        case Step::kScreenSnapshot:
            return screenSnapshot(step.text, error);
        case Step::kKnobMode:
            session_.plugin().dispatch(effSetEditKnobMode, 0, (VstIntPtr)step.number);
            return true;
        }
        return true;
    }

    bool snapshot(const std::string& path, std::string& error)
    {
        // Two more idle intervals let a redraw still waiting reach the window before its pixels
        // are read.
        idleFor(kIdleIntervalMs * 2);
        platform::Surface picture;
        if (!platform::readWindowPixels(window_, picture)) {
            error = "editor: cannot read the window's picture";
            return false;
        }
        return writePng(path, picture, error);
    }

    // The window with the pop-ups shown over and past it, as the screen shows them.
    bool screenSnapshot(const std::string& path, std::string& error)
    {
        idleFor(kIdleIntervalMs * 2);
        int left = 0, top = 0, width = 0, height = 0;
        platform::clientToScreen(window_, left, top);
        platform::clientSize(window_, width, height);
        // Starts with the client area in screen coordinates and grows to hold each pop-up. A
        // window at 100,100 to 500,400 with a pop-up at 450,380 to 600,520 gives 100,100 to
        // 600,520.
        platform::IntRect area(left, top, left + width, top + height), screen;
        for (const platform::IntRect& r : platform::shownPopups())
            area = platform::IntRect(std::min(area.left, r.left), std::min(area.top, r.top),
                                     std::max(area.right, r.right), std::max(area.bottom, r.bottom));
        // A window or pop-up may reach past the screen's edge, where there is nothing to read. If
        // the screen's area is not known, the rectangle is used uncut.
        if (platform::screenArea(window_, screen))
            area = area.intersect(screen);
        platform::Surface picture;
        if (!platform::readScreenPixels(area, picture)) {
            error = "editor: cannot read the screen";
            return false;
        }
        return writePng(path, picture, error);
    }

    // Undoes the setup in reverse: the editor first, because it sits in the window, then the
    // window, then its class, which must have no windows left. Each part is marked as gone, so a
    // second call, as from the destructor, does nothing.
    void shutDown()
    {
        closeEditor();
        if (window_) {
            platform::destroyWindow(window_);
            window_ = nullptr;
            platform::dispatchThreadMessages();
        }
        if (registered_) {
            platform::unregisterWindowClass(kWindowClass, nullptr);
            registered_ = false;
        }
    }

private:
    // Leaves width and height alone when the plug-in gives no rectangle or an empty one. Callers
    // pass in zeros and read them back as "no size".
    void editorSize(int& width, int& height)
    {
        ERect* rect = nullptr;
        session_.plugin().dispatch(effEditGetRect, 0, 0, &rect);
        if (rect && rect->right > rect->left && rect->bottom > rect->top) {
            width = rect->right - rect->left;
            height = rect->bottom - rect->top;
        }
    }

    // One round of what a host does while an editor is open: the plug-in's idle call, then the
    // waiting window messages. With the editor closed only the messages are handled.
    void idleOnce()
    {
        if (editorOpen_)
            session_.plugin().dispatch(effEditIdle);
        platform::dispatchThreadMessages();
    }

    // A pop-up that came since the last input step, from the window's client corner.
    void reportPopups()
    {
        const std::vector<platform::IntRect> shown = platform::shownPopups();
        int left = 0, top = 0;
        platform::clientToScreen(window_, left, top);
        for (const platform::IntRect& r : shown) {
            bool known = false;
            // Pop-ups are told apart by their rectangle alone, so one that has moved or changed
            // size is printed as new, while one that stayed put is not printed again.
            for (const platform::IntRect& before : popups_)
                known = known || before == r;
            if (!known)
                std::printf("popup %d,%d %dx%d\n", r.left - left, r.top - top, r.width(), r.height());
        }
        std::fflush(stdout);
        // Replaces the list and does not add to it, so a pop-up that was gone after one input step
        // is printed again when it returns.
        popups_ = shown;
    }

    void printEvents()
    {
        const std::vector<host::HostState::Event>& events = session_.plugin().state().events;
        // printed_ keeps its place between calls, so each event is handled once and in the order
        // it was heard. Events with other opcodes are passed over in silence but still counted.
        for (; printed_ < events.size(); ++printed_) {
            const host::HostState::Event& e = events[printed_];
            if (e.opcode == audioMasterAutomate)
                std::printf("automate %d %.6g\n", e.index, e.value);
            else if (e.opcode == audioMasterBeginEdit)
                std::printf("beginEdit %d\n", e.index);
            else if (e.opcode == audioMasterEndEdit)
                std::printf("endEdit %d\n", e.index);
        }
        std::fflush(stdout);
    }

    // Plays one input step on a thread of its own while this thread keeps the editor idling.
    bool input(const Step& step, std::string& error)
    {
        platform::InputInjector injector;
        if (!injector.available()) {
            error = "editor: this system offers no input injection (X11 needs the XTest extension)";
            return false;
        }
        // A key needs no second thread: it is pressed and released from here, with idle calls
        // between so that the editor sees it held down. What the plug-in reports meanwhile is
        // printed by the settling idle in run.
        if (step.kind == Step::kKey) {
            static const platform::Key kKeys[] = {platform::Key::kReturn, platform::Key::kEscape, platform::Key::kLeft,
                                                  platform::Key::kUp, platform::Key::kRight, platform::Key::kDown};
            const platform::Key key = kKeys[step.number];
            injector.key(key, true);
            idleFor(30, false);
            injector.key(key, false);
            return true;
        }
        int x1 = step.x1, y1 = step.y1, x2 = step.x2, y2 = step.y2;
        // Turns the window's pixels into screen pixels in place, as the injector moves the pointer
        // on the screen. For a click the second point is converted too but not used.
        if (!platform::clientToScreen(window_, x1, y1) || !platform::clientToScreen(window_, x2, y2)) {
            error = "editor: cannot place the pointer";
            return false;
        }
        std::atomic<bool> done(false);
        // The thread works on this function's locals by reference, so it must be joined before
        // they go. It touches only the injector and these values; calls to the plug-in stay on the
        // main thread. A plain drag takes about 710 ms: 60 + 80 + 12 x 40 + 60 + 30.
        std::thread hand([&] {
            auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            const bool control = step.kind == Step::kCtrlClick || step.kind == Step::kCtrlDrag;
            const platform::MouseButton button =
                step.kind == Step::kRightClick ? platform::MouseButton::kRight : platform::MouseButton::kLeft;
            injector.moveTo(x1, y1);
            pause(60);
            // Control goes down before the button and comes up after it, so the editor finds it
            // held at both the press and the release.
            if (control) {
                injector.key(platform::Key::kControl, true);
                pause(30);
            }
            injector.button(button, true);
            pause(80);
            if (step.kind == Step::kDrag || step.kind == Step::kCtrlDrag) {
                for (int i = 1; i <= kDragSteps; ++i) {
                    // Multiplying before dividing keeps the rounding from adding up and makes the
                    // last move land exactly on the target. From 10 to 110 the first move goes to
                    // 18 and the twelfth to 110.
                    injector.moveTo(x1 + (x2 - x1) * i / kDragSteps, y1 + (y2 - y1) * i / kDragSteps);
                    pause(40);
                }
                pause(60);
            }
            injector.button(button, false);
            pause(30);
            if (control)
                injector.key(platform::Key::kControl, false);
            // Set after the button and Control are up, so the main loop cannot end with either
            // still held.
            done = true;
        });
        while (!done) {
            // Lets the editor react while the pointer moves. The 10 ms sleep is shorter than the
            // 40 ms between drag moves, so there is normally time for several rounds per move.
            idleOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        hand.join();
        return true;
    }

    PluginSession& session_;
    platform::WindowHandle window_ = nullptr;
    bool registered_ = false;
    bool editorOpen_ = false;
    // How many entries of the plug-in's event list printEvents has dealt with.
    size_t printed_ = 0;
    // The pop-ups shown after the last input step, against which reportPopups compares.
    std::vector<platform::IntRect> popups_;
};

} // namespace

// Reads the whole command line and any scripts before it loads the plug-in, so a mistake in the
// last step is reported before a window opens. Bad arguments, an unreadable script among them,
// return kExitUsage; what goes wrong afterwards returns kExitFailure.
int editorCommand(int argc, char** argv)
{
    std::string pluginPath, pngPath;
    SessionOptions options;
    std::vector<Step> steps;
    long long knobMode = -1;
    long long scale = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value, error;
        bool missing = false;
        // A true result means only that the argument belonged to the session; `error` tells
        // whether its value was bad.
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "editor: " + error);
            continue;
        }
        if (optionValue("--png", i, argc, argv, value, missing)) {
            if (missing || value.empty())
                return report(kExitUsage, "editor: --png wants a file name");
            pngPath = value;
            continue;
        }
        if (optionValue("--scale", i, argc, argv, value, missing)) {
            if (missing || !parseInteger(value, scale) || (scale != 1 && scale != 2))
                return report(kExitUsage, "editor: --scale wants 1 or 2");
            continue;
        }
        if (optionValue("--script", i, argc, argv, value, missing)) {
            if (missing || !readScript(value, steps, error))
                return report(kExitUsage, "editor: " + (missing ? std::string("--script wants a file") : error));
            continue;
        }
        // Taken before the general case below, which would swallow the next argument as this
        // option's value.
        if (arg == "--reopen") {
            Step step;
            parseStep("reopen", "", step, error);
            steps.push_back(step);
            continue;
        }
        if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            // Cuts the name out of both forms: "--click=10,20" and "--click" followed by "10,20"
            // give "click". Other long options are tried as step names, so parseStep is what
            // reports an unknown one.
            const std::string name = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
            if (!optionValue(("--" + name).c_str(), i, argc, argv, value, missing))
                return report(kExitUsage, "editor: unknown option " + arg + " (fxhost editor alone shows the usage)");
            if (missing)
                return report(kExitUsage, "editor: " + arg + " wants a value");
            Step step;
            if (!parseStep(name, value, step, error))
                return report(kExitUsage, "editor: " + error);
            // Only the first mode, and only with no step ahead of it, is kept for open. A later
            // one, or one from a script, becomes a step and is sent while the editor is open.
            if (step.kind == Step::kKnobMode && knobMode < 0 && steps.empty())
                knobMode = step.number; // before the editor opens, as hosts set it
            else
                steps.push_back(step);
            continue;
        }
        if (!pluginPath.empty())
            return report(kExitUsage, "editor: unexpected argument " + arg + " (fxhost editor alone shows the usage)");
        pluginPath = arg;
    }
    if (pluginPath.empty() || pngPath.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // 0 means the option was not given. The variable is set before the library is loaded, so the
    // plug-in can find it from its first call on.
    if (scale && !platform::setEditorScaleVariable((int)scale))
        return report(kExitFailure, "editor: cannot set the editor scale");
    PluginSession session;
    std::string error;
    if (!session.open(pluginPath, options, error) || !session.configure(options, 44100.0, error))
        return report(kExitFailure, error);
    session.start();
    // Declared after the session and so destroyed before it: on the early returns below, the
    // editor closes while the plug-in is still loaded.
    EditorRun run(session);
    if (!run.open(knobMode, error))
        return report(kExitFailure, error);
    run.idleFor(kSettleMs);
    for (const Step& step : steps)
        if (!run.run(step, error))
            return report(kExitFailure, error);
    // Gives the last step's effects time to show and prints the remaining edit calls. The picture
    // follows after the two further intervals that snapshot waits.
    run.idleFor(kFinalIdleMs);
    if (!run.snapshot(pngPath, error))
        return report(kExitFailure, error);
    // Closes the editor and window by hand here, so that this comes before the session is stopped;
    // the destructor then finds nothing left to do.
    run.shutDown();
    session.stop();
    return kExitOk;
}
