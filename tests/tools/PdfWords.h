#pragma once
// The words of a PDF with their boxes, as `pdftotext -bbox` reads them: where on the page a
// printout put each piece of text.
#include "tests/tools/TestEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct PdfWord
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

// A text of numbered words ("Word01 Word02 ...") as long as asked, for texts too long for a line.
inline std::string NumberedWords(const std::string& word, std::size_t length)
{
    std::string text;
    for (int n = 1; text.size() < length; ++n)
    {
        if (!text.empty())
            text += ' ';
        text += word + (n < 10 ? "0" : "") + std::to_string(n);
    }
    return text.substr(0, length);
}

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

// The words that spell the text, blanks left out, taken in the order of the lines of the page
// (top to bottom, then left to right) and skipping words that do not continue it; empty unless
// every character of the text was found. A word broken across lines is found in its pieces.
inline std::vector<PdfWord> FindPdfText(const std::vector<PdfWord>& words, const std::string& text)
{
    std::string wanted = text;
    wanted.erase(std::remove(wanted.begin(), wanted.end(), ' '), wanted.end());
    // Lines of words whose middles fall within the line's first word, then left to right.
    std::vector<PdfWord> ordered = words;
    std::sort(ordered.begin(), ordered.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
    for (std::size_t first = 0; first < ordered.size();)
    {
        std::size_t end = first + 1;
        while (end < ordered.size() && (ordered[end].yMin + ordered[end].yMax) / 2 < ordered[first].yMax)
            ++end;
        std::sort(ordered.begin() + first, ordered.begin() + end,
                  [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
        first = end;
    }
    std::vector<PdfWord> found;
    std::size_t at = 0;
    for (const PdfWord& word : ordered)
    {
        if (at < wanted.size() && !word.text.empty() && wanted.compare(at, word.text.size(), word.text) == 0)
        {
            found.push_back(word);
            at += word.text.size();
        }
    }
    return at == wanted.size() ? found : std::vector<PdfWord>{};
}

// Every pair of words whose boxes overlap by more than the tolerance (points) each way.
inline std::vector<std::pair<PdfWord, PdfWord>> OverlappingPdfWords(const std::vector<PdfWord>& words,
                                                                    double tolerance = 0.5)
{
    std::vector<std::pair<PdfWord, PdfWord>> overlaps;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        for (std::size_t j = i + 1; j < words.size(); ++j)
        {
            const PdfWord& a = words[i];
            const PdfWord& b = words[j];
            if (std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > tolerance &&
                std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > tolerance)
                overlaps.emplace_back(a, b);
        }
    }
    return overlaps;
}
