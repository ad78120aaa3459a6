/*
 * Keeps one malloc block and its byte count in step, so that size_ is zero whenever data_ is null.
 */
#include "ByteBuffer.h"

#include <cstdlib>
#include <cstring>

ByteBuffer::ByteBuffer(uint32_t size)
{
    if (size == 0)
        return;
    data_ = std::malloc(size);
    if (data_)
        size_ = size;
}

ByteBuffer::~ByteBuffer()
{
    std::free(data_);
}

void ByteBuffer::resize(uint32_t n)
{
    if (n == size_)
        return;
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        return;
    }
    if (void* grown = std::realloc(data_, n)) {
        data_ = grown;
        size_ = n;
        return;
    }
    // A failed realloc leaves the old block valid, so its prefix can still be copied. The old
    // block is freed even if this second attempt fails, which leaves the buffer empty.
    void* fresh = std::malloc(n);
    if (fresh && data_)
        std::memcpy(fresh, data_, n < size_ ? n : size_);
    std::free(data_);
    data_ = fresh;
    size_ = fresh ? n : 0;
}

void ByteBuffer::fill(uint8_t byte)
{
    if (data_)
        std::memset(data_, byte, size_);
}

void ByteBuffer::swap(ByteBuffer& other)
{
    void* data = data_;
    uint32_t size = size_;
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = data;
    other.size_ = size;
}
