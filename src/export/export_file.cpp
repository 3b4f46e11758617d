#include "export/export_file.h"

#include "export/ass.h"
#include "export/booklet_docx.h"
#include "export/breaks.h"
#include "export/cue_order.h"
#include "export/docx.h"
#include "export/file_name.h"
#include "export/lead.h"
#include "export/pdf.h"
#include "export/points.h"
#include "export/text.h"
#include "export/written_files.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"

namespace exports {

namespace {

constexpr int kFileMode = 0644;
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

constexpr std::string_view kNoLines = "עדיין אין מילים לשמור";
constexpr std::string_view kNoFolder = "לא הצלחנו ליצור את התיקייה";
constexpr std::string_view kUnknownKind = "סוג קובץ לא מוכר";
constexpr std::string_view kNoTimes = "לשורות עדיין אין זמנים. אפשר לסנכרן אותן בהקשה ואז לשמור.";
constexpr std::string_view kNotSaved = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?";
constexpr std::string_view kAllNamesTaken =
    "יש כבר 999 קבצים בשם הזה בתיקייה. מחקו או העבירו כמה מהם ונסו שוב.";
constexpr std::string_view kNoPDF =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";

using Content = std::expected<std::string, base::Error>;

// WebVTT is UTF-8 by definition and has no byte-order mark.
constexpr Kind kKinds[] = {
    {"srt", "", ".srt", true, false,
     [](const store::Project& p, bool trans, bool rtl) -> Content {
       return toSRT(p, trans, false, rtl);
     }},
    {"srt-he", " - תרגום", ".srt", true, false,
     [](const store::Project& p, bool, bool rtl) -> Content { return toSRT(p, false, true, rtl); },
     "trans"},
    {"vtt", "", ".vtt", false, false,
     [](const store::Project& p, bool trans, bool rtl) -> Content {
       return toVTT(p, trans, false, rtl);
     }},
    {"vtt-he", " - תרגום", ".vtt", false, false,
     [](const store::Project& p, bool, bool rtl) -> Content { return toVTT(p, false, true, rtl); },
     "trans"},
    {"lrc", "", ".lrc", true, false,
     [](const store::Project& p, bool trans, bool rtl) -> Content { return toLRC(p, trans, rtl); }},
    {"elrc", " - מילים", ".lrc", true, false,
     [](const store::Project& p, bool trans, bool rtl) -> Content {
       return toELRC(p, trans, rtl);
     },
     "words"},
    {"ass", "", ".ass", true, false,
     [](const store::Project& p, bool, bool) -> Content { return toASS(p); }},
    {"txt", "", ".txt", true, true,
     [](const store::Project& p, bool trans, bool) -> Content { return toTXT(p, trans); }},
    {"docx", "", ".docx", false, false,
     [](const store::Project& p, bool trans, bool) { return buildDocx(p, trans); }},
    {"pdf", "", ".pdf", false, false, nullptr},
};

// Every kind's suffix, a number as " (1000)" and its extension fit in the
// room a base name leaves.
static_assert([] {
  for (const Kind& k : kKinds) {
    if (k.suffix.size() + std::string_view(" (1000)").size() + k.ext.size() > kNameRoom) {
      return false;
    }
  }
  return true;
}());

std::string withCRLF(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The file's bytes as the kind has them.
Content bytes(const Kind& kind, const store::Project& p, bool trans, bool rtl) {
  auto text = kind.content(p, trans, rtl);
  if (!text) return text;
  if (kind.crlf) *text = withCRLF(*text);
  if (kind.bom) text->insert(0, kBOM);
  return text;
}

// A new file under the first free name that `uniquePath` offers, created
// exclusively: when another export took the name in the meantime, the next
// name is tried.
struct Reserved {
  std::string path;
  platform::OutFile file;
};

std::expected<Reserved, base::Error> reserve(const std::string& dir, const std::string& stem,
                                             const std::string& ext) {
  std::string last;
  for (;;) {
    std::string path = shell::uniquePath(dir, stem, ext);
    auto file = platform::OutFile::create(path, kFileMode, platform::OutFile::Mode::kExclusive);
    if (file) return Reserved{path, std::move(*file)};
    // Only a name taken in the meantime is worth another try; the same name
    // twice means every candidate is taken.
    if (path == last) return base::fail(std::string(kAllNamesTaken));
    if (platform::presence(path) != platform::Presence::kExists) {
      return std::unexpected(file.error());
    }
    last = path;
  }
}

bool allTaken(const std::expected<Reserved, base::Error>& reserved) {
  return !reserved && reserved.error().message == kAllNamesTaken;
}

// Writes the export into its reserved file and flushes it, and its name in
// `dir`, to the disk: a file the page has announced survives a power cut.
base::Status writeAll(platform::OutFile& file, std::string_view data, const std::string& dir) {
  if (auto s = file.write(data); !s) return s;
  if (auto s = file.sync(); !s) return s;
  if (auto s = file.close(); !s) return s;
  return platform::syncDir(dir);
}

}  // namespace

std::span<const Kind> kinds() { return kKinds; }

std::expected<std::string, base::Error> reserveName(const std::string& dir,
                                                    const std::string& stem,
                                                    const std::string& ext) {
  auto reserved = reserve(dir, stem, ext);
  if (!reserved) return base::fail(std::string(allTaken(reserved) ? kAllNamesTaken : kNotSaved));
  if (!reserved->file.close()) {
    (void)platform::removeAll(reserved->path);
    return base::fail(std::string(kNotSaved));
  }
  return reserved->path;
}

bool timedKind(std::string_view kind) {
  for (std::string_view k : {"srt", "srt-he", "vtt", "vtt-he", "lrc", "elrc", "ass"}) {
    if (k == kind) return true;
  }
  return false;
}

namespace {

// A whole new file of `p`: where it stands among the song's earlier exports
// (`settleExport`), and for a timed kind what was left out or reordered.
Exported exported(const store::Project& p, std::string_view kind, const std::string& dir,
                  const std::string& path, const std::string& sum, bool replace) {
  Settled s = settleExport(p, kind, dir, path, sum, replace);
  Exported e{s.path, 0, {}, s.earlier, s.replaced};
  if (timedKind(kind)) {
    TimedLines timed = timedLines(p.Lines);
    e.untimed = timed.untimed;
    e.outOfOrder = std::move(timed.outOfOrder);
  }
  return e;
}

}  // namespace

std::expected<Exported, base::Error> exportSong(const store::Project& song, std::string_view kind,
                                                const Choices& choices,
                                                const std::string& printURL) {
  const store::Project plain = choices.plain ? withoutPoints(song) : store::Project{};
  const store::Project& p = choices.plain ? plain : song;
  if (p.Lines.empty()) return base::fail(std::string(kNoLines));
  std::string dir = shell::outputDir();
  if (!platform::makeDirs(dir)) return base::fail(std::string(kNoFolder) + " " + dir);
  const Kind* k = nullptr;
  for (const Kind& candidate : kKinds) {
    if (candidate.name == kind) k = &candidate;
  }
  if (!k) return base::fail(std::string(kUnknownKind));
  // A file of times with no line in it helps nobody.
  if (timedKind(kind) && timedLines(p.Lines).cues.empty()) return base::fail(std::string(kNoTimes));
  std::string stem = fileName(p.Title) + std::string(k->suffix);
  std::string ext(k->ext);

  if (!k->content) {
    // Every failure of a PDF export gives the one PDF message, which points
    // to the print button instead.
    auto reserved = reserve(dir, stem, ext);
    if (!reserved) return base::fail(std::string(allTaken(reserved) ? kAllNamesTaken : kNoPDF));
    (void)reserved->file.close();
    if (!makePDF(printURL, reserved->path)) {
      (void)platform::removeAll(reserved->path);
      return base::fail(std::string(kNoPDF));
    }
    return exported(p, kind, dir, reserved->path, fileChecksum(reserved->path), choices.replace);
  }
  // Breaks and the lead-in change the lines of the file, never of the song;
  // a sheet has no times to move or gaps to mark.
  store::Project timed;
  const store::Project* written = &p;
  if ((choices.breaks || choices.lead > 0) && timedKind(kind)) {
    timed = p;
    if (choices.breaks) timed.Lines = withBreaks(timed.Lines);
    if (choices.lead > 0) timed.Lines = earlierBy(timed.Lines, choices.lead);
    written = &timed;
  }
  auto data = bytes(*k, *written, choices.trans, choices.rtl);
  if (!data) return std::unexpected(data.error());
  auto reserved = reserve(dir, stem, ext);
  if (!reserved) return base::fail(std::string(allTaken(reserved) ? kAllNamesTaken : kNotSaved));
  if (!writeAll(reserved->file, *data, dir)) {
    (void)platform::removeAll(reserved->path);
    return base::fail(std::string(kNotSaved));
  }
  return exported(p, kind, dir, reserved->path, checksum(*data), choices.replace);
}

namespace {

// The first song of `b` whose record is gone, as the message names it.
std::string goneSong(const Booklet& b) {
  for (const store::Project& p : b.Songs) {
    if (!store::loadProject(p.ID)) return p.Title;
  }
  return "";
}

}  // namespace

std::expected<Exported, base::Error> exportBooklet(const Booklet& b, std::string_view kind,
                                                   const Choices& choices,
                                                   const std::string& printURL) {
  std::string dir = shell::outputDir();
  if (!platform::makeDirs(dir)) return base::fail(std::string(kNoFolder) + " " + dir);
  if (kind != "pdf" && kind != "docx") return base::fail(std::string(kUnknownKind));
  std::string stem = fileName(choices.plain ? withoutPoints(b.Name) : b.Name);
  std::string ext = "." + std::string(kind);
  if (kind == "pdf") {
    auto reserved = reserve(dir, stem, ext);
    if (!reserved) return base::fail(std::string(allTaken(reserved) ? kAllNamesTaken : kNoPDF));
    (void)reserved->file.close();
    if (!makePDF(printURL, reserved->path)) {
      (void)platform::removeAll(reserved->path);
      return base::fail(std::string(kNoPDF));
    }
    // The print page loads the songs anew: one removed meanwhile is missing
    // from the file, which then is no booklet of them.
    if (std::string gone = goneSong(b); !gone.empty()) {
      (void)platform::removeAll(reserved->path);
      return base::fail(songGone("\"" + gone + "\""));
    }
    return Exported{reserved->path};
  }
  Booklet plain;
  if (choices.plain) {
    plain.Name = withoutPoints(b.Name);
    plain.Date = b.Date;
    for (const store::Project& p : b.Songs) plain.Songs.push_back(withoutPoints(p));
  }
  auto data = buildBookletDocx(choices.plain ? plain : b, choices.trans);
  if (!data) return std::unexpected(data.error());
  auto reserved = reserve(dir, stem, ext);
  if (!reserved) return base::fail(std::string(allTaken(reserved) ? kAllNamesTaken : kNotSaved));
  if (!writeAll(reserved->file, *data, dir)) {
    (void)platform::removeAll(reserved->path);
    return base::fail(std::string(kNotSaved));
  }
  return Exported{reserved->path};
}

}  // namespace exports
