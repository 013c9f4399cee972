#pragma once
// Published entries and traffic events as one tab-separated line each, for tests and the probe.
#include "lis/LisCom.h"
#include "results/ExportEntries.h"

#include <string>

// Kind, connection and every field the entry carries, in a fixed order.
std::string DescribeEntry(const CZelLisExportEntryTypeBase& entry);
// Kind, connection and the readable text.
std::string DescribeLisCom(const CLisCom& event);
