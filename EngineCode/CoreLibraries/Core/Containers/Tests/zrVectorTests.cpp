#include "EngineCode/CoreLibraries/Core/Containers/zrVector.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinSearchMap.h"
#include "EngineCode/CoreLibraries/Core/Containers/zrIterator.h"
#include "EngineCode/CoreLibraries/Core/Containers/zrPODVector.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr const char* k_VectorFile = "EngineCode/CoreLibraries/Core/Containers/zrVector";
constexpr const char* k_PODFile = "EngineCode/CoreLibraries/Core/Containers/zrPODVector";
constexpr const char* k_IteratorFile = "EngineCode/CoreLibraries/Core/Containers/zrIterator";

// Counts live objects, so a test sees every element that was leaked or destroyed twice.
struct Tracked
{
    static inline int s_Live = 0;
    Tracked(int v = 0) : value(v) { ++s_Live; }
    Tracked(const Tracked& o) : value(o.value) { ++s_Live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --s_Live; }
    bool operator==(const Tracked& o) const { return value == o.value; }
    int value;
};

// A vector whose storage requests can be refused, standing in for an exhausted memory manager.
template <typename Vector> struct Refusing : Vector
{
    using T = typename Vector::value_type;
    bool Reallocate(uint32_t capacity, T** old) override
    {
        ++m_Requests;
        return m_Refuse ? false : Vector::Reallocate(capacity, old);
    }
    bool m_Refuse = false;
    int m_Requests = 0;
};

template <typename V> std::vector<int> Values(const V& v)
{
    std::vector<int> out;
    for (uint32_t i = 0; i < v.Size(); ++i)
    {
        if constexpr (std::is_same_v<typename V::value_type, Tracked>)
            out.push_back(v.m_pData[i].value);
        else
            out.push_back(v.m_pData[i]);
    }
    return out;
}

template <typename V> void Fill(V& v, const std::vector<int>& values)
{
    for (int value : values)
        ASSERT_TRUE(v.PushBack(typename V::value_type(value)));
}

// Both element strategies must give the same observable results.
template <typename V> class VectorKinds : public ::testing::Test
{
protected:
    // Relative: a misuse elsewhere may have made the scratch element, which lives for ever.
    void SetUp() override { m_LiveBefore = Tracked::s_Live; }
    void TearDown() override { EXPECT_EQ(Tracked::s_Live, m_LiveBefore) << "an element was leaked or destroyed twice"; }
    int m_LiveBefore = 0;
};
using Kinds = ::testing::Types<zrVector_x<Tracked, 4>, zrPODVector_x<int32_t, 4>, zrVector_x<int64_t, 8>>;
TYPED_TEST_SUITE(VectorKinds, Kinds);

TYPED_TEST(VectorKinds, GrowthDoublesOrTakesWhatIsNeeded)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> insertCounts; // each an Insert at End of that many elements
        std::vector<uint32_t> capacities;   // capacity after each insert
    };
    const std::vector<Case> cases = {
        {"appending one at a time doubles", {1, 1, 1, 1, 1}, {1, 2, 4, 4, 8}},
        {"a first insert of three then one", {3, 1}, {3, 6}},
        {"needing more than double takes the need", {2, 5, 1}, {2, 7, 14}},
        {"a fitting insert keeps the block", {4, 1, 2, 1}, {4, 8, 8, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeParam v;
        EXPECT_EQ(v.m_pData, nullptr);
        uint32_t expectedSize = 0;
        for (size_t i = 0; i < c.insertCounts.size(); ++i)
        {
            auto it = v.Insert(v.End(), c.insertCounts[i], typename TypeParam::value_type(int(i)));
            expectedSize += c.insertCounts[i];
            EXPECT_EQ(it.m_pData, v.m_pData + expectedSize - c.insertCounts[i]);
            EXPECT_EQ(v.Size(), expectedSize);
            EXPECT_EQ(v.Capacity(), c.capacities[i]) << "after insert " << i;
        }
    }
}

TYPED_TEST(VectorKinds, InsertPlacesCopiesBeforeThePosition)
{
    struct Case
    {
        std::vector<int> initial;
        uint32_t reserve; // capacity made before filling: decides in place or grown
        uint32_t where;
        uint32_t count;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, 2, {9, 9}},
        {{1, 2, 3}, 0, 0, 1, {9, 1, 2, 3}},
        {{1, 2, 3}, 0, 1, 2, {1, 9, 9, 2, 3}},
        {{1, 2, 3}, 0, 3, 1, {1, 2, 3, 9}},
        {{1, 2, 3}, 8, 0, 2, {9, 9, 1, 2, 3}},
        {{1, 2, 3}, 8, 2, 3, {1, 2, 9, 9, 9, 3}},
        {{1, 2, 3, 4}, 4, 2, 1, {1, 2, 9, 3, 4}},
    };
    for (const Case& c : cases)
    {
        TypeParam v(c.reserve);
        Fill(v, c.initial);
        const bool inPlace = v.Size() + c.count <= v.Capacity();
        const auto* blockBefore = v.m_pData;
        auto it =
            v.Insert(typename TypeParam::iterator(v.m_pData + c.where), c.count, typename TypeParam::value_type(9));
        EXPECT_EQ(Values(v), c.expected) << "where " << c.where << " count " << c.count;
        EXPECT_EQ(it.m_pData, v.m_pData + c.where);
        if (inPlace)
        {
            EXPECT_EQ(v.m_pData, blockBefore);
        }
    }
}

