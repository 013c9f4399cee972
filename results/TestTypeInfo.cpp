/*
 * Answers every question about a test type by forwarding it to the item registered for that type,
 * with the item base supplying the default answers that item families override. Items join the
 * manager's list as they are constructed. The manager's FindItem picks the first item of the asked
 * type, else the first item of TEST_TYPE_NONE, else the manager's own unregistered m_noItem, and
 * the question then goes to that item. The item base also writes the species and cartridge-code
 * parameters into result outputs and stored values, and builds demonstration results from the
 * ranges the test-type information reports. GetTestTypeInfo is the single way in: it pulls the
 * static items into the program and returns the manager, or a manager that is never destroyed once
 * the singleton is gone.
 */
#include "results/TestTypeInfo.h"

#include "foundation/InstrumentVariableNames.h"
#include "foundation/StringHelpers.h"
#include "platform/System.h"
#include "results/AlgorithmDescriptors.h"
#include "results/CustomDataItems.h"
#include "results/DerivedValues.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeCreation.h"
#include "texts/TextIds.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
constexpr int CalibrationStateNothingToReport = 3;

// Output keys and values stay English whatever the screen language.
std::optional<std::string> SpeciesEnglishName(int species)
{
    // Only 0 to 4 index the name table; any other species, negative ones included, gives no value,
    // and both callers then leave the key out.
    if (species < 0 || species > 4)
        return std::nullopt;
    return SpeciesNamesEnglish[species];
}

// "first;second", a side left out while it is -1; nothing at all while both are.
std::optional<std::string> CartCodeParametersText()
{
    const int first = CartCodeParameter1.Get();
    const int second = CartCodeParameter2.Get();
    // Worked cases: 12 and -1 give "12;", -1 and 5 give ";5", 12 and 5 give "12;5". The separator
    // is written whenever either side is set, so a reader can tell which side is missing.
    if (first == -1 && second == -1)
        return std::nullopt;
    std::string text;
    if (first != -1)
        text += ToString(first);
    text += ";";
    if (second != -1)
        text += ToString(second);
    return text;
}

// Halves go up, also below zero.
double RoundHalfUp(double value)
{
    // Worked cases: 2.5 has floor 2 and difference 0.5, so it gives 3; -2.5 has floor -3 and
    // difference 0.5, so it gives -2, where std::round would give -3; -2.6 has floor -3 and
    // difference 0.4, so it gives -3.
    const double floor = std::floor(value);
    return value - floor >= 0.5 ? floor + 1.0 : floor;
}
} // namespace

// Passes the manager singleton as the collector, so every item built through this constructor
// joins the manager's list while static initialisation runs.
CCustomDataItemBase::CCustomDataItemBase(int testType, bool recognised, bool current, int nameTextId,
                                         int parameterA, int parameterB)
    : CCustomDataItemBase(CSingleton<CCustomDataManager>::Instance(), testType, recognised, current,
                          nameTextId, parameterA, parameterB)
{
}

// A null collector, which the manager's own m_noItem passes, keeps the item out of every list. The
// fields are const and set only here, which is what lets items answer without a lock.
CCustomDataItemBase::CCustomDataItemBase(CObjectCollector<CCustomDataItemBase>* collector, int testType,
                                         bool recognised, bool current, int nameTextId, int parameterA,
                                         int parameterB)
    : CCollectorsItem<CCustomDataItemBase>(this, collector), m_testType(testType), m_recognised(recognised),
      m_current(current), m_nameTextId(nameTextId), m_parameterA(parameterA), m_parameterB(parameterB)
{
}

// The species is read from the result being output, while StoreCustomValues reads the instrument's
// current species. Each key is added only when it has a value.
void CCustomDataItemBase::AddCustomOutput(CDataOutput& result)
{
    if (const auto species = SpeciesEnglishName(result.species))
        result.AddOutput(InstrumentVariableNames::PatientSpecies, *species);
    if (const auto parameters = CartCodeParametersText())
        result.AddOutput(InstrumentVariableNames::CartCodeParameters, *parameters);
}

