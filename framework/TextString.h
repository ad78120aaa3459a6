// A heap string that is empty without storage. Allocation failure leaves the
// string as it was and is reported by the return value.
#pragma once

#include <cstdint>

class TextString {
public:
    TextString() = default;
    explicit TextString(const char* text) { assign(text); }
    ~TextString() { resize(0); }
    TextString(const TextString&) = delete;
    TextString& operator=(const TextString&) = delete;

    bool assign(const char* text);
    bool assign(const TextString& other);
    // Storage for n characters and the terminator; writes no terminator. n = 0 frees it.
    bool resize(int32_t n);
    // printf rules through a 1024-byte scratch buffer (longer results are cut).
    bool format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Never null: an empty string reads as "".
    const char* text() const { return data_ ? data_ : ""; }
    const char* data() const { return data_; }
    int32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    // Exact, case-sensitive comparison; a null text equals nothing.
    bool equals(const char* other) const;

private:
    char* data_ = nullptr;
    int32_t length_ = 0;
};
