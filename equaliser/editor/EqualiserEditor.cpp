/*
 * Builds the panel's knobs, value fields, band switches and response display whenever the window
 * opens, and drops them when it closes. A control moved by the user goes through valueChanged to
 * the effect; a change reported to setParameter is noted there and reaches the controls later, in
 * updateParameter. Parameters are numbered in fours, a column at a time: gain, frequency, Q,
 * switch. The same number is control tag and array index. The frame owns the views, so the
 * pointers kept here are valid only while it lives.
 */
#include "EqualiserEditor.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "ResponseView.h"
#include "equaliser/Equaliser.h"
#include "shell/kit/Frame.h"

namespace {

// Resource numbers of the editor's bitmaps.
enum Bitmaps : long {
    kPanelBitmap = 128,
    kKnobBitmap = 129,
    kResponseBitmap = 131,
    kBandSwitchBitmap = 132,
    kScaleSwitchBitmap = 133,
};

constexpr long kKnobFrames = 151;
constexpr long kKnobFrameHeight = 36;
constexpr long kColumnStep = 89;
constexpr long kFieldWidth = 38, kFieldHeight = 8;

void gainText(float decibels, char* text)
{
    std::snprintf(text, CParamDisplay::kTextRoom, "%2.1f dB", decibels);
}

// The number is padded to five places, so 440 gives two spaces and then 440Hz; anything beyond
// kTextRoom is cut.
void frequencyText(float hertz, char* text)
{
    std::snprintf(text, CParamDisplay::kTextRoom, "%5.0fHz", hertz);
}

void qualityText(float q, char* text)
{
    std::snprintf(text, CParamDisplay::kTextRoom, "%1.3f", q);
}

// Hands the view to the frame; the view, or null when the frame had no room
// for it (it is then gone).
template <class View>
View* place(CFrame* frame, View* view)
{
    // A failed allocation passes straight through as null, so callers can store the result
    // untested.
    return view && frame->addView(view) ? view : nullptr;
}

} // namespace

EqualiserEditor::EqualiserEditor(Equaliser* effect)
    : AEffGUIEditor(effect), equaliser(effect), background(new (std::nothrow) CBitmap(kPanelBitmap)),
      scaleSwitch(nullptr), responseView(nullptr), scaleValue(0.0f)
{
    forgetControls();
    if (background) {
        rect.right = (int16_t)background->getWidth();
        rect.bottom = (int16_t)background->getHeight();
    }
}

EqualiserEditor::~EqualiserEditor()
{
    close();
    if (background)
        background->forget();
}

void EqualiserEditor::forgetControls()
{
    for (int i = 0; i < kParameters; ++i) {
        controls[i] = nullptr;
        fields[i] = nullptr;
    }
    scaleSwitch = nullptr;
    responseView = nullptr;
}

