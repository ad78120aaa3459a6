// Objects, strings, the byte buffer and both collections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Probes.h"
#include "framework/ByteBuffer.h"
#include "framework/Collections.h"
#include "framework/TextString.h"

using probes::destroyed;
using probes::log;

namespace {

// Takes over the iterator and deletes it on return. An iterator already stands on its first
// element, so current() comes before next(), and null ends the walk. The cast holds only for
// collections filled with probes::Plain.
std::vector<std::string> walk(ObjectIterator* iterator)
{
    std::unique_ptr<ObjectIterator> owner(iterator);
    std::vector<std::string> names;
    for (BaseObject* e = iterator->current(); e; e = iterator->next())
        names.push_back(static_cast<probes::Plain*>(e)->name);
    return names;
}

// Clears the shared log before each test, so counts of destroyed objects start from zero.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { log().clear(); }
};

} // namespace

TEST_F(ObjectsTest, PlainObjectsDieAtReleaseCountedOnesAtTheLast)
{
    (new probes::Plain("plain"))->release();
    EXPECT_EQ(destroyed("plain"), 1);

    // A counted object starts with one reference, its creator's. Retain and release balance out
    // here, and only the release after them destroys it.
    auto* counted = new probes::Counted("counted");
    EXPECT_EQ(counted->referenceCount(), 1);
    counted->retain();
    counted->release();
    EXPECT_EQ(destroyed("counted"), 0);
    EXPECT_EQ(counted->referenceCount(), 1);
    counted->release();
    EXPECT_EQ(destroyed("counted"), 1);

    auto* a = new probes::Counted("a");
    auto* b = new probes::Counted("b");
    // Without an override, equality is identity: two separate objects are unequal, and nothing
    // equals null.
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(nullptr));
    a->release();
    b->release();
}

TEST_F(ObjectsTest, TextStringStorage)
{
    TextString s("abc");
    EXPECT_STREQ(s.text(), "abc");
    EXPECT_EQ(s.length(), 3);
    const char* storage = s.data();
    EXPECT_TRUE(s.assign("xyz")); // same length: same storage, new characters
    EXPECT_EQ(s.data(), storage);
    EXPECT_STREQ(s.text(), "xyz");

    // Length zero frees the block: data() turns null while text() still reads as "". A null text
    // has the same effect.
    EXPECT_TRUE(s.assign(""));
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_STREQ(s.text(), "");
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.assign((const char*)nullptr));
    EXPECT_STREQ(s.text(), "");

    TextString other("longer text");
    EXPECT_TRUE(s.assign(other));
    EXPECT_STREQ(s.text(), "longer text");
    // Skips the seven characters of "longer " and assigns the rest. The source lies inside the
    // block that is about to shrink, so the characters must move to the front before the
    // reallocation.
    EXPECT_TRUE(s.assign(s.text() + 7)); // a tail of its own characters
    EXPECT_STREQ(s.text(), "text");
    EXPECT_TRUE(s.assign(s));
    EXPECT_STREQ(s.text(), "text");

    EXPECT_TRUE(s.equals("text"));
    EXPECT_FALSE(s.equals("Text"));
    EXPECT_FALSE(s.equals(nullptr));
    // A negative length is refused before the storage is touched, so the old text is still there.
    EXPECT_FALSE(s.resize(-1));
    EXPECT_STREQ(s.text(), "text");
}

TEST_F(ObjectsTest, TextStringFormatIsBounded)
{
    TextString s;
    EXPECT_TRUE(s.format("%d-%.2f", 7, 0.5));
    EXPECT_STREQ(s.text(), "7-0.50");
    std::string huge(5000, 'x');
    EXPECT_TRUE(s.format("%s", huge.c_str()));
    // The 1024-byte scratch buffer leaves room for 1023 characters and the terminator.
    EXPECT_EQ(s.length(), 1023);
}

