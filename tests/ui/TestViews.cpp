/*
 * Test views that log what happens to them into one shared list of strings, in the order it
 * happens: build, create, layout, show, hide, destroy, and each int a number view receives.
 * CTestView logs each step, then hands it on to the base view. Keyed classes give each key a class
 * of its own, and the registrations at the end tie each of those classes to a functor.
 */
#include "tests/ui/TestViews.h"

#include "ui/InstrumentMain.h"

std::vector<std::string>& ViewEvents()
{
    // A function-local static is built on its first call, so it is there whatever order file-scope
    // objects are built in.
    static std::vector<std::string> events;
    return events;
}

CTestView::CTestView(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule, CLogClient* logClient,
                     const std::string& key)
    : CInstrumentViewInterface(host, opticsModule, logClient, key)
{
    ViewEvents().push_back("build " + key);
}

CTestView::~CTestView()
{
    ViewEvents().push_back("destroy " + GetViewKey());
}

void CTestView::Show()
{
    ViewEvents().push_back("show " + GetViewKey());
    // Logged before the base's Show, so "show" comes ahead of anything that Show logs in turn.
    CInstrumentViewInterface::Show();
}

void CTestView::Hide()
{
    ViewEvents().push_back("hide " + GetViewKey());
    CInstrumentViewInterface::Hide();
}

int CTestView::OnCreate(CREATESTRUCT* cs)
{
    // Logged before the field and the base's OnCreate. If the field fails, "no field" follows, and
    // the base still runs.
    ViewEvents().push_back("create " + GetViewKey());
    // The field's window needs the view's as its parent.
    if (!field.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 20}, this,
                      UINT(TakeNextControlId())))
        ViewEvents().push_back("no field " + GetViewKey());
    return CInstrumentViewInterface::OnCreate(cs);
}

void CTestView::Layout(const RECT& rect)
{
    ViewEvents().push_back("layout " + GetViewKey());
    CInstrumentViewInterface::Layout(rect);
    // The field goes to the content's top-left corner after the base has laid the view out, and is
    // not repainted.
    field.MoveWindow(ViewGrid.ContentRect.left, ViewGrid.ContentRect.top, 40, 20, FALSE);
}

void CTestView::OnTick100ms()
{
    ++ticks100ms;
    tickThreads.push_back(std::this_thread::get_id());
}

void CTestView::Record(std::vector<std::uint64_t>& calls)
{
    // Records the shared tick count at the time of the call.
    calls.push_back(TickCount.load());
}

CTestView* TestViewOf(CViewFunctor& functor)
{
    // Null when there is no target or the target is not a CTestView.
    return dynamic_cast<CTestView*>(functor.GetTarget());
}

namespace
{
// A pointer template argument needs an array with linkage, hence the constexpr keys below.
template <const char* Key> class CKeyedView : public CTestView
{
public:
    CKeyedView(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule, CLogClient* logClient)
        : CTestView(host, opticsModule, logClient, Key)
    {
    }
};

class CNumberView : public CTestView, public CViewParamCallBack<int>
{
public:
    CNumberView(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule, CLogClient* logClient)
        : CTestView(host, opticsModule, logClient, "Number")
    {
        // Both functors hand their int to this view. The destructor unsets them, so neither still
        // reaches a view that is gone.
        NumberViewFunctor.SetReceiver(this);
        NumberReturnViewFunctor.SetReceiver(this);
    }
    ~CNumberView() override
    {
        NumberViewFunctor.SetReceiver(nullptr);
        NumberReturnViewFunctor.SetReceiver(nullptr);
    }
    void OnParam(int param) override
    {
        params.push_back(param);
        ViewEvents().push_back("param " + std::to_string(param));
    }
};

constexpr char HistoryKey[] = "History";
constexpr char HomeKey[] = "Home";
constexpr char SetupKey[] = "Setup";
} // namespace

CViewFunctor HistoryViewFunctor;
CViewFunctorParam<int> NumberViewFunctor;
CViewFunctorParamReturn<int> NumberReturnViewFunctor;

// One registration per functor; in this order, in this file.
TInstrumentViewItem<CKeyedView<HistoryKey>> HistoryItem(&HistoryViewFunctor);
TInstrumentViewItem<CKeyedView<HomeKey>> HomeItem(&HomeViewFunctor);
TInstrumentViewItem<CKeyedView<SetupKey>> SetupItem(&SetupViewFunctor);
TInstrumentViewItem<CNumberView> NumberItem(&NumberViewFunctor);
