/*
 * Implements the canine probability triple (checking, classifying, "N|I|P" text) and the coded
 * feline value, and the two result types that turn them into localized words, LIS text and display
 * text. Text() takes words from the given language source, or from a shared English default when
 * none is given. Parse and ParseLisText read back what Format and GetLisText write. The
 * CResultTypeBase defaults answer false or null, and give the English words for both LIS and
 * display text.
 */
#include "results/BloodTypeResults.h"

#include "foundation/StringHelpers.h"
#include "texts/TextIdLists.h"
#include "texts/TextSources.h"

#include <vector>

namespace
{
constexpr int MaxPercent = 100;

const std::string& Text(const CInstrumentLanguageText* textSource, int textId)
{
    if (textSource != nullptr)
        return textSource->GetText(textId);
    // Built on the first call without a source and kept for the rest of the run, so the returned
    // reference stays valid.
    static const CInstrumentLanguageDefault english;
    return english.GetText(textId);
}

// A value outside the table has the none name; the table is never read out of range.
const std::string& FelineName(int value)
{
    // BLOOD_TYPE_FELINE_NONE itself is outside the range too and so gives its own "NOT" name.
    const bool known = value >= BLOOD_TYPE_FELINE_INC && value < BLOOD_TYPE_FELINE_NONE;
    return BloodTypeFelineABNames[known ? value : BLOOD_TYPE_FELINE_NONE];
}

// One to three digits, at most 100; -1 for anything else.
int ParsePercent(const std::string& part)
{
    // The length limit keeps the sum small, so it cannot overflow before the check against 100.
    // "100" gives 100, "007" gives 7, "101", "+5", " 5" and "-1" give -1.
    if (part.empty() || part.size() > 3)
        return -1;
    int value = 0;
    for (const char c : part)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= MaxPercent ? value : -1;
}
} // namespace

bool CBloodTypeDef::IsValid() const
{
    for (const int probability : probabilities)
        if (probability == -1)
            return false;
    return true;
}

eBloodTypeProbDef CBloodTypeDef::Classify() const
{
    if (!IsValid())
        return BLOOD_TYPE_PROB_NONE;
    // IsValid has just ruled out -1, the one unset value.
    const auto n = static_cast<unsigned>(probabilities[BLOOD_TYPE_PROB_NEG]);
    const auto i = static_cast<unsigned>(probabilities[BLOOD_TYPE_PROB_INC]);
    const auto p = static_cast<unsigned>(probabilities[BLOOD_TYPE_PROB_POS]);
    // A clear winner first; a tie wins neither way.
    if (n > i && n > p)
        return BLOOD_TYPE_PROB_NEG;
    if (p > n && p > i)
        return BLOOD_TYPE_PROB_POS;
    // Without one, a strong side against a weak other side still decides.
    if (n >= 40 && p <= 8)
        return BLOOD_TYPE_PROB_NEG;
    if (n <= 8 && p >= 20)
        return BLOOD_TYPE_PROB_POS;
    return BLOOD_TYPE_PROB_INC;
}

std::string CBloodTypeDef::Format() const
{
    // An unset value is written as "-1", which ParsePercent rejects, so Parse of such a text
    // leaves that value unset and returns false.
    return ToString(probabilities[0]) + "|" + ToString(probabilities[1]) + "|" + ToString(probabilities[2]);
}

bool CBloodTypeDef::Parse(const std::string& text)
{
    const TStringTokenizer<> parts(text, '|');
    // Parts after the third are ignored; with fewer than three, the probabilities stay as they
    // were.
    if (parts.GetTokenCount() < 3)
        return false;
    for (unsigned k = 0; k < 3; ++k)
        probabilities[k] = ParsePercent(parts.GetToken(k));
    return IsValid();
}

eBloodTypeFelineAB GetBloodTypeFelineAB(const std::string& name)
{
    // Only the coded values are compared, so "NOT" also ends in none, by falling through.
    for (int value = BLOOD_TYPE_FELINE_INC; value < BLOOD_TYPE_FELINE_NONE; ++value)
        if (BloodTypeFelineABNames[value] == name)
            return static_cast<eBloodTypeFelineAB>(value);
    return BLOOD_TYPE_FELINE_NONE;
}

