/*
 * Builds the editor window, one column of controls per voice plus a mix slider, and keeps it in
 * step with the plug-in's parameters. A control's change goes through valueChanged to the
 * plug-in's setParameter; a parameter's change comes back through updateParameter and show, which
 * apply the opposite scaling. Opening loads the bitmaps, builds the columns, fills the routing
 * menus and then reads the values. The column pointers only refer to views held by their
 * containers, so a null pointer means the control is absent, and code that uses one tests it
 * first.
 */
#include "PolytapEditor.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "polytap/ParameterMap.h"
#include "polytap/PolytapPlugin.h"
#include "shell/kit/Frame.h"

namespace {

// Resource numbers of the editor's bitmaps.
enum Bitmaps : long {
    kBackgroundBitmap = 200,
    kColumnBitmap = 100,
    kKnobBitmap = 400,
    kSyncBitmap = 500,
    kPadBitmap = 501,
    kPadHandleBitmap = 502,
    kSliderBitmap = 503,
    kSliderHandleBitmap = 504,
};

// Column i starts at i times this width, so the third column begins at pixel 108.
constexpr long kColumnWidth = 54;
constexpr long kColumnHeight = 362;
constexpr long kKnobFrames = 151;
// Also the height of each knob's rectangle, such as 75 to 111, so one frame of the bitmap fills
// the control.
constexpr long kKnobFrameHeight = 36;
// The same as the width of the mix slider's rectangle, 533 - 476.
constexpr long kSliderRange = 57;
constexpr long kMenuStyle = kNoFrame | kShadowText; // 0x4004
constexpr long kTextStyle = kNoFrame;                // 0x4000
constexpr CFont kFont = kNormalFontVerySmall;         // font 6, Arial 9 point
constexpr CColor kMenuBackColor = {104, 128, 156, 255};
constexpr int kFilterTypes = StateVariableFilter::kTypeCount - 1; // positions after "***"

using polytap::kFirstModulatorParameter;
using polytap::kFirstOutputParameter;
using polytap::kMixParameter;
using polytap::voiceParameter;

// The value texts read the voice itself; the value handed in is not used.
void delayText(float, char* text, void* voice)
{
    // Takes the text from voiceDisplay, because a synced delay reads as a note name and not as a
    // number.
    polytap::voiceDisplay(*static_cast<FilteredDelayVoice*>(voice), DelayVoice::kDelay, text);
}

void feedbackText(float, char* text, void* voice)
{
    std::snprintf(text, CParamDisplay::kTextRoom, "%.2f",
                  (double)static_cast<FilteredDelayVoice*>(voice)->getParameter(DelayVoice::kFeedback));
}

void volumeText(float, char* text, void* voice)
{
    std::snprintf(text, CParamDisplay::kTextRoom, "%.2f",
                  (double)static_cast<FilteredDelayVoice*>(voice)->getParameter(DelayVoice::kVolume));
}

// Hands the view to the container; the view, or null when there was no room
// for it (it is then gone).
template <class View>
View* place(CViewContainer* container, View* view)
{
    // A failed allocation arrives here as null and passes through as null, so callers can nest the
    // new expression without a test of their own.
    return view && container && container->addView(view) ? view : nullptr;
}

COptionMenu* makeMenu(const CRect& size, CControlListener* listener, long tag)
{
    COptionMenu* menu = new (std::nothrow) COptionMenu(size, listener, tag, nullptr, kMenuStyle);
    if (menu) {
        menu->setShadowColor(kBlackCColor);
        menu->setBackColor(kMenuBackColor);
        menu->setFont(kFont);
    }
    return menu;
}

CParamDisplay* makeText(const CRect& size, CParamDisplay::StringConvertWithData convert, FilteredDelayVoice* voice)
{
    CParamDisplay* text = new (std::nothrow) CParamDisplay(size, nullptr, kTextStyle);
    if (text) {
        text->setFont(kFont);
        text->setFontColor(kBlackCColor);
        text->setBackColor(kWhiteCColor);
        // The voice comes back to the convert function as a void pointer and is cast to
        // FilteredDelayVoice there, so no other type may be handed in, and the voice must outlive
        // the view.
        text->setStringConvert(convert, voice);
    }
    return text;
}

// Every host pin as "<side> <label>" when the plug-in names it, else "<side> <n>".
template <class Properties>
void addPins(COptionMenu* menu, const char* side, int count, Properties properties)
{
    char entry[CParamDisplay::kTextRoom];
    for (int n = 1; n <= count; ++n) {
        VstPinProperties pin;
        // Zeroed so that a label the plug-in leaves unset reads as empty and the pin falls back to
        // its number.
        std::memset(&pin, 0, sizeof pin);
        if (properties(n - 1, &pin) && pin.label[0]) {
            // Ends the label inside its array even if it was filled to the last byte.
            pin.label[sizeof pin.label - 1] = 0;
            std::snprintf(entry, sizeof entry, "%s %s", side, pin.label);
        } else {
            std::snprintf(entry, sizeof entry, "%s %d", side, n);
        }
        menu->addEntry(entry);
    }
}

// The buses follow the pins in both menus, so their positions shift with the channel counts. With
// two inputs and two outputs, "Intern 1" is entry 5 of an input menu (after "***", two Ins and two
// Outs) but entry 3 of an output menu.
void addBuses(COptionMenu* menu)
{
    char entry[CParamDisplay::kTextRoom];
    for (int n = 1; n <= polytap::kNumBuses; ++n) {
        std::snprintf(entry, sizeof entry, "Intern %d", n);
        menu->addEntry(entry);
    }
}

} // namespace

