#include "store/project.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/song_folder.h"
#include "store/song_lock.h"
#include "store/word_times.h"

namespace store {

namespace {

// A cut title goes back this many code points at most to end at a word break.
constexpr size_t kTitleBreakReach = 20;

constexpr int kFileMode = 0644;

// The song list's entries by record path, each with the version its record
// had when it was read (platform::sameVersion: size, times to the finest step,
// file number), so that listing a library again reads only the records that
// changed. Every save here drops its song's entry all the same; the version
// catches a record changed from outside, also one rewritten to the same size
// with its modification time set back. Misses are read under the song's lock,
// so a save never falls between reading a record and keeping it.
struct ListEntry {
  platform::FileInfo version;
  Project entry;
};
std::mutex listMu;  // taken after a song's lock, never before
std::unordered_map<std::string, ListEntry> listed;

void forgetListed(const std::string& record) {
  std::lock_guard lock(listMu);
  listed.erase(record);
}

std::optional<Project> knownEntry(const std::string& record, const platform::FileInfo& info) {
  std::lock_guard lock(listMu);
  auto it = listed.find(record);
  if (it == listed.end() || !platform::sameVersion(it->second.version, info)) return std::nullopt;
  return it->second.entry;
}

// Writes `p` as the record in `folder`. The caller holds the song's lock:
// every save goes through the one temporary name, and two
// at once could move a half-written record into place.
base::Status writeRecord(const std::string& folder, const Project& p) {
  std::string record = platform::joinPath(folder, kRecordFile);
  auto saved = platform::writeFileAtomic(record, platform::joinPath(folder, kRecordTemp),
                                         projectJSON(p, 2), kFileMode);
  forgetListed(record);
  return saved;
}

}  // namespace

std::string Project::dir() const { return songFolder(ID); }

std::string Project::path() const { return platform::joinPath(dir(), File); }

base::Status Project::save() const {
  if (!shell::validID(ID)) return base::fail("not found");
  std::string folder = dir();
  std::lock_guard lock(songLock(ID));
  (void)platform::makeDirs(folder);  // a failure shows in the write below
  return writeRecord(folder, *this);
}

base::Status updateProject(const std::string& id, const ProjectChange& change) {
  if (!shell::validID(id)) return base::fail("not found");
  std::lock_guard lock(songLock(id));
  // Read under the lock: what another save wrote a moment ago is kept, and a
  // song removed meanwhile stays removed.
  auto p = loadProject(id);
  if (!p) return std::unexpected(p.error());
  if (auto s = change(*p); !s) return s;
  return writeRecord(songFolder(id), *p);
}

Voice voiceOf(const Line& l) {
  return l.Voice >= kVoice1 && l.Voice <= kBothVoices ? static_cast<Voice>(l.Voice) : kEveryone;
}

base::Status Project::validLines() const {
  if (Lines.size() > kMaxLines) return base::fail("יותר מדי שורות");
  if (base::utf8::codePoints(Title) > kMaxTitle) {
    return base::fail("שם השיר ארוך מדי (עד 120 תווים)");
  }
  for (size_t i = 0; i < Lines.size(); i++) {
    const Line& l = Lines[i];
    // Written so that NaN, which compares false with everything, fails too.
    bool ok = l.Start >= 0 && l.Start <= kMaxStart && l.End >= 0 &&
              base::utf8::codePoints(l.Text) <= kMaxText &&
              base::utf8::codePoints(l.Trans) <= kMaxText;
    if (!ok) return base::fail("שורה לא תקינה");
    if (!validWordTimes(Lines, i)) {
      return base::fail("זמני המילים בשורה " + std::to_string(i + 1) + " לא תקינים");
    }
    if (l.Voice < kEveryone || l.Voice > kBothVoices) {
      return base::fail("הקול של שורה " + std::to_string(i + 1) + " לא תקין: 1, 2 או 3 (שניהם)");
    }
  }
  if (FileTags.size() > kMaxTags) return base::fail("תגית לא תקינה");
  for (const auto& [key, value] : FileTags) {
    if (!validTag(key, value)) return base::fail("תגית לא תקינה");
  }
  return {};
}

// A key of ASCII letters, and a value that an LRC tag can hold as it is: no
// line break or other control character, and no "]", which would end the tag.
bool validTag(std::string_view key, std::string_view value) {
  if (key.empty() || key.size() > 20) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  if (base::utf8::codePoints(value) > kMaxText) return false;
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == ']') return false;
  }
  return true;
}

std::string fitTitle(std::string_view name) {
  if (base::utf8::codePoints(name) <= kMaxTitle) return std::string(name);
  auto isBreak = [](char32_t c) {
    return base::utf8::isSpace(c) || c == '_' || c == '-' || c == '.';
  };
  // ends[k]: the byte offset after k + 1 code points; breaks[k]: whether that
  // code point is a word break.
  std::vector<size_t> ends;
  std::vector<bool> breaks;
  size_t i = 0;
  while (ends.size() <= kMaxTitle) {  // one code point past the limit
    size_t len = base::utf8::sequenceLength(name, i);
    breaks.push_back(len && isBreak(base::utf8::decode(name, i, len)));
    i += len ? len : 1;
    ends.push_back(i);
  }
  size_t keep = kMaxTitle;  // code points kept
  if (!breaks[keep]) {      // the cut falls inside a word
    for (size_t k = keep; k-- > keep - kTitleBreakReach;) {
      if (breaks[k]) {
        keep = k;
        break;
      }
    }
  }
  while (keep > 0 && breaks[keep - 1]) keep--;
  if (keep == 0) return {};
  return std::string(name.substr(0, ends[keep - 1]));
}

std::expected<Project, base::Error> loadProject(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  std::string file = songFile(id, kRecordFile);
  auto text = platform::readFile(file);
  if (!text) return base::fail("השיר לא נמצא");
  return parseProject(*text);
}

std::vector<Project> listProjects() {
  std::vector<Project> out;
  std::unordered_set<std::string> seen;
  const std::string dir = shell::projectsDir();
  for (const std::string& name : platform::listDir(dir)) {
    std::string record = platform::joinPath(platform::joinPath(dir, name), kRecordFile);
    auto info = platform::fileInfo(record);
    if (!info) continue;
    if (auto known = knownEntry(record, *info)) {
      seen.insert(record);
      out.push_back(std::move(*known));
      continue;
    }
    std::lock_guard lock(songLock(name));
    info = platform::fileInfo(record);
    if (!info) continue;
    auto p = loadProject(name);
    if (!p) continue;
    p->Count = static_cast<int64_t>(p->Lines.size());
    p->Lines.clear();
    p->Lines.shrink_to_fit();
    p->Listed = true;
    {
      std::lock_guard keep(listMu);
      listed[record] = ListEntry{*info, *p};
    }
    seen.insert(record);
    out.push_back(std::move(*p));
  }
  {
    // Songs gone from the folder leave the list's memory too.
    std::lock_guard lock(listMu);
    std::erase_if(listed, [&](const auto& e) { return !seen.contains(e.first); });
  }
  std::sort(out.begin(), out.end(),
            [](const Project& a, const Project& b) { return a.Created > b.Created; });
  return out;
}

}  // namespace store
