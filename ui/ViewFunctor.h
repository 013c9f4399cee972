#pragma once
// View functors: no code opens a view directly. Each view has a global functor that knows the
// view and how to reach it: plainly, with a view to come back to, with a parameter, or both.
// Every opening goes through the one view switcher, which hides the current view and shows the
// next.
#include "foundation/Collections.h"
#include "foundation/SafeVar.h"
#include "foundation/SettingsCatalogue.h"

#include <atomic>

class CInstrumentViewInterface;

class CFunctorBase
{
public:
    virtual ~CFunctorBase() = default;
    virtual void Open() = 0;
};

template <class V> class CFunctorViewBase : public CFunctorBase
{
public:
    V* GetTarget() const { return m_target; }

protected:
    V* m_target = nullptr;
};

// Every view functor is listed while it lives, so that a view that goes can be forgotten by all
// that target it.
class CViewFunctor : public CFunctorViewBase<CInstrumentViewInterface>, public CCollectorsItem<CViewFunctor>
{
public:
    CViewFunctor();

    // Switches to the target; a null target leaves no view shown.
    void Open() override;
    virtual void SetTarget(CInstrumentViewInterface* target) { m_target = target; }

    // Leaves every functor that targets the view without a target. A view calls it as it goes,
    // on the user-interface thread.
    static void ForgetTarget(CInstrumentViewInterface* view);
};

class CViewFunctorReturnBase
{
public:
    virtual ~CViewFunctorReturnBase() = default;
    // Opens the stored return functor, which stays stored; nothing before one is stored.
    virtual void Back();

protected:
    CSafeVar<CViewFunctor*> m_returnFunctor{nullptr};
};

class CViewFunctorReturn : public CViewFunctor, public CViewFunctorReturnBase
{
public:
    virtual void OpenWithReturn(CViewFunctor* returnFunctor)
    {
        m_returnFunctor.Set(returnFunctor);
        Open();
    }
};

// The interface of a view that takes a parameter; it registers itself with its functor.
template <class P> class CViewParamCallBack
{
public:
    virtual ~CViewParamCallBack() = default;
    virtual void OnParam(P param) = 0;
};

template <class P> class CViewFunctorParam : public CViewFunctor
{
public:
    void SetReceiver(CViewParamCallBack<P>* receiver) { m_receiver = receiver; }

    // The parameter reaches the receiver before the current view is hidden.
    virtual void OpenWith(P param)
    {
        if (m_receiver)
            m_receiver->OnParam(param);
        Open();
    }

protected:
    CViewParamCallBack<P>* m_receiver = nullptr;
};

template <class P> class CViewFunctorParamReturn : public CViewFunctorParam<P>, public CViewFunctorReturnBase
{
public:
    // Such a functor opens only with a view to return to.
    void OpenWith(P) override {}

    virtual void OpenWithReturn(CViewFunctor* returnFunctor, P param)
    {
        m_returnFunctor.Set(returnFunctor);
        if (this->m_receiver)
            this->m_receiver->OnParam(param);
        this->Open();
    }
};

class CViewSwitcher
{
public:
    static CViewSwitcher& Instance();

    // Hides the current view, makes the target current, waits 100 ms on this thread, shows it.
    void SwitchTo(CInstrumentViewInterface* target);
    // Any thread may ask; the ticks ask on the user-interface thread, between switches.
    CInstrumentViewInterface* GetCurrent() const { return m_current.load(std::memory_order_acquire); }
    // Leaves no view current when the view is the current one.
    void Forget(CInstrumentViewInterface* view)
    {
        m_current.compare_exchange_strong(view, nullptr, std::memory_order_acq_rel);
    }

private:
    CViewSwitcher() = default;
    std::atomic<CInstrumentViewInterface*> m_current{nullptr};
};

// Parameter types of analyzer views that this program does not have; their functors only exist.
enum eInstrumentErrorCodes : int
{
};
enum eAnalyzerCommand : int
{
};
class CInstrumentHelpDef;

// The framework's functors; the main instrument window binds them to the Home and Setup views.
extern CViewFunctorParam<eInstrumentErrorCodes> ErrorViewFunctor;
extern CViewFunctorParam<eAnalyzerCommand> AnalyzerCommandViewFunctor;
extern CViewFunctor AnalyzerViewFunctors[5];
extern CViewFunctorReturn AnalyzerReturnViewFunctors[2];
extern CViewFunctorParamReturn<const CInstrumentHelpDef&> HelpViewFunctor;
extern CViewFunctorParamReturn<eTestType> TestTypeViewFunctor;
extern CViewFunctorParamReturn<CViewFunctor*> ViewFunctorViewFunctor;

// The functors of the application's views that the main instrument window opens or binds, bound
// also when their views are built. Every other view declares its functor in its own header.
extern CViewFunctor HomeViewFunctor;
extern CViewFunctor SetupViewFunctor;
extern CViewFunctorReturn LabInfoViewFunctor;
extern CViewFunctorReturn LanguageViewFunctor;
extern CViewFunctorReturn NetworkViewFunctor;
extern CViewFunctorReturn RegionViewFunctor;
