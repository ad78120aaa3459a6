// A block of raw memory. Allocation failure leaves the buffer empty.
#pragma once

#include <cstdint>

#include "BaseObject.h"

class ByteBuffer : public BaseObject {
public:
    explicit ByteBuffer(uint32_t size = 0);
    ~ByteBuffer() override;

    // Keeps the common prefix of the contents; the buffer is empty if no block of n bytes can be had.
    void resize(uint32_t n);
    void fill(uint8_t byte);
    // Exchanges the blocks: lets a caller allocate a replacement first and switch only on success.
    void swap(ByteBuffer& other);

    void* data() { return data_; }
    const void* data() const { return data_; }
    uint32_t size() const { return size_; }
    template <class T>
    T* as() { return static_cast<T*>(data_); }
    template <class T>
    const T* as() const { return static_cast<const T*>(data_); }

private:
    void* data_ = nullptr;
    uint32_t size_ = 0;
};
