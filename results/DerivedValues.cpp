/*
 * Swaps the decimal separator of a text by date format; for example, "1,5" becomes "1.5" under
 * format 0.
 */
#include "results/DerivedValues.h"

#include <algorithm>

std::string ApplyDecimalSeparator(const std::string& text, int dateFormat)
{
    std::string result = text;
    if (dateFormat == 0)
        std::replace(result.begin(), result.end(), ',', '.');
    else
        std::replace(result.begin(), result.end(), '.', ',');
    return result;
}
