/*
 * Stores object pointers in a growing array or a singly linked list and supplies the iterators
 * that walk them. Searches compare by identity or by isEqual, and a removal hands its first match
 * to one routine per container, removeAt or unlink. Both take the element out of the structure
 * before drop() may release it, so a destructor that looks at the collection finds it consistent.
 */
#include "Collections.h"

#include <cstdlib>
#include <cstring>
#include <new>

// --- ObjectArray

ObjectArray::ObjectArray(int32_t initialCapacity, int32_t growthStep)
    : growthStep_(growthStep > 0 ? growthStep : 1)
{
    // If this allocation fails, capacity_ stays 0 and the first add() tries again.
    if (initialCapacity > 0)
        setCapacity(initialCapacity);
}

ObjectArray::~ObjectArray()
{
    removeAll();
    std::free(items_);
}

bool ObjectArray::setCapacity(int32_t n)
{
    if (n < 0)
        return false;
    if (n == 0) {
        removeAll();
        std::free(items_);
        items_ = nullptr;
        capacity_ = 0;
        return true;
    }
    // The new block is obtained before anything changes, so a failure leaves elements and capacity
    // as they were. Shrinking 8 elements to n = 5 then drops numbers 7, 6 and 5, in that order.
    BaseObject** items = static_cast<BaseObject**>(std::malloc((size_t)n * sizeof(BaseObject*)));
    if (!items)
        return false;
    while (count_ > n)
        drop(items_[--count_]);
    // Skipped when empty, because items_ may still be null and memcpy must not be given a null
    // source.
    if (count_)
        std::memcpy(items, items_, (size_t)count_ * sizeof(BaseObject*));
    std::free(items_);
    items_ = items;
    capacity_ = n;
    return true;
}

int32_t ObjectArray::add(BaseObject* element)
{
    // A full array grows by growthStep_: with a step of 10, capacity goes 0, 10, 20. Subtracting
    // from INT32_MAX tests the sum without overflowing it. The unchanged count returned on failure
    // is how callers notice it.
    if (count_ == capacity_ && (capacity_ > INT32_MAX - growthStep_ || !setCapacity(capacity_ + growthStep_))) {
        drop(element);
        return count_;
    }
    items_[count_++] = element;
    return count_;
}

void ObjectArray::removeAt(int32_t index)
{
    if (index < 0 || index >= count_)
        return;
    BaseObject* element = items_[index];
    // With count_ 5 and index 1, three pointers move down one place; for the last element the
    // length is zero.
    std::memmove(items_ + index, items_ + index + 1, (size_t)(count_ - index - 1) * sizeof(BaseObject*));
    --count_;
    drop(element);
}

bool ObjectArray::remove(BaseObject* element)
{
    if (!element)
        return false;
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == element) {
            removeAt(i);
            return true;
        }
    return false;
}

bool ObjectArray::removeEqual(const BaseObject* other)
{
    for (int32_t i = 0; i < count_; ++i)
        if (matches(items_[i], other)) {
            removeAt(i);
            return true;
        }
    return false;
}

void ObjectArray::removeAll()
{
    // Count first: a released element may look at its owner.
    while (count_ > 0)
        drop(items_[--count_]);
}

bool ObjectArray::contains(const BaseObject* element) const
{
    if (!element)
        return false;
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == element)
            return true;
    return false;
}

BaseObject* ObjectArray::findEqual(const BaseObject* other) const
{
    for (int32_t i = 0; i < count_; ++i)
        if (matches(items_[i], other))
            return items_[i];
    return nullptr;
}

ObjectIterator* ObjectArray::newIterator() const
{
    return new (std::nothrow) ArrayIterator(*this);
}

// --- ObjectList

ObjectList::~ObjectList()
{
    removeAll();
}

int32_t ObjectList::add(BaseObject* element)
{
    Node* node = new (std::nothrow) Node{nullptr, element};
    if (!node) {
        drop(element);
        return count_;
    }
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    return ++count_;
}

void ObjectList::unlink(Node* previous, Node* node)
{
    (previous ? previous->next : head_) = node->next;
    // Removing the last node moves the tail back to its predecessor, or to null if it was the only
    // node.
    if (tail_ == node)
        tail_ = previous;
    --count_;
    BaseObject* element = node->element;
    delete node;
    drop(element);
}

bool ObjectList::remove(BaseObject* element)
{
    if (!element)
        return false;
    for (Node *previous = nullptr, *node = head_; node; previous = node, node = node->next)
        if (node->element == element) {
            unlink(previous, node);
            return true;
        }
    return false;
}

bool ObjectList::removeEqual(const BaseObject* other)
{
    for (Node *previous = nullptr, *node = head_; node; previous = node, node = node->next)
        if (matches(node->element, other)) {
            unlink(previous, node);
            return true;
        }
    return false;
}

void ObjectList::removeAll()
{
    while (head_)
        unlink(nullptr, head_);
}

bool ObjectList::contains(const BaseObject* element) const
{
    if (!element)
        return false;
    for (const Node* node = head_; node; node = node->next)
        if (node->element == element)
            return true;
    return false;
}

BaseObject* ObjectList::findEqual(const BaseObject* other) const
{
    for (const Node* node = head_; node; node = node->next)
        if (matches(node->element, other))
            return node->element;
    return nullptr;
}

BaseObject* ObjectList::removeFirst()
{
    Node* node = head_;
    if (!node)
        return nullptr;
    // tail_ must be cleared along with the last node, or the next add() would link through a
    // deleted one.
    head_ = node->next;
    if (!head_)
        tail_ = nullptr;
    --count_;
    BaseObject* element = node->element;
    delete node;
    return element;
}

ObjectIterator* ObjectList::newIterator() const
{
    return new (std::nothrow) ListIterator(*this);
}

ObjectIterator* ObjectList::newReverseIterator() const
{
    return new (std::nothrow) ReverseListIterator(*this);
}

void ReverseListIterator::advance()
{
    if (!node_)
        return;
    // In a list A, B, C with node_ at C, the walk stops with previous at B. At A the loop body
    // never runs, so previous stays null and the iteration ends.
    const ObjectList::Node* previous = nullptr;
    for (const ObjectList::Node* n = list_.head(); n && n != node_; n = n->next)
        previous = n;
    node_ = previous;
}
