// Collections of object pointers. With the owns-items flag set, a collection
// releases every element it drops (remove, removeEqual, removeAll, shrinking,
// destruction). Searches run from the first element to the last; null
// elements may be stored and never match a search.
#pragma once

#include <cstdint>

#include "BaseObject.h"

// current() is the element at the position, or null beyond either end.
// Iterators made by newIterator / newReverseIterator are deleted by the caller;
// the concrete ones below can also live on the stack (no allocation).
// Do not change a list while iterating it.
class ObjectIterator {
public:
    virtual void advance() = 0;
    virtual BaseObject* current() const = 0;
    virtual BaseObject* next()
    {
        advance();
        return current();
    }
    virtual ~ObjectIterator() = default;
};

class ObjectCollection {
public:
    virtual int32_t count() const { return count_; }
    virtual bool isEmpty() const { return count_ == 0; }
    // Returns the new count. Should storage fail, the element is not added (and is released when owned).
    virtual int32_t add(BaseObject* element) = 0;
    // Pointer identity.
    virtual bool remove(BaseObject* element) = 0;
    virtual bool removeEqual(const BaseObject* other) = 0;
    virtual void removeAll() = 0;
    virtual bool contains(const BaseObject* element) const = 0;
    virtual BaseObject* findEqual(const BaseObject* other) const = 0;
    // Null when the iterator cannot be allocated.
    virtual ObjectIterator* newIterator() const = 0;
    virtual ~ObjectCollection() = default;

    bool ownsItems() const { return ownsItems_; }
    void setOwnsItems(bool owns) { ownsItems_ = owns; }

protected:
    ObjectCollection() = default;
    ObjectCollection(const ObjectCollection&) = delete;
    ObjectCollection& operator=(const ObjectCollection&) = delete;
    void drop(BaseObject* element)
    {
        if (ownsItems_ && element)
            element->release();
    }
    static bool matches(const BaseObject* element, const BaseObject* other)
    {
        return element && other && element->isEqual(other);
    }

    bool ownsItems_ = false;
    int32_t count_ = 0;
};

class ObjectArray : public ObjectCollection {
public:
    explicit ObjectArray(int32_t initialCapacity = 0, int32_t growthStep = 10);
    ~ObjectArray() override;

    int32_t add(BaseObject* element) override;
    bool remove(BaseObject* element) override;
    bool removeEqual(const BaseObject* other) override;
    void removeAll() override;
    bool contains(const BaseObject* element) const override;
    BaseObject* findEqual(const BaseObject* other) const override;
    ObjectIterator* newIterator() const override;

    // 0 empties the array and frees its storage; a smaller capacity drops the elements beyond it.
    // False (and nothing changed) when the new storage cannot be allocated.
    bool setCapacity(int32_t n);
    int32_t capacity() const { return capacity_; }
    int32_t growthStep() const { return growthStep_; }
    // Drops element i and closes the gap; an index outside the array does nothing.
    void removeAt(int32_t index);
    // Null outside the array.
    BaseObject* at(int32_t index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }

private:
    BaseObject** items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t growthStep_;
};

class ArrayIterator : public ObjectIterator {
public:
    explicit ArrayIterator(const ObjectArray& array) : array_(array) {}
    void advance() override
    {
        if (index_ < array_.count())
            ++index_;
    }
    BaseObject* current() const override { return array_.at(index_); }

private:
    const ObjectArray& array_;
    int32_t index_ = 0;
};

class ObjectList : public ObjectCollection {
public:
    struct Node {
        Node* next;
        BaseObject* element;
    };

    ObjectList() = default;
    ~ObjectList() override;

    int32_t add(BaseObject* element) override;
    bool remove(BaseObject* element) override;
    bool removeEqual(const BaseObject* other) override;
    void removeAll() override;
    bool contains(const BaseObject* element) const override;
    BaseObject* findEqual(const BaseObject* other) const override;
    ObjectIterator* newIterator() const override;
    virtual ObjectIterator* newReverseIterator() const;

    // Unlinks the first element and hands it to the caller without releasing it; null when empty.
    BaseObject* removeFirst();
    const Node* head() const { return head_; }
    const Node* tail() const { return tail_; }

private:
    // Unlinks node (whose predecessor is previous, null for the head) and drops its element.
    void unlink(Node* previous, Node* node);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

class ListIterator : public ObjectIterator {
public:
    explicit ListIterator(const ObjectList& list) : node_(list.head()) {}
    void advance() override
    {
        if (node_)
            node_ = node_->next;
    }
    BaseObject* current() const override { return node_ ? node_->element : nullptr; }

private:
    const ObjectList::Node* node_;
};

// Starts on the last element; each step finds the predecessor by walking from the head.
class ReverseListIterator : public ObjectIterator {
public:
    explicit ReverseListIterator(const ObjectList& list) : list_(list), node_(list.tail()) {}
    void advance() override;
    BaseObject* current() const override { return node_ ? node_->element : nullptr; }

private:
    const ObjectList& list_;
    const ObjectList::Node* node_;
};
