#pragma once
// Singletons, self-registering collections, informers and observers.
#include "foundation/SafeVar.h"

#include <algorithm>
#include <atomic>

template <class T> class CObjectCollector
{
public:
    CObjectCollector() = default;
    virtual ~CObjectCollector() = default;
    CObjectCollector(const CObjectCollector&) = delete;
    CObjectCollector& operator=(const CObjectCollector&) = delete;

    // No duplicate test: a pointer added twice is listed twice.
    virtual void Add(T* item)
    {
        Critical lock(&m_list.m_mutex);
        m_list.m_value.push_back(item);
    }

    // Removes only the first entry equal to the pointer.
    virtual void Remove(T* item)
    {
        Critical lock(&m_list.m_mutex);
        auto& v = m_list.m_value;
        if (auto it = std::find(v.begin(), v.end(), item); it != v.end())
            v.erase(it);
    }

    // A copy of the member list, in registration order.
    std::vector<T*> GetMembers() { return m_list.Get(); }
    // For owners that walk the list itself under a Critical on GetMutex().
    CMutex* GetMutex() { return &m_list.m_mutex; }
    const std::vector<T*>& GetMembersLocked() const { return m_list.m_value; }

protected:
    struct MemberList : CSafeVector<T*>
    {
        using CSafeVar<std::vector<T*>>::m_mutex;
        using CSafeVar<std::vector<T*>>::m_value;
    };
    MemberList m_list;
};

template <class T> class CObjectCollectorHandler : public CObjectCollector<T>
{
};

// One instance of T, made on first use; after its destruction at process exit
// Instance gives null and nothing is made again.
template <class T> class CSingleton : public T
{
public:
    static CSingleton* Instance()
    {
        if (CSingleton* cached = s_cached.load(std::memory_order_acquire))
            return cached;
        if (s_destroyed.load(std::memory_order_acquire))
            return nullptr;
        static CSingleton instance;
        s_cached.store(&instance, std::memory_order_release);
        return &instance;
    }

    virtual ~CSingleton()
    {
        s_cached.store(nullptr, std::memory_order_release);
        s_destroyed.store(true, std::memory_order_release);
    }

private:
    CSingleton() = default;

    static inline std::atomic<CSingleton*> s_cached{nullptr};
    static inline std::atomic<bool> s_destroyed{false};
};

// The self-registering base: adds itself to its collector when made, removes itself
// when destroyed (after the owner's own parts are gone).
template <class T> class CCollectorsItem
{
public:
    // The registered pointer is this part's address seen as a T: every self-registering
    // T has its CCollectorsItem<T> part at its start.
    explicit CCollectorsItem(CObjectCollector<T>* collector)
        : m_self(reinterpret_cast<T*>(this)), m_collector(collector)
    {
        if (m_collector)
            m_collector->Add(m_self);
    }

    virtual ~CCollectorsItem() { Detach(); }

    // Ends the registration at once. The destructor above runs only after the derived parts are
    // gone, so an object informed from other threads calls this first thing in its destructor.
    void Detach()
    {
        if (m_collector && m_self)
            m_collector->Remove(m_self);
        m_collector = nullptr;
    }

    CCollectorsItem(const CCollectorsItem&) = delete;
    CCollectorsItem& operator=(const CCollectorsItem&) = delete;

protected:
    // For an item that another thread may walk to at once: made with no collector, it joins here,
    // at the end of its own constructor, when it is whole.
    void Attach(CObjectCollector<T>* collector)
    {
        if (m_collector == nullptr && collector != nullptr)
        {
            m_collector = collector;
            m_collector->Add(m_self);
        }
    }

private:
    T* m_self;
    CObjectCollector<T>* m_collector;
};

template <class O, class D> class CObserver : public CCollectorsItem<CObserver<O, D>>
{
public:
    using CCollectorsItem<CObserver<O, D>>::CCollectorsItem;
    // The event is valid only during the call: copy it, never keep the reference.
    virtual void Update(D& event) = 0;
};

template <class O, class D> class CInformer : public CObjectCollectorHandler<CObserver<O, D>>
{
public:
    // Calls every observer in registration order, on this thread, under the informer's lock.
    virtual void Inform(D& event)
    {
        Critical lock(&this->m_list.m_mutex);
        const auto& observers = this->m_list.m_value;
        for (size_t i = 0; i < observers.size(); ++i)
            observers[i]->Update(event);
    }
};
