/*
 * Keeps a heap string whose characters, terminator and length change together. Every change of
 * storage goes through resize, which reallocates to the exact length plus one or frees the block
 * at zero; assign and format build on it and add the terminator that resize leaves out. A failed
 * allocation leaves the old block and length in place.
 */
#include "TextString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TextString::assign(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n > INT32_MAX - 1)
        return false;
    // Part of this string's own characters (never longer than them): move them to the
    // front before the storage shrinks under them.
    if (data_ && text >= data_ && text <= data_ + length_) {
        std::memmove(data_, text, n);
        data_[n] = 0;
        if ((int32_t)n != length_ && !resize((int32_t)n))
            length_ = (int32_t)n; // the larger block stays in use
        return true;
    }
    if ((int32_t)n != length_ && !resize((int32_t)n))
        return false;
    if (n > 0) {
        std::memcpy(data_, text, n);
        data_[n] = 0;
    }
    return true;
}

bool TextString::assign(const TextString& other)
{
    return assign(other.data_);
}

bool TextString::resize(int32_t n)
{
    if (n < 0)
        return false;
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        length_ = 0;
        return true;
    }
    char* grown = static_cast<char*>(std::realloc(data_, (size_t)n + 1));
    if (!grown)
        return false;
    data_ = grown;
    length_ = n;
    return true;
}

bool TextString::format(const char* fmt, ...)
{
    if (!fmt)
        return assign("");
    char scratch[1024];
    va_list arguments;
    va_start(arguments, fmt);
    const int written = std::vsnprintf(scratch, sizeof scratch, fmt, arguments);
    va_end(arguments);
    if (written < 0)
        scratch[0] = 0;
    // The text is complete in scratch before the old characters go, so arguments may point into
    // this string. A failed conversion stores the empty string.
    return assign(scratch);
}

bool TextString::equals(const char* other) const
{
    return other && std::strcmp(text(), other) == 0;
}
