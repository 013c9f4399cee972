// Blood-typing results: classifying and reading the canine probabilities, the feline codes, and
// the texts both result types give in words, in LIS form and for display.
#include "results/BloodTypeResults.h"

#include "texts/TextSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each text is parsed into an object that held 1|2|3 before.
TEST(BloodTypeDef, ParsesAndClassifies)
{
    // A text and the state the object must be in after parsing it: the return value, the formatted
    // parts and the class.
    struct Case
    {
        std::string text;
        bool parsed;
        std::string values;
        eBloodTypeProbDef expected;
    };
    // The object is set to 1|2|3 before each case. Too few parts leave it untouched. A part that
    // fails (not a number, over 100, four or more digits, or a sign) is set to -1 while the other
    // parts are still set. Any -1 part makes the class NONE.
    const std::vector<Case> cases = {
        {"5|10|85", true, "5|10|85", BLOOD_TYPE_PROB_POS},
        {"40|50|8", true, "40|50|8", BLOOD_TYPE_PROB_NEG}, // no clear winner, strong negative
        {"8|50|20", true, "8|50|20", BLOOD_TYPE_PROB_POS}, // no clear winner, strong positive
        {"9|50|20", true, "9|50|20", BLOOD_TYPE_PROB_INC}, // neither quite
        {"50|0|50", true, "50|0|50", BLOOD_TYPE_PROB_INC}, // a tie wins nothing
        {"50|50|0", true, "50|50|0", BLOOD_TYPE_PROB_NEG}, // the tie loses, the strong negative wins
        {"0|0|100", true, "0|0|100", BLOOD_TYPE_PROB_POS},
        {"10|80|10", true, "10|80|10", BLOOD_TYPE_PROB_INC},
        {"005|10|85", true, "5|10|85", BLOOD_TYPE_PROB_POS}, // three digits are fine
        {"5|10|85|7", true, "5|10|85", BLOOD_TYPE_PROB_POS}, // more parts are ignored
        {"5|10", false, "1|2|3", BLOOD_TYPE_PROB_POS},       // too few parts change nothing
        {"5|10|", false, "1|2|3", BLOOD_TYPE_PROB_POS},
        {"", false, "1|2|3", BLOOD_TYPE_PROB_POS},
        {"5|x|85", false, "5|-1|85", BLOOD_TYPE_PROB_NONE}, // a bad part stays unset
        {"5|10|101", false, "5|10|-1", BLOOD_TYPE_PROB_NONE},
        {"0005|10|85", false, "-1|10|85", BLOOD_TYPE_PROB_NONE},
        {"-1|10|85", false, "-1|10|85", BLOOD_TYPE_PROB_NONE},
        {"+5|10|85", false, "-1|10|85", BLOOD_TYPE_PROB_NONE},
        {"5||85", false, "5|-1|85", BLOOD_TYPE_PROB_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting from known non-default values makes an untouched object visible in Format.
        CBloodTypeDef value(1, 2, 3);
        EXPECT_EQ(value.Parse(c.text), c.parsed);
        EXPECT_EQ(value.Format(), c.values);
        // IsValid holds exactly when Classify gives something other than NONE.
        EXPECT_EQ(value.IsValid(), c.expected != BLOOD_TYPE_PROB_NONE);
        EXPECT_EQ(value.Classify(), c.expected);
    }
    // A default-constructed value holds -1 in all three parts and has no class.
    EXPECT_EQ(CBloodTypeDef().Format(), "-1|-1|-1");
    EXPECT_EQ(CBloodTypeDef().Classify(), BLOOD_TYPE_PROB_NONE);
}

TEST(BloodTypeFelineAB, NamesAndCardResults)
{
    // Names must match exactly: the lowercase form and the form with a trailing space are both
    // rejected.
    EXPECT_EQ(GetBloodTypeFelineAB("INC"), BLOOD_TYPE_FELINE_INC);
    EXPECT_EQ(GetBloodTypeFelineAB("IAB"), BLOOD_TYPE_FELINE_IAB);
    EXPECT_EQ(GetBloodTypeFelineAB("NOT"), BLOOD_TYPE_FELINE_NONE);
    EXPECT_EQ(GetBloodTypeFelineAB("aab"), BLOOD_TYPE_FELINE_NONE);
    EXPECT_EQ(GetBloodTypeFelineAB("AAB "), BLOOD_TYPE_FELINE_NONE);

    struct Case
    {
        int card;
        bool first;
        bool second;
        eBloodTypeFelineAB expected;
    };
    // Card 0 gives NOA only when the first flag is clear and the second set, and AAB otherwise.
    // Card 1 gives NOB when the first flag is set, and BAB otherwise. Card 2 gives ISA when the
    // first flag is set, ISB when only the second is, and IAB when neither is. Any other card
    // gives NONE.
    const std::vector<Case> cases = {
        {0, false, true, BLOOD_TYPE_FELINE_NOA}, {0, false, false, BLOOD_TYPE_FELINE_AAB},
        {0, true, true, BLOOD_TYPE_FELINE_AAB},  {0, true, false, BLOOD_TYPE_FELINE_AAB},
        {1, true, false, BLOOD_TYPE_FELINE_NOB}, {1, true, true, BLOOD_TYPE_FELINE_NOB},
        {1, false, true, BLOOD_TYPE_FELINE_BAB}, {1, false, false, BLOOD_TYPE_FELINE_BAB},
        {2, true, false, BLOOD_TYPE_FELINE_ISA}, {2, true, true, BLOOD_TYPE_FELINE_ISA},
        {2, false, true, BLOOD_TYPE_FELINE_ISB}, {2, false, false, BLOOD_TYPE_FELINE_IAB},
        {3, true, true, BLOOD_TYPE_FELINE_NONE}, {-1, false, false, BLOOD_TYPE_FELINE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapFelineCardResult(c.first, c.second, c.card), c.expected)
            << "card " << c.card << " flags " << c.first << c.second;
}

TEST(BloodTypeResults, FormatPercent)
{
    // Values 0 to 100 print with a space before the percent sign.
    EXPECT_EQ(FormatPercent(35), "35 %");
    EXPECT_EQ(FormatPercent(0), "0 %");
    EXPECT_EQ(FormatPercent(100), "100 %");
    // Anything over 100 gives an empty text.
    EXPECT_EQ(FormatPercent(101), "");
    // -1 cast to unsigned wraps to the largest unsigned value, so it is rejected by the same
    // over-100 rule.
    EXPECT_EQ(FormatPercent(static_cast<unsigned>(-1)), "");
}

TEST(ResultTypeBloodType, TextsInEveryForm)
{
    struct Case
    {
        CBloodTypeDef value;
        std::string english;
        std::string danish;
        std::string lis;
        std::string display;
    };
    // The display form appends the class in parentheses. A default value has empty word texts but
    // still gives LIS and display texts built from its -1 parts.
    const std::vector<Case> cases = {
        {CBloodTypeDef(5, 10, 85), "DEA 1 positive", "DEA 1 positiv", "BLTY = 5|10|85", "5|10|85 (POS)"},
        {CBloodTypeDef(90, 5, 5), "DEA 1 negative", "DEA 1 negativ", "BLTY = 90|5|5", "90|5|5 (NEG)"},
        {CBloodTypeDef(50, 0, 50), "Inconclusive", "Inconclusive", "BLTY = 50|0|50", "50|0|50 (INC)"},
        {CBloodTypeDef(), "", "", "BLTY = -1|-1|-1", "-1|-1|-1 (NOT)"},
    };
    // The Danish handler is passed by pointer; the call without an argument gives English.
    const CInstrumentLanguageHandler danish(DK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lis);
        const CResultTypeBloodType result(c.value);
        EXPECT_EQ(result.GetValueText(), c.english);
        EXPECT_EQ(result.GetValueText(&danish), c.danish);
        EXPECT_EQ(result.GetLisText(), c.lis);
        EXPECT_EQ(result.GetDisplayText(), c.display);
    }
    const CResultTypeBloodType result;
    // A blood-type result is categorical only: it has no number, unit, range, error or curve.
    EXPECT_EQ(result.GetResultType(), 33);
    EXPECT_TRUE(result.IsCategorical());
    EXPECT_FALSE(result.IsNumeric() || result.HasUnit() || result.HasRange() || result.IsError());
    EXPECT_EQ(result.GetCurve(), nullptr);
}

TEST(ResultTypeBloodType, ParsesOnlyItsOwnLisText)
{
    struct Case
    {
        std::string text;
        bool parsed;
        std::string values;
    };
    // The prefix must be exactly "BLTY = ", with that case and spacing, or the value is left at
    // 1|2|3. Once the prefix matches, the parts parse as CBloodTypeDef::Parse does, so a bad part
    // still leaves the others set.
    const std::vector<Case> cases = {
        {"BLTY = 5|10|85", true, "5|10|85"}, {"BLTY = 5|x|85", false, "5|-1|85"},
        {"BLTY = ", false, "1|2|3"},         {"BLTY =5|10|85", false, "1|2|3"},
        {"blty = 5|10|85", false, "1|2|3"},  {"F_AB = AAB", false, "1|2|3"},
        {"5|10|85", false, "1|2|3"},         {"BLTY = 5|10", false, "1|2|3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each case starts from 1|2|3 so a parse that touched nothing shows it.
        CResultTypeBloodType result(CBloodTypeDef(1, 2, 3));
        EXPECT_EQ(result.ParseLisText(c.text), c.parsed);
        EXPECT_EQ(result.GetValue().Format(), c.values);
    }
}

TEST(ResultTypeFelineAB, TextsInEveryFormAndParsing)
{
    struct Case
    {
        int value;
        std::string english;
        std::string lis;
    };
    const std::vector<Case> cases = {
        {BLOOD_TYPE_FELINE_INC, "Inconclusive", "F_AB = INC"},
        {BLOOD_TYPE_FELINE_NOA, "A negative", "F_AB = NOA"},
        {BLOOD_TYPE_FELINE_NOB, "B negative", "F_AB = NOB"},
        {BLOOD_TYPE_FELINE_AAB, "A positive", "F_AB = AAB"},
        {BLOOD_TYPE_FELINE_BAB, "B positive", "F_AB = BAB"},
        {BLOOD_TYPE_FELINE_ISI, "Inconclusive", "F_AB = ISI"},
        {BLOOD_TYPE_FELINE_ISA, "A positive", "F_AB = ISA"},
        {BLOOD_TYPE_FELINE_ISB, "B positive", "F_AB = ISB"},
        {BLOOD_TYPE_FELINE_IAB, "AB positive", "F_AB = IAB"},
        {BLOOD_TYPE_FELINE_NONE, "Not defined", "F_AB = NOT"},
        // Values nobody should hold still read no table out of range.
        {12, "Not defined", "F_AB = NOT"},
        {-1, "Not defined", "F_AB = NOT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The int is cast to the enum so that the values 12 and -1, outside the named ones, reach
        // the text lookups.
        const CResultTypeFelineAB result(CBloodTypeFelineAB(static_cast<eBloodTypeFelineAB>(c.value)));
        EXPECT_EQ(result.GetValueText(), c.english);
        EXPECT_EQ(result.GetLisText(), c.lis);
        // substr(7) drops the seven characters of "F_AB = ", leaving only the code that the
        // display shows.
        EXPECT_EQ(result.GetDisplayText(), c.lis.substr(7));
        // Every name that is in the table reads back.
        CResultTypeFelineAB parsed;
        // Only the names below NONE parse back as true; "NOT" itself is not accepted as a value.
        EXPECT_EQ(parsed.ParseLisText(c.lis), c.value >= 0 && c.value < BLOOD_TYPE_FELINE_NONE);
    }
    const CInstrumentLanguageHandler danish(DK);
    EXPECT_EQ(CResultTypeFelineAB(CBloodTypeFelineAB(BLOOD_TYPE_FELINE_IAB)).GetValueText(&danish),
              "AB-positiv");
    // The feline result reports type 19, where the canine result above reports 33.
    EXPECT_EQ(CResultTypeFelineAB().GetResultType(), 19);
    EXPECT_TRUE(CResultTypeFelineAB().IsCategorical());

    struct Parse
    {
        std::string text;
        bool parsed;
        eBloodTypeFelineAB value;
    };
    // Only a well-formed "F_AB = " text with a known code succeeds. An unknown code still
    // overwrites the value with NONE. Every other malformed text leaves the starting AAB in place.
    const std::vector<Parse> parses = {
        {"F_AB = IAB", true, BLOOD_TYPE_FELINE_IAB},
        {"F_AB = XYZ", false, BLOOD_TYPE_FELINE_NONE}, // the name is taken, as none
        {"F_AB = ", false, BLOOD_TYPE_FELINE_AAB},
        {"F_AB = AAB = IAB", false, BLOOD_TYPE_FELINE_AAB},
        {"BLTY = IAB", false, BLOOD_TYPE_FELINE_AAB},
        {"F_AB=IAB", false, BLOOD_TYPE_FELINE_AAB},
    };
    for (const Parse& p : parses)
    {
        SCOPED_TRACE(p.text);
        // Braces avoid the most vexing parse of a declaration that takes a temporary as its
        // argument.
        CResultTypeFelineAB result{CBloodTypeFelineAB(BLOOD_TYPE_FELINE_AAB)};
        EXPECT_EQ(result.ParseLisText(p.text), p.parsed);
        EXPECT_EQ(result.GetValue().value, p.value);
    }
}