void CCustomDataItemBase::AddChannelOutputs(CDataOutput& result, int channel,
                                            const CAlgorithmInterface& descriptor,
                                            std::initializer_list<int> indexes, bool channelSuffix)
{
    // A negative channel or one past the result's channels adds nothing at all.
    if (channel < 0 || static_cast<size_t>(channel) >= result.channels.size())
        return;
    const std::vector<std::string>& values = result.channels[static_cast<size_t>(channel)].values;
    for (const int index : indexes)
    {
        // A negative index converts to a huge size_t and is skipped as well. Worked case: channel
        // 1, indexes {0, 3} and two values give only index 0, named with "Ch1" appended when
        // channelSuffix is set.
        if (static_cast<size_t>(index) >= values.size())
            continue;
        std::string name = descriptor.GetResultName(index);
        if (channelSuffix)
            name += "Ch" + std::to_string(channel);
        result.AddOutput(name, values[static_cast<size_t>(index)]);
    }
}

// Keys that have a value overwrite what the map already holds; a key without a value is left as it
// was, not erased.
void CCustomDataItemBase::StoreCustomValues(std::map<std::string, std::string>& values)
{
    if (const auto parameters = CartCodeParametersText())
        values[InstrumentVariableNames::CartCodeParameters] = *parameters;
    if (const auto species = SpeciesEnglishName(static_cast<int>(CurrentPatientSpecies.Get())))
        values[InstrumentVariableNames::PatientSpecies] = *species;
}

int CCustomDataItemBase::GetCalibrationState()
{
    return CalibrationStateNothingToReport;
}

// The answer comes from the creation list at the moment of asking, not from any field of the item.
bool CCustomDataItemBase::IsCreatable()
{
    return IsTestTypeCreatable(m_testType);
}

// Only the type value decides, so an item made for TEST_TYPE_NONE, the manager's m_noItem among
// them, is never enabled.
bool CCustomDataItemBase::IsEnabled()
{
    return m_testType != TEST_TYPE_NONE;
}

bool CCustomDataItemBase::IsRecognisedType()
{
    return m_recognised;
}

bool CCustomDataItemBase::IsCurrentType()
{
    return m_current;
}

int CCustomDataItemBase::GetCartridgeFamily()
{
    return 0;
}

int CCustomDataItemBase::GetNameTextId()
{
    return m_nameTextId;
}

int CCustomDataItemBase::GetGroupNameTextId()
{
    return TextNone;
}

// Follows the name, so an item that overrides only GetNameTextId gets the same title.
int CCustomDataItemBase::GetTitleTextId()
{
    return GetNameTextId();
}

int CCustomDataItemBase::GetSampleInstructionTextId()
{
    return TextAddSampleAndWait;
}

int CCustomDataItemBase::GetUnitTextId(int)
{
    return TextEmpty;
}

int CCustomDataItemBase::GetChannelNameTextId(int)
{
    return TextEmpty;
}

// Follows the channel name in the same way, through the virtual call, so a family's override of
// GetChannelNameTextId also shows here.
int CCustomDataItemBase::GetChannelTestNameTextId(int channel)
{
    return GetChannelNameTextId(channel);
}

double CCustomDataItemBase::GetLowerLimit()
{
    return 0.0;
}

double CCustomDataItemBase::GetUpperLimit()
{
    return 5.0;
}

bool CCustomDataItemBase::GetReferenceRange(int, int, double& low, double& high, bool)
{
    // Default: no range, with both bounds zeroed.
    low = high = 0.0;
    return false;
}

bool CCustomDataItemBase::GetMeasuringRange(int, int, double& low, double& high, bool)
{
    low = high = 0.0;
    return false;
}

int CCustomDataItemBase::GetParameterA()
{
    return m_parameterA;
}

int CCustomDataItemBase::GetParameterB()
{
    return m_parameterB;
}

double CCustomDataItemBase::GetTimeValueA()
{
    return 90.0;
}

double CCustomDataItemBase::GetTimeValueB()
{
    return 30.0;
}

double CCustomDataItemBase::GetTimeValueC()
{
    return 240.0;
}

double CCustomDataItemBase::GetTimeValueD(bool)
{
    return 360.0;
}