eBloodTypeFelineAB MapFelineCardResult(bool firstFlag, bool secondFlag, int card)
{
    // Card 0 gives NOA only for the flag pair (false, true) and AAB otherwise; card 1 reads only
    // the first flag; card 2 gives ISA whenever the first flag is set. INC and ISI never come out
    // of this mapping.
    switch (card)
    {
    case 0:
        return !firstFlag && secondFlag ? BLOOD_TYPE_FELINE_NOA : BLOOD_TYPE_FELINE_AAB;
    case 1:
        return firstFlag ? BLOOD_TYPE_FELINE_NOB : BLOOD_TYPE_FELINE_BAB;
    case 2:
        if (firstFlag)
            return BLOOD_TYPE_FELINE_ISA;
        return secondFlag ? BLOOD_TYPE_FELINE_ISB : BLOOD_TYPE_FELINE_IAB;
    default:
        return BLOOD_TYPE_FELINE_NONE;
    }
}

std::string FormatPercent(unsigned value)
{
    // 35 gives "35 %"; a negative int cast to unsigned by a caller is far above 100 and also gives
    // the empty text.
    if (value > MaxPercent)
        return std::string();
    return ToString(value) + " %";
}

std::string CResultTypeBase::GetLisText() const
{
    return GetValueText();
}

const CResultTypeBase* CResultTypeBase::GetCurve() const
{
    return nullptr;
}

bool CResultTypeBase::IsNumeric() const
{
    return false;
}

bool CResultTypeBase::HasUnit() const
{
    return false;
}

bool CResultTypeBase::IsCategorical() const
{
    return false;
}

bool CResultTypeBase::HasRange() const
{
    return false;
}

bool CResultTypeBase::IsError() const
{
    return false;
}

bool CResultTypeBase::IsBelowRange() const
{
    return false;
}

bool CResultTypeBase::IsAboveRange() const
{
    return false;
}

bool CResultTypeBase::HasFlags() const
{
    return false;
}

bool CResultTypeBase::IsCalibration() const
{
    return false;
}

bool CResultTypeBase::IsQualityControl() const
{
    return false;
}

std::string CResultTypeBase::GetDisplayText() const
{
    return GetValueText();
}

std::string CResultTypeBloodType::GetValueText(const CInstrumentLanguageText* textSource) const
{
    // Id 0, the empty text, for the none class.
    return Text(textSource, GetBloodTypeProbTextId(m_value.Classify()));
}

std::string CResultTypeBloodType::GetLisText() const
{
    return BloodTypeLisNames::BloodType + BloodTypeLisNames::Separator + m_value.Format();
}

bool CResultTypeBloodType::ParseLisText(const std::string& text)
{
    const std::string prefix = BloodTypeLisNames::BloodType + BloodTypeLisNames::Separator;
    // The text must be longer than "BLTY = ", so the prefix alone is rejected before Parse sees an
    // empty rest.
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    return m_value.Parse(text.substr(prefix.size()));
}

bool CResultTypeBloodType::IsCategorical() const
{
    return true;
}

std::string CResultTypeBloodType::GetDisplayText() const
{
    // Example: "5|10|85 (POS)"; incomplete probabilities give "-1|10|85 (NOT)".
    return m_value.Format() + " (" + BloodTypeProbDefNames[m_value.Classify()] + ")";
}

std::string CResultTypeFelineAB::GetValueText(const CInstrumentLanguageText* textSource) const
{
    return Text(textSource, GetFelineABTextId(m_value.value));
}

std::string CResultTypeFelineAB::GetLisText() const
{
    return BloodTypeLisNames::FelineAB + BloodTypeLisNames::Separator + FelineName(m_value.value);
}

bool CResultTypeFelineAB::ParseLisText(const std::string& text)
{
    std::vector<std::string> parts;
    // "F_AB = AAB" splits into "F_AB" and "AAB"; any text with more or fewer separators is
    // rejected before m_value is touched.
    SplitString(text, BloodTypeLisNames::Separator, parts);
    if (parts.size() != 2 || parts[0] != BloodTypeLisNames::FelineAB)
        return false;
    m_value.value = GetBloodTypeFelineAB(parts[1]);
    return m_value.value != BLOOD_TYPE_FELINE_NONE;
}

bool CResultTypeFelineAB::IsCategorical() const
{
    return true;
}

std::string CResultTypeFelineAB::GetDisplayText() const
{
    return FelineName(m_value.value);
}