TEST_F(ObjectsTest, ByteBufferKeepsItsPrefixAcrossResizes)
{
    ByteBuffer empty(0);
    EXPECT_EQ(empty.data(), nullptr);
    empty.fill(7); // nothing to fill, nothing to crash

    ByteBuffer buffer(4);
    ASSERT_NE(buffer.data(), nullptr);
    buffer.fill(0xab);
    // Growing from 4 to 4096 bytes may move the block, but the first four bytes have to come
    // along. Only those are checked, since nothing has been written to the rest.
    buffer.resize(4096);
    ASSERT_EQ(buffer.size(), 4096u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.as<uint8_t>()[i], 0xab);
    buffer.resize(2);
    EXPECT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer.as<uint8_t>()[1], 0xab);
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);

    ByteBuffer a(8), b(16);
    // Remembers the address to show that swap exchanges the blocks themselves and copies no bytes.
    const void* blockOfB = b.data();
    a.swap(b);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.data(), blockOfB);
    EXPECT_EQ(b.size(), 8u);
}

TEST_F(ObjectsTest, ArrayGrowsByItsStep)
{
    ObjectArray array(0, 10);
    EXPECT_EQ(array.capacity(), 0);
    // The items stay owned here, because the array does not own its elements unless told to.
    std::vector<std::unique_ptr<probes::Plain>> items;
    for (int i = 0; i < 11; ++i) {
        items.emplace_back(new probes::Plain(std::to_string(i)));
        EXPECT_EQ(array.add(items.back().get()), i + 1);
        // The first add takes the capacity from 0 to 10, which lasts through the tenth item (i =
        // 9); the eleventh needs another step, to 20.
        EXPECT_EQ(array.capacity(), i < 10 ? 10 : 20);
    }
    EXPECT_EQ(array.at(10), items[10].get());
    EXPECT_EQ(array.at(11), nullptr);
    EXPECT_EQ(array.at(-1), nullptr);
    array.removeAll(); // not owning: nothing released
    EXPECT_TRUE(array.isEmpty());
    EXPECT_TRUE(log().empty());
}

// The same removal cases on both kinds of owning collection.
template <class Collection>
class OwningCollectionTest : public ObjectsTest {
protected:
    // This override replaces the one of the base fixture, so the log is cleared by calling it
    // explicitly. Each new element then hands its only reference to the collection.
    void SetUp() override
    {
        ObjectsTest::SetUp();
        collection.setOwnsItems(true);
        for (const char* name : {"a", "b", "c"})
            collection.add(new probes::Plain(name));
    }
    // Returns the first element with that name, or null. The pointer is borrowed: the collection
    // still owns the element.
    BaseObject* find(const char* name)
    {
        std::unique_ptr<ObjectIterator> it(collection.newIterator());
        for (BaseObject* e = it->current(); e; e = it->next())
            if (static_cast<probes::Plain*>(e)->name == name)
                return e;
        return nullptr;
    }
    Collection collection;
};

using CollectionKinds = ::testing::Types<ObjectArray, ObjectList>;
TYPED_TEST_SUITE(OwningCollectionTest, CollectionKinds);

