/*
 * Checks the text tables through GetLanguageText and GetLanguageTextForType. It covers the
 * language texts below LanguageTextCount, the common texts from FirstCommonTextId, and the
 * program's added texts from FirstAddedTextId up to LastTextId. It also checks the English
 * fallback for languages without a table, the empty id-0 text for ids out of range, and the
 * Windows-1252 bytes of chosen entries. Address comparisons show that lookups hand back stored
 * strings and tell a translated entry from a shared one. TableShape rows drive a byte sweep of
 * each table, and a death test checks that the instrument type is read at the first language
 * lookup and kept.
 */
#include "texts/TextTables.h"

#include "platform/CodePage.h"

#include "tests/texts/TextTestSupport.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Every value here reads the English table: EN, JP, CH and any int outside the languages,
// negatives and both limits included.
const std::vector<int> EnglishLanguageValues = {EN, JP, CH, 10, 42, -1, INT_MAX, INT_MIN};
// Ids below 0 or past LastTextId, including both int limits.
const std::vector<int> OutOfRangeIds = {-1, LastTextId + 1, 100000, -577, INT_MIN, INT_MAX};

TEST(TextLookup, EveryIdAnswersInEveryLanguageWithItsOwnTableOrEnglish)
{
    for (int id = 0; id <= LastTextId; ++id)
    {
        SCOPED_TRACE("text id " + std::to_string(id));
        // Kept as a reference so the address comparisons below can show that every lookup returns
        // this same stored string.
        const std::string& english = GetLanguageText(EN, id);
        EXPECT_EQ(&GetLanguageText(EN, id), &english) << "a second lookup must give the same stored text";
        for (const int language : EnglishLanguageValues)
            EXPECT_EQ(&GetLanguageText(Language(language), id), &english) << "language " << language;
        for (int language = DK; language <= DE; ++language)
        {
            // A translated entry is a stored text of its own table, even where it reads as in English;
            // the common texts are one entry for every language.
            const std::string& text = GetLanguageText(Language(language), id);
            // Common and added ids have one entry shared by all languages. Language ids in DK to
            // DE are separate strings, even where the text reads as in English.
            if (!IsLanguageTextId(id))
            {
                EXPECT_EQ(&text, &english) << "language " << language;
            }
            else
            {
                EXPECT_NE(&text, &english) << "language " << language;
            }
        }
    }
}

TEST(TextLookup, IdsOutsideTheTablesGiveTheEmptyTextOfIdZero)
{
    for (const int id : OutOfRangeIds)
    {
        // Languages -1 to 11 cover every language value and the values just outside them.
        for (int language = -1; language <= 11; ++language)
        {
            const std::string& text = GetLanguageText(Language(language), id);
            // Two checks: the text must be the very id-0 string of that language and must also be
            // empty.
            EXPECT_EQ(&text, &GetLanguageText(Language(language), 0))
                << "id " << id << " language " << language;
            EXPECT_EQ(text, "") << "id " << id << " language " << language;
        }
    }
}

TEST(TextLookup, CommonTextsAreTheSameWhateverTheLanguage)
{
    struct Case
    {
        int id;
        const char* text;
    };
    // Language 42 lies outside the languages and still reads these texts unchanged; id 577 reads
    // empty in every language.
    const Case cases[] = {{577, ""},           {578, "Signal"},           {606, "Print selected"},
                          {609, "LIS log"},    {613, "Server active on"}, {658, "PT/aPTT (Plasma QC)"},
                          {659, "Wrong text!"}};
    for (const Case& c : cases)
        for (const int language : {int(EN), int(DK), int(FR), int(JP), 42})
            EXPECT_EQ(GetLanguageText(Language(language), c.id), c.text)
                << "id " << c.id << " language " << language;
}

