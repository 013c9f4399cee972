#pragma once
// The user data of cartridge quality-control work: 62 named texts in one guarded store, whose
// observers can be told which value changed, and the constant name tables of that work. Here
// only "All.Activation" is read, by the custom-data items that write QC result fields.
#include "foundation/Collections.h"

#include <array>
#include <string>

// The index of a value.
enum eCartridgeQcUserData : int
{
    CARTRIDGE_QC_ALL_ACTIVATION = 0,
    CARTRIDGE_QC_ALL_BATCH_LIST = 1,
    CARTRIDGE_QC_ALL_BATCH_NO = 2,
    CARTRIDGE_QC_ALL_INSTRUMENT_ORDER = 3,
    CARTRIDGE_QC_ALL_MEASURE_SEQUENCE = 4,
    CARTRIDGE_QC_ALL_OPERATOR = 5,
    CARTRIDGE_QC_ALL_SAMPLE = 6,
    CARTRIDGE_QC_ALL_SOP_SELECT = 7,
    CARTRIDGE_QC_ALL_SOP_VERSION = 8,
    CARTRIDGE_QC_ALL_TEST_TYPE = 9,
    CARTRIDGE_QC_ALL_COMMENT = 10,
    CARTRIDGE_QC_ALL_CART_PROD_LIST = 11,
    CARTRIDGE_QC_ALL_CART_PROD_DATE = 12,
    CARTRIDGE_QC_ALL_TUBE_LOT = 13,
    CARTRIDGE_QC_ALL_CART_NO = 14,
    CARTRIDGE_QC_TOVARA_REF1_PT = 15,
    CARTRIDGE_QC_TOVARA_REF2_PT = 16,
    CARTRIDGE_QC_TOVARA_REF1_APTT = 17,
    CARTRIDGE_QC_TOVARA_REF2_APTT = 18,
    CARTRIDGE_QC_TOVARA_HCT = 19,
    CARTRIDGE_QC_TOVARA_DONOR = 20,
    CARTRIDGE_QC_TOVARA_BATCHREF1_NUMBER = 21,
    CARTRIDGE_QC_TOVARA_BATCHREF1_DATE = 22,
    CARTRIDGE_QC_TOVARA_BATCHREF1_DONOR = 23,
    CARTRIDGE_QC_TOVARA_BATCHREF1_PT = 24,
    CARTRIDGE_QC_TOVARA_BATCHREF1_APTT = 25,
    CARTRIDGE_QC_TOVARA_BATCHREF2_NUMBER = 26,
    CARTRIDGE_QC_TOVARA_BATCHREF2_DATE = 27,
    CARTRIDGE_QC_TOVARA_BATCHREF2_DONOR = 28,
    CARTRIDGE_QC_TOVARA_BATCHREF2_PT = 29,
    CARTRIDGE_QC_TOVARA_BATCHREF2_APTT = 30,
    CARTRIDGE_QC_MOSSET_HEPES = 31,
    CARTRIDGE_QC_MOSSET_STANDARD = 32,
    CARTRIDGE_QC_MOSSET_REF_ACL = 33,
    CARTRIDGE_QC_MOSSET_REF_ZEL = 34,
    CARTRIDGE_QC_MOSSET_DONOR = 35,
    CARTRIDGE_QC_MOSSET_CALIB_OK = 36,
    CARTRIDGE_QC_PALLIX_FLUID = 37,
    CARTRIDGE_QC_PALLIX_HCT = 38,
    CARTRIDGE_QC_PALLIX_DONOR = 39,
    CARTRIDGE_QC_PALLIX_SIZE_LIST = 40,
    CARTRIDGE_QC_PALLIX_SIZE_COUNT = 41,
    CARTRIDGE_QC_PALLIX_TESSARO_CARD0 = 42,
    CARTRIDGE_QC_PALLIX_TESSARO_CARD1 = 43,
    CARTRIDGE_QC_PALLIX_LABEL_OK = 44,
    CARTRIDGE_QC_PALLIX_DILUENT_LOT = 45,
    CARTRIDGE_QC_PALLIX_DILUENT_REF = 46,
    CARTRIDGE_QC_BIORAD_LOT = 47,
    CARTRIDGE_QC_BIORAD_EXPIRY = 48,
    CARTRIDGE_QC_BIORAD_HEPES = 49,
    CARTRIDGE_QC_BIORAD_CALIB_OK = 50,
    CARTRIDGE_QC_FENDRA_SAMPLER_ID = 51,
    CARTRIDGE_QC_FENDRA_PATIENT_ID = 52,
    CARTRIDGE_QC_FENDRA_CART_CODE = 53,
    CARTRIDGE_QC_FENDRA_SCATTERING_MODE = 54,
    CARTRIDGE_QC_FENDRA_SPECIES = 55,
    CARTRIDGE_QC_FUNCTIONAL_REF1_PT = 56,
    CARTRIDGE_QC_FUNCTIONAL_REF2_PT = 57,
    CARTRIDGE_QC_FUNCTIONAL_REF1_APTT = 58,
    CARTRIDGE_QC_FUNCTIONAL_REF2_APTT = 59,
    CARTRIDGE_QC_FUNCTIONAL_HCT = 60,
    CARTRIDGE_QC_FUNCTIONAL_DONOR = 61,
    CARTRIDGE_QC_USER_DATA_COUNT = 62,
};

