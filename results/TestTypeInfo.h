#pragma once
// Everything the program knows about a test type: one custom-data item per test type answers,
// and the custom-data manager forwards each question to the item of the type asked about. Items
// are static objects that register with the manager while static initialisation runs; after that
// the set never changes, so the manager locks only to find an item.
#include "foundation/Collections.h"
#include "foundation/SettingsCatalogue.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CAlgorithmInterface;
struct CDataOutput;

// One row of a result, in the order the rows are shown.
class CResultBaseItem
{
public:
    explicit CResultBaseItem(int kind = 0, int value = 1) : m_kind(kind), m_value(value) {}
    CResultBaseItem(const CResultBaseItem&) = default;
    CResultBaseItem& operator=(const CResultBaseItem&) = default;
    virtual ~CResultBaseItem() = default;

    int GetKind() const { return m_kind; }
    int GetValue() const { return m_value; }

    bool operator==(const CResultBaseItem& other) const
    {
        return m_kind == other.m_kind && m_value == other.m_value;
    }

private:
    int m_kind;
    int m_value;
};

// The questions about a test type. The test type comes first; any int may be asked, and one
// without an item (or outside 0 to 24) gets the answers of "no test type".
class CTestTypeInfoBase
{
public:
    virtual ~CTestTypeInfoBase() = default;
    virtual bool IsCreatable(int testType) = 0;
    virtual bool IsEnabled(int testType) = 0;
    virtual bool IsRecognisedType(int testType) = 0;
    virtual bool IsCurrentType(int testType) = 0;
    // 0 none, 1 PT/aPTT, 2 fibrinogen and its calibrations, 3 blood typing.
    virtual int GetCartridgeFamily(int testType) = 0;
    virtual int GetNameTextId(int testType) = 0;
    virtual int GetTitleTextId(int testType) = 0;
    virtual int GetSampleInstructionTextId(int testType) = 0;
    // 0 when the channel has no unit.
    virtual int GetUnitTextId(int testType, int channel) = 0;
    // 0 when the type has no such channel.
    virtual int GetChannelNameTextId(int testType, int channel) = 0;
    // The test name an analyzer sends for the channel.
    virtual int GetChannelTestNameTextId(int testType, int channel) = 0;
    virtual int GetGroupNameTextId(int testType) = 0;
    virtual double GetLowerLimit(int testType) = 0;
    virtual double GetUpperLimit(int testType) = 0;
    virtual bool GetReferenceRange(int testType, int species, int channel, double& low, double& high,
                                   bool convert) = 0;
    virtual bool GetMeasuringRange(int testType, int species, int channel, double& low, double& high,
                                   bool convert) = 0;
    virtual double GetTimeValueA(int testType) = 0;
    virtual double GetTimeValueB(int testType) = 0;
    virtual double GetTimeValueC(int testType) = 0;
    virtual int GetParameterA(int testType) = 0;
    virtual int GetParameterB(int testType) = 0;
    virtual double GetTimeValueD(int testType, bool flag) = 0;
    virtual bool HasSpecies(int testType) = 0;
    virtual bool HasHematocrit(int testType) = 0;
    virtual bool IsCalibrationType(int testType) = 0;
    virtual bool IsSpeciesValid(int testType, int species) = 0;
    virtual std::vector<CResultBaseItem> GetResultRows(int testType, int species) = 0;
    virtual bool IsChannelFlagSet(int testType, int channel) = 0;
    virtual bool HasCertificate(int testType) = 0;
    // PATIENT_SPECIES_NONE when a result of the type has no species unless one is given.
    virtual int GetDefaultSpecies(int testType) = 0;
};

// The answers about one test type. These are the answers of the Default item; each item family
// overrides what differs. Items never change after construction, so they answer without a lock.
//
// The registration base must stay the first base of every item: the manager lists the address of
// that part as the item.
class CCustomDataItemBase : public CCollectorsItem<CCustomDataItemBase>
{
public:
    // Registers with the custom-data manager.
    CCustomDataItemBase(int testType, bool recognised, bool current, int nameTextId, int parameterA,
                        int parameterB);
    // Registers with the given collector, or nowhere when it is null.
    CCustomDataItemBase(CObjectCollector<CCustomDataItemBase>* collector, int testType, bool recognised,
                        bool current, int nameTextId, int parameterA, int parameterB);
    ~CCustomDataItemBase() override = default;

    int GetTestType() const { return m_testType; }

