/*
 * Forwards test-type registration to an optional delegate, which does nothing or answers false
 * when absent. Creatability is a lookup in the manager singleton, and a missing singleton makes
 * every type uncreatable.
 */
#include "results/TestTypeCreation.h"

void CTestTypeCreationManager::RegisterTestType(int testType, int value)
{
    if (m_delegate)
        m_delegate->RegisterTestType(testType, value);
}

bool CTestTypeCreationManager::IsTestTypeRegistered(int testType)
{
    return m_delegate ? m_delegate->IsTestTypeRegistered(testType) : false;
}

bool IsTestTypeCreatable(int testType)
{
    CTestTypeCreationManager* list = CSingleton<CTestTypeCreationManager>::Instance();
    return list && list->Lookup(static_cast<eTestType>(testType)) != nullptr;
}
