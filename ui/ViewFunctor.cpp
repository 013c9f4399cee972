/*
 * Every CViewFunctor joins one process-wide list when it is built. ForgetTarget walks that list
 * under its mutex and clears every target that names a view which is going. Opening a view goes
 * through the singleton CViewSwitcher. It hides the current view, stores the target atomically,
 * pauses, and then shows the target. The file also defines the global functors, which each join
 * the list as they are constructed.
 */
#include "ui/ViewFunctor.h"

#include "platform/System.h"
#include "ui/ViewInterface.h"

namespace
{
// A type of its own, so the singleton for this list is separate from any other collector.
class CViewFunctorList : public CObjectCollector<CViewFunctor>
{
};
} // namespace

// The list is made by the first functor, so it outlives every functor made at start-up.
CViewFunctor::CViewFunctor() : CCollectorsItem<CViewFunctor>(this, CSingleton<CViewFunctorList>::Instance())
{
}

void CViewFunctor::ForgetTarget(CInstrumentViewInterface* view)
{
    CViewFunctorList* list = CSingleton<CViewFunctorList>::Instance();
    // A null view or a list not yet made leaves every functor unchanged.
    if (view == nullptr || list == nullptr)
        return;
    Critical lock(list->GetMutex());
    for (CViewFunctor* functor : list->GetMembersLocked())
        if (functor->GetTarget() == view)
            functor->SetTarget(nullptr);
}

void CViewFunctor::Open()
{
    // A null target still hides the current view and leaves no view current.
    CViewSwitcher::Instance().SwitchTo(m_target);
}

void CViewFunctorReturnBase::Back()
{
    // Nothing happens until a return functor is stored, and opening it does not clear it.
    if (CViewFunctor* functor = m_returnFunctor.Get())
        functor->Open();
}

CViewSwitcher& CViewSwitcher::Instance()
{
    static CViewSwitcher switcher;
    return switcher;
}

void CViewSwitcher::SwitchTo(CInstrumentViewInterface* target)
{
    if (CInstrumentViewInterface* current = GetCurrent())
        current->Hide();
    // The release store pairs with the acquire load in GetCurrent. Other threads see the new
    // target during the 100 ms pause, before it is shown.
    m_current.store(target, std::memory_order_release);
    Sleep(100);
    if (target)
        target->Show();
}

CViewFunctorParam<eInstrumentErrorCodes> ErrorViewFunctor;
CViewFunctorParam<eAnalyzerCommand> AnalyzerCommandViewFunctor;
CViewFunctor AnalyzerViewFunctors[5];
CViewFunctorReturn AnalyzerReturnViewFunctors[2];
CViewFunctorParamReturn<const CInstrumentHelpDef&> HelpViewFunctor;
CViewFunctorParamReturn<eTestType> TestTypeViewFunctor;
CViewFunctorParamReturn<CViewFunctor*> ViewFunctorViewFunctor;

CViewFunctor HomeViewFunctor;
CViewFunctor SetupViewFunctor;
CViewFunctorReturn LabInfoViewFunctor;
CViewFunctorReturn LanguageViewFunctor;
CViewFunctorReturn NetworkViewFunctor;
CViewFunctorReturn RegionViewFunctor;
