#pragma once
// Which test types this program can start on an instrument: the list of creation objects by test
// type. This program has no creation object and never adds one, so no test type is creatable.
#include "foundation/Collections.h"
#include "foundation/EnumObjectList.h"
#include "foundation/SettingsCatalogue.h"

#include <map>

// What starts a test of one type on an instrument; none exists in this program.
class CTestTypeCreationObject
{
public:
    virtual ~CTestTypeCreationObject() = default;
};

class CTestTypeInterface
{
public:
    virtual ~CTestTypeInterface() = default;
    virtual void RegisterTestType(int testType, int value) = 0;
    virtual bool IsTestTypeRegistered(int testType) = 0;
};

// Reached as CSingleton<CTestTypeCreationManager>::Instance(). The registration questions go to a
// delegate when one is set; nothing in this program sets it.
class CTestTypeCreationManager : public CEnumObjectList<eTestType, CTestTypeCreationObject*>,
                                 public CTestTypeInterface
{
public:
    void RegisterTestType(int testType, int value) override;
    bool IsTestTypeRegistered(int testType) override;

protected:
    CTestTypeInterface* m_delegate = nullptr;
};

// True when the creation list holds an object for the test type; false once the list is gone at
// process exit.
bool IsTestTypeCreatable(int testType);