    // Adds the species (0 to 4) and the cartridge-code parameters, when set, to the result's
    // custom outputs. Items that write more call this first.
    virtual void AddCustomOutput(CDataOutput& result);
    // Stores the cartridge-code parameters, when set, and the instrument's current species (0 to
    // 4) under their variable names.
    virtual void StoreCustomValues(std::map<std::string, std::string>& values);
    // 3: nothing to report.
    virtual int GetCalibrationState();
    // Whether the test-type creation list holds an object for this item's test type.
    virtual bool IsCreatable();
    virtual bool IsEnabled();
    virtual bool IsRecognisedType();
    virtual bool IsCurrentType();
    virtual int GetCartridgeFamily();
    virtual int GetNameTextId();
    virtual int GetGroupNameTextId();
    virtual int GetTitleTextId();
    virtual int GetSampleInstructionTextId();
    virtual int GetUnitTextId(int channel);
    virtual int GetChannelNameTextId(int channel);
    virtual int GetChannelTestNameTextId(int channel);
    virtual double GetLowerLimit();
    virtual double GetUpperLimit();
    // Both set low and high before answering, also when there is no range.
    virtual bool GetReferenceRange(int species, int channel, double& low, double& high, bool convert);
    virtual bool GetMeasuringRange(int species, int channel, double& low, double& high, bool convert);
    virtual int GetParameterA();
    virtual int GetParameterB();
    virtual double GetTimeValueA();
    virtual double GetTimeValueB();
    virtual double GetTimeValueC();
    virtual double GetTimeValueD(bool flag);
    virtual bool HasSpecies();
    virtual bool HasHematocrit();
    virtual bool IsCalibrationType();
    virtual bool IsSpeciesValid(int species);
    virtual int GetDefaultSpecies();
    virtual std::vector<CResultBaseItem> GetResultRows(int species);
    virtual bool IsChannelFlagSet(int channel);
    virtual bool HasCertificate();
    // A made-up result for demonstrations: a random whole number within the type's reference and
    // measuring ranges as the test-type information gives them, or 0 to 99 without both ranges.
    // Reseeds the C run-time generator from the tick count on every call.
    virtual std::string GetDemoResult(int channel, int species);

protected:
    // Adds the channel's algorithm outputs at the given result indexes under the descriptor's
    // result names, with "Ch" and the channel appended when asked; an index the algorithm gave no
    // output for is left out, and so is a channel the result does not have.
    static void AddChannelOutputs(CDataOutput& result, int channel, const CAlgorithmInterface& descriptor,
                                  std::initializer_list<int> indexes, bool channelSuffix);

private:
    const int m_testType;
    const bool m_recognised;
    const bool m_current;
    const int m_nameTextId;
    const int m_parameterA;
    const int m_parameterB;
};

// Reached as CSingleton<CCustomDataManager>::Instance(), made by the first item that registers.
// Each question finds the first registered item of the test type (else the first of
// TEST_TYPE_NONE) under the manager's lock, then asks the item after releasing it. Until an item
// of TEST_TYPE_NONE registers, a built-in unregistered one answers in its place.
class CCustomDataManager : public CObjectCollectorHandler<CCustomDataItemBase>, public CTestTypeInfoBase
{
public:
    CCustomDataManager();

    bool IsCreatable(int testType) override;
    bool IsEnabled(int testType) override;
    bool IsRecognisedType(int testType) override;
    bool IsCurrentType(int testType) override;
    int GetCartridgeFamily(int testType) override;
    int GetNameTextId(int testType) override;
    int GetTitleTextId(int testType) override;
    int GetSampleInstructionTextId(int testType) override;
    int GetUnitTextId(int testType, int channel) override;
    int GetChannelNameTextId(int testType, int channel) override;
    int GetChannelTestNameTextId(int testType, int channel) override;
    int GetGroupNameTextId(int testType) override;
    double GetLowerLimit(int testType) override;
    double GetUpperLimit(int testType) override;
    bool GetReferenceRange(int testType, int species, int channel, double& low, double& high,
                           bool convert) override;
    bool GetMeasuringRange(int testType, int species, int channel, double& low, double& high,
                           bool convert) override;
    double GetTimeValueA(int testType) override;
    double GetTimeValueB(int testType) override;
    double GetTimeValueC(int testType) override;
    int GetParameterA(int testType) override;
    int GetParameterB(int testType) override;
    double GetTimeValueD(int testType, bool flag) override;
    bool HasSpecies(int testType) override;
    bool HasHematocrit(int testType) override;
    bool IsCalibrationType(int testType) override;
    bool IsSpeciesValid(int testType, int species) override;
    std::vector<CResultBaseItem> GetResultRows(int testType, int species) override;
    bool IsChannelFlagSet(int testType, int channel) override;
    bool HasCertificate(int testType) override;
    int GetDefaultSpecies(int testType) override;

private:
    CCustomDataItemBase* FindItem(int testType);

    CCustomDataItemBase m_noItem;
};

// The program's one test-type information: the custom-data manager, made on first use, so that
// no caller can reach it before it exists. Never fails; after the manager's destruction at process
// exit an empty stand-in answers as for a type without an item.
CTestTypeInfoBase& GetTestTypeInfo();
