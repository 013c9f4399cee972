#pragma once
// Enumeration values: a value of 0 to N-1 or its default. With W = 1 stepping wraps
// around; with W = 0 stepping down stops at 0 and stepping up past N-1 gives N, where
// IsValid turns false, which is how loops over every value of an enumeration end.
#include "foundation/SafeVar.h"
#include "foundation/StringHelpers.h"

#include <string>
#include <type_traits>

template <class E, int N, int W> class CEnumType
{
    static_assert(N >= 1, "an enumeration has at least one value");
    // Stepping up may give N and an out-of-range default may be kept, so E must hold
    // any int: enumerations used here fix their underlying type.
    static_assert(
        !std::is_enum_v<E> || requires { E{0}; }, "give the enumeration a fixed underlying type");

public:
    explicit CEnumType(E defaultValue = E(0)) : defaultValue(defaultValue), value(defaultValue) {}
    virtual ~CEnumType() = default;

    virtual bool IsValid() const { return Number(value) < N; }
    virtual E Get() const { return value; }
    virtual E GetValue() const { return value; }

    virtual E SetValue(E v)
    {
        value = InRange(v) ? v : defaultValue;
        return value;
    }

    virtual void Set(E v) { SetValue(v); }

    virtual E Increment()
    {
        const long long next = Number(value) + 1;
        if constexpr (W == 0)
            value = static_cast<E>(next <= N - 1 ? next : N);
        else
            value = static_cast<E>(next < N ? next : 0);
        return value;
    }

    virtual E Decrement()
    {
        const long long previous = Number(value) - 1;
        if constexpr (W == 0)
            value = static_cast<E>(previous >= 0 ? previous : 0);
        else
            value = static_cast<E>(previous >= 0 ? previous : N - 1);
        return value;
    }

    virtual std::string ToString() const { return ::ToString(static_cast<int>(value)); }
    virtual bool Equals(E v) const { return v == value; }

protected:
    static long long Number(E v) { return static_cast<long long>(v); }
    static bool InRange(E v) { return Number(v) >= 0 && Number(v) <= N - 1; }

    E defaultValue;
    E value;
};

template <class E, int N, int W> class CSafeEnumType : public CEnumType<E, N, W>
{
    using Base = CEnumType<E, N, W>;

public:
    explicit CSafeEnumType(E defaultValue = E(0)) : Base(defaultValue) {}

    bool IsValid() const override
    {
        Critical lock(&m_mutex);
        return Base::IsValid();
    }

    E Get() const override
    {
        Critical lock(&m_mutex);
        return Base::Get();
    }

    E GetValue() const override
    {
        Critical lock(&m_mutex);
        return Base::GetValue();
    }

    E SetValue(E v) override
    {
        Critical lock(&m_mutex);
        return Base::SetValue(v);
    }

    void Set(E v) override
    {
        Critical lock(&m_mutex);
        Base::Set(v);
    }

    E Increment() override
    {
        Critical lock(&m_mutex);
        return Base::Increment();
    }

    E Decrement() override
    {
        Critical lock(&m_mutex);
        return Base::Decrement();
    }

    std::string ToString() const override
    {
        Critical lock(&m_mutex);
        return Base::ToString();
    }

    bool Equals(E v) const override { return v == Get(); }

    // For owners that run several steps on the value under one lock.
    CMutex* GetMutex() const { return &m_mutex; }

private:
    mutable CMutex m_mutex;
};

// The decimal text of an enumeration value's current value.
template <class E, int N, int W> std::string ToString(const CEnumType<E, N, W>& value)
{
    return value.ToString();
}