// Makes just the background; the other bitmaps wait for loadBitmaps at the first open. The
// window's size is set here too, so it is known before a window exists.
PolytapEditor::PolytapEditor(PolytapPlugin* owner)
    : AEffGUIEditor(owner), plugin(owner), background(new (std::nothrow) CBitmap(kBackgroundBitmap)),
      columnBitmap(nullptr), knobBitmap(nullptr), syncBitmap(nullptr), padBitmap(nullptr), handleBitmap(nullptr),
      sliderBitmap(nullptr), sliderHandleBitmap(nullptr), mixSlider(nullptr)
{
    forgetViews();
    rect.right = (int16_t)kWidth;
    rect.bottom = (int16_t)kHeight;
}

PolytapEditor::~PolytapEditor()
{
    // The views go before the editor gives up its own references to the bitmaps they draw.
    close();
    for (CBitmap* bitmap : {background, columnBitmap, knobBitmap, syncBitmap, padBitmap, handleBitmap, sliderBitmap,
                            sliderHandleBitmap})
        if (bitmap)
            bitmap->forget();
}

// Clears the pointers without deleting anything, since the views belong to their containers.
// Afterwards show finds null everywhere and does nothing.
void PolytapEditor::forgetViews()
{
    for (Column& c : columns)
        c = Column{};
    mixSlider = nullptr;
}

bool PolytapEditor::loadBitmaps()
{
    const struct {
        CBitmap** bitmap;
        long id;
    } wanted[] = {{&columnBitmap, kColumnBitmap}, {&knobBitmap, kKnobBitmap},
                  {&syncBitmap, kSyncBitmap},     {&padBitmap, kPadBitmap},
                  {&handleBitmap, kPadHandleBitmap}, {&sliderBitmap, kSliderBitmap},
                  {&sliderHandleBitmap, kSliderHandleBitmap}};
    bool all = background != nullptr;
    for (const auto& w : wanted) {
        // Bitmaps outlive a close, so a later open reuses them and tries again only for those that
        // are still null.
        if (!*w.bitmap) {
            *w.bitmap = new (std::nothrow) CBitmap(w.id);
            if (*w.bitmap && w.id == kPadHandleBitmap)
                (*w.bitmap)->setTransparentColor(kRedCColor);
        }
        // One missing bitmap makes the result false, and open then gives up; the loop still goes
        // on to try the rest.
        all = all && *w.bitmap;
    }
    return all;
}

VstInt32 PolytapEditor::open(void* ptr)
{
    // Drops the views of an earlier open, so that the columns never mix old and new pointers.
    close();
    AEffGUIEditor::open(ptr);
    CFrame* made = loadBitmaps() ? new (std::nothrow) CFrame(CRect(0, 0, kWidth, kHeight), ptr, this) : nullptr;
    // The member frame is not set yet at this point, so the new frame has to be deleted by hand.
    if (!made || !made->isOpen()) {
        delete made;
        AEffEditor::close();
        return 0;
    }
    forgetChanges(); // every control reads its value below
    made->setBackground(background);
    for (int i = 0; i < kVoices; ++i)
        buildColumn(i, made);
    // Minimum on the right: the left end is 1.0 (dry only), the right end 0.0 (voices only).
    mixSlider = place(made, new (std::nothrow) CHorizontalSlider(CRect(476, 366, 533, 379), this, kMixParameter, CPoint(0, 0),
                                                                  kSliderRange, sliderHandleBitmap, sliderBitmap,
                                                                  CPoint(0, 0), kRight));
    if (mixSlider)
        mixSlider->setDrawTransparentHandle(false);

    // Changes noted from here on reach the controls at the next idle.
    frame = made;
    buildRoutingMenus();
    // The routing menus already show their positions; this pass also sets the knobs, switches,
    // filter menus, pads and mix slider.
    takeValues();
    return 1;
}

