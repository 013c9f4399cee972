#pragma once
// Control factories: control items kept as static objects register with a per-view factory, which
// builds and creates them all at once and destroys them all at once. A registration lives until
// process exit; it is made after its factory, so both belong in the same source file.
#include "foundation/Collections.h"
#include "ui/NullInitializedPointer.h"
#include "ui/ViewItems.h"

template <class P> class CCreateMetaBase
{
public:
    virtual ~CCreateMetaBase() = default;
    virtual void Create(P& param) = 0;
};

class CDestroyMetaBase
{
public:
    virtual ~CDestroyMetaBase() = default;
    virtual void Destroy() = 0;
};

// The guarded list of creators.
template <class C, class P> class CFactory : public CObjectCollector<C>
{
public:
    // Every creator in registration order, under the list's lock.
    void CreateAll(P& param)
    {
        Critical lock(this->GetMutex());
        const auto& creators = this->GetMembersLocked();
        for (size_t i = 0; i < creators.size(); ++i)
            creators[i]->Create(param);
    }
};

// The guarded list of destroyers.
template <class D> class CTerminator : public CObjectCollector<D>
{
public:
    // Every destroyer in registration order, under the list's lock.
    void KillAll()
    {
        Critical lock(this->GetMutex());
        const auto& destroyers = this->GetMembersLocked();
        for (size_t i = 0; i < destroyers.size(); ++i)
            destroyers[i]->Destroy();
    }
};

template <class P>
class CFactoryAndTerminator : public CFactory<CCreateMetaBase<P>, P>, public CTerminator<CDestroyMetaBase>
{
public:
    using Creators = CFactory<CCreateMetaBase<P>, P>;
    using Destroyers = CTerminator<CDestroyMetaBase>;
};

// Registers its creator part with the factory and its destroyer part with the factory's
// terminator for its lifetime.
template <class P> class CCreateDestroyBase : public CCreateMetaBase<P>, public CDestroyMetaBase
{
public:
    explicit CCreateDestroyBase(CFactoryAndTerminator<P>* factory) : m_factory(factory)
    {
        if (m_factory == nullptr)
            return;
        static_cast<typename CFactoryAndTerminator<P>::Creators*>(m_factory)->Add(this);
        static_cast<typename CFactoryAndTerminator<P>::Destroyers*>(m_factory)->Add(this);
    }

    ~CCreateDestroyBase() override
    {
        if (m_factory == nullptr)
            return;
        static_cast<typename CFactoryAndTerminator<P>::Creators*>(m_factory)->Remove(this);
        static_cast<typename CFactoryAndTerminator<P>::Destroyers*>(m_factory)->Remove(this);
    }

    CCreateDestroyBase(const CCreateDestroyBase&) = delete;
    CCreateDestroyBase& operator=(const CCreateDestroyBase&) = delete;

private:
    CFactoryAndTerminator<P>* m_factory;
};

// The factory object of a view.
class CNullInitializedFactoryAndTerminator : public CFactoryAndTerminator<CViewCreateParam const>
{
public:
    void CreateAll(CWnd* parent, CInstrumentBase* host);
    void KillAll();
};

// A static owning pointer to one control item of type T. The factory's CreateAll builds the item
// and, given both a parent and a host, creates its control; KillAll deletes the item. An item type
// that is built or created otherwise specialises MakeItem or CreateItem.
template <class T>
class CNullInitializedPointerAutoCreateKill : public CCreateDestroyBase<CViewCreateParam const>,
                                              public CNullInitializedPointer<T>
{
public:
    explicit CNullInitializedPointerAutoCreateKill(CNullInitializedFactoryAndTerminator* factory)
        : CCreateDestroyBase(factory)
    {
    }

    void Create(const CViewCreateParam& param) override
    {
        // A second CreateAll replaces the item rather than losing it.
        this->Kill();
        T* item = MakeItem();
        this->Set(item);
        if (param.parent && param.host)
            CreateItem(*item, param);
    }

    void Destroy() override { this->Kill(); }

    static T* MakeItem() { return new T; }
    static void CreateItem(T& item, const CViewCreateParam& param) { item.Create(param.parent, param.host); }
};

// The log window's controls (a list, a check box and four tool buttons), registered with their
// own factory; the program never drives it.
CNullInitializedFactoryAndTerminator& GetLogWindowControlFactory();
