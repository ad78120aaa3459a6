// Controls of the editor kit: views with a value, a tag and a listener that
// hears of every change the user makes.
#pragma once

#include <atomic>

#include "PopupList.h"
#include "View.h"

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() {}
    // The user changed the control's value.
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);

    // Safe from any thread; a value that is not a number is ignored.
    virtual void setValue(float newValue);
    virtual float getValue() const { return value; }
    // What a control-click returns the control to.
    void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    // Brings the value into min ... max.
    void bounceValue();

    long getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }

    // Dirty when marked so or when the value differs from the one last drawn;
    // marking it clean records the value as drawn.
    bool isDirty() const override;
    void setDirty(bool state = true) override;

    // Tell the host a drag of the parameter with this control's tag starts / ends.
    void beginEdit();
    void endEdit();

protected:
    // A control-click (left button with control alone) sets the default value,
    // tells the listener within a begin/end edit and answers true.
    bool checkDefaultValue(CDrawContext* context, long buttons);
    // Follows a drag from the press until the button comes up, within begin
    // and end edit. Each round the value becomes follow(where, buttons) (kept
    // within min ... max) and the listener hears of a change; then the kit
    // does its idle work and the pointer and buttons are read again.
    template <class Follow>
    void trackDrag(CDrawContext* context, CPoint& where, long buttons, Follow follow);

    CControlListener* listener;
    long tag;
    std::atomic<float> value;
    std::atomic<float> oldValue;
    float defaultValue;
    float vmin;
    float vmax;

private:
    void nextDragRound(CDrawContext* context, CPoint& where, long& buttons);
};

template <class Follow>
void CControl::trackDrag(CDrawContext* context, CPoint& where, long buttons, Follow follow)
{
    beginEdit();
    for (;;) {
        const float before = value;
        value = follow(where, buttons);
        bounceValue();
        if (value != before && listener)
            listener->valueChanged(context, this);
        if (!(buttons & kLButton))
            break;
        nextDragRound(context, where, buttons);
    }
    endEdit();
}

// A knob shown as one frame of a picture strip: frames stacked vertically,
// the first for the minimum, the last for the maximum.
class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    // Follows the drag in the editor's knob mode: circular (the value follows
    // the pointer's angle around the centre, 270 degrees clockwise from lower
    // left), relative circular (turning by the angle the pointer travels) or
    // linear (right and up raise the value; shift for fine steps).
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    long getSubPixmaps() const { return subPixmaps; }
    // The strip frame a value shows.
    long frameFor(float knobValue) const;

private:
    float valueAtAngle(const CPoint& where, float current) const;
    float angleOf(const CPoint& where) const;

    long subPixmaps;
    long heightOfOneImage;
    CPoint offset;
};

// Two states from a bitmap of two halves: the upper half for 0, the lower
// half otherwise. A click toggles between 0 and 1.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
};

// A value shown as text: a string converter makes the text, and the font,
// colours and style say how it is drawn.
class CParamDisplay : public CControl {
public:
    // Texts are at most kTextRoom - 1 characters.
    static constexpr int kTextRoom = 256;
    typedef void (*StringConvert)(float value, char* text);
    typedef void (*StringConvertWithData)(float value, char* text, void* userData);

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);

    void setFont(CFont newFont) { font = newFont; }
    CFont getFont() const { return font; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color) { backColor = color; }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getFrameColor() const { return frameColor; }
    void setShadowColor(const CColor& color) { shadowColor = color; }
    const CColor& getShadowColor() const { return shadowColor; }
    long getStyle() const { return style; }

    // The converter writes the text of a value into a buffer of kTextRoom
    // characters; without one the value is shown as "%2.2f".
    void setStringConvert(StringConvert convert);
    void setStringConvert(StringConvertWithData convert, void* userData);

    void draw(CDrawContext* context) override;
    // Background (newBack, else the view's bitmap, else the back colour unless
    // transparent), frame (unless kNoFrame or transparent: a transparent display
    // adds only its text) and the text (shadowed with kShadowText).
    virtual void drawText(CDrawContext* context, const char* text, CBitmap* newBack = nullptr);

protected:
    void formatValue(char (&text)[kTextRoom]) const;

    StringConvert stringConvert;
    StringConvertWithData stringConvertWithData;
    void* userData;
    CFont font;
    CColor fontColor;
    CColor backColor;
    CColor frameColor;
    CColor shadowColor;
    CHoriTxtAlign horiAlign;
    long style;
};

// A choice among text entries. The value is the position of the chosen
// entry; a click opens a pop-up list of the entries (PopupList.h), which has
// the keys while it is open. Entries change on the user-interface thread;
// setValue may come from any thread.
class COptionMenu : public CParamDisplay, private CPopupList::Owner {
public:
    // Entries are cut to kTextRoom - 1 characters.
    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                long style = 0);
    ~COptionMenu() override;

    // False when the entry cannot be kept (memory). Changing the entries
    // closes the pop-up list.
    bool addEntry(const char* text);
    bool removeAllEntry();
    long getNbEntries() const { return entryCount.load(); }
    // The entry's text, or null outside the entries.
    const char* getEntry(long index) const;
    long getCurrent() const { return (long)getValue(); }

    // Positions outside the entries leave the menu as it is.
    void setValue(float position) override;
    // The current entry's text.
    void draw(CDrawContext* context) override;
    // A left press opens the pop-up list.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    // The pop-up's choice: the value becomes the position and the listener hears of it.
    void takeSelection(CDrawContext* context, long position);

    // The open pop-up list, or null.
    CPopupList* getPopup() const { return popup; }
    void closePopup();
    bool onKeyDown(unsigned int key) override;
    void looseFocus() override;
    void attached(CFrameServices* newFrame, CViewContainer* parent) override;

private:
    long popupEntryCount() const override { return getNbEntries(); }
    const char* popupEntry(long index) const override { return getEntry(index); }
    void popupChose(long index) override;
    void popupDismissed() override { closePopup(); }

    typedef char Entry[kTextRoom];
    Entry* entries;
    std::atomic<long> entryCount;
    long entryCapacity;
    CPopupList* popup;
};

// A slider moving a handle bitmap along a horizontal range over a background.
class CHorizontalSlider : public CControl {
public:
    // The handle's left edge travels offsetHandle.h ... offsetHandle.h +
    // rangeHandle - handle width (view coordinates), at height offsetHandle.v;
    // the background is drawn from offset. Style kLeft puts the minimum at the
    // left end, kRight at the right end.
    CHorizontalSlider(const CRect& size, CControlListener* listener, long tag, const CPoint& offsetHandle,
                      long rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      long style = kLeft);
    ~CHorizontalSlider() override;

    void setHandle(CBitmap* bitmap);
    // The handle is drawn with its bitmap's transparent colour unless set off.
    void setDrawTransparentHandle(bool state) { drawTransparentHandle = state; }
    // The handle's left edge for the current value, view coordinates.
    long handleLeft() const;

    void draw(CDrawContext* context) override;
    // A press on the handle drags it; elsewhere the handle first jumps there.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

private:
    float valueAt(long handleX) const;
    long handleWidth() const;

    CPoint offsetHandle;
    long rangeHandle;
    CBitmap* handle;
    CPoint offset;
    long style;
    bool drawTransparentHandle;
};
