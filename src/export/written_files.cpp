/*
 * Tracks, per song and export kind, which file on disk is the current one and which newer copy
 * waits beside it. Both entry points follow the same path under one lock: read the whole record,
 * compare the files on disk with their checksums, rename if allowed, and write the whole record
 * back. An unreadable record counts as empty and a failed write is ignored, so the export itself
 * does not depend on the record.
 */
#include "export/written_files.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/json_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "store/song_folder.h"

namespace exports {

namespace {

constexpr int kRecordMode = 0644;

constexpr std::string_view kNothingToReplace = "אין קובץ קודם להחליף";
constexpr std::string_view kChanged = "הקובץ הקודם השתנה מאז שנשמר, ולכן לא הוחלף";
constexpr std::string_view kNotReplaced = "לא הצלחנו להחליף את הקובץ. אולי הוא פתוח בתוכנה אחרת?";

// One file the program wrote: its bare name in the output folder and the
// checksum of its bytes.
struct File {
  std::string name, sum;
  bool empty() const { return name.empty(); }
};

struct KindFiles {
  File file;   // the song's file of this kind
  File newer;  // a later export saved beside it, waiting to replace it
};

using Record = std::map<std::string, KindFiles, std::less<>>;

// Every change of a record is read, changed and written under this lock.
std::mutex recordLock;

// FNV-1a over 64 bits: enough to tell the bytes written from any later edit.
struct Fnv {
  // The standard FNV-1a start value and prime. Stored records hold sums made with them, so
  // changing either, or the xor-then-multiply order, would make every recorded file look edited.
  uint64_t h = 0xcbf29ce484222325ULL;
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  }
  std::string hex() const {
    // 16 digits and the closing zero. Padding keeps leading zeros, so equal sums are equal
    // strings.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
  }
};

// A name the record may hold: a plain file name, never a path.
bool plainName(std::string_view name) {
  // Names come from a file on disk and are joined to the output folder; refusing separators and
  // colons keeps "../a" or "C:a" from pointing outside it.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string_view::npos;
}

// Whether the file `f` names in `dir` still holds what was written.
bool unchanged(const std::string& dir, const File& f) {
  // A missing or unreadable file gives an empty checksum. It cannot match, since `readFile` drops
  // entries whose sum is empty.
  return plainName(f.name) && fileChecksum(platform::joinPath(dir, f.name)) == f.sum;
}

File readFile(const nlohmann::json& v) {
  File f;
  if (!v.is_object()) return f;
  (void)base::json::get(v, "name", f.name);
  (void)base::json::get(v, "sum", f.sum);
  if (!plainName(f.name) || f.sum.empty()) return {};
  return f;
}

Record readRecord(const store::Project& p) {
  Record r;
  auto text = platform::readFile(platform::joinPath(p.dir(), store::kExportsFile));
  if (!text) return r;
  auto v = base::json::parseWhole(*text);
  if (!v || !v->is_object()) return r;
  for (const auto& [kind, files] : v->items()) {
    if (!files.is_object()) continue;
    KindFiles k;
    if (files.contains("file")) k.file = readFile(files["file"]);
    if (files.contains("newer")) k.newer = readFile(files["newer"]);
    // A kind without a valid "file" is dropped even if "newer" is fine: there would be nothing to
    // replace.
    if (!k.file.empty()) r[kind] = k;
  }
  return r;
}

void writeFile(base::JsonWriter& w, std::string_view key, const File& f) {
  if (f.empty()) return;
  w.key(key);
  w.beginObject();
  w.key("name");
  w.string(f.name);
  w.key("sum");
  w.string(f.sum);
  w.endObject();
}

void writeRecord(const store::Project& p, const Record& r) {
  base::JsonWriter w(2);
  w.beginObject();
  for (const auto& [kind, files] : r) {
    w.key(kind);
    w.beginObject();
    writeFile(w, "file", files.file);
    writeFile(w, "newer", files.newer);
    w.endObject();
  }
  w.endObject();
  std::string folder = p.dir();
  (void)platform::writeFileAtomic(platform::joinPath(folder, store::kExportsFile),
                                  platform::joinPath(folder, store::kExportsTemp),
                                  w.text(), kRecordMode);
}

}  // namespace

std::string checksum(std::string_view bytes) {
  Fnv fnv;
  fnv.add(bytes);
  return fnv.hex();
}

std::string fileChecksum(const std::string& path) {
  auto in = platform::InFile::open(path);
  if (!in || in->info().isDir) return "";
  Fnv fnv;
  std::array<char, 65536> buf;
  // The hash state carries over from read to read, so how the bytes are split does not matter. An
  // error midway gives an empty string, not the sum of a part of the file.
  for (uint64_t at = 0;;) {
    auto n = in->readAt(at, buf.data(), buf.size());
    if (!n) return "";
    if (*n == 0) break;
    fnv.add(std::string_view(buf.data(), *n));
    at += *n;
  }
  return fnv.hex();
}

Settled settleExport(const store::Project& p, std::string_view kind, const std::string& dir,
                     const std::string& path, const std::string& sum, bool replace) {
  Settled s{path, "", false};
  File written{platform::baseName(path), sum};
  std::lock_guard lock(recordLock);
  Record r = readRecord(p);
  auto it = r.find(kind);
  // An equal name means the new export already took the earlier file's place, so there is nothing
  // beside it to replace. A changed or missing earlier file is let go, and the new export becomes
  // the song's file of this kind.
  bool hasEarlier = it != r.end() && it->second.file.name != written.name &&
                    unchanged(dir, it->second.file);
  if (!hasEarlier) {
    r[std::string(kind)] = KindFiles{written, {}};
  } else if (replace) {
    std::string earlier = platform::joinPath(dir, it->second.file.name);
    if (platform::renameReplace(path, earlier)) {
      // The earlier name now holds the new bytes, so the record keeps that name with the new sum.
      it->second = KindFiles{{it->second.file.name, sum}, {}};
      s.path = earlier;
      s.replaced = true;
    } else {
      // A failed rename ends as if `replace` were not set: both files stay and the offer remains.
      // Only the latest copy is recorded: after "a (1)" and then "a (2)" beside "a", `newer` is "a
      // (2)".
      it->second.newer = written;
      s.earlier = it->second.file.name;
    }
  } else {
    it->second.newer = written;
    s.earlier = it->second.file.name;
  }
  writeRecord(p, r);
  return s;
}

std::expected<std::string, base::Error> replaceEarlier(const store::Project& p,
                                                       std::string_view kind,
                                                       const std::string& dir) {
  std::lock_guard lock(recordLock);
  Record r = readRecord(p);
  auto it = r.find(kind);
  if (it == r.end() || it->second.newer.empty()) return base::fail(std::string(kNothingToReplace));
  KindFiles& k = it->second;
  // Both sides are checked against the disk: an edit to the earlier file would be lost, and a
  // changed copy is no longer the export that was recorded. Failing here or at the rename leaves
  // the record as it was, so the call can be repeated.
  if (!unchanged(dir, k.file) || !unchanged(dir, k.newer)) {
    return base::fail(std::string(kChanged));
  }
  std::string earlier = platform::joinPath(dir, k.file.name);
  if (auto moved = platform::renameReplace(platform::joinPath(dir, k.newer.name), earlier);
      !moved) {
    return base::fail(std::string(kNotReplaced));
  }
  k = KindFiles{{k.file.name, k.newer.sum}, {}};
  writeRecord(p, r);
  return earlier;
}

}  // namespace exports
