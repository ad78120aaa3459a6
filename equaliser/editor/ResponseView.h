// The response display of the equaliser's editor: the summed magnitude
// response of the switched-on bands, from the filters' own coefficients,
// over a grid on a decibel scale of +-25 dB (narrow) or +-50 dB (wide).
#pragma once

#include "equaliser/EqBiquad.h"
#include "shell/kit/Controls.h"

class ResponseView : public CControl {
public:
    ResponseView(const CRect& size, CControlListener* listener, long tag, CBitmap* background, const EqBiquad* low,
                 const EqBiquad* mid, const EqBiquad* high);

    // Paints the whole view through an offscreen copy of the background.
    void draw(CDrawContext* context) override;

    // Decibels added before scaling, and decibels across the usable height.
    void setScale(float half, float span)
    {
        scaleHalf = half;
        scaleSpan = span;
    }
    float getScaleHalf() const { return scaleHalf; }
    float getScaleSpan() const { return scaleSpan; }

private:
    const EqBiquad* filters[3];
    float scaleHalf;
    float scaleSpan;
};