// Builds one voice's column. The controls use coordinates relative to their container, so the same
// rectangles serve every voice and only the container's left edge differs. A control that could
// not be made stays null in the column, and the rest are still built.
void PolytapEditor::buildColumn(int i, CFrame* into)
{
    Column& c = columns[i];
    const long left = kColumnWidth * i;
    CViewContainer* container =
        new (std::nothrow) CViewContainer(CRect(left, 0, left + kColumnWidth, kColumnHeight), into, nullptr);
    if (!container)
        return;
    container->setTransparency(true);
    // The base for the voice's tags: adding a field number gives that field's parameter. This
    // holds only while kDelay is field 0 and a voice's parameters lie next to each other in field
    // order.
    const long tag = voiceParameter(i, DelayVoice::kDelay);
    FilteredDelayVoice* voice = &plugin->voice(i);
    char number[16];
    std::snprintf(number, sizeof number, "%d", i + 1);

    // Placed first, so that it lies beneath the controls added after it.
    place(container, new (std::nothrow) PictureView(CRect(0, 0, kColumnWidth, kColumnHeight), columnBitmap));
    if (FixedTextDisplay* label = place(container, new (std::nothrow) FixedTextDisplay(CRect(0, 0, 54, 12), number)))
        label->setFont(kFont);
    c.sync = place(container, new (std::nothrow) COnOffButton(CRect(4, 51, 50, 63), this, tag + DelayVoice::kSync,
                                                              syncBitmap));
    // An input menu's tag is the bare voice index, because the input routes are the first
    // parameters; the output routes start at kFirstOutputParameter.
    c.input = place(container, makeMenu(CRect(15, 15, 52, 28), this, i));
    c.output = place(container, makeMenu(CRect(0, 347, 37, 360), this, kFirstOutputParameter + i));
    c.delay = place(container, new (std::nothrow) CAnimKnob(CRect(9, 75, 45, 111), this, tag, kKnobFrames,
                                                            kKnobFrameHeight, knobBitmap));
    c.feedback = place(container, new (std::nothrow) CAnimKnob(CRect(9, 139, 45, 175), this,
                                                               tag + DelayVoice::kFeedback, kKnobFrames,
                                                               kKnobFrameHeight, knobBitmap));
    c.volume = place(container, new (std::nothrow) CAnimKnob(CRect(9, 203, 45, 239), this, tag + DelayVoice::kVolume,
                                                             kKnobFrames, kKnobFrameHeight, knobBitmap));
    c.delayText = place(container, makeText(CRect(7, 114, 46, 125), delayText, voice));
    c.feedbackText = place(container, makeText(CRect(7, 178, 46, 189), feedbackText, voice));
    c.volumeText = place(container, makeText(CRect(7, 242, 46, 253), volumeText, voice));
    c.filterType = place(container, makeMenu(CRect(4, 278, 50, 292), this, tag + FilteredDelayVoice::kFilterType));
    // Entries are added in the order of the type numbers, so a menu position is the filter type
    // itself.
    if (c.filterType)
        for (VstInt32 type = 0; type < StateVariableFilter::kTypeCount; ++type)
            c.filterType->addEntry(StateVariableFilter::typeName(type));
    // A pad sets two parameters and so cannot carry the number of one. It gets a tag from a range
    // of its own, which valueChanged, beginEdit and endEdit translate into cutoff and resonance.
    c.pad = place(container, new (std::nothrow) XYPad(CRect(5, 295, 50, 339), this, kFirstPadTag + i, padBitmap,
                                                      handleBitmap));
    // The frame receives the finished container last. If it refuses, the pointers gathered above
    // would dangle, so the whole column is reset.
    if (into->addView(container))
        c.container = container;
    else
        c = Column{}; // gone with the container
}

