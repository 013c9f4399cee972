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

// The self-registering base. An item joins its collector either at once, when nothing can walk
// to it before it is whole, or at the end of its own constructor (Attach), when another thread
// may walk to it at any time. It leaves when destroyed, or earlier through Detach.
template <class T> class CCollectorsItem
{
public:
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
    // Joins at once. The owner hands its own this, so the pointer listed is the T whatever
    // the place of this part inside T.
    CCollectorsItem(T* self, CObjectCollector<T>* collector) : m_collector(collector)
    {
        if (m_collector && self)
        {
            m_self = self;
            m_collector->Add(m_self);
        }
    }

    // Only remembers the collector; the owner joins it with Attach.
    explicit CCollectorsItem(CObjectCollector<T>* collector) : m_collector(collector) {}

    // Joins the remembered collector, once; the last step of the most derived constructor, when
    // the object is whole and the cast to T is sound.
    void Attach()
    {
        if (m_collector && m_self == nullptr)
        {
            m_self = static_cast<T*>(this);
            m_collector->Add(m_self);
        }
    }

private:
    T* m_self = nullptr;
    CObjectCollector<T>* m_collector;
};

// An observer remembers its informer when made and joins it only when its concrete class calls
// Attach as the last step of its constructor: an informer publishing on another thread never
// reaches an observer that is half built. It leaves first thing in its destructor (Detach).
template <class O, class D> class CObserver : public CCollectorsItem<CObserver<O, D>>
{
public:
    // The event is valid only during the call: copy it, never keep the reference.
    virtual void Update(D& event) = 0;

protected:
    explicit CObserver(CObjectCollector<CObserver>* informer) : CCollectorsItem<CObserver>(informer) {}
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