bool CCustomDataItemBase::HasSpecies()
{
    return false;
}

bool CCustomDataItemBase::HasHematocrit()
{
    return false;
}

bool CCustomDataItemBase::IsCalibrationType()
{
    return false;
}

bool CCustomDataItemBase::IsSpeciesValid(int)
{
    return false;
}

int CCustomDataItemBase::GetDefaultSpecies()
{
    return PATIENT_SPECIES_NONE;
}

std::vector<CResultBaseItem> CCustomDataItemBase::GetResultRows(int)
{
    return {};
}

bool CCustomDataItemBase::IsChannelFlagSet(int)
{
    return false;
}

bool CCustomDataItemBase::HasCertificate()
{
    return false;
}

std::string CCustomDataItemBase::GetDemoResult(int channel, int species)
{
    std::srand(static_cast<unsigned>(GetTickCount()));
    // r lies in 0 to 99.
    const int r = std::rand() % 100;

    // Asked through the test-type information, as any other reader would, not of this item.
    CTestTypeInfoBase& info = GetTestTypeInfo();
    double lowReference = 0.0;
    double highReference = 0.0;
    double lowMeasuring = 0.0;
    double highMeasuring = 0.0;
    // Asking through GetTestTypeInfo means the item FindItem picks for m_testType answers, which
    // is not necessarily this object; convert is false for both ranges.
    const bool hasReference =
        info.GetReferenceRange(m_testType, species, channel, lowReference, highReference, false);
    const bool hasMeasuring =
        info.GetMeasuringRange(m_testType, species, channel, lowMeasuring, highMeasuring, false);

    // Worked case: reference 10 to 20, measuring 5 to 50, r 37 give 10 + 40 * 0.37 = 24.8, rounded
    // to 25. Without both ranges the value stays r, for example 37.
    double value = r;
    if (hasReference && hasMeasuring)
        value = RoundHalfUp(lowReference + (highMeasuring - lowReference) * r / 100.0);
    return ToString(value);
}

// m_noItem has no collector, type TEST_TYPE_NONE, is neither recognised nor current, and has an
// empty name; it answers only when no registered item fits.
CCustomDataManager::CCustomDataManager() : m_noItem(nullptr, TEST_TYPE_NONE, false, false, TextEmpty, 0, 0) {}

// Never returns null. Worked case: for the list [A type 2, N TEST_TYPE_NONE, B type 2], asking for
// 2 gives A and B is never reached, asking for 7 gives N, and an empty list gives &m_noItem. Null
// entries are skipped.
CCustomDataItemBase* CCustomDataManager::FindItem(int testType)
{
    CCustomDataItemBase* noTestType = nullptr;
    Critical lock(GetMutex());
    for (CCustomDataItemBase* item : GetMembersLocked())
    {
        if (!item)
            continue;
        if (item->GetTestType() == testType)
            return item;
        if (!noTestType && item->GetTestType() == TEST_TYPE_NONE)
            noTestType = item;
    }
    return noTestType ? noTestType : &m_noItem;
}

// Every question: find the item under the lock (FindItem), then ask it without the lock.

bool CCustomDataManager::IsCreatable(int testType)
{
    return FindItem(testType)->IsCreatable();
}

bool CCustomDataManager::IsEnabled(int testType)
{
    return FindItem(testType)->IsEnabled();
}

bool CCustomDataManager::IsRecognisedType(int testType)
{
    return FindItem(testType)->IsRecognisedType();
}

bool CCustomDataManager::IsCurrentType(int testType)
{
    return FindItem(testType)->IsCurrentType();
}

int CCustomDataManager::GetCartridgeFamily(int testType)
{
    return FindItem(testType)->GetCartridgeFamily();
}

int CCustomDataManager::GetNameTextId(int testType)
{
    return FindItem(testType)->GetNameTextId();
}

int CCustomDataManager::GetTitleTextId(int testType)
{
    return FindItem(testType)->GetTitleTextId();
}

int CCustomDataManager::GetSampleInstructionTextId(int testType)
{
    return FindItem(testType)->GetSampleInstructionTextId();
}

