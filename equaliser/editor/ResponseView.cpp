/*
 * Draws the equaliser's response as one curve over a grid. The decibel gains of the enabled bands
 * are added up for each pixel column, because filters in series multiply their gains. The picture
 * is built in an offscreen context and copied to the window in one go. Coefficients are read
 * afresh at each draw, so a new design shows as soon as the view is redrawn.
 */
#include "ResponseView.h"

#include <cmath>
#include <complex>
#include <new>

#include "shell/kit/DrawContext.h"

namespace {

constexpr float kPi = 3.1415927f;

// 20 log10 |H(e^-jw)| of one section.
float responseDecibels(const EqCoefficients& c, float omega)
{
    const std::complex<float> z1(std::cos(-omega), std::sin(-omega));
    const std::complex<float> z2(std::cos(-2.0f * omega), std::sin(-2.0f * omega));
    // At omega 0 both delays are 1, which leaves (b0 + b1 + b2) / (1 + a1 + a2).
    const std::complex<float> response = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0f + c.a1 * z1 + c.a2 * z2);
    return 20.0f * std::log10(std::abs(response));
}

// The filter's coefficients of one design; while a design is being written,
// the fields as they are (the change that writes them asks for a redraw).
EqCoefficients coefficientsOf(const EqBiquad& filter)
{
    EqCoefficients c;
    if (!filter.readCoefficients(c))
        c = {filter.b0, filter.b1, filter.b2, filter.a1, filter.a2};
    return c;
}

} // namespace

ResponseView::ResponseView(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                           const EqBiquad* low, const EqBiquad* mid, const EqBiquad* high)
    : CControl(size, listener, tag, background), filters{low, mid, high}, scaleHalf(25.0f), scaleSpan(50.0f)
{
}

void ResponseView::draw(CDrawContext* context)
{
    const long width = size.width(), height = size.height();
    COffscreenContext offscreen(context, background);
    float* sums = new (std::nothrow) float[width > 0 ? width : 1];
    // The background must cover the whole view. If not, nothing is drawn until the view is marked
    // dirty again.
    if (!offscreen.isValid() || offscreen.getWidth() < width || offscreen.getHeight() < height || !sums) {
        delete[] sums;
        setDirty(false);
        return;
    }

    offscreen.setLineStyle(kLineSolid);
    offscreen.setFrameColor(kGreyCColor);
    offscreen.setLineWidth(1);
    for (int i = 1; i <= 8; ++i) {
        const long y = (long)((float)i * 0.125f * (float)(height - 2) + 1.0f);
        offscreen.moveTo(CPoint(0, y));
        offscreen.lineTo(CPoint(width, y));
    }

    for (long x = 0; x < width; ++x)
        sums[x] = 0.0f;
    bool anyEnabled = false;
    for (const EqBiquad* filter : filters) {
        if (!filter || !filter->enabled)
            continue;
        anyEnabled = true;
        const EqCoefficients c = coefficientsOf(*filter);
        for (long x = 0; x < width; ++x) {
            const float t = (float)x / (float)width;
            // Cubing t gives low frequencies more room: halfway across, t = 0.5 and the frequency
            // is only pi / 8.
            sums[x] += responseDecibels(c, kPi * t * t * t);
        }
    }

    offscreen.setFrameColor(kBlackCColor);
    offscreen.setLineWidth(2);
    const float usable = (float)(height - 2);
    if (!anyEnabled) {
        const long middle = (long)(0.5f * usable);
        offscreen.moveTo(CPoint(0, middle));
        offscreen.lineTo(CPoint(width, middle));
    } else {
        float s = (sums[0] + scaleHalf) / scaleSpan * usable;
        s = s > usable ? usable : s >= 0.0f ? s : 0.0f; // also a sum that is no number
        offscreen.moveTo(CPoint(0, (long)((float)(height - 1) - s)));
        for (long x = 1; x < width; ++x) {
            // With a height of 108 and the 25 dB scale, 12.5 dB gives 107 - 37.5 / 50 * 106 =
            // 27.5, so row 27.
            const float y = (float)(height - 1) - (scaleHalf + sums[x]) / scaleSpan * usable;
            if (y >= 0.0f && y <= usable)
                offscreen.lineTo(CPoint(x, (long)y));
            else if (y < 0.0f)
                offscreen.moveTo(CPoint(x, 0));
            else // below the scale, or no number: resume from the bottom edge
                offscreen.moveTo(CPoint(x, (long)usable));
        }
    }

    offscreen.moveTo(CPoint(0, 0));
    offscreen.lineTo(CPoint(0, height));
    offscreen.lineTo(CPoint(width, height));
    offscreen.lineTo(CPoint(width, 0));
    offscreen.lineTo(CPoint(0, 0));

    offscreen.copyFrom(context, size, CPoint(0, 0));
    delete[] sums;
    setDirty(false);
}
