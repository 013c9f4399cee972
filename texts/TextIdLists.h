#pragma once
// Text ids that name the values of enumerations, indexed by the value. Results, printouts and
// lists name values in the analyzer's language through them, and recognise received names by
// comparing with their texts. The Get functions answer any index, out of range included.
#include "foundation/LaboratoryInformation.h"
#include "texts/TextIds.h"

#include <iterator>

namespace TextIdListsDetail
{
template <class T, int N> constexpr T At(const T (&list)[N], int index, T outside)
{
    return index >= 0 && index < N ? list[index] : outside;
}
} // namespace TextIdListsDetail

// eInstrumentLanguage EN, DK, SE, IT, NL, FR, SP, DE, JP, CH. Looked up in language v, entry v
// is that language's own name for itself, by which an analyzer of that language is recognised.
inline constexpr int LanguageNameTextIds[10] = {TextEnglish,  TextDanish, TextSwedish, TextItalian,
                                                TextDutch,    TextFrench, TextSpanish, TextGerman,
                                                TextJapanese, TextChinese};

// eInstrumentDateFormat USA, Europe: the name, and the description shown beside it.
inline constexpr int DateFormatNameTextIds[2] = {TextUsa, TextEurope};
inline constexpr int DateFormatDescriptionTextIds[2] = {TextUsaFormatDescription,
                                                        TextEuropeFormatDescription};

// ePatientSpecies Dog, Cat, Horse, Cow, Other.
inline constexpr int SpeciesNameTextIds[5] = {TextDog, TextCat, TextHorse, TextCow, TextOtherSpecies};

// eLabInfoFields: each field's title in printout labels, History columns and the edit view.
inline constexpr int LabInfoTitleTextIds[LabInfoFieldCount] = {
    TextVeterinarian, TextClinicName,  TextAddress1, TextAddress2, TextCity, TextState,
    TextZip,          TextPhoneNumber, TextFax,      TextEmail,    TextWeb};

// eBloodTypeProbDef NEG, INC, POS: the canine blood-typing outcomes.
inline constexpr int BloodTypeProbTextIds[3] = {TextDea1Negative, TextInconclusive, TextDea1Positive};

// eBloodTypeFelineAB INC, NOA, NOB, AAB, BAB, ISI, ISA, ISB, IAB.
inline constexpr int FelineABTextIds[9] = {TextFelineInconclusive, TextANegative, TextBNegative,
                                           TextAPositive,          TextBPositive, TextFelineInconclusive,
                                           TextAPositive,          TextBPositive, TextABPositive};
// "Not defined", the name of a feline value outside the list.
inline constexpr int FelineABOutsideTextId = TextNotDefined;

// Id 0, the empty text, for an index outside a list; FelineABOutsideTextId for the feline list.
constexpr int GetLanguageNameTextId(int language)
{
    return TextIdListsDetail::At(LanguageNameTextIds, language, TextEmpty);
}
constexpr int GetDateFormatNameTextId(int dateFormat)
{
    return TextIdListsDetail::At(DateFormatNameTextIds, dateFormat, TextEmpty);
}
constexpr int GetDateFormatDescriptionTextId(int dateFormat)
{
    return TextIdListsDetail::At(DateFormatDescriptionTextIds, dateFormat, TextEmpty);
}
constexpr int GetSpeciesNameTextId(int species)
{
    return TextIdListsDetail::At(SpeciesNameTextIds, species, TextEmpty);
}
constexpr int GetBloodTypeProbTextId(int value)
{
    return TextIdListsDetail::At(BloodTypeProbTextIds, value, TextEmpty);
}
constexpr int GetFelineABTextId(int value)
{
    return TextIdListsDetail::At(FelineABTextIds, value, FelineABOutsideTextId);
}

// How a received test name selects a test type.
enum eTestNameMatch : int
{
    TEST_NAME_NOT_RECOGNISED = 0,
    TEST_NAME_EQUAL = 1,   // the received name equals the text
    TEST_NAME_LEADING = 2, // the received name begins with the text
};

