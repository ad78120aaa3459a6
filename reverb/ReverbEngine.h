// The reverb's signal network: per channel eight lowpass-feedback combs in
// parallel, then four allpasses in series, all fed by one gained mono sum of
// the two inputs. Freeze turns the combs into lossless delays and stops the
// input, so the tail in the network rings on unchanged.
//
// Setters run on whatever thread changes a parameter while the renderers run
// on the audio thread: every value the renderers read is a relaxed atomic,
// written whole. The delay lines live inside the object; nothing allocates.
#pragma once

#include <atomic>
#include <cstdint>

// Floats in the left and right lines of `count` filters together, each line
// followed by `guard` more.
constexpr int32_t stereoLineLength(const int32_t* leftLengths, int count, int32_t spread, int32_t guard)
{
    int32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += 2 * (leftLengths[i] + guard) + spread;
    return sum;
}

struct CombFilter {
    std::atomic<float> feedback{0.0f};
    float dampState = 0.0f;                 // one-pole lowpass in the loop
    std::atomic<float> stateWeight{0.0f};   // the damping in force
    std::atomic<float> inputWeight{1.0f};   // 1 - stateWeight
    float* buffer = nullptr;
    int32_t length = 0;
    int32_t position = 0;
};

struct AllpassFilter {
    float feedback = 0.0f;
    float* buffer = nullptr;
    int32_t length = 0;
    int32_t position = 0;
};

class ReverbEngine {
public:
    static constexpr int kCombs = 8;     // per channel
    static constexpr int kAllpasses = 4; // per channel
    static constexpr int32_t kStereoSpread = 23; // right line = left line + this
    static constexpr int32_t kCombLengths[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int32_t kAllpassLengths[kAllpasses] = {556, 441, 341, 225};

    static constexpr float kFixedInputGain = 0.015f;
    static constexpr float kFrozenInputGain = 0.0f;
    static constexpr float kWetScale = 3.0f;
    static constexpr float kDryScale = 2.0f;
    static constexpr float kDampingScale = 0.4f;
    static constexpr float kRoomScale = 0.28f;
    static constexpr float kRoomOffset = 0.7f;
    static constexpr float kFreezeThreshold = 0.5f;
    static constexpr float kAllpassFeedback = 0.5f;

    // What recompute left in force, read together for displays and checks.
    struct Settings {
        float inputGain, roomSize, loopFeedback, damping, loopDamping;
        float wet, wetDirect, wetCross, dry, width, freezeMode;
    };

    // How many frames and filters a vector holds: four (SSE2, every target) or
    // eight (AVX, where the processor has it). Both give the same bits.
    enum class Lanes { kSse, kAvx };
    static Lanes widestLanes();

    explicit ReverbEngine(Lanes lanes = widestLanes());
    ReverbEngine(const ReverbEngine&) = delete; // the filters point into this object
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // Each takes a normalised 0 ... 1 value; nothing is clamped.
    void setRoomSize(float value);
    void setDamping(float value);
    void setWet(float value);
    void setDry(float value);
    void setWidth(float value);
    void setFreezeMode(float value);

    float freezeState() const; // 1 when frozen, else 0
    Settings settings() const;

    // Silences the network before the next block, except while frozen. The audio
    // thread does it, so a host that stops the stream while a block runs clears
    // nothing under it.
    void clearBuffers();

    // `stride` is the distance between successive frames in all four buffers.
    // Each output may be its channel's input buffer or a separate one.
    void renderReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, int32_t stride);
    void renderAccumulating(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                            int32_t frames, int32_t stride);

private:
    // Frames per pass through the network; each line runs on into a guard of as
    // many cells, so a pass goes straight along it across its wrap.
    static constexpr int32_t kChunk = 128;
    static constexpr int32_t kLineStorage = stereoLineLength(kCombLengths, kCombs, kStereoSpread, kChunk) +
                                            stereoLineLength(kAllpassLengths, kAllpasses, kStereoSpread, kChunk);

    void recompute();
    void silence();
    template <bool accumulate, bool unitStride>
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames,
                int32_t stride);
    struct CombCoefficients;
    void runCombs(const float* x, float* accLeft, float* accRight, int32_t frames, const CombCoefficients& c);
    static void runCombsAvx(float* const* cells, float* states, const float* x, float* accLeft, float* accRight,
                            int32_t frames, const CombCoefficients& c);

    const Lanes lanes_;
    std::atomic<float> inputGain_{0.0f};
    std::atomic<float> roomSize_{0.0f};
    std::atomic<float> loopFeedback_{0.0f};
    std::atomic<float> damping_{0.0f};
    std::atomic<float> loopDamping_{0.0f};
    std::atomic<float> wet_{0.0f};
    std::atomic<float> wetDirect_{0.0f};
    std::atomic<float> wetCross_{0.0f};
    std::atomic<float> dry_{0.0f};
    std::atomic<float> width_{0.0f};
    std::atomic<float> freezeMode_{0.0f};
    std::atomic<bool> clearPending_{false};
    CombFilter combsLeft_[kCombs];
    CombFilter combsRight_[kCombs];
    AllpassFilter allpassLeft_[kAllpasses];
    AllpassFilter allpassRight_[kAllpasses];
    // All 24 lines back to back, each with its guard: comb 1 left, comb 1 right, ... allpass 4 right.
    float lines_[kLineStorage];
};