TYPED_TEST(VectorKinds, InsertingAnElementOfTheVectorItselfCopiesItFirst)
{
    for (uint32_t reserve : {0u, 16u}) // grown and in place
    {
        TypeParam v(reserve);
        Fill(v, {1, 2, 3});
        v.Insert(v.Begin(), 3, v.m_pData[2]);
        EXPECT_EQ(Values(v), (std::vector<int>{3, 3, 3, 1, 2, 3})) << "reserve " << reserve;
    }
}

TYPED_TEST(VectorKinds, RangeInsertCopiesTheRange)
{
    TypeParam source;
    Fill(source, {7, 8, 9});
    const TypeParam& constSource = source;

    TypeParam v;
    Fill(v, {1, 2});
    auto it = v.Insert(v.Begin() + 1, constSource.Begin(), constSource.End());
    EXPECT_EQ(Values(v), (std::vector<int>{1, 7, 8, 9, 2}));
    EXPECT_EQ(it.m_pData, v.m_pData + 1);
    EXPECT_EQ(Values(source), (std::vector<int>{7, 8, 9}));

    // An empty or reversed range inserts nothing and answers End.
    EXPECT_EQ(v.Insert(v.Begin(), constSource.Begin(), constSource.Begin()), v.End());
    EXPECT_EQ(v.Insert(v.Begin(), constSource.End(), constSource.Begin()), v.End());
    EXPECT_EQ(v.Size(), 5u);
}

