// VandrelEQ's five programs as its tests expect them: normalised values in
// parameter order (gain, frequency, Q, switch of the low, mid and high bands).
#pragma once

namespace equaliser_test {

inline const float kPrograms[5][12] = {
    {0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0},
    {0.9f, 0.75f, 0.8f, 1, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0},
    {0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1, 0.8f, 0.75f, 0.3f, 1},
    {0, 0.5f, 0.5f, 1, 1, 0.5f, 1, 1, 0, 0.5f, 0.5f, 1},
    {1, 0.6f, 0.9f, 1, 1, 0.2f, 1, 1, 0, 0.5f, 0.5f, 1},
};
inline const char* const kProgramNames[5] = {"Flat", "Bass Boost", "Sparkle", "Telephone Vox", "Plastik Speakers"};

} // namespace equaliser_test
