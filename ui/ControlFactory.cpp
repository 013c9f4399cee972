/*
 * Bundles a view's parent window and host into one parameter for all registered creators, and runs
 * all registered destroyers.
 */
#include "ui/ControlFactory.h"

void CNullInitializedFactoryAndTerminator::CreateAll(CWnd* parent, CInstrumentBase* host)
{
    CViewCreateParam param{parent, host};
    Creators::CreateAll(param);
}

void CNullInitializedFactoryAndTerminator::KillAll()
{
    Destroyers::KillAll();
}
