// Following a maintenance operation on the printer after it was sent: its progress, its end and,
// for questions, the printer's answer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "maintain_operations.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::cli::maintain {

// The data of information record `number` in a status reply ("DAT:" 'r' number, 16-bit
// big-endian length, data); empty when the reply does not carry it whole.
std::optional<std::vector<std::uint8_t>> FindRecord(std::span<const std::uint8_t> reply,
                                                    std::uint8_t number);
// A record in words where its layout is known, else its bytes in hex.
std::string DescribeRecord(std::uint8_t number, std::span<const std::uint8_t> data);

// Asks the printer for its status until it reports the operation's end (or its answer), showing
// the progress on `out`; an exit code: done 0, failed or no end in time 1. When the printer
// cannot be asked at all, that is said and the sent operation counts (0).
int FollowOperation(const platform::PrinterInfo& printer, const Operation& op, std::ostream& out,
                    std::ostream& err);

}  // namespace vtx52::cli::maintain
