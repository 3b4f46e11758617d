// PDF through the browser's print engine: the browser opens the print page
// headless and prints it to a file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace exports {

// How long the browser may take to print before it is killed.
inline constexpr std::chrono::seconds kPDFLimit{60};

// Prints the page at `url` (the full address of the print page on the local
// server) into `target`. The browser writes `target` + ".part"; only a part
// file of at least 1000 bytes counts as a PDF, and it is then renamed onto
// `target`, replacing it. The browser gets `kPDFLimit` and is killed, with
// every process it started, after that. Errors: "no edge" (no browser), the start error, "no pdf",
// "timeout", or the rename's error; the part file is removed on failure.
// Calls are serialised: the printing profile is shared.
base::Status makePDF(const std::string& url, const std::string& target);

// The browser's arguments for printing `url` into `partPath`, in their fixed
// order, then what the platform adds.
std::vector<std::string> pdfArgs(const std::string& url, const std::string& partPath);

// `makePDF` with the browser and the time limit given, measured on `now`.
base::Status printWith(const std::string& browser, const std::string& url,
                       const std::string& target, std::chrono::milliseconds limit,
                       const platform::WaitClock& now = &std::chrono::steady_clock::now);

}  // namespace exports