TYPED_TEST(OwningCollectionTest, RemoveReleasesExactlyTheRemovedElement)
{
    // The fixture is a template here, so its members are found only through this->.
    BaseObject* c = this->find("c");
    EXPECT_TRUE(this->collection.remove(c));
    EXPECT_EQ(log(), std::vector<std::string>{"c"});
    EXPECT_EQ(walk(this->collection.newIterator()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(this->collection.remove(nullptr));
    // Lives on the stack and was never added, so an owning collection must answer false and must
    // not release it.
    probes::Plain stranger("stranger");
    EXPECT_FALSE(this->collection.remove(&stranger));
    EXPECT_FALSE(this->collection.contains(&stranger));
    EXPECT_EQ(this->collection.count(), 2);

    // After removing the last element, appending still works.
    this->collection.add(new probes::Plain("d"));
    EXPECT_EQ(walk(this->collection.newIterator()), (std::vector<std::string>{"a", "b", "d"}));
}

TYPED_TEST(OwningCollectionTest, EqualityFindsTheFirstMatch)
{
    BaseObject* b = this->find("b");
    // Equal to the first "b" by name but a separate object, which lets the test tell the first
    // match from the second.
    auto* secondB = new probes::Plain("b");
    this->collection.add(secondB);
    probes::Plain key("b");
    EXPECT_FALSE(this->collection.contains(&key)); // identity, not equality
    EXPECT_EQ(this->collection.findEqual(&key), b);
    EXPECT_EQ(this->collection.findEqual(nullptr), nullptr);
    EXPECT_FALSE(this->collection.removeEqual(nullptr));
    EXPECT_TRUE(this->collection.removeEqual(&key));
    EXPECT_EQ(this->collection.findEqual(&key), secondB);
    // Just one of the two went. The key carries the same name but lives until the test ends, so it
    // is not in the log yet.
    EXPECT_EQ(destroyed("b"), 1);
    probes::Plain absent("zzz");
    EXPECT_FALSE(this->collection.removeEqual(&absent));
    EXPECT_EQ(walk(this->collection.newIterator()), (std::vector<std::string>{"a", "c", "b"}));
}

TYPED_TEST(OwningCollectionTest, RemoveAllReleasesEachOnceAndTheCollectionIsReusable)
{
    this->collection.removeAll();
    EXPECT_TRUE(this->collection.isEmpty());
    EXPECT_EQ(destroyed("a") + destroyed("b") + destroyed("c"), 3);
    // Together with the sum above this rules out that an element was released twice or that
    // anything else was destroyed.
    EXPECT_EQ(log().size(), 3u);
    this->collection.add(new probes::Plain("e"));
    EXPECT_EQ(walk(this->collection.newIterator()), std::vector<std::string>{"e"});
}

TYPED_TEST(OwningCollectionTest, DestructionReleasesTheRest)
{
    {
        // The collection ends with this inner scope, so the log can be checked while the test is
        // still running.
        TypeParam other;
        other.setOwnsItems(true);
        other.add(new probes::Plain("x"));
        other.add(new probes::Plain("y"));
    }
    EXPECT_EQ(destroyed("x"), 1);
    EXPECT_EQ(destroyed("y"), 1);
}

TEST_F(ObjectsTest, ArrayCapacityAndIndexedRemoval)
{
    ObjectArray array(0, 10);
    array.setOwnsItems(true);
    for (const char* name : {"a", "b", "c", "d"})
        array.add(new probes::Plain(name));
    // Removes "b" and leaves three elements. The next two calls name indexes outside 0 to 2 and
    // must change nothing.
    array.removeAt(1);
    array.removeAt(4);
    array.removeAt(-1);
    EXPECT_EQ(walk(array.newIterator()), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(array.setCapacity(2)); // drops d
    EXPECT_EQ(array.capacity(), 2);
    EXPECT_EQ(walk(array.newIterator()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(log(), (std::vector<std::string>{"b", "d"}));
    // The array holds two of two, so adding grows it by the step given at construction: 2 + 10 =
    // 12.
    array.add(new probes::Plain("f")); // full: grows by the step
    EXPECT_EQ(array.capacity(), 12);
    EXPECT_TRUE(array.setCapacity(0));
    EXPECT_EQ(array.count(), 0);
    // "b" and "d" were logged before; capacity 0 releases "a", "c" and "f" as well, which makes
    // five.
    EXPECT_EQ(log().size(), 5u);
}

TEST_F(ObjectsTest, ListIteratorsBothWaysAndRemoveFirst)
{
    ObjectList list;
    list.setOwnsItems(true);
    for (const char* name : {"a", "b", "c"})
        list.add(new probes::Plain(name));
    EXPECT_EQ(walk(list.newIterator()), (std::vector<std::string>{"a", "b", "c"}));

    std::unique_ptr<ObjectIterator> reverse(list.newReverseIterator());
    std::vector<std::string> seen;
    for (BaseObject* e = reverse->current(); e; e = reverse->next())
        seen.push_back(static_cast<probes::Plain*>(e)->name);
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(reverse->next(), nullptr); // stays beyond the start

    // The reference passes to the caller even though the list owns its items, so the test has to
    // release what it gets.
    BaseObject* first = list.removeFirst(); // handed out, not released
    EXPECT_EQ(static_cast<probes::Plain*>(first)->name, "a");
    EXPECT_TRUE(log().empty());
    first->release();
    list.removeFirst()->release();
    list.removeFirst()->release();
    EXPECT_EQ(list.removeFirst(), nullptr);
    // The list was emptied from the front. Appending and then walking backwards shows that both of
    // its ends start afresh.
    list.add(new probes::Plain("d"));
    EXPECT_EQ(walk(list.newReverseIterator()), std::vector<std::string>{"d"});

    ObjectList empty;
    // On an empty list current() is null at once, in both directions.
    EXPECT_EQ(walk(empty.newIterator()).size(), 0u);
    EXPECT_EQ(walk(empty.newReverseIterator()).size(), 0u);
}
