#pragma once
// One printout the print queue holds, a result's or a certificate's, and the small file that keeps
// those waiting for the printer across a restart: a printer out of paper overnight and the PC
// switched off in the evening lose nothing.
#include "results/BloodTypeCertificate.h"
#include "results/ResultPrintout.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>

struct CQueuedPrintout
{
    enum class Kind
    {
        Result,
        Certificate,
    };

    CQueuedPrintout() = default;
    explicit CQueuedPrintout(CResultPrintInputs inputs) : result(std::move(inputs)) {}
    explicit CQueuedPrintout(CBloodTypeCertificateData data)
        : kind(Kind::Certificate), certificate(std::move(data))
    {
    }

    Kind kind = Kind::Result;
    CResultPrintInputs result;
    CBloodTypeCertificateData certificate;
    // Its wait has been logged, so its end is logged too.
    bool waited = false;

    // What it holds in memory, roughly: what the queue's bound weighs.
    std::size_t Bytes() const;
    // How the log names it: "Result of patient "P", sample "S"" or "Certificate of patient "P"".
    std::string Name() const;
};

// <the log's folder>/waiting-printouts.
std::filesystem::path PrintWaitFile();

// Writes the printouts, oldest first, beside the file and renames the copy over it once complete,
// so a write that fails halfway leaves the last good file. False, with what failed, otherwise.
bool WritePrintWaitFile(const std::filesystem::path& file, const std::deque<CQueuedPrintout>& printouts,
                        std::string& failure);

struct CPrintWaitFileContents
{
    std::deque<CQueuedPrintout> printouts;
    // Empty when the file was whole (or missing); else what is wrong with it. A damaged file gives
    // no printouts: none of its texts can be trusted.
    std::string damage;
};

CPrintWaitFileContents ReadPrintWaitFile(const std::filesystem::path& file);

// Where a damaged file is set aside: "<file>.damaged", replacing an older one.
std::filesystem::path DamagedPrintWaitFile(const std::filesystem::path& file);