// The key names by eCartridgeQcUserData.
extern const std::array<std::string, CARTRIDGE_QC_USER_DATA_COUNT> CartridgeQcUserDataNames;

// The constant names of cartridge-QC work, kept with the analyzer model's data.
extern const std::string CartridgeQcSeparator;
extern const std::string CartridgeQcInvalidMarker;
extern const std::array<std::string, 9> CartridgeQcTestFluidNames;
extern const std::array<std::string, 7> CartridgeQcCartridgeKindNames;
extern const std::array<std::string, 6> CartridgeQcCartridgeKindKeys;
extern const std::array<std::string, 5> CartridgeQcKindNames;
extern const std::array<std::string, 5> CartridgeQcOrderNumberPatterns;
extern const std::array<std::string, 2> CartridgeQcSpeciesCodes;
extern const std::array<std::string, 2> CartridgeQcOutcomeNames;
extern const std::array<std::string, 3> CartridgeQcLevelNames;

class CCartridgeQcDataObserver;

// Reached as CSingleton<CCartridgeQcMasterData>::Instance(). Every value has its own lock, the
// observer list another; Inform calls the observers with the index of a changed value.
class CCartridgeQcMasterData : public CInformer<CCartridgeQcDataObserver, eCartridgeQcUserData>
{
public:
    CCartridgeQcMasterData() = default;

    // A copy of the value; the empty text for an index outside the table.
    std::string GetValue(eCartridgeQcUserData index);
    // Stores the value, then tells the observers its index; an index outside the table is ignored.
    void SetValue(eCartridgeQcUserData index, const std::string& text);

    // The value read as an instrument boolean: 0 for exactly "FALSE", 1 for exactly "TRUE", 2 for
    // any other text, the empty one included.
    int GetBooleanValue(eCartridgeQcUserData index);
    // Whether "All.Activation" is exactly "TRUE": only then is QC data written with a result.
    bool IsActivated();

private:
    static bool IsValidIndex(eCartridgeQcUserData index);

    std::array<CSafeVar<std::string>, CARTRIDGE_QC_USER_DATA_COUNT> m_values;
};

class CCartridgeQcDataObserver : public CObserver<CCartridgeQcDataObserver, eCartridgeQcUserData>
{
public:
    // Observes the process-wide store, making it when needed; once it is gone at exit the
    // observer registers nowhere. The concrete observer joins with Attach at the end of its own
    // constructor.
    CCartridgeQcDataObserver();
    explicit CCartridgeQcDataObserver(CCartridgeQcMasterData* data);

    // Update (index) runs on the writer's thread under the observer list's lock: read the value
    // or queue the index, never block.
};
