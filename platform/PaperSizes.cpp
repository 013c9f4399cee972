/*
 * Turns Windows paper codes and print-system media names into CPaper values through the CUPS PWG
 * media lookups, and stores a default paper for a printer. PaperOfCode finds the code's size in
 * its table and lets the print system name that size. PaperOfName tries a name as a PWG name, then
 * a legacy name, then a PPD name. PaperFor picks the user's stored paper, else the printer's
 * default, and then adds the printer's margins. SetPrinterDefaultPaper checks that the printer
 * answers before it stores the paper's option name.
 */
#include "platform/PaperSizes.h"

#include "platform/CodePage.h"
#include "platform/PrinterOptions.h"

#include <QSizeF>
#include <QString>

#include <cups/pwg.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
// The Windows paper codes by the size of their paper, portrait, in hundredths of a millimetre as
// the print system measures paper. Rotated and transverse codes name the same paper as their
// upright one.
struct CPaperCode
{
    WORD code;
    int width;
    int length;
};

// Rounds to the nearest hundredth of a millimetre: Mm(210) is 21000 and Mm(297) is 29700.
constexpr int Mm(double millimetres)
{
    return int(millimetres * 100 + 0.5);
}

// One inch is 2540 hundredths of a millimetre: In(8.5) is 21590, and In(3.875) is 9842.5, which
// rounds to 9843.
constexpr int In(double inches)
{
    return int(inches * 2540 + 0.5);
}

// Searched linearly by code; 48, 49, 0 and every code above 90 are not listed and find nothing.
constexpr CPaperCode PaperCodes[] = {
    {1, In(8.5), In(11)},      {2, In(8.5), In(11)},     {3, In(11), In(17)},        {4, In(11), In(17)},
    {5, In(8.5), In(14)},      {6, In(5.5), In(8.5)},    {7, In(7.25), In(10.5)},    {8, Mm(297), Mm(420)},
    {9, Mm(210), Mm(297)},     {10, Mm(210), Mm(297)},   {11, Mm(148), Mm(210)},     {12, Mm(257), Mm(364)},
    {13, Mm(182), Mm(257)},    {14, In(8.5), In(13)},    {15, Mm(215), Mm(275)},     {16, In(10), In(14)},
    {17, In(11), In(17)},      {18, In(8.5), In(11)},    {19, In(3.875), In(8.875)}, {20, In(4.125), In(9.5)},
    {21, In(4.5), In(10.375)}, {22, In(4.75), In(11)},   {23, In(5), In(11.5)},      {24, In(17), In(22)},
    {25, In(22), In(34)},      {26, In(34), In(44)},     {27, Mm(110), Mm(220)},     {28, Mm(162), Mm(229)},
    {29, Mm(324), Mm(458)},    {30, Mm(229), Mm(324)},   {31, Mm(114), Mm(162)},     {32, Mm(114), Mm(229)},
    {33, Mm(250), Mm(353)},    {34, Mm(176), Mm(250)},   {35, Mm(125), Mm(176)},     {36, Mm(110), Mm(230)},
    {37, In(3.875), In(7.5)},  {38, In(3.625), In(6.5)}, {39, In(11), In(14.875)},   {40, In(8.5), In(12)},
    {41, In(8.5), In(13)},     {42, Mm(250), Mm(353)},   {43, Mm(100), Mm(148)},     {44, In(9), In(11)},
    {45, In(10), In(11)},      {46, In(11), In(15)},     {47, Mm(220), Mm(220)},     {50, In(9.5), In(12)},
    {51, In(9.5), In(15)},     {52, In(11.69), In(18)},  {53, In(9.27), In(12.69)},  {54, In(8.5), In(11)},
    {55, Mm(210), Mm(297)},    {56, In(9.5), In(12)},    {57, Mm(227), Mm(356)},     {58, Mm(305), Mm(487)},
    {59, In(8.5), In(12.69)},  {60, Mm(210), Mm(330)},   {61, Mm(148), Mm(210)},     {62, Mm(182), Mm(257)},
    {63, Mm(322), Mm(445)},    {64, Mm(174), Mm(235)},   {65, Mm(201), Mm(276)},     {66, Mm(420), Mm(594)},
    {67, Mm(297), Mm(420)},    {68, Mm(322), Mm(445)},   {69, Mm(148), Mm(200)},     {70, Mm(105), Mm(148)},
    {71, Mm(240), Mm(332)},    {72, Mm(216), Mm(277)},   {73, Mm(120), Mm(235)},     {74, Mm(90), Mm(205)},
    {75, In(8.5), In(11)},     {76, Mm(297), Mm(420)},   {77, Mm(210), Mm(297)},     {78, Mm(148), Mm(210)},
    {79, Mm(257), Mm(364)},    {80, Mm(182), Mm(257)},   {81, Mm(100), Mm(148)},     {82, Mm(148), Mm(200)},
    {83, Mm(105), Mm(148)},    {84, Mm(240), Mm(332)},   {85, Mm(216), Mm(277)},     {86, Mm(120), Mm(235)},
    {87, Mm(90), Mm(205)},     {88, Mm(128), Mm(182)},   {89, Mm(128), Mm(182)},     {90, In(11), In(12)},
};
} // namespace

