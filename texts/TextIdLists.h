#pragma once
// Text ids that name the values of enumerations, indexed by the value. Results, printouts and
// lists name values in the analyzer's language through them, and recognise received names by
// comparing with their texts. The Get functions answer any index, out of range included.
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
inline constexpr int LanguageNameTextIds[10] = {85, 224, 225, 87, 226, 86, 88, 89, 227, 229};

// eInstrumentDateFormat USA, Europe: the name, and the description shown beside it.
inline constexpr int DateFormatNameTextIds[2] = {110, 111};
inline constexpr int DateFormatDescriptionTextIds[2] = {112, 113};

// ePatientSpecies Dog, Cat, Horse, Cow, Other.
inline constexpr int SpeciesNameTextIds[5] = {246, 247, 248, 249, 250};

// eBloodTypeProbDef NEG, INC, POS: the canine blood-typing outcomes.
inline constexpr int BloodTypeProbTextIds[3] = {254, 270, 253};

// eBloodTypeFelineAB INC, NOA, NOB, AAB, BAB, ISI, ISA, ISB, IAB.
inline constexpr int FelineABTextIds[9] = {511, 512, 513, 508, 509, 511, 508, 509, 510};
// "Not defined", the name of a feline value outside the list.
inline constexpr int FelineABOutsideTextId = 258;

// Id 0, the empty text, for an index outside a list; FelineABOutsideTextId for the feline list.
constexpr int GetLanguageNameTextId(int language)
{
    return TextIdListsDetail::At(LanguageNameTextIds, language, 0);
}
constexpr int GetDateFormatNameTextId(int dateFormat)
{
    return TextIdListsDetail::At(DateFormatNameTextIds, dateFormat, 0);
}
constexpr int GetDateFormatDescriptionTextId(int dateFormat)
{
    return TextIdListsDetail::At(DateFormatDescriptionTextIds, dateFormat, 0);
}
constexpr int GetSpeciesNameTextId(int species)
{
    return TextIdListsDetail::At(SpeciesNameTextIds, species, 0);
}
constexpr int GetBloodTypeProbTextId(int value)
{
    return TextIdListsDetail::At(BloodTypeProbTextIds, value, 0);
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
    {0, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},           // 0
    {261, {266, 267}, {266, 267}, TEST_NAME_EQUAL},          // 1
    {262, {262, 0}, {262, 0}, TEST_NAME_LEADING},            // 2
    {261, {266, 267}, {266, 267}, TEST_NAME_LEADING},        // 3
    {657, {266, 267}, {266, 267}, TEST_NAME_NOT_RECOGNISED}, // 4
    {252, {349, 0}, {349, 0}, TEST_NAME_LEADING},            // 5
    {658, {266, 267}, {266, 267}, TEST_NAME_NOT_RECOGNISED}, // 6
    {263, {262, 0}, {262, 0}, TEST_NAME_EQUAL},              // 7
    {263, {262, 0}, {262, 0}, TEST_NAME_EQUAL},              // 8
    {265, {396, 396}, {396, 396}, TEST_NAME_NOT_RECOGNISED}, // 9
    {319, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},         // 10
    {319, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},         // 11
    {319, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},         // 12
    {319, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},         // 13
    {264, {262, 0}, {264, 0}, TEST_NAME_LEADING},            // 14
    {263, {262, 0}, {263, 0}, TEST_NAME_LEADING},            // 15
    {319, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},         // 16
    {506, {506, 0}, {506, 0}, TEST_NAME_LEADING},            // 17
    {507, {507, 0}, {507, 0}, TEST_NAME_LEADING},            // 18
    {264, {262, 0}, {264, 0}, TEST_NAME_LEADING},            // 19
    {252, {349, 0}, {349, 0}, TEST_NAME_LEADING},            // 20
    {504, {504, 0}, {504, 0}, TEST_NAME_LEADING},            // 21
    {0, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},           // 22
    {0, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},           // 23
    {0, {0, 0}, {0, 0}, TEST_NAME_NOT_RECOGNISED},           // 24, none
};

// The entry of "no test type" for a value outside 0 to 24.
constexpr const CTestTypeTextIds& GetTestTypeTextIds(int testType)
{
    return testType >= 0 && testType < static_cast<int>(std::size(TestTypeTextIds))
               ? TestTypeTextIds[testType]
               : TestTypeTextIds[24];
}