TYPED_TEST(VectorKinds, EraseShiftsTheTailDown)
{
    struct Case
    {
        uint32_t where;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {{0, {2, 3, 4}}, {1, {1, 3, 4}}, {3, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        TypeParam v;
        Fill(v, {1, 2, 3, 4});
        const uint32_t capacity = v.Capacity();
        v.Erase(typename TypeParam::iterator(v.m_pData + c.where));
        EXPECT_EQ(Values(v), c.expected) << "erase at " << c.where;
        EXPECT_EQ(v.Capacity(), capacity) << "erasing never shrinks";
    }
}

TYPED_TEST(VectorKinds, FailedGrowthLeavesTheVectorAsItWas)
{
    using T = typename TypeParam::value_type;
    struct Case
    {
        const char* name;
        std::vector<int> initial;
        uint32_t reserve;
        std::function<bool(Refusing<TypeParam>&)> grow; // true when the operation reported success
        bool needsStorage;
    };
    const T seven(7);
    const std::vector<Case> cases = {
        {"push onto an empty vector", {}, 0, [&](auto& v) { return v.PushBack(seven); }, true},
        {"push onto a full vector", {1, 2}, 0, [&](auto& v) { return v.PushBack(seven); }, true},
        {"insert three in the middle",
         {1, 2, 3, 4},
         0,
         [&](auto& v)
         {
             const uint32_t before = v.Size();
             v.Insert(v.Begin() + 2, 3, seven);
             return v.Size() != before;
         },
         true},
        {"range insert at the front",
         {1, 2},
         0,
         [&](auto& v)
         {
             const T range[3] = {T(5), T(6), T(7)};
             const uint32_t before = v.Size();
             v.Insert(v.Begin(), &range[0], &range[3]);
             return v.Size() != before;
         },
         true},
        {"push with room left needs no storage", {1, 2}, 3, [&](auto& v) { return v.PushBack(seven); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Refusing<TypeParam> v;
        if (c.reserve)
        {
            T* old = nullptr;
            ASSERT_TRUE(v.Reallocate(c.reserve, &old));
        }
        Fill(v, c.initial);
        const auto* block = v.m_pData;
        const uint32_t capacity = v.Capacity();
        v.m_Refuse = true;
        v.m_Requests = 0;
        EXPECT_EQ(c.grow(v), !c.needsStorage);
        if (c.needsStorage)
        {
            EXPECT_EQ(v.m_Requests, 1);
            EXPECT_EQ(Values(v), c.initial);
            EXPECT_EQ(v.m_pData, block);
            EXPECT_EQ(v.Capacity(), capacity);
        }
        else
        {
            EXPECT_EQ(v.m_Requests, 0);
        }
    }
}

TYPED_TEST(VectorKinds, ACountBeyondThe32BitFieldsIsRefusedWithoutAllocating)
{
    Refusing<TypeParam> v;
    Fill(v, {1, 2});
    v.m_Requests = 0;
    auto it = v.Insert(v.End(), std::numeric_limits<uint32_t>::max(), typename TypeParam::value_type(3));
    EXPECT_EQ(it, v.End());
    EXPECT_EQ(v.m_Requests, 0);
    EXPECT_EQ(Values(v), (std::vector<int>{1, 2}));
}

TYPED_TEST(VectorKinds, ClearKeepsOrGivesBackTheBlock)
{
    TypeParam v;
    Fill(v, {1, 2, 3});
    const uint32_t capacity = v.Capacity();
    v.Clear(false);
    EXPECT_EQ(v.Size(), 0u);
    EXPECT_EQ(v.Capacity(), capacity);
    EXPECT_NE(v.m_pData, nullptr);
    auto* block = v.m_pData;
    Fill(v, {4});
    EXPECT_EQ(v.m_pData, block) << "the kept block is reused";
    v.Clear(true);
    EXPECT_EQ(v.m_pData, nullptr);
    EXPECT_EQ(v.Capacity(), 0u);
}

TYPED_TEST(VectorKinds, CopiesAreIndependentAndMovesEmptyTheSource)
{
    TypeParam a;
    Fill(a, {1, 2, 3});
    TypeParam b(a);
    b.m_pData[0] = typename TypeParam::value_type(5);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Values(b), (std::vector<int>{5, 2, 3}));

    auto* block = a.m_pData;
    TypeParam c(std::move(a));
    EXPECT_EQ(c.m_pData, block);
    EXPECT_EQ(Values(c), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.m_pData, nullptr);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);

    b = c;
    EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(b.m_pData, c.m_pData);
    a = std::move(b);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.m_pData, nullptr);
}

TEST(zrVectorTest, CapacityConstructorReservesWithoutElements)
{
    const int liveBefore = Tracked::s_Live;
    zrVector_x<Tracked, 4> v(5);
    EXPECT_NE(v.m_pData, nullptr);
    EXPECT_EQ(v.Capacity(), 5u);
    EXPECT_EQ(v.Size(), 0u);
    EXPECT_EQ(Tracked::s_Live, liveBefore) << "reserved slots hold no objects";
    zrVector_x<Tracked, 4> none(0u);
    EXPECT_EQ(none.m_pData, nullptr);
    EXPECT_EQ(none.Capacity(), 0u);
}

TEST(zrVectorTest, ElementBlocksCarryTheAlignment)
{
    struct alignas(32) Wide
    {
        float lanes[8];
    };
    zrVector_x<float, 16> floats;
    zrVector_x<Wide, 4> wides; // the element's own alignment wins over a smaller request
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(floats.PushBack(1.0f));
        ASSERT_TRUE(wides.PushBack(Wide{}));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(floats.m_pData) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wides.m_pData) % 32, 0u);
    }
}

