#pragma once
// Helpers of the values that the export entries derive from an analyzer's texts.
#include <string>

// The species names in English by ePatientSpecies, the empty text for none (5). A result's
// custom outputs name its species with them, whatever the analyzer's language.
inline const std::string SpeciesNamesEnglish[6] = {"Dog", "Cat", "Horse", "Cow", "Other", ""};

// Date format 0 (USA) writes every ',' as '.', every other date format every '.' as ','.
// Nothing else changes.
std::string ApplyDecimalSeparator(const std::string& text, int dateFormat);