// The pointers are cleared along with the window, so that a change arriving later finds no control
// to touch.
void PolytapEditor::close()
{
    AEffGUIEditor::close();
    forgetViews();
}

// Sets the control that belongs to a parameter from its value of 0 to 1, without writing back to
// the plug-in. It is the reverse of the scaling in valueChanged: with 8 input places, 0.25 selects
// entry 2.
void PolytapEditor::show(VstInt32 number, float value)
{
    const polytap::Parameter parameter = polytap::decode(number);
    // A menu position is the route the plug-in takes from the value.
    if (parameter.kind == polytap::Parameter::kInputRoute) {
        if (COptionMenu* menu = columns[parameter.unit].input)
            menu->setValue((float)polytap::DelayNetwork::route(value, plugin->inputPlaces()));
        return;
    }
    if (parameter.kind == polytap::Parameter::kOutputRoute) {
        if (COptionMenu* menu = columns[parameter.unit].output)
            menu->setValue((float)polytap::DelayNetwork::route(value, plugin->outputPlaces()));
        return;
    }
    if (parameter.kind == polytap::Parameter::kMix) {
        if (mixSlider)
            mixSlider->setValue(value);
        return;
    }
    // Modulator parameters and unknown numbers have no control to set.
    if (parameter.kind != polytap::Parameter::kVoice)
        return;
    Column& c = columns[parameter.unit];
    // The text is only marked for redrawing, since it reads the voice itself and needs no value.
    auto set = [value](CControl* control, CParamDisplay* text) {
        if (control)
            control->setValue(value);
        if (text)
            text->setDirty();
    };
    switch (parameter.field) {
    case DelayVoice::kDelay:
        set(c.delay, c.delayText);
        break;
    case DelayVoice::kVolume:
        set(c.volume, c.volumeText);
        break;
    case DelayVoice::kFeedback:
        set(c.feedback, c.feedbackText);
        break;
    case DelayVoice::kSync: // the delay reads as a note name when synced
        set(c.sync, c.delayText);
        break;
    case FilteredDelayVoice::kFilterType:
        // Spreads 0 to 1 over the menu: with four types after "***", 0.5 selects entry 2.
        if (c.filterType)
            c.filterType->setValue(value * (float)kFilterTypes);
        break;
    case FilteredDelayVoice::kCutoff:
        if (c.pad) {
            // setX does not ask for a redraw, so setDirty has to follow. The pad's own value, the
            // mean, is left as it was; the handle is drawn from x and y alone.
            c.pad->setX(value);
            c.pad->setDirty();
        }
        break;
    case FilteredDelayVoice::kResonance:
        if (c.pad) {
            c.pad->setY(value);
            c.pad->setDirty();
        }
        break;
    default:
        break;
    }
}

void PolytapEditor::takeValues()
{
    // Stops before the modulators, whose parameters have no controls here.
    for (VstInt32 number = 0; number < kFirstModulatorParameter; ++number)
        show(number, plugin->getParameter(number));
}

void PolytapEditor::updateParameter(VstInt32 number)
{
    // This number stands for no single value: the set of routing places has changed, and the menus
    // must be refilled. For other numbers the value is read from the plug-in now, so several
    // changes noted before one idle end at the latest value.
    if (number == polytap::kRoutingPlacesChanged)
        buildRoutingMenus();
    else
        show(number, plugin->getParameter(number));
}

// Refills each voice's two routing menus from the current channel counts. The order of entries is
// the numbering of the routes, "***" at 0, then pins, then buses, so it must agree with
// DelayNetwork::route. An output menu has no "In" entries.
void PolytapEditor::buildRoutingMenus()
{
    const int inputs = plugin->inputCount(), outputs = plugin->outputCount();
    auto inputPin = [this](VstInt32 pin, VstPinProperties* p) { return plugin->getInputProperties(pin, p); };
    auto outputPin = [this](VstInt32 pin, VstPinProperties* p) { return plugin->getOutputProperties(pin, p); };
    for (int i = 0; i < kVoices; ++i) {
        Column& c = columns[i];
        if (c.input) {
            c.input->removeAllEntry();
            c.input->addEntry("***");
            addPins(c.input, "In", inputs, inputPin);
            addPins(c.input, "Out", outputs, outputPin);
            addBuses(c.input);
            // The selection is set again after refilling, because with another number of places
            // the same parameter value can mean another entry.
            show(i, plugin->getParameter(i));
        }
        if (c.output) {
            c.output->removeAllEntry();
            c.output->addEntry("***");
            addPins(c.output, "Out", outputs, outputPin);
            addBuses(c.output);
            show(kFirstOutputParameter + i, plugin->getParameter(kFirstOutputParameter + i));
        }
    }
}

