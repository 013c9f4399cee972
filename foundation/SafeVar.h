#pragma once
// Guarded values: a value with its own recursive mutex that hands out copies, and the
// scoped lock with which compound operations run under such a mutex.
#include "platform/Sync.h"

#include <utility>
#include <vector>

class Critical
{
public:
    explicit Critical(CSyncObject* object) : m_object(object) { m_object->Lock(INFINITE); }
    virtual ~Critical() { m_object->Unlock(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;

private:
    CSyncObject* m_object;
};

template <class T> class CSafeVar
{
public:
    explicit CSafeVar(T initial = T()) : m_value(std::move(initial)) {}
    virtual ~CSafeVar() = default;
    CSafeVar(const CSafeVar&) = delete;
    CSafeVar& operator=(const CSafeVar&) = delete;

    virtual T Get()
    {
        Critical lock(&m_mutex);
        return m_value;
    }

    virtual void Set(T value)
    {
        Critical lock(&m_mutex);
        m_value = std::move(value);
    }

protected:
    // Derived holders run several steps under one lock through a Critical on m_mutex.
    CMutex m_mutex;
    T m_value;
};

// A guarded vector of pointers, used as CSafeVector<T*>; it never deletes what they point to.
template <class P> class CSafeVector : public CSafeVar<std::vector<P>>
{
};