TEST(zrVectorTest, MisuseIsReportedAndTouchesNothing)
{
    using V = zrVector_x<Tracked, 4>;
    using P = zrPODVector_x<int32_t, 4>;
    struct Case
    {
        const char* file;
        int32_t line;
        const char* expression;
        std::function<void(V&, P&)> misuse;
    };
    const std::vector<Case> cases = {
        {k_VectorFile, 512, "nIdx < m_nSize", [](V& v, P&) { v.At(3).value = 99; }},
        {k_VectorFile, 512, "nIdx < m_nSize", [](V& v, P&) { v[7].value = 99; }},
        {k_VectorFile, 520, "nIdx < m_nSize", [](V& v, P&) { (void)static_cast<const V&>(v).At(3); }},
        {k_VectorFile, 503, "m_nSize",
         [](V&, P&)
         {
             V empty;
             empty.Front().value = 99;
         }},
        {k_VectorFile, 504, "m_nSize",
         [](V&, P&)
         {
             const V empty;
             (void)empty.Front();
         }},
        {k_VectorFile, 506, "m_nSize",
         [](V&, P&)
         {
             V empty;
             empty.Back().value = 99;
         }},
        {k_VectorFile, 147, "IsIteratorValid( cWhere )",
         [](V& v, P&)
         {
             auto between = V::iterator(reinterpret_cast<Tracked*>(reinterpret_cast<char*>(v.m_pData) + 1));
             EXPECT_EQ(v.Insert(between, 1, Tracked(9)), v.End());
         }},
        {k_VectorFile, 147, "IsIteratorValid( cWhere )",
         [](V& v, P&) { EXPECT_EQ(v.Insert(V::iterator(v.m_pData + 4), 1, Tracked(9)), v.End()); }},
        {k_VectorFile, 147, "IsIteratorValid( cWhere )",
         [](V& v, P&) { EXPECT_EQ(v.Insert(V::iterator(v.m_pData - 1), 1, Tracked(9)), v.End()); }},
        {k_VectorFile, 219, "IsIteratorValid( cWhere )",
         [](V& v, P&)
         {
             const Tracked range[1] = {Tracked(9)};
             EXPECT_EQ(v.Insert(V::iterator(v.m_pData + 5), &range[0], &range[1]), v.End());
         }},
        {k_VectorFile, 294, "IsIteratorValid( cWhere )",
         [](V& v, P&) { EXPECT_EQ(v.Erase(V::iterator(v.m_pData + 4)), v.End()); }},
        {k_VectorFile, 539, "o_pOldMem", [](V& v, P&) { EXPECT_FALSE(v.Reallocate(10, nullptr)); }},
        {k_PODFile, 35, "this->IsIteratorValid( cWhere )",
         [](V&, P& p) { EXPECT_EQ(p.Insert(P::iterator(p.m_pData + 4), 1, 9), p.End()); }},
        {k_PODFile, 134, "this->IsIteratorValid( cWhere )",
         [](V&, P& p)
         {
             auto between = P::iterator(reinterpret_cast<int32_t*>(reinterpret_cast<char*>(p.m_pData) + 2));
             EXPECT_FALSE(p.Erase(between));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.file << ":" << c.line);
        V v;
        Fill(v, {1, 2, 3});
        P p;
        Fill(p, {1, 2, 3});
        const auto* vBlock = v.m_pData;
        const uint32_t vCapacity = v.Capacity();
        testsupport::AssertSink sink;
        c.misuse(v, p);
        const auto reports = sink.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].expression, c.expression);
        EXPECT_EQ(reports[0].file, c.file);
        EXPECT_EQ(reports[0].line, c.line);
        EXPECT_EQ(reports[0].flags, 1u);
        EXPECT_EQ(Values(v), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Values(p), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(v.m_pData, vBlock);
        EXPECT_EQ(v.Capacity(), vCapacity);
    }
}

