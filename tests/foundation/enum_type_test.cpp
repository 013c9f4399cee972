/*
 * Checks CEnumType and CSafeEnumType through their results. The second template argument is the
 * count of valid values. The third chooses between two step modes: with 0, steps stop at one past
 * the end or at zero; with 1, steps wrap around. The tests also cover out-of-range stores, a loop
 * over every value, text output and equality, and whether concurrent steps on the safe variant
 * lose any.
 */
#include "foundation/EnumType.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
enum eFour : int
{
    F0,
    F1,
    F2,
    F3
};
// No enumerators: values are made with static_cast, and the valid range comes only from the
// template's count.
enum eTen : int
{
};
enum eOne : int
{
    O0
};

struct StepCase
{
    int start;
    bool up;
    int expected;
};
} // namespace

TEST(EnumType, StoppingStepsEndAtNAndZero)
{
    // With a count of 4, stepping up from 3 gives 4, one past the last value rather than 0, and
    // stepping down from 0 stays at 0.
    const StepCase cases[] = {{3, true, 4}, {2, true, 3}, {0, false, 0}, {3, false, 2}};
    for (const auto& c : cases)
    {
        CEnumType<eFour, 4, 0> value;
        value.Set(static_cast<eFour>(c.start));
        EXPECT_EQ(c.up ? value.Increment() : value.Decrement(), c.expected)
            << c.start << (c.up ? " up" : " down");
    }
    // A value of 4 is past the end and invalid. Another Increment keeps it at 4, and one Decrement
    // brings it back to the valid 3.
    CEnumType<eFour, 4, 0> past;
    past.Set(F3);
    past.Increment();
    EXPECT_FALSE(past.IsValid());
    EXPECT_EQ(past.Increment(), 4);
    EXPECT_EQ(past.Decrement(), 3);
    EXPECT_TRUE(past.IsValid());
}

TEST(EnumType, WrappingStepsCycle)
{
    const StepCase cases[] = {{3, true, 0}, {1, true, 2}, {0, false, 3}, {2, false, 1}};
    for (const auto& c : cases)
    {
        CEnumType<eFour, 4, 1> value;
        value.Set(static_cast<eFour>(c.start));
        EXPECT_EQ(c.up ? value.Increment() : value.Decrement(), c.expected)
            << c.start << (c.up ? " up" : " down");
    }
    // With a single value, wrapping returns 0 both ways. Stopping goes up to 1, past the end, and
    // back down to 0.
    CEnumType<eOne, 1, 1> single;
    EXPECT_EQ(single.Increment(), 0);
    EXPECT_EQ(single.Decrement(), 0);
    CEnumType<eOne, 1, 0> stopping;
    EXPECT_EQ(stopping.Increment(), 1);
    EXPECT_EQ(stopping.Decrement(), 0);
}

TEST(EnumType, OutOfRangeStoresTheDefault)
{
    CEnumType<eTen, 10, 0> ten;
    // Setting -1 replaces the stored 5 with the default 0. SetValue returns what was stored: 10
    // equals the count, so it gives 0, while 9 is kept.
    ten.Set(static_cast<eTen>(5));
    ten.Set(static_cast<eTen>(-1));
    EXPECT_EQ(ten.Get(), 0);
    ten.Set(static_cast<eTen>(5));
    EXPECT_EQ(ten.SetValue(static_cast<eTen>(10)), 0);
    EXPECT_EQ(ten.SetValue(static_cast<eTen>(9)), 9);

    // A constructor argument replaces the template's 0 as the value stored for out-of-range input.
    CEnumType<eFour, 4, 0> withDefault(F2);
    withDefault.Set(F0);
    withDefault.Set(static_cast<eFour>(7));
    EXPECT_EQ(withDefault.GetValue(), F2);
}

TEST(EnumType, LoopVisitsEveryValueOnce)
{
    std::vector<int> visited;
    CEnumType<eFour, 4, 0> counter;
    // The loop ends because Increment stops at 4 instead of wrapping to 0.
    for (; counter.IsValid(); counter.Increment())
        visited.push_back(counter.Get());
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(counter.Get(), 4);
}

TEST(EnumType, TextAndEquality)
{
    CEnumType<eTen, 11, 0> value;
    EXPECT_EQ(value.ToString(), "0");
    value.Set(static_cast<eTen>(10));
    EXPECT_EQ(ToString(value), "10");
    CSafeEnumType<eFour, 4, 0> safe;
    safe.Set(F3);
    EXPECT_TRUE(safe.Equals(F3));
    EXPECT_FALSE(safe.Equals(static_cast<eFour>(4)));
    EXPECT_EQ(safe.ToString(), "3");
}

TEST(SafeEnumType, ConcurrentStepsAreAtomic)
{
    // Two values that wrap: 200 steps in all return to 0, while one lost step would leave 1.
    CSafeEnumType<eFour, 2, 1> value;
    auto step = [&]
    {
        for (int i = 0; i < 100; ++i)
            value.Increment();
    };
    std::thread a(step), b(step);
    a.join();
    b.join();
    EXPECT_EQ(value.Get(), 0);
}