TEST(TextTables, TextsReadAsStoredInTheirTable)
{
    struct Case
    {
        int language;
        int id;
        const char* utf8;
    };
    // The rows keep details a careless edit would lose: embedded newlines, the "\n\r" pair in 162,
    // and trailing or inner spaces, for example in 15, 118, 486, 572 and 573.
    const Case cases[] = {
        {EN, 1, "Language"},
        {EN, 78, "Ensure temperature in room is 15-30 °C (59-86 °F)"},
        {EN, 101, "New\nsearch"},
        {EN, 139,
         "In order to upgrade the software on this instrument, please insert the USB stick you have "
         "received in the printer port located on the back of the instrument.\nIf using a printer please "
         "disconnect the printer from the instrument first. When the USB stick is in the printer port "
         "please press the upgrade button and follow the instructions.\n"},
        {EN, 162, "Insert USB stick with the install files\n\rfor the selected printer and press OK"},
        {EN, 333, "Minimum <TAG_AMOUNT> g × min"},
        {EN, 337, "Add 100 µL sample and wait"},
        {EN, 486, "Light intensity Ch. "},
        {EN, 572, "Faulty sample preparation or faulty cartridge. \n  Please repeat the test"},
        {EN, 573, "Faulty sample. \n Please prepare the sample again and repeat the test. "},
        {EN, 575, "Female neutered"},
        {EN, 576, "Male neutered"},
        {DK, 1, "Sprog"},
        {DK, 230, "Græsk"},
        {DK, 251, "Hæmatokrit"},
        {DK, 21, "Prøve ID"},
        {SE, 225, "Svenska"},
        {SE, 151, "På"},
        {SE, 411, "Ägare"},
        {SE, 412, "Ålder"},
        {IT, 15, "Risultato test "},
        {IT, 118, "Limite di riferimento "},
        {IT, 237, "Sì"},
        {IT, 412, "Eta'"},
        {NL, 22, "Patiëntnaam"},
        {NL, 110, "VS"},
        {FR, 152, "Éteindre"},
        {FR, 225, "Suèdois"},
        {FR, 263, "Fibrinogène Équin"},
        {FR, 416, "Mâle"},
        {FR, 265, "Contrôle d'interférence"},
        {SP, 88, "Español"},
        {SP, 252, "DEA 1 grupo sanguíneo canino"},
        {SP, 2, "Configuración"},
        {DE, 4, "Hauptmenü"},
        {DE, 226, "Niederländisch"},
        {DE, 89, "Deutsch"},
        {JP, 229, "Chinese"},
        {CH, 1, "Language"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLanguageText(Language(c.language), c.id), Cp(c.utf8))
            << "id " << c.id << " language " << c.language;

    // The bytes themselves: "ç" is E7 in the code page, and the octal form keeps it apart from "ais".
    EXPECT_EQ(GetLanguageText(FR, 86), std::string("Fran\347ais"));
    // The same kind of check for the signs in texts 78, 337 and 333, written as octal bytes so
    // that it does not go through Cp.
    EXPECT_NE(GetLanguageText(EN, 78).find("15-30 \260C (59-86 \260F)"), std::string::npos);
    EXPECT_NE(GetLanguageText(EN, 337).find("100 \265L"), std::string::npos);
    EXPECT_NE(GetLanguageText(EN, 333).find("> g \327 min"), std::string::npos);
}

// One table as the lookup reaches it, with what the table must and must not hold.
struct TableShape
{
    // Used only in SCOPED_TRACE to tell the tables apart.
    std::string name;
    // Reads one id from this table. It returns a reference, so the table's stored string is
    // checked.
    std::function<const std::string&(int)> text;
    // The exact set of ids that must read empty; any other id must hold text.
    std::set<int> emptyIds;
    // Ids in the tag-once set that this table writes without the <TAG_AMOUNT> tag.
    std::set<int> idsWithoutTagAmount;
    std::string nonAsciiUtf8; // its letters beyond ASCII, beside the signs every table has
};

std::vector<TableShape> LanguageTables()
{
    // The empty ids most tables share. SP adds 259, and the type 1 table has its own longer set.
    const std::set<int> empty = {0, 452, 454, 455, 502};
    auto table = [](eInstrumentType type, eInstrumentLanguage language)
    {
        // Type and language are captured by value, so each row's function stays valid after
        // LanguageTables returns.
        return [=](int id) -> const std::string& { return GetLanguageTextForType(type, language, id); };
    };
    return {
        {"EN", table(INSTRUMENT_TYPE_TOLVANE, EN), empty, {}, ""},
        {"DK", table(INSTRUMENT_TYPE_TOLVANE, DK), empty, {}, "æøåÆØÅÉ"},
        {"SE", table(INSTRUMENT_TYPE_TOLVANE, SE), empty, {}, "äåöÄÅÖ"},
        {"IT", table(INSTRUMENT_TYPE_TOLVANE, IT), empty, {332, 333, 447}, "àèìòùÈ’"},
        {"NL", table(INSTRUMENT_TYPE_TOLVANE, NL), empty, {}, "ë"},
        {"FR", table(INSTRUMENT_TYPE_TOLVANE, FR), empty, {}, "àâçèéêîôûÉ’"},
        {"SP", table(INSTRUMENT_TYPE_TOLVANE, SP), {0, 259, 452, 454, 455, 502}, {}, "áéíñóúüÓÚ"},
        {"DE", table(INSTRUMENT_TYPE_TOLVANE, DE), empty, {}, "äöüÜß"},
        {"EN type 1",
         table(INSTRUMENT_TYPE_PELLUCOR, EN),
         {0, 275, 276, 360, 361, 362, 363, 364, 401, 402, 404, 405, 428, 429, 430, 431, 452, 575, 576},
         {},
         ""},
    };
}

TEST(TextTables, EveryLanguageTableHoldsExactlyItsEntries)
{
    const std::string signs = Cp("°µ×“”–");
    const std::set<int> tagAmountOnce = {332, 333, 345, 353, 447, 471, 514};
    for (const TableShape& table : LanguageTables())
    {
        SCOPED_TRACE(table.name);
        // A byte list: each byte of 0x80 or above in a text must equal one of these bytes.
        const std::string allowed = signs + Cp(table.nonAsciiUtf8.c_str());
        std::set<int> emptyIds;
        for (int id = 0; id < LanguageTextCount; ++id)
        {
            const std::string& text = table.text(id);
            SCOPED_TRACE("text id " + std::to_string(id));
            if (text.empty())
                emptyIds.insert(id);

            EXPECT_EQ(text.find('\t'), std::string::npos);
            EXPECT_EQ(text.find('|'), std::string::npos);
            // CR appears only in 162, and there only as part of one "\n\r" pair.
            EXPECT_EQ(TimesIn(text, "\r"), id == 162 ? 1u : 0u);
            if (id == 162)
            {
                EXPECT_EQ(TimesIn(text, "\n\r"), 1u);
            }
            EXPECT_EQ(TimesIn(text, "%"), id == 407 ? 1u : 0u);

            std::size_t tags = 0;
            // Text 497 holds three tags in every table. The tag-once ids hold one, unless the
            // table lists the id as lacking it.
            if (id == 497)
                tags = 3;
            else if (tagAmountOnce.count(id) != 0 && table.idsWithoutTagAmount.count(id) == 0)
                tags = 1;
            EXPECT_EQ(TimesIn(text, "<TAG_AMOUNT>"), tags);

            for (const char c : text)
            {
                const unsigned char b = static_cast<unsigned char>(c);
                if (b < 0x20)
                {
                    EXPECT_TRUE(c == '\n' || c == '\r') << "control byte " << int(b);
                }
                else if (b >= 0x80)
                {
                    EXPECT_NE(allowed.find(c), std::string::npos) << "byte " << int(b);
                }
            }
            // 549 is exempt because it is the one text allowed to reach 509 bytes.
            if (id != 549)
            {
                EXPECT_LT(text.size(), 509u) << "the licence notice is the longest text";
            }
        }
        // Compared as whole sets, so both an entry that turns empty and an empty entry that gets
        // filled fail here.
        EXPECT_EQ(emptyIds, table.emptyIds);

        const std::string& notice = table.text(549);
        // Sizes count code page bytes, one per sign, so the 509 and 90 hold only in the table
        // encoding.
        EXPECT_EQ(notice.size(), 509u);
        EXPECT_EQ(TimesIn(notice, "\n"), 5u);
        for (const char* sign : {"“", "”", "–"})
            EXPECT_NE(notice.find(Cp(sign)), std::string::npos) << sign;
        EXPECT_EQ(table.text(550).size(), 90u);
        EXPECT_EQ(TimesIn(table.text(550), "\n"), 2u);
    }
}

TEST(TextTables, CommonTableHoldsOneLineTextsAndOnlyItsFirstIsEmpty)
{
    // Runs over every common id, from FirstCommonTextId up to but not including FirstAddedTextId.
    for (int id = FirstCommonTextId; id < FirstAddedTextId; ++id)
    {
        const std::string& text = GetLanguageText(EN, id);
        EXPECT_EQ(text.empty(), id == FirstCommonTextId) << "text id " << id;
        // Only printable ASCII without '|' passes. Bytes of 0x80 and above fail one bound or the
        // other, whether char is signed or unsigned.
        EXPECT_TRUE(
            std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '|'; }))
            << "text id " << id;
    }
}