int CCustomDataManager::GetUnitTextId(int testType, int channel)
{
    return FindItem(testType)->GetUnitTextId(channel);
}

int CCustomDataManager::GetChannelNameTextId(int testType, int channel)
{
    return FindItem(testType)->GetChannelNameTextId(channel);
}

int CCustomDataManager::GetChannelTestNameTextId(int testType, int channel)
{
    return FindItem(testType)->GetChannelTestNameTextId(channel);
}

int CCustomDataManager::GetGroupNameTextId(int testType)
{
    return FindItem(testType)->GetGroupNameTextId();
}

double CCustomDataManager::GetLowerLimit(int testType)
{
    return FindItem(testType)->GetLowerLimit();
}

double CCustomDataManager::GetUpperLimit(int testType)
{
    return FindItem(testType)->GetUpperLimit();
}

bool CCustomDataManager::GetReferenceRange(int testType, int species, int channel, double& low, double& high,
                                           bool convert)
{
    // The species, channel and convert flag pass through unchanged; the manager itself converts
    // nothing.
    return FindItem(testType)->GetReferenceRange(species, channel, low, high, convert);
}

bool CCustomDataManager::GetMeasuringRange(int testType, int species, int channel, double& low, double& high,
                                           bool convert)
{
    return FindItem(testType)->GetMeasuringRange(species, channel, low, high, convert);
}

double CCustomDataManager::GetTimeValueA(int testType)
{
    return FindItem(testType)->GetTimeValueA();
}

double CCustomDataManager::GetTimeValueB(int testType)
{
    return FindItem(testType)->GetTimeValueB();
}

double CCustomDataManager::GetTimeValueC(int testType)
{
    return FindItem(testType)->GetTimeValueC();
}

int CCustomDataManager::GetParameterA(int testType)
{
    return FindItem(testType)->GetParameterA();
}

int CCustomDataManager::GetParameterB(int testType)
{
    return FindItem(testType)->GetParameterB();
}

double CCustomDataManager::GetTimeValueD(int testType, bool flag)
{
    return FindItem(testType)->GetTimeValueD(flag);
}

bool CCustomDataManager::HasSpecies(int testType)
{
    return FindItem(testType)->HasSpecies();
}

bool CCustomDataManager::HasHematocrit(int testType)
{
    return FindItem(testType)->HasHematocrit();
}

bool CCustomDataManager::IsCalibrationType(int testType)
{
    return FindItem(testType)->IsCalibrationType();
}

bool CCustomDataManager::IsSpeciesValid(int testType, int species)
{
    return FindItem(testType)->IsSpeciesValid(species);
}

// The item's rows are returned by value, so callers hold no reference into the item.
std::vector<CResultBaseItem> CCustomDataManager::GetResultRows(int testType, int species)
{
    return FindItem(testType)->GetResultRows(species);
}

bool CCustomDataManager::IsChannelFlagSet(int testType, int channel)
{
    return FindItem(testType)->IsChannelFlagSet(channel);
}

bool CCustomDataManager::HasCertificate(int testType)
{
    return FindItem(testType)->HasCertificate();
}

int CCustomDataManager::GetDefaultSpecies(int testType)
{
    return FindItem(testType)->GetDefaultSpecies();
}

CTestTypeInfoBase& GetTestTypeInfo()
{
    // The static items' object file is referred to from nowhere else; without this the linker
    // would leave it out of the program and its items would never register.
    static const bool itemsLinkedIn = !GetRegisteredCustomDataItems().empty();
    (void)itemsLinkedIn;
    // Instance() gives null only once the singleton has been destroyed; before that it returns the
    // manager, making it if no item has yet.
    if (CCustomDataManager* manager = CSingleton<CCustomDataManager>::Instance())
        return *manager;
    // Reached only by a question asked from a static destructor that runs after the manager's;
    // kept for the rest of the process, so it is never destroyed under such a caller.
    static CCustomDataManager* const afterExit = new CCustomDataManager;
    // This manager is not the singleton that items register with, so its list stays empty and
    // every question gets m_noItem's answers.
    return *afterExit;
}
