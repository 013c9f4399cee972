#pragma once
// One printout the print queue holds, a result's or a certificate's, and its text: the print journal
// keeps printouts in it, and the file of waiting printouts that earlier versions kept was made of it.
// One description of each kind's fields drives writing, reading and weighing it.
#include "print/BloodTypeCertificate.h"
#include "print/ResultPrintout.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct CPrintout
{
    CPrintout() = default;
    explicit CPrintout(CResultPrintInputs inputs) : content(std::move(inputs)) {}
    explicit CPrintout(CBloodTypeCertificateData data) : content(std::move(data)) {}

    std::variant<CResultPrintInputs, CBloodTypeCertificateData> content;
    // Its wait has been logged, so its end is logged too.
    bool waited = false;

    bool IsCertificate() const { return std::holds_alternative<CBloodTypeCertificateData>(content); }
    const CResultPrintInputs* Result() const { return std::get_if<CResultPrintInputs>(&content); }
    const CBloodTypeCertificateData* Certificate() const
    {
        return std::get_if<CBloodTypeCertificateData>(&content);
    }
    // What it holds in memory, roughly: what the queue's bound weighs.
    std::size_t Bytes() const;
    // How the log names it: "Result of patient "P", sample "S"" or "Certificate of patient "P"", each
    // identifier as LoggedId gives it.
    std::string Name() const;
};

// Its kind on a line, then its fields one a line; texts are bytes, so only the line end and the
// escape itself are escaped.
std::string PrintoutText(const CPrintout& printout);
// The printout PrintoutText wrote, which must be the whole text; false with what is wrong.
bool ReadPrintoutText(std::string_view text, CPrintout& printout, std::string& damage);

// <the log's folder>/print-journal.
std::filesystem::path PrintJournalFile();
// <the log's folder>/waiting-printouts: what earlier versions kept of the printouts that waited for
// the printer, read once at start.
std::filesystem::path WaitingPrintoutsFile();
// The name a damaged file is set aside under: "<file>.damaged"; where an earlier one is kept there,
// RenameToFreeName takes the first free of "<file>.damaged.2", "<file>.damaged.3", ....
std::filesystem::path DamagedFile(const std::filesystem::path& file);

struct CWaitingPrintouts
{
    std::vector<CPrintout> printouts;
    // Empty when the file was whole (or missing); else what is wrong with it. A damaged file gives
    // no printouts: none of its texts can be trusted.
    std::string damage;
};

CWaitingPrintouts ReadWaitingPrintoutsFile(const std::filesystem::path& file);
// The heading and end a file of waiting printouts has around its printouts.
std::string WaitingPrintoutsText(const std::vector<CPrintout>& printouts);