std::optional<CPaper> PaperOfCode(WORD paperSize)
{
    const auto* found =
        std::find_if(std::begin(PaperCodes), std::end(PaperCodes),
                     [paperSize](const CPaperCode& paper) { return paper.code == paperSize; });
    if (found == std::end(PaperCodes))
        return std::nullopt;
    // Looked up by size, not by code; a null answer gives no paper even for a code in the table.
    pwg_media_t* media = pwgMediaForSize(found->width, found->length);
    if (media == nullptr)
        return std::nullopt;
    CPaper paper;
    // Dividing by 100 gives millimetres, e.g. 21590 by 27940 becomes 215.9 by 279.4 mm; FuzzyMatch
    // lets Qt take a standard page size within its tolerance.
    paper.size = QPageSize(QSizeF(found->width / 100.0, found->length / 100.0), QPageSize::Millimeter,
                           QString(), QPageSize::FuzzyMatch);
    paper.pwgName = media->pwg;
    // The short name the print system's drivers know ("A4", "Letter") where the paper has one.
    paper.optionName = media->ppd ? media->ppd : media->pwg;
    return paper;
}

// Accepts any of the three name spellings; an empty name, or media without a positive width and
// length, gives nothing. The option name is not filled here.
std::optional<CPaper> PaperOfName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    pwg_media_t* media = pwgMediaForPWG(name.c_str());
    if (media == nullptr)
        media = pwgMediaForLegacy(name.c_str());
    if (media == nullptr)
        media = pwgMediaForPPD(name.c_str());
    if (media == nullptr || media->width <= 0 || media->length <= 0)
        return std::nullopt;
    CPaper paper;
    paper.size = QPageSize(QSizeF(media->width / 100.0, media->length / 100.0), QPageSize::Millimeter,
                           QString(), QPageSize::FuzzyMatch);
    paper.pwgName = media->pwg;
    return paper;
}

CPaper PaperFor(const CPrinterAttributes& printer, const std::string& utf8Name)
{
    // The user's stored media for this printer comes first, then the printer's default media, then
    // a default CPaper; value_or evaluates both fallbacks even when the first name matches.
    CPaper paper =
        PaperOfName(UserMediaOf(utf8Name)).value_or(PaperOfName(printer.mediaDefault).value_or(CPaper{}));
    // Known printer margins replace the paper's margins, whichever source the paper came from.
    if (printer.marginsMm)
        paper.marginsMm = *printer.marginsMm;
    return paper;
}

// Fails without a name, for a code that gives no paper, or when the printer cannot be asked; each
// of these leaves its reason through SetLastPrintError.
BOOL SetPrinterDefaultPaper(LPCSTR device, WORD paperSize)
{
    // A null device counts as no name.
    const std::string name = device ? device : "";
    const auto paper = PaperOfCode(paperSize);
    if (name.empty() || !paper)
    {
        SetLastPrintError(name.empty() ? "no printer is named"
                                       : "paper " + std::to_string(paperSize) + " is not known");
        return FALSE;
    }
    CupsConnection connection;
    // The device name is Windows-1252 and the print system is asked in UTF-8; the same UTF-8 name
    // is the key that PaperFor passes to UserMediaOf.
    const std::string utf8Name = Cp1252ToUtf8(name);
    if (!AskPrinter(connection, utf8Name).found)
    {
        SetLastPrintError(connection.Failure());
        return FALSE;
    }
    return StoreUserMedia(utf8Name, paper->optionName) ? TRUE : FALSE;
}