void PolytapEditor::valueChanged(CDrawContext* context, CControl* control)
{
    (void)context;
    const long tag = control->getTag();
    float c = control->getValue();
    // Pads are tested before decode, since their tags are not parameter numbers. Only pads carry
    // these tags, which is what makes the cast valid.
    if (tag >= kFirstPadTag && tag < kFirstPadTag + kVoices) {
        XYPad* pad = static_cast<XYPad*>(control);
        const int voice = (int)(tag - kFirstPadTag);
        // Both values are sent on every move, even if the handle moved along one axis only.
        plugin->setParameter(voiceParameter(voice, FilteredDelayVoice::kCutoff), pad->getX());
        plugin->setParameter(voiceParameter(voice, FilteredDelayVoice::kResonance), pad->getY());
        return;
    }
    const polytap::Parameter parameter = polytap::decode((VstInt32)tag);
    switch (parameter.kind) {
    case polytap::Parameter::kInputRoute:
        // A menu reports its entry number, which becomes a fraction of the places: entry 2 of 8
        // gives 0.25. The divisor must be the same count that show hands to route, or the menu
        // would jump to another entry.
        c /= (float)plugin->inputPlaces();
        break;
    case polytap::Parameter::kOutputRoute:
        c /= (float)plugin->outputPlaces();
        break;
    case polytap::Parameter::kVoice: {
        Column& column = columns[parameter.unit];
        switch (parameter.field) {
        case DelayVoice::kDelay:
        // Switching sync changes how the delay is written, so it redraws the same text as the
        // delay knob.
        case DelayVoice::kSync:
            if (column.delayText)
                column.delayText->setDirty();
            break;
        case DelayVoice::kVolume:
            if (column.volumeText)
                column.volumeText->setDirty();
            break;
        case DelayVoice::kFeedback:
            if (column.feedbackText)
                column.feedbackText->setDirty();
            break;
        case FilteredDelayVoice::kFilterType:
            // Entry 2 of four types after "***" becomes 0.5, which show turns back into 2.
            c *= 1.0f / (float)kFilterTypes;
            break;
        default:
            break;
        }
        break;
    }
    case polytap::Parameter::kMix:
        break;
    case polytap::Parameter::kModulator: // no control has such a tag
    case polytap::Parameter::kNone:
        return;
    }
    // Plain setParameter: the plug-in, its program and (through its
    // notification) these controls follow; no automation goes to the host.
    plugin->setParameter((VstInt32)tag, c);
}

// Opens the host's edit for a control. A pad's one gesture becomes two edits, cutoff and
// resonance; other tags are parameter numbers and pass unchanged.
bool PolytapEditor::beginEdit(VstInt32 index)
{
    if (index >= kFirstPadTag && index < kFirstPadTag + kVoices) {
        const int voice = index - kFirstPadTag;
        const bool cutoff = AEffGUIEditor::beginEdit(voiceParameter(voice, FilteredDelayVoice::kCutoff));
        // Called on its own line and not inside the return expression, where a false cutoff would
        // skip the resonance.
        const bool resonance = AEffGUIEditor::beginEdit(voiceParameter(voice, FilteredDelayVoice::kResonance));
        return cutoff && resonance;
    }
    return AEffGUIEditor::beginEdit(index);
}

// Must translate pad tags exactly as beginEdit does, so that each edit opened for a drag is also
// closed. Both calls are made before their results are combined, so a failure of the first leaves
// the second still done.
bool PolytapEditor::endEdit(VstInt32 index)
{
    if (index >= kFirstPadTag && index < kFirstPadTag + kVoices) {
        const int voice = index - kFirstPadTag;
        const bool cutoff = AEffGUIEditor::endEdit(voiceParameter(voice, FilteredDelayVoice::kCutoff));
        const bool resonance = AEffGUIEditor::endEdit(voiceParameter(voice, FilteredDelayVoice::kResonance));
        return cutoff && resonance;
    }
    return AEffGUIEditor::endEdit(index);
}