TEST(InstrumentTypeOne, AnswersEveryLanguageFromItsOwnEnglishTable)
{
    // The type 1 table answers in English even when asked for Danish. The other type holds text at
    // 575, which type 1 leaves empty.
    EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, DK, 1), "Language");
    EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_TOLVANE, EN, 575), "Female neutered");
    // For languages -1 to 10, each language id must return the same string as type 1 English.
    // ASSERT_EQ ends the test at the first mismatch.
    for (int language = -1; language <= 10; ++language)
    {
        for (int id = 0; id < LanguageTextCount; ++id)
            ASSERT_EQ(&GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, Language(language), id),
                      &GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, EN, id))
                << "id " << id << " language " << language;
        EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, Language(language), 575), "");
        EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, Language(language), 609), "LIS log");
        EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, Language(language), LastTextId + 1), "");
        // The program's own texts read in English too.
        EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, Language(language), FirstAddedTextId),
                  "The port is in use by another program; trying again.");
    }
    // Only type 1 has a table of its own.
    EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_OSTRANA, DK, 1), "Sprog");
    EXPECT_EQ(GetLanguageTextForType(static_cast<eInstrumentType>(7), SE, 1), Cp("Språk"));
}

TEST(InstrumentTypeOne, DiffersFromTheEnglishTableAtItsOwnIdsOnly)
{
    const std::set<int> ownIds = {21,  24,  27,  64,  68,  70,  71,  73,  76,  77,  79,  80,  81,  82,
                                  83,  84,  106, 115, 125, 217, 240, 275, 276, 313, 314, 321, 323, 324,
                                  340, 341, 342, 343, 354, 360, 361, 362, 363, 364, 365, 399, 401, 402,
                                  403, 404, 405, 407, 408, 425, 427, 428, 429, 430, 431, 443, 444, 449,
                                  454, 455, 460, 483, 484, 497, 499, 502, 575, 576};
    // Guards the literal above: an id written twice would shrink the set below 66.
    ASSERT_EQ(ownIds.size(), 66u);
    std::set<int> differing;
    // Compares contents, not addresses, so only ids whose text differs from the English table
    // count.
    for (int id = 0; id < LanguageTextCount; ++id)
        if (GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, EN, id) != GetLanguageText(EN, id))
            differing.insert(id);
    EXPECT_EQ(differing, ownIds);

    struct Case
    {
        int id;
        const char* utf8;
    };
    // Expected type 1 texts for a few of its own ids, with embedded newlines and three tags in
    // 497.
    const Case cases[] = {
        {21, "Patient name"},
        {80, "Repeat test with a new cartridge\n -\n If problem persists contact Pellucor Technical Service"},
        {313, "Analyzer calibrated successfully"},
        {399, "Certi-\nficate"},
        {444, "One\nweek prior"},
        {454, "RESET\nCALIBRATION DATE"},
        {497, "<TAG_AMOUNT> has <TAG_AMOUNT> the analyzer self test on <TAG_AMOUNT>"},
        {502, "For any self test failure, please call Pellucor Technical Support at 1-555-014-2368(24 "
              "hours/day; 365 days/year)"},
        {408,
         "To correctly dilute the sample:\n\n1. Dispense the stated number of diluent drops into one of the "
         "supplied tubes.\n\n2. Mix 100 µL of blood sample into the diluent using a 100 µL fixed volume "
         "pipette and the supplied pipette tip.\n\nEnsure proper mixing by aspirating a minimum of 5 times "
         "using the pipette."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, EN, c.id), Cp(c.utf8)) << "id " << c.id;
}

// The instrument type is taken by the first lookup that reaches a language table and kept after.
// Runs in a process of its own, where no lookup has happened yet.
TEST(InstrumentTypeOneDeathTest, FirstLookupOfALanguageTextFixesTheInstrumentType)
{
    // The threadsafe style runs the child in a fresh process, so no earlier lookup in this binary
    // can have already fixed the instrument type.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The common lookup of 609 comes first and must not fix the type. Type 1 is then set before
    // the first language lookup, so Danish reads English and 575 is empty. Setting the type back
    // changes nothing after that. _Exit skips destructors and atexit handlers, so the exit code
    // alone carries the result.
    EXPECT_EXIT(
        {
            InstrumentTypeVariable.Set(INSTRUMENT_TYPE_TOLVANE);
            // A common text does not look at the instrument type, so it takes no snapshot.
            bool ok = GetLanguageText(DK, 609) == "LIS log";
            InstrumentTypeVariable.Set(INSTRUMENT_TYPE_PELLUCOR);
            ok = ok && GetLanguageText(DK, 1) == "Language" && GetLanguageText(DK, 575).empty();
            InstrumentTypeVariable.Set(INSTRUMENT_TYPE_TOLVANE);
            ok = ok && GetLanguageText(DK, 1) == "Language";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
