/*
 * Checks the seven translated text tables against the English table and against fixed
 * expectations. TranslatedRows pins exact texts. SameInEveryTable and SameAsEnglish list the ids
 * that may equal English, EmptyIds lists the ids that must be empty, and ReblankedIds lists
 * sentences that may differ from English only in their blanks. RuleBreaches applies one language's
 * TableRules to a single id and returns the reasons it fails, and the parameterised
 * TranslationRules suite runs it over every text id of each table. Expected UTF-8 texts pass
 * through Cp before they are compared with table texts.
 */
#include "texts/TextTables.h"

#include "platform/CodePage.h"

#include "tests/texts/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Column order of TranslatedRow::texts: texts[i] is the expected text in Translated[i], so
// reordering either one shifts every row's expectations.
const eInstrumentLanguage Translated[] = {DK, SE, IT, NL, FR, SP, DE};

// Builds an id set from single ids plus inclusive ranges; for example Ids({1, 2}, {{5, 7}}) gives
// {1, 2, 5, 6, 7}. A range whose first is above its last adds nothing, and duplicates collapse.
std::set<int> Ids(std::initializer_list<int> single, std::initializer_list<std::pair<int, int>> ranges = {})
{
    std::set<int> ids(single);
    for (const auto& [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    return ids;
}

// Texts of the translated tables, in UTF-8, columns DK, SE, IT, NL, FR, SP, DE.
struct TranslatedRow
{
    int id;
    const char* texts[7];
};
// Each row is checked on its own, so row order is free. An id may appear both here and in an
// allowed-English set, as 91, 218, 262 and 410 do, and then both checks must hold.
const TranslatedRow TranslatedRows[] = {
    {85, {"Engelsk", "Engelska", "Inglese", "Engels", "Anglais", "Inglés", "Englisch"}},
    {86, {"Fransk", "Franska", "Francese", "Frans", "Français", "Francés", "Französisch"}},
    {87, {"Italiensk", "Italienska", "Italiano", "Italiaans", "Italien", "Italiano", "Italienisch"}},
    {88, {"Spansk", "Spanska", "Spagnolo", "Spaans", "Espagnol", "Español", "Spanisch"}},
    {89, {"Tysk", "Tyska", "Tedesco", "Duits", "Allemand", "Aleman", "Deutsch"}},
    {223, {"Engelsk", "Engelska", "Inglese", "Brits", "Anglais", "Inglés", "Britisch"}},
    {224, {"Dansk", "Danska", "Danese", "Deens", "Danois", "Danés", "Dänisch"}},
    {225, {"Svensk", "Svenska", "Svedese", "Zweeds", "Suèdois", "Sueco", "Schwedisch"}},
    {226, {"Hollandsk", "Holländska", "Olandese", "Nederlands", "Néerlandais", "Holandés", "Niederländisch"}},
    {227, {"Japansk", "Japanska", "Giapponese", "Japans", "Japonais", "Japonés", "Japanisch"}},
    {228, {"Koreansk", "Koreanska", "Coreano", "Koreaans", "Coréen", "Koreano", "Koreanisch"}},
    {229, {"Kinesisk", "Kinesiska", "Cinese", "Chinees", "Chinois", "Chino", "Chinesisch"}},
    {230, {"Græsk", "Grekiska", "Greco", "Grieks", "Grec", "Griego", "Griechisch"}},
    {231, {"Russisk", "Ryska", "Russo", "Russisch", "Russe", "Ruso", "Russisch"}},
    {1, {"Sprog", "Språk", "Lingua", "Taal", "Langue", "Idioma", "Sprache"}},
    {2,
     {"Indstillinger", "Inställningar", "Impostazioni", "Instellingen", "Paramètres", "Configuración",
      "Einstellungen"}},
    {4, {"Hjem", "Hem", "Home", "Startmenu", "Accueil", "Principal", "Hauptmenü"}},
    {98, {"Opsætning", "Inställningar", "Setup", "Instellingen", "Réglages", "Configurar", "Einstellungen"}},
    {99, {"Historie", "Provminne", "Archivio", "Geschiedenis", "Historique", "Historial", "Speicher"}},
    {91, {"OK", "OK", "OK", "OK", "Ok", "OK", "OK"}},
    {92, {"OK", "Klar", "Fatto", "Klaar", "Ok", "Hecho", "Erledigt"}},
    {93, {"Fortryd", "Avbryt", "Annulla", "Annuleren", "Annuler", "Cancelar", "Abbruch"}},
    {237, {"Ja", "Ja", "Sì", "Ja", "Oui", "Si", "Ja"}},
    {238, {"Nej", "Nej", "No", "Nee", "Non", "No", "Nein"}},
    {151, {"Til", "På", "On", "Aan", "Allumer", "On", "Ein"}},
    {152, {"Fra", "Av", "Off", "Uit", "Éteindre", "Off", "Aus"}},
    {109, {"Print", "Skriv ut", "Stampa", "Afdrukken", "Imprimer", "Imprimir", "Drucken"}},
    {206, {"Slet", "Ta bort", "Cancella", "Wissen", "Effacer", "Borrar", "Löschen"}},
    {207, {"Gem", "Spara", "Salva", "Opslaan", "Enregistrer", "Guardar", "Speichern"}},
    {235, {"Næste", "Nästa", "Avanti", "Volgende", "Suivant", "Siguiente", "Nächste"}},
    {388, {"Tilbage", "Tillbaka", "Indietro", "Terug", "Retour", "Atrás", "Zurück"}},
    {107, {"Hjælp", "Hjälp", "Aiuto", "Hulp", "Aide", "Ayuda", "Hilfe"}},
    {136,
     {"Software v.", "Mjukvaruver.", "Versione software", "Software v.", "Logiciel v.", "Software v.",
      "Softwareversion"}},
    {15,
     {"Testresultat", "Testresultat", "Risultato test ", "Testresultaten", "Résultats de l'analyse",
      "Resultados", "Testergebnis"}},
    {325,
     {"Kalibreringsresultater", "Kalibreringsresultat", "Risultati calibrazione", "Resultaten kalibratie",
      "Résultats de la calibration", "Resultados de calibración", "Kalibrationsergebnisse"}},
    {104, {"Testdato", "Testdatum", "Data test", "Testdatum", "Date d'analyse", "Fecha del test", "Datum"}},
    {103, {"Testtype", "Testtyp", "Tipo di test", "Test-type", "Type d'analyse", "Tipo de Test", "Testtyp"}},
    {244, {"Art", "Djurart", "Specie", "Soort", "Espèces", "Especies", "Tierart"}},
    {251,
     {"Hæmatokrit", "Hematokritnivå", "Ematocrito", "Hematocriet", "Hématocrite", "Hematocrito",
      "Hämatokrit"}},
    {22,
     {"Patient ID", "Patient ID", "ID paziente", "Patiëntnaam", "Dossier ID", "ID del paciente",
      "Patienten-Nr."}},
    {21, {"Prøve ID", "Prov ID", "ID campione", "Monsternaam", "Patient ID", "ID de muestra", "Proben-Nr."}},
    {20, {"Observation", "Meddelande", "Errore", "Aanwijzing", "Erreur", "Advertencia", "Hinweis"}},
    {118,
     {"Normalområde", "Normalt mätområde", "Limite di riferimento ", "Normaal bereik", "Normalités",
      "Rango normal", "Referenzbereich"}},
    {217, {"Tlf.", "Tlf.", "Tel.", "Tlf.", "Téléphone", "Tlf.", "Tel."}},
    {218, {"Fax", "Fax", "Fax", "Fax", "Fax", "Fax", "Fax"}},
    {219, {"Email", "E-post", "Email", "E-mail", "E-mail", "Email", "E-Mail"}},
    {410, {"Web", "Web", "Web", "Web", "Web", "Web", "Web"}},
    {261,
     {"PT/aPTT combo", "PT/aPTT combo", "PT / aPTT combo", "PT/aPTT combo", "PT/aPTT combo", "PT/aPTT combo",
      "PT/aPTT combo"}},
    {262,
     {"Fibrinogen", "Fibrinogen", "Fibrinogeno", "Fibrinogeen", "Fibrinogène", "Fibrinógeno", "Fibrinogen"}},
    {263,
     {"Equin Fibrinogen", "Equine Fibrinogen", "Fibrinogeno Equino", "Paarden-Fibrinogeen",
      "Fibrinogène Équin", "Fibrinógeno Equino", "Equines Fibrinogen"}},
    {264,
     {"Canin Fibrinogen", "Canine Fibrinogen", "Fibrinogeno Canino", "Honden-Fibrinogeen",
      "Fibrinogène Canin", "Fibrinógeno Canino", "Canines Fibrinogen"}},
    {252,
     {"DEA 1 Hunde blodtypetest", "DEA 1 blodgruppering på hund", "DEA 1 tipizzazione sanguigna canina",
      "DEA 1 hondenbloed typering", "Groupe sanguin canin DEA 1", "DEA 1 grupo sanguíneo canino",
      "DEA 1 canine Blutgruppenbestimmung"}},
    {504,
     {"Blodtypebestemmelse til kat", "Feline blodtypning", "Tipizzazione sangue felino",
      "Typering Bloedgroep Kat", "Typage sanguin chat", "Grupo Sanguíneo Felino",
      "Feline Blutgruppenbestimmung"}},
    {506,
     {"Type A blodtypebestemmelse til kat", "Feline A blodtypning", "Tipizzazione sangue A felino",
      "Typering Kat Bloedgroep A", "Typage sanguin chat Groupe A", "Grupo Sanguíneo A Felino",
      "Feline A Blutgruppenbestimmung"}},
    {507,
     {"Type B blodtypebestemmelse til kat", "Feline B blodtypning", "Tipizzazione sangue B felino",
      "Typering Kat Bloedgroep B", "Typage sanguin chat Groupe B", "Grupo Sanguíneo B Felino",
      "Feline B Blutgruppenbestimmung"}},
    {265,
     {"Noise Test", "Störningstest", "Test Rumore", "Ruistest", "Contrôle d'interférence", "Prueba de ruido",
      "Noise-Test"}},
    {319,
     {"Fibrinogen Kalibrering", "Fibrinogen kalibrering", "Calibrazione Fibrinogeno",
      "Kalibratie fibrinogeen", "Calibration du fibrinogène", "Calibración de Fibrinógeno",
      "Kalibration Fibrinogen"}},
    {266, {"PT", "PT", "PT", "PT", "PT", "PT", "PT"}},
    {267, {"aPTT", "aPTT", "aPTT", "aPTT", "aPTT", "aPTT", "aPTT"}},
    {349,
     {"Blodtype", "Blodgrupp", "Tipo di sangue", "Bloedgroep", "Groupe sanguin", "Grupo Sanguineo",
      "Blutgruppe"}},
    {396, {"Støj", "Störning", "Rumore", "Geluid", "Bruit", "Ruido", "Geräusch"}},
    {246, {"Hund", "Hund", "Cane", "Hond", "Chien", "Perro", "Hund"}},
    {247, {"Kat", "Katt", "Gatto", "Kat", "Chat", "Gato", "Katze"}},
    {248, {"Hest", "Häst", "Cavallo", "Paard", "Cheval", "Caballo", "Pferd"}},
    {249, {"Ko", "Ko", "Mucca", "Koe", "Vache", "Vaca", "Rind"}},
    {250, {"Andet", "Annan", "Altro", "Andere", "Autre", "Otros", "Andere"}},
    {110, {"USA", "USA", "USA", "VS", "SI", "EEUU", "USA"}},
    {111, {"Europa", "Europa", "Europa", "Europa", "FR", "Europa", "Europa"}},
    {254,
     {"DEA 1 negativ", "DEA 1 negativ", "DEA 1 negativo", "DEA 1 negatief", "DEA 1 negatif", "DEA 1 negativo",
      "DEA 1 negativ"}},
    {270,
     {"Inconclusive", "Ej bedömbart", "Inconcludente", "Geen uitsluitsel", "Non concluant", "Inconcluso",
      "Nicht eindeutig bestimmbar"}},
    {253,
     {"DEA 1 positiv", "DEA 1 positiv", "DEA 1 positivo", "DEA 1 positief", "DEA 1 positif", "DEA 1 positivo",
      "DEA 1 positiv"}},
    {509, {"B-positiv", "B positive", "B positivo", "Bloedgroep B", "B positif", "B positivo", "B positiv"}},
    {510,
     {"AB-positiv", "AB positive", "AB positivo", "Bloedgroep AB", "AB positif", "AB positivo",
      "AB positiv"}},
    {508, {"A-positiv", "A positive", "A positivo", "Bloedgroep A", "A positif", "A positivo", "A positiv"}},
    {411, {"Ejer", "Ägare", "Proprietario", "Eigenaar", "Propriétaire", "Propietario", "Besitzer"}},
    {412, {"Alder", "Ålder", "Eta'", "Leeftijd", "Age", "Edad", "Alter"}},
    {413, {"Race", "Ras", "Razza", "Ras", "Race", "Raza", "Rasse"}},
    {414, {"Køn", "Kön", "Genere", "Geslacht", "Sexe", "Sexo", "Geschlecht"}},
    {415, {"Hun", "Hona", "Femmina", "Vrouwelijk", "Femelle", "Hembra", "Weiblich"}},
    {575,
     {"Steriliseret hun", "Kastrerad hona", "Femmina sterilizzato", "Gesteriliseerd", "Femelle stérilisée",
      "Hembra esterilizada", "Kastrierter weiblicher"}},
    {416, {"Han", "Hane", "Maschio", "Mannelijk", "Mâle", "Macho", "Männlich"}},
    {576,
     {"Kastreret han", "Kastrerad hane", "Maschio castrato", "Gecastreed", "Mâle castré", "Macho castrado",
      "Kastrierte männliche"}},
};

// Ids that read exactly as in English, beside the empty ones.
const std::set<int> SameInEveryTable =
    Ids({141, 142, 218, 266, 267, 271, 272, 341, 358, 359, 392, 410, 432, 433, 453, 498, 573, 574},
        {{519, 560}, {562, 571}});
// Per-language ids whose text may equal the English one; wherever it is used, SameInEveryTable is
// merged in. Each of the seven translated languages needs an entry, because lookups use at(),
// which throws for a missing key.
const std::map<eInstrumentLanguage, std::set<int>> SameAsEnglish = {
    {DK, Ids({6,   10,  11,  22,  91,  109, 110, 114, 116, 128, 129, 136, 140, 182, 186, 187, 189, 190,
              197, 199, 202, 219, 232, 262, 268, 270, 303, 306, 307, 330, 333, 348, 374, 393, 500, 501},
             {{143, 145}, {193, 195}})},
    {SE, Ids({10,  22,  91,  110, 114, 140, 143, 144, 182, 187, 189, 190,
              193, 194, 198, 199, 202, 268, 306, 307, 330, 393, 501},
             {{262, 264}, {434, 437}, {508, 510}})},
    {IT, Ids({4, 10, 11, 91, 98, 110, 137, 140, 144, 145, 151, 152, 191, 193, 198, 219, 238, 307, 356})},
    {NL, Ids({6,   10,  11,  91,  119, 136, 137, 140, 144, 145, 182, 187, 189, 190, 193,
              194, 205, 268, 306, 307, 333, 374, 376, 379, 391, 393, 417, 420, 467, 475})},
    {FR, Ids({133, 145, 268, 299, 328, 333, 348, 406, 412, 481})},
    {SP, Ids({11, 31, 91, 119, 128, 129, 136, 145, 151, 152, 164, 202, 219, 232, 238, 268})},
    {DE, Ids({10, 11, 91, 110, 137, 182, 186, 187, 189, 193, 205, 262, 268, 307, 327, 393, 437})},
};

std::set<int> EmptyIds(eInstrumentLanguage language)
{
    // Ids whose text must be empty in every translated table, id 0 among them. Spanish also leaves
    // 259 empty, so EmptyIds(SP) has six members and every other language has five.
    std::set<int> ids = {0, 452, 454, 455, 502};
    if (language == SP)
        ids.insert(259);
    return ids;
}

// English sentences whose blanks differ from the English table.
const std::set<int> ReblankedIds = {561, 572};

// Texts bound by a rule of their table rather than given word for word.
const std::map<eInstrumentLanguage, std::set<int>> RuleBoundIds = {{IT, {332, 333, 447}}, {FR, {407}}};

// Takes its argument by value and removes only spaces, leaving tabs and line breaks: "a \n - b"
// becomes "a\n-b".
std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Compares all 7 columns of every row, each converted with Cp first, and names the id and language
// in any failure message.
TEST(TranslatedTables, HoldTheirGivenTexts)
{
    for (const TranslatedRow& row : TranslatedRows)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(GetLanguageText(Translated[column], row.id), Cp(row.texts[column]))
                << "id " << row.id << " language " << Translated[column];
}

TEST(TranslatedTables, TextsThatReadAsInEnglishAreCopiesOfTheirOwn)
{
    for (const eInstrumentLanguage language : Translated)
    {
        // Copied, so SameInEveryTable can be merged in without changing the shared map.
        std::set<int> same = SameAsEnglish.at(language);
        same.insert(SameInEveryTable.begin(), SameInEveryTable.end());
        for (const int id : same)
        {
            const std::string& text = GetLanguageText(language, id);
            EXPECT_EQ(text, GetLanguageText(EN, id)) << "id " << id << " language " << language;
            // GetLanguageText returns a reference, so differing addresses require the translated
            // table to hold its own string object and not the English entry itself.
            EXPECT_NE(&text, &GetLanguageText(EN, id)) << "id " << id << " language " << language;
        }
        // Every id below LanguageTextCount must be empty exactly when EmptyIds lists it, so both
        // an unlisted empty text and a listed non-empty one fail.
        for (int id = 0; id < LanguageTextCount; ++id)
            EXPECT_EQ(GetLanguageText(language, id).empty(), EmptyIds(language).count(id) == 1)
                << "id " << id << " language " << language;
    }
}

TEST(TranslatedTables, ReblankedSentencesKeepTheEnglishWords)
{
    for (const eInstrumentLanguage language : Translated)
    {
        for (const int id : ReblankedIds)
        {
            const std::string& text = GetLanguageText(language, id);
            // Together with the next check, this means the text differs from English only in its
            // spaces.
            EXPECT_NE(text, GetLanguageText(EN, id)) << "id " << id << " language " << language;
            EXPECT_EQ(WithoutBlanks(text), WithoutBlanks(GetLanguageText(EN, id)))
                << "id " << id << " language " << language;
        }
    }
    // Pins one reblanked sentence exactly, with a space on each side of the line break.
    EXPECT_EQ(GetLanguageText(DK, 572),
              "Faulty sample preparation or faulty cartridge. \n Please repeat the test");
}

TEST(TranslatedTables, ItalianAmountsAndTheFrenchBrandAreWrittenOut)
{
    // Italian 332, 333 and 447 state their amount directly and carry no <TAG_AMOUNT> placeholder,
    // matching the zero placeholders RuleBreaches expects for them. French 407 carries a fixed
    // name and a percentage with a space before the sign.
    EXPECT_NE(GetLanguageText(IT, 332).find(Cp("7000 g × min")), std::string::npos);
    EXPECT_EQ(GetLanguageText(IT, 333), Cp("Minimo 7000 g × min"));
    EXPECT_NE(GetLanguageText(IT, 447).find("due settimane"), std::string::npos);
    EXPECT_NE(GetLanguageText(FR, 407).find("Tolvane"), std::string::npos);
    EXPECT_NE(GetLanguageText(FR, 407).find("65 %"), std::string::npos);
}

// Every translation has arrived: no table holds an English copy standing in for one.
TEST(TranslatedTables, NoTranslationIsPending)
{
    // Besides every named language, 10 and -1 are cast into the enum, so PendingTranslationIds
    // must also return an empty set for values outside the language range.
    for (const int language :
         {int(DK), int(SE), int(IT), int(NL), int(FR), int(SP), int(DE), int(EN), int(JP), int(CH), 10, -1})
        EXPECT_TRUE(PendingTranslationIds(static_cast<eInstrumentLanguage>(language)).empty()) << language;
}

// What every text of a translated table must obey, whoever wrote it.
struct TableRules
{
    eInstrumentLanguage language;
    // Short label used in failure messages, by PrintTo and as the test instance name.
    const char* name;
    const char* letters; // letters beyond ASCII of the language, UTF-8
    bool enDash;         // "–" allowed inside texts of its own
    size_t longest;      // no text but the licence notice is longer
    size_t growth;       // no text is longer than its English text by more
};
// One rule set per translated table. The letter lists are UTF-8 and are converted with Cp before
// any byte is compared.
const TableRules Rules[] = {
    {DK, "DK", "æøåÆØÅÉ", false, 401, 43},    {SE, "SE", "äåöÄÅÖ", true, 389, 94},
    {IT, "IT", "àèìòùÈ’", true, 387, 82},     {NL, "NL", "ë", true, 435, 83},
    {FR, "FR", "àâçèéêîôûÉ’", true, 425, 86}, {SP, "SP", "áéíñóúüÓÚ", true, 379, 64},
    {DE, "DE", "äöüÜß", false, 395, 74},
};

// The only id exempt from the longest limit; HoldForEveryText pins its size separately.
constexpr int LicenceNoticeId = 549;
const std::string TagAmount = "<TAG_AMOUNT>";

// Counts non-overlapping occurrences, resuming the search just past each match: Count("aaaa",
// "aa") is 2 and Count("aaa", "aa") is 1.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool IsBlank(char c)
{
    // Only the space counts as a blank. Tabs are reported as breaches of their own, and line
    // breaks belong to the structure checks.
    return c == ' ';
}

// The reasons a text breaks the rules, empty when it keeps them all.
std::vector<std::string> RuleBreaches(const TableRules& rules, int id)
{
    const std::string& text = GetLanguageText(rules.language, id);
    const std::string& english = GetLanguageText(EN, id);
    std::vector<std::string> breaches;

    std::set<int> same = SameAsEnglish.at(rules.language);
    same.insert(SameInEveryTable.begin(), SameInEveryTable.end());
    const std::set<int> empty = EmptyIds(rules.language);
    // An id listed in EmptyIds only has to be empty; no other rule is applied to it.
    if (empty.count(id) != 0)
        return text.empty() ? breaches : std::vector<std::string>{"not empty"};
    if (text.empty())
        breaches.push_back("empty");
    // A text equal to English is a breach unless it is allowed to stay English, either for this
    // language or for every table.
    if (same.count(id) == 0 && text == english)
        breaches.push_back("reads as English");

    const std::string letters = Cp(rules.letters);
    // Only bytes from 0x80 up are checked. Each must be one of the language's letters, occur
    // somewhere in the English text, or be the first byte of Cp("–") where the table allows the en
    // dash. The loop stops at the first offender, so a text reports at most one character breach.
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            continue;
        const bool allowed = letters.find(c) != std::string::npos || english.find(c) != std::string::npos ||
                             (rules.enDash && c == Cp("–")[0]);
        if (!allowed)
        {
            // Converts the offending byte back to UTF-8 so the failure message is readable.
            breaches.push_back("character " + Cp1252ToUtf8(std::string(1, c)) + " not in the table's set");
            break;
        }
    }

    // Italian 332, 333 and 447 must hold no amount placeholder at all. Every other text must hold
    // exactly as many as its English text.
    const bool statesAmount = rules.language == IT && (id == 332 || id == 333 || id == 447);
    if (Count(text, TagAmount) != (statesAmount ? 0 : Count(english, TagAmount)))
        breaches.push_back("placeholder count");
    // Any "<TAG_" that does not begin a <TAG_AMOUNT> is unknown. For example, one "<TAG_AMOUNT>"
    // and one "<TAG_X>" give 2 against 1.
    if (Count(text, "<TAG_") != Count(text, TagAmount))
        breaches.push_back("unknown placeholder");
    // Line breaks follow the English structure: as many, as many paragraphs, as many list lines
    // (blanks around them aside).
    const std::string bare = WithoutBlanks(text);
    const std::string bareEnglish = WithoutBlanks(english);
    // Counted on copies without spaces, so "\n - x" here and "\n-x" in English both count as one
    // line break and one list line. "a\n\nb" counts as 2 line breaks and 1 paragraph break.
    const std::pair<const char*, const char*> marks[] = {
        {"\n", "line breaks"}, {"\n\n", "paragraph breaks"}, {"\n-", "list lines"}};
    for (const auto& [mark, name] : marks)
        if (Count(bare, mark) != Count(bareEnglish, mark))
            breaches.push_back(std::string(name) + " " + std::to_string(Count(bare, mark)) + " instead of " +
                               std::to_string(Count(bareEnglish, mark)));
    // Carriage returns must match English in number, and each must follow a line feed, because the
    // count of "\n\r" pairs must equal the count of "\r".
    if (Count(text, "\r") != Count(english, "\r") || Count(text, "\n\r") != Count(text, "\r"))
        breaches.push_back("carriage return");
    if (text.find('\t') != std::string::npos || text.find('|') != std::string::npos)
        breaches.push_back("TAB or |");
    if (Count(text, "%") != Count(english, "%"))
        breaches.push_back("percent sign");

    // Italian 15 and 118 end in a blank, as "Risultato test " in TranslatedRows shows, so they are
    // exempt from the edge-blank check.
    const bool keptBlanks = rules.language == IT && (id == 15 || id == 118);
    // Compares only whether the first and last characters are spaces, not how many there are.
    if (!text.empty() && !keptBlanks &&
        (IsBlank(text.front()) != IsBlank(english.front()) ||
         IsBlank(text.back()) != IsBlank(english.back())))
        breaches.push_back("leading or trailing blank");

    if (id != LicenceNoticeId && text.size() > rules.longest)
        breaches.push_back("longer than " + std::to_string(rules.longest) + " bytes");
    // The subtraction runs only when the text exceeds English plus growth, so it cannot wrap below
    // zero. With growth 43, a 60-byte English text allows up to 103 bytes.
    if (text.size() > english.size() + rules.growth)
        breaches.push_back(std::to_string(text.size() - english.size()) + " bytes longer than English");
    return breaches;
}

// Lets googletest print a parameter as its table name instead of as raw struct bytes.
void PrintTo(const TableRules& rules, std::ostream* out)
{
    *out << rules.name;
}

class TranslationRules : public testing::TestWithParam<TableRules>
{
};

// Gathers every breach of every id into one string, each as "id N: reason", so a single failure
// lists them all. Ids that IsLanguageTextId rejects are skipped.
TEST_P(TranslationRules, HoldForEveryText)
{
    const TableRules& rules = GetParam();
    std::string offending;
    for (int id = 0; id <= LastTextId; ++id)
    {
        if (!IsLanguageTextId(id))
            continue;
        for (const std::string& breach : RuleBreaches(rules, id))
            offending += "\n  id " + std::to_string(id) + ": " + breach;
    }
    EXPECT_TRUE(offending.empty()) << rules.name << offending;
    // The licence notice escapes the longest limit in RuleBreaches, so its exact byte size is
    // pinned here instead.
    EXPECT_EQ(GetLanguageText(rules.language, LicenceNoticeId).size(), 509u);
}

// The lambda names each instance after its table, giving names such as
// Tables/TranslationRules.HoldForEveryText/DK.
INSTANTIATE_TEST_SUITE_P(Tables, TranslationRules, testing::ValuesIn(Rules),
                         [](const testing::TestParamInfo<TableRules>& info)
                         { return std::string(info.param.name); });
} // namespace
