// Float-to-integer conversion for values a host or a modulator controls.
#pragma once

#include <cstdint>

// Truncates toward zero exactly like a cast for every value that fits an
// int32; larger magnitudes saturate and NaN gives 0, so a conversion is never
// undefined whatever value arrives.
inline int32_t truncateToInt32(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)value;
}
