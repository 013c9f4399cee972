#pragma once
// Blood-typing results: the canine DEA 1 test gives three probabilities (negative, inconclusive,
// positive), the feline tests one of a fixed set of coded results. Their compact form travels in
// LIS result texts ("BLTY = 5|10|85", "F_AB = AAB"); their words are the localized texts that the
// History view and the certificate show.
#include "foundation/EnumType.h"

#include <string>

class CInstrumentLanguageText;

// The classes of the three probabilities; BLOOD_TYPE_PROB_NONE means none.
enum eBloodTypeProbDef : int
{
    BLOOD_TYPE_PROB_NEG = 0,
    BLOOD_TYPE_PROB_INC = 1,
    BLOOD_TYPE_PROB_POS = 2,
    BLOOD_TYPE_PROB_NONE = 3,
};
using CBloodTypeProbDefType = CEnumType<eBloodTypeProbDef, 3, 0>;
// Indexed by eBloodTypeProbDef, the none value included.
inline const std::string BloodTypeProbDefNames[4] = {"NEG", "INC", "POS", "NOT"};

// The coded feline results; BLOOD_TYPE_FELINE_NONE means none.
enum eBloodTypeFelineAB : int
{
    BLOOD_TYPE_FELINE_INC = 0,
    BLOOD_TYPE_FELINE_NOA = 1,
    BLOOD_TYPE_FELINE_NOB = 2,
    BLOOD_TYPE_FELINE_AAB = 3,
    BLOOD_TYPE_FELINE_BAB = 4,
    BLOOD_TYPE_FELINE_ISI = 5,
    BLOOD_TYPE_FELINE_ISA = 6,
    BLOOD_TYPE_FELINE_ISB = 7,
    BLOOD_TYPE_FELINE_IAB = 8,
    BLOOD_TYPE_FELINE_NONE = 9,
};
using CBloodTypeFelineABType = CEnumType<eBloodTypeFelineAB, 9, 0>;
// Indexed by eBloodTypeFelineAB, the none value included.
inline const std::string BloodTypeFelineABNames[10] = {"INC", "NOA", "NOB", "AAB", "BAB",
                                                       "ISI", "ISA", "ISB", "IAB", "NOT"};

// What the blood-typing cartridge reports about itself; built at start-up, read by nothing here.
enum eBloodTypeCardResult : int
{
};
using CBloodTypeCardResultType = CSafeEnumType<eBloodTypeCardResult, 7, 0>;

// The names in LIS result texts; only "BLTY", "F_AB" and the separator are read here.
namespace BloodTypeLisNames
{
inline const std::string Error = "ERR";
inline const std::string BloodType = "BLTY";
inline const std::string OutOfRangeLow = "OORL";
inline const std::string OutOfRangeHigh = "OORH";
inline const std::string Flags = "FLAGS";
inline const std::string FelineAB = "F_AB";
inline const std::string Pdbt = "PDBT";
inline const std::string Separator = " = ";
inline const std::string Blank = " ";
} // namespace BloodTypeLisNames

// The canine probabilities in percent, indexed by eBloodTypeProbDef: 0 to 100, or -1 when unset.
class CBloodTypeDef
{
public:
    CBloodTypeDef() = default;
    CBloodTypeDef(int negative, int inconclusive, int positive)
        : probabilities{negative, inconclusive, positive}
    {
    }
    virtual ~CBloodTypeDef() = default;

    // None of the three is unset.
    bool IsValid() const;
    eBloodTypeProbDef Classify() const;
    // "N|I|P", an unset value as -1.
    std::string Format() const;
    // Reads "N|I|P"; a text of fewer than three parts changes nothing. Each part of one to three
    // digits up to 100 sets its value, any other part leaves it unset. True when all three are set.
    bool Parse(const std::string& text);

    int probabilities[3] = {-1, -1, -1};
};

// One coded feline result.
class CBloodTypeFelineAB
{
public:
    CBloodTypeFelineAB() = default;
    explicit CBloodTypeFelineAB(eBloodTypeFelineAB value) : value(value) {}
    virtual ~CBloodTypeFelineAB() = default;

    eBloodTypeFelineAB value = BLOOD_TYPE_FELINE_NONE;
};

// The value whose name equals the text exactly; none for any other text.
eBloodTypeFelineAB GetBloodTypeFelineAB(const std::string& name);
// The feline result of a card (0 test A, 1 test B, 2 test AB) from its two flags; none for any
// other card.
eBloodTypeFelineAB MapFelineCardResult(bool firstFlag, bool secondFlag, int card);
// "35 %"; the empty text above 100.
std::string FormatPercent(unsigned value);

// A result of a test type that does not give a number.
class CResultTypeBase
{
public:
    explicit CResultTypeBase(int resultType) : m_resultType(resultType) {}
    virtual ~CResultTypeBase() = default;

    // The result in words, from the given text source, or in English without one.
    virtual std::string GetValueText(const CInstrumentLanguageText* textSource = nullptr) const = 0;
    // The compact form that travels in result texts.
    virtual std::string GetLisText() const;
    // Reads the compact form; false, changing nothing, for a text of another form.
    virtual bool ParseLisText(const std::string& text) = 0;
    // The curve behind the result; no result type of this program has one.
    virtual const CResultTypeBase* GetCurve() const;
    virtual bool IsNumeric() const;
    virtual bool HasUnit() const;
    // A class, not a number: true for the blood types.
    virtual bool IsCategorical() const;
    virtual bool HasRange() const;
    virtual bool IsError() const;
    virtual bool IsBelowRange() const;
    virtual bool IsAboveRange() const;
    virtual bool HasFlags() const;
    virtual bool IsCalibration() const;
    virtual bool IsQualityControl() const;
    virtual std::string GetDisplayText() const;

    int GetResultType() const { return m_resultType; }

private:
    int m_resultType;
};

class CResultTypeBloodType : public CResultTypeBase
{
public:
    static constexpr int ResultTypeNumber = 33;

    CResultTypeBloodType() : CResultTypeBase(ResultTypeNumber) {}
    explicit CResultTypeBloodType(const CBloodTypeDef& value)
        : CResultTypeBase(ResultTypeNumber), m_value(value)
    {
    }

    // The word of the class; the empty text when the probabilities are incomplete.
    std::string GetValueText(const CInstrumentLanguageText* textSource = nullptr) const override;
    // "BLTY = N|I|P".
    std::string GetLisText() const override;
    bool ParseLisText(const std::string& text) override;
    bool IsCategorical() const override;
    // "N|I|P (class)".
    std::string GetDisplayText() const override;

    const CBloodTypeDef& GetValue() const { return m_value; }

private:
    CBloodTypeDef m_value;
};

class CResultTypeFelineAB : public CResultTypeBase
{
public:
    static constexpr int ResultTypeNumber = 19;

    CResultTypeFelineAB() : CResultTypeBase(ResultTypeNumber) {}
    explicit CResultTypeFelineAB(const CBloodTypeFelineAB& value)
        : CResultTypeBase(ResultTypeNumber), m_value(value)
    {
    }

    // "Not defined" for a value outside the table.
    std::string GetValueText(const CInstrumentLanguageText* textSource = nullptr) const override;
    // "F_AB = name".
    std::string GetLisText() const override;
    // A name outside the table is taken as none, and gives false.
    bool ParseLisText(const std::string& text) override;
    bool IsCategorical() const override;
    // The value's name.
    std::string GetDisplayText() const override;

    const CBloodTypeFelineAB& GetValue() const { return m_value; }

private:
    CBloodTypeFelineAB m_value;
};
