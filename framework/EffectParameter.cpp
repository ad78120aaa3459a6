#include "EffectParameter.h"

#include <cmath>

const PlainFormatter PlainFormatter::instance;
const DecibelFormatter DecibelFormatter::instance;

void PlainFormatter::format(TextString& out, const EffectParameter& parameter) const
{
    out.format("%.3f", (double)parameter.value());
}

void DecibelFormatter::format(TextString& out, const EffectParameter& parameter) const
{
    const float v = parameter.value();
    if (v > 0.0f)
        out.format("%.3f", 20.0 * std::log10((double)v));
    else
        out.assign("-oo");
}

EffectParameter::EffectParameter(float minimum, float maximum)
    : minimum_(minimum), maximum_(maximum), formatter_(&PlainFormatter::instance)
{
    listeners_.setOwnsItems(true);
}

float EffectParameter::clamp(float v) const
{
    if (std::isnan(v) || v < minimum_)
        return minimum_;
    if (v > maximum_)
        return maximum_;
    return v;
}

void EffectParameter::setValue(float v)
{
    const float c = clamp(v);
    if (c == value())
        return;
    value_.store(c, std::memory_order_relaxed);
    // Walks the nodes (no allocation); the successor is taken first so that a
    // listener may remove itself while it is being told.
    for (const ObjectList::Node* node = listeners_.head(); node;) {
        const ObjectList::Node* following = node->next;
        if (node->element)
            static_cast<ParameterListener*>(node->element)->parameterChanged(*this);
        node = following;
    }
}

void EffectParameter::setNormalized(float x)
{
    setValue(minimum_ + (maximum_ - minimum_) * x);
}

float EffectParameter::normalized() const
{
    if (maximum_ == minimum_)
        return 0.0f;
    return (value() - minimum_) / (maximum_ - minimum_);
}

void EffectParameter::addListener(ParameterListener* listener)
{
    if (listener)
        listeners_.add(listener);
}

void EffectParameter::setFormatter(const ValueFormatter* formatter)
{
    formatter_ = formatter ? formatter : &PlainFormatter::instance;
}
