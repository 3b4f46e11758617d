/*
 * Builds a right-to-left Hebrew page naming the port, stores it in the temporary folder and opens
 * it from there. Each file step passes its error up, and the page is opened only when all of them
 * succeeded.
 */
#include "entry/port_taken.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/browser.h"
#include "shell/ids.h"

namespace entry {

namespace {

std::string pageText(int port) {
  std::string p = std::to_string(port);
  return "<!doctype html>\n<html lang=\"he\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>ליראפון לא יכול לפעול</title>\n"
         "<style>body{font-family:system-ui,sans-serif;max-width:36em;margin:3em auto;"
         "padding:0 1em;line-height:1.6}</style>\n</head>\n<body>\n"
         "<h1>ליראפון לא יכול לפעול</h1>\n"
         "<p>תוכנה אחרת במחשב תופסת את הפורט של ליראפון (" +
         p +
         "), ולכן ליראפון לא יכול לפעול.</p>\n"
         "<p>סגרו את התוכנה האחרת או הפעילו מחדש את המחשב, ונסו שוב.</p>\n"
         "</body>\n</html>\n";
}

}  // namespace

std::expected<std::string, base::Error> writePortTakenPage(int port) {
  // The temporary folder is shared with other accounts: a name of our own,
  // created anew, so that nothing placed there before is written through.
  std::string path = platform::joinPath(platform::tempDir(), "lyrafon-port-" + shell::newID() + ".html");
  // Mode 0600 lets only the owning account read or write the page.
  auto file = platform::OutFile::create(path, 0600, platform::OutFile::Mode::kExclusive);
  if (!file) return std::unexpected(file.error());
  if (auto s = file->write(pageText(port)); !s) return std::unexpected(s.error());
  // Closing is checked as well, so a path is returned only for a file whose writing and closing
  // both succeeded.
  if (auto s = file->close(); !s) return std::unexpected(s.error());
  return path;
}

void showPortTaken(int port) {
  // On an error nothing is opened, and the caller gets no sign of it.
  if (auto path = writePortTakenPage(port)) shell::openPath(*path);
}

}  // namespace entry