VstInt32 EqualiserEditor::open(void* ptr)
{
    // An open without a close before it must not leak the earlier frame.
    close();
    AEffGUIEditor::open(ptr);
    // Done before the reads: a change that arrives during them stays noted for the next idle,
    // where clearing afterwards could lose it.
    forgetChanges(); // the controls read every value below
    CBitmap* knob = new (std::nothrow) CBitmap(kKnobBitmap);
    CBitmap* display = new (std::nothrow) CBitmap(kResponseBitmap);
    CBitmap* bandSwitch = new (std::nothrow) CBitmap(kBandSwitchBitmap);
    CBitmap* scale = new (std::nothrow) CBitmap(kScaleSwitchBitmap);
    CFrame* made = background && knob && display && bandSwitch && scale
                       ? new (std::nothrow) CFrame(CRect(0, 0, rect.right, rect.bottom), ptr, this)
                       : nullptr;
    if (made && made->isOpen()) {
        made->setBackground(background);
        const long knobWidth = knob->getWidth();
        for (long c = 0; c < 3; ++c) {
            const long left = 8 + kColumnStep * c;
            // The middle column, c = 1, gets tags 4, 5 and 6.
            const long gain = 4 * c, frequency = gain + 1, q = gain + 2;
            const struct {
                long tag;
                long top;
            } knobs[] = {{frequency, 187}, {q, 227}, {gain, 147}};
            for (const auto& k : knobs) {
                CAnimKnob* view = new (std::nothrow) CAnimKnob(CRect(left, k.top, left + knobWidth, k.top + kKnobFrameHeight),
                                                               this, k.tag, kKnobFrames, kKnobFrameHeight, knob);
                if (view)
                    view->setValue(equaliser->getParameter((VstInt32)k.tag));
                // A null here leaves the editor open without that knob; updateParameter skips it.
                controls[k.tag] = place(made, view);
            }
        }
        const struct {
            long offset; // parameter index within a column
            long top;
            CFont font;
            CParamDisplay::StringConvert convert;
        } rows[] = {{0, 169, kNormalFontSmall, gainText},
                    {1, 208, kNormalFontSmaller, frequencyText},
                    {2, 249, kNormalFontSmall, qualityText}};
        for (const auto& row : rows) {
            for (long c = 0; c < 3; ++c) {
                const long left = 47 + kColumnStep * c, index = 4 * c + row.offset;
                CParamDisplay* field = new (std::nothrow)
                    CParamDisplay(CRect(left, row.top, left + kFieldWidth, row.top + kFieldHeight), nullptr, 0);
                if (field) {
                    field->setFont(row.font);
                    field->setFontColor(kBlackCColor);
                    field->setBackColor(kWhiteCColor);
                    field->setFrameColor(kWhiteCColor);
                    field->setStringConvert(row.convert);
                    // The display value, in the unit the row's converter prints, not the
                    // normalised one the knobs take.
                    field->setValue(equaliser->getDisplayValue((VstInt32)index));
                }
                fields[index] = place(made, field);
            }
        }
        for (long c = 0; c < 3; ++c) {
            const long left = 18 + kColumnStep * c, tag = 4 * c + 3;
            COnOffButton* button =
                new (std::nothrow) COnOffButton(CRect(left, 126, left + 14, 140), this, tag, bandSwitch);
            if (button)
                button->setValue(equaliser->getParameter((VstInt32)tag));
            controls[tag] = place(made, button);
        }
        scaleSwitch = place(made, new (std::nothrow) COnOffButton(CRect(5, 5, 31, 119), this, kScaleTag, scale));
        // The view keeps pointers into the effect, so the effect must outlive it. The left filters
        // stand for both channels, since FilterBank::design() gives both the same design.
        responseView = place(made, new (std::nothrow) ResponseView(
                                       CRect(32, 8, 266, 116), this, 0, display,
                                       &equaliser->leftFilter(FilterBank::kLow), &equaliser->leftFilter(FilterBank::kMid),
                                       &equaliser->leftFilter(FilterBank::kHigh)));
    }
    // Gives up the references made above, on success and failure alike; the bitmaps live on only
    // through views that hold them.
    for (CBitmap* bitmap : {knob, display, bandSwitch, scale})
        if (bitmap)
            bitmap->forget();
    // Here frame is still null from the close() above, so a failed open leaves the editor closed.
    if (!made || !made->isOpen()) {
        delete made;
        forgetControls();
        AEffGUIEditor::close();
        return 0;
    }
    frame = made;
    return 1;
}

void EqualiserEditor::close()
{
    // Deleting a null frame does nothing, so open() and the destructor call this without checking
    // first.
    delete frame;
    frame = nullptr;
    forgetControls();
    AEffGUIEditor::close();
}

void EqualiserEditor::setParameter(VstInt32 index, float value)
{
    // Stored before the base class notes the change, so that updateParameter finds the new value.
    // Other values need no copy, as they are read back from the effect.
    if (index == kScaleTag)
        scaleValue = value;
    AEffGUIEditor::setParameter(index, value);
}

void EqualiserEditor::updateParameter(VstInt32 index)
{
    if (index >= 0 && index < kParameters) {
        if (controls[index])
            controls[index]->setValue(equaliser->getParameter(index));
        if (fields[index])
            fields[index]->setValue(equaliser->getDisplayValue(index));
        if (responseView)
            responseView->setDirty();
    } else if (index == kScaleTag && scaleSwitch && responseView) {
        // Read once, so the switch and the scale agree even if another thread stores a new value
        // meanwhile.
        const float value = scaleValue;
        scaleSwitch->setValue(value);
        // Switched on, the display spans -50 to 50 dB, otherwise -25 to 25.
        if (value >= 0.5f)
            responseView->setScale(50.0f, 100.0f);
        else
            responseView->setScale(25.0f, 50.0f);
        responseView->setDirty();
    }
}

void EqualiserEditor::valueChanged(CDrawContext* context, CControl* control)
{
    const long tag = control->getTag();
    // Tags 12 and 13 belong to neither range and are dropped without a redraw.
    if (tag >= 0 && tag < kParameters)
        equaliser->setParameterAutomated((VstInt32)tag, control->getValue());
    else if (tag == kScaleTag) // the display's own switch: the host has no such parameter to hear of
        equaliser->setParameter((VstInt32)tag, control->getValue());
    else
        return;
    control->update(context);
}