TEST(zrVectorTest, EraseAtEndRemovesNothing)
{
    testsupport::AssertSink sink;
    zrVector_x<Tracked, 4> v;
    Fill(v, {1, 2});
    EXPECT_EQ(v.Erase(v.End()), v.End());
    EXPECT_EQ(v.Size(), 2u);
    zrPODVector_x<int32_t, 4> p;
    Fill(p, {1, 2});
    EXPECT_FALSE(p.Erase(p.End()));
    EXPECT_TRUE(p.Erase(p.Begin()));
    EXPECT_EQ(Values(p), (std::vector<int>{2}));
    zrVector_x<Tracked, 4> empty;
    EXPECT_EQ(empty.Erase(empty.End()), empty.End()) << "End of a vector without storage is valid";
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(zrIteratorTest, NullIteratorsAreReportedAndStayNull)
{
    struct Case
    {
        int32_t line;
        const char* expression;
        std::function<void()> use;
    };
    const std::vector<Case> cases = {
        {24, "m_pData", [] { (void)*zrIterator<int>(); }},
        {25, "m_pData", [] { (void)zrIterator<Tracked>()->value; }},
        {29, "m_pData",
         []
         {
             zrIterator<int> it;
             EXPECT_EQ((++it).m_pData, nullptr);
         }},
        {36, "m_pData",
         []
         {
             zrIterator<int> it;
             EXPECT_EQ((--it).m_pData, nullptr);
         }},
        {43, "m_pData",
         []
         {
             zrIterator<int> it;
             it++;
             EXPECT_EQ(it.m_pData, nullptr);
         }},
        {59, "m_pData",
         []
         {
             zrIterator<int> it;
             it += 3;
             EXPECT_EQ(it.m_pData, nullptr);
         }},
        {129, "this->m_pData",
         []
         {
             zrConstIterator<int> it;
             it++;
             EXPECT_EQ(it.m_pData, nullptr);
         }},
        {137, "this->m_pData",
         []
         {
             zrConstIterator<int> it;
             it--;
             EXPECT_EQ(it.m_pData, nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        testsupport::AssertSink sink;
        c.use();
        const auto reports = sink.Reports();
        ASSERT_EQ(reports.size(), 1u) << "line " << c.line;
        EXPECT_EQ(reports[0].expression, c.expression);
        EXPECT_EQ(reports[0].file, k_IteratorFile);
        EXPECT_EQ(reports[0].line, c.line);
    }
}

TEST(zrIteratorTest, WalksComparesAndSubtracts)
{
    int values[4] = {10, 20, 30, 40};
    zrIterator<int> it(values);
    zrIterator<int> end(values + 4);
    EXPECT_EQ(end - it, 4);
    EXPECT_EQ(*(it + 2), 30);
    EXPECT_EQ(*it++, 10);
    EXPECT_EQ(*++it, 30);
    EXPECT_EQ(*--it, 20);
    EXPECT_LT(it, end);
    zrConstIterator<int> c(it);
    EXPECT_EQ(*c--, 20);
    EXPECT_EQ(*c, 10);
}

TEST(zrPointerVectorTest, OwnsOnlyThePointerArray)
{
    const int liveBefore = Tracked::s_Live;
    {
        Tracked object(5);
        zrPointerVector_x<Tracked*, 8> pointers;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pointers.PushBack(&object));
        EXPECT_TRUE(pointers.Erase(pointers.Begin()));
        EXPECT_EQ(pointers.Size(), 2u);
        EXPECT_EQ(Tracked::s_Live, liveBefore + 1);
    }
    EXPECT_EQ(Tracked::s_Live, liveBefore) << "the pointed-to object was destroyed once, by its owner";
}

TEST(BinSearchMapTest, SetKeepsKeysSortedAndUnique)
{
    struct Case
    {
        std::vector<std::pair<int, int>> sets;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        {{{5, 1}}, {{5, 1}}},
        {{{5, 1}, {3, 2}, {9, 3}, {4, 4}}, {{3, 2}, {4, 4}, {5, 1}, {9, 3}}},
        {{{5, 1}, {3, 2}, {5, 7}}, {{3, 2}, {5, 7}}},
        {{{1, 1}, {2, 2}, {3, 3}, {1, 8}, {3, 9}}, {{1, 8}, {2, 2}, {3, 9}}},
    };
    for (const Case& c : cases)
    {
        BinSearchMap<int, int> map;
        for (const auto& [key, value] : c.sets)
            EXPECT_TRUE(map.Set(key, value));
        std::vector<std::pair<int, int>> got;
        for (const auto& record : map.GetRecords())
            got.emplace_back(record.key, record.value);
        EXPECT_EQ(got, c.expected);
    }
}
} // namespace
