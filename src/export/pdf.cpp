#include "export/pdf.h"

#include <mutex>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "shell/browser.h"
#include "shell/folders.h"

namespace exports {

namespace {

constexpr uint64_t kMinBytes = 1000;

// Two browsers on one profile fight over its lock, and the second may hand
// its work to the first and exit without printing: one print at a time.
std::mutex printing;

// Removes a part file the browser left; never a folder of that name.
void dropPart(const std::string& part) {
  auto info = platform::fileInfo(part);
  if (info && !info->isDir) (void)platform::removeAll(part);
}

}  // namespace

std::vector<std::string> pdfArgs(const std::string& url, const std::string& partPath) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + platform::joinPath(shell::dataDir(), "pdf"),
      "--virtual-time-budget=4000",
      "--print-to-pdf=" + partPath,
      url,
  };
  for (auto& extra : platform::browserExtraArgs()) args.push_back(extra);
  return args;
}

base::Status printWith(const std::string& browser, const std::string& url,
                       const std::string& target, std::chrono::milliseconds limit,
                       const platform::WaitClock& now) {
  std::string part = target + ".part";
  std::lock_guard lock(printing);
  auto ran = platform::runAndWait(browser, pdfArgs(url, part), limit, now);
  if (!ran) {
    dropPart(part);
    return std::unexpected(ran.error());
  }
  auto info = platform::fileInfo(part);
  if (!info || info->isDir || info->size < kMinBytes) {
    dropPart(part);
    return base::fail("no pdf");
  }
  // The browser leaves its file to the system's cache; it goes to the disk
  // before it takes the name the page will announce.
  if (auto s = platform::syncFile(part); !s) {
    dropPart(part);
    return s;
  }
  if (auto s = platform::renameReplace(part, target); !s) {
    dropPart(part);
    return s;
  }
  return {};
}

base::Status makePDF(const std::string& url, const std::string& target) {
  std::string browser = shell::edgePath();
  if (browser.empty()) return base::fail("no edge");
  return printWith(browser, url, target, kPDFLimit);
}

}  // namespace exports
