#pragma once
// What the print tests share: a printout's short label, and files written whole.
#include "print/Printout.h"

#include <filesystem>
#include <fstream>
#include <string>

// The patient of a result, "C:" and the markers of a certificate.
inline std::string Label(const CPrintout& printout)
{
    return printout.IsCertificate() ? "C:" + printout.Certificate()->markerText
                                    : printout.Result()->patientId;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}