// The texts of one test type (eTestType): its name, the names of its two channels, and per
// channel the test name an analyzer sends in its result records. Id 0 is the empty text.
struct CTestTypeTextIds
{
    int nameTextId;
    int channelNameTextIds[2];
    int testNameTextIds[2];
    eTestNameMatch match;
};

// Indexed by eTestType 0 to 24; 24 is "no test type".
inline constexpr CTestTypeTextIds TestTypeTextIds[25] = {
    {TextEmpty, // 0
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextPtApttCombo, // 1
     {TextPt, TextAptt},
     {TextPt, TextAptt},
     TEST_NAME_EQUAL},
    {TextFibrinogen, // 2
     {TextFibrinogen, TextEmpty},
     {TextFibrinogen, TextEmpty},
     TEST_NAME_LEADING},
    {TextPtApttCombo, // 3
     {TextPt, TextAptt},
     {TextPt, TextAptt},
     TEST_NAME_LEADING},
    {TextPtApttComboQa, // 4
     {TextPt, TextAptt},
     {TextPt, TextAptt},
     TEST_NAME_NOT_RECOGNISED},
    {TextDea1CanineBloodTyping, // 5
     {TextBloodType, TextEmpty},
     {TextBloodType, TextEmpty},
     TEST_NAME_LEADING},
    {TextPtApttPlasmaQc, // 6
     {TextPt, TextAptt},
     {TextPt, TextAptt},
     TEST_NAME_NOT_RECOGNISED},
    {TextEquineFibrinogen, // 7
     {TextFibrinogen, TextEmpty},
     {TextFibrinogen, TextEmpty},
     TEST_NAME_EQUAL},
    {TextEquineFibrinogen, // 8
     {TextFibrinogen, TextEmpty},
     {TextFibrinogen, TextEmpty},
     TEST_NAME_EQUAL},
    {TextNoiseTest, // 9
     {TextNoise, TextNoise},
     {TextNoise, TextNoise},
     TEST_NAME_NOT_RECOGNISED},
    {TextFibrinogenCalibration, // 10
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextFibrinogenCalibration, // 11
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextFibrinogenCalibration, // 12
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextFibrinogenCalibration, // 13
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextCanineFibrinogen, // 14
     {TextFibrinogen, TextEmpty},
     {TextCanineFibrinogen, TextEmpty},
     TEST_NAME_LEADING},
    {TextEquineFibrinogen, // 15
     {TextFibrinogen, TextEmpty},
     {TextEquineFibrinogen, TextEmpty},
     TEST_NAME_LEADING},
    {TextFibrinogenCalibration, // 16
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextFelineABloodTyping, // 17
     {TextFelineABloodTyping, TextEmpty},
     {TextFelineABloodTyping, TextEmpty},
     TEST_NAME_LEADING},
    {TextFelineBBloodTyping, // 18
     {TextFelineBBloodTyping, TextEmpty},
     {TextFelineBBloodTyping, TextEmpty},
     TEST_NAME_LEADING},
    {TextCanineFibrinogen, // 19
     {TextFibrinogen, TextEmpty},
     {TextCanineFibrinogen, TextEmpty},
     TEST_NAME_LEADING},
    {TextDea1CanineBloodTyping, // 20
     {TextBloodType, TextEmpty},
     {TextBloodType, TextEmpty},
     TEST_NAME_LEADING},
    {TextFelineBloodTyping, // 21
     {TextFelineBloodTyping, TextEmpty},
     {TextFelineBloodTyping, TextEmpty},
     TEST_NAME_LEADING},
    {TextEmpty, // 22
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextEmpty, // 23
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
    {TextEmpty, // 24, none
     {TextEmpty, TextEmpty},
     {TextEmpty, TextEmpty},
     TEST_NAME_NOT_RECOGNISED},
};

// The entry of "no test type" for a value outside 0 to 24.
constexpr const CTestTypeTextIds& GetTestTypeTextIds(int testType)
{
    return testType >= 0 && testType < static_cast<int>(std::size(TestTypeTextIds))
               ? TestTypeTextIds[testType]
               : TestTypeTextIds[24];
}
