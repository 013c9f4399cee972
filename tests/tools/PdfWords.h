#pragma once
// The words of a PDF with their boxes, as `pdftotext -bbox` reads them: where on the page a
// printout put each piece of text.
#include "tests/tools/TestEnvironment.h"

#include <cstdio>
#include <string>
#include <vector>

struct PdfWord
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

// Every word of the PDF file with its box in points, in reading order.
inline std::vector<PdfWord> PdfWords(const std::string& pdfPath)
{
    std::vector<PdfWord> words;
    const std::string html = Shell("pdftotext -bbox '" + pdfPath + "' - 2>/dev/null");
    std::size_t at = 0;
    while ((at = html.find("<word xMin=\"", at)) != std::string::npos)
    {
        PdfWord word;
        if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                        &word.xMin, &word.yMin, &word.xMax, &word.yMax) != 4)
            break;
        const std::size_t start = html.find('>', at) + 1;
        const std::size_t end = html.find("</word>", start);
        word.text = html.substr(start, end - start);
        words.push_back(word);
        at = end;
    }
    return words;
}

// The first word with the text after the given one, or null.
inline const PdfWord* FindPdfWord(const std::vector<PdfWord>& words, const std::string& text,
                                  const PdfWord* after = nullptr)
{
    bool searching = after == nullptr;
    for (const PdfWord& word : words)
    {
        if (searching && word.text == text)
            return &word;
        if (&word == after)
            searching = true;
    }
    return nullptr;
}
