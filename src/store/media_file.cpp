// The player asks "/media" for range after range while a song plays, and each
// request needs only the media file's name and type. Both come early in the
// record, before its lines, so the head of "project.json" is read and parsed
// only until they are found; a record laid out otherwise is loaded whole.
#include <mutex>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "store/project.h"
#include "store/song_folder.h"

namespace store {

namespace {

// How much of the record is read first: far more than the members before
// "lines" take in any record this program writes.
constexpr size_t kHead = 16 * 1024;

// Collects the top-level "file" and "mime" strings and stops the parse as
// soon as it has both. Anything unusual just lets the parse run on (and end
// at the head's cut), which sends the caller to the whole record.
class HeadReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool found() const { return haveFile_ && haveMime_; }
  std::string file, mime;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& s) override {
    if (depth_ == 1 && want_ == Want::kFile) {
      file = s;
      haveFile_ = true;
    } else if (depth_ == 1 && want_ == Want::kMime) {
      mime = s;
      haveMime_ = true;
    }
    return value();
  }
  bool start_object(std::size_t) override {
    depth_++;
    want_ = Want::kNone;
    return true;
  }
  bool end_object() override {
    depth_--;
    return true;
  }
  bool start_array(std::size_t) override {
    depth_++;
    want_ = Want::kNone;
    return true;
  }
  bool end_array() override {
    depth_--;
    return true;
  }
  bool key(string_t& k) override {
    want_ = depth_ != 1 ? Want::kNone : k == "file" ? Want::kFile : k == "mime" ? Want::kMime
                                                                               : Want::kNone;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Want { kNone, kFile, kMime };
  bool value() {
    want_ = Want::kNone;
    return !found();  // false ends the parse
  }
  int depth_ = 0;
  Want want_ = Want::kNone;
  bool haveFile_ = false, haveMime_ = false;
};

// The songs served last, by their record's path. A playing song asks for
// range after range; while its record keeps its version (platform::sameVersion),
// the name and type read from it before still hold (the program never changes
// either once a song is made, so the check only catches a record replaced by
// other means). One `fileInfo` instead of opening and reading the record.
class MediaCache {
 public:
  std::optional<MediaFile> find(const std::string& record, const platform::FileInfo& info) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(record);
    if (it == entries_.end() || !platform::sameVersion(it->second.version, info)) return std::nullopt;
    return it->second.media;
  }
  void keep(const std::string& record, const platform::FileInfo& info, const MediaFile& media) {
    std::lock_guard lock(mu_);
    if (entries_.size() >= kMost) entries_.clear();
    entries_[record] = Entry{info, media};
  }

 private:
  static constexpr size_t kMost = 64;
  struct Entry {
    platform::FileInfo version;
    MediaFile media;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

MediaCache& mediaCache() {
  static MediaCache cache;
  return cache;
}

std::expected<MediaFile, base::Error> readMediaFile(const std::string& dir,
                                                    const std::string& id) {
  auto in = platform::InFile::open(platform::joinPath(dir, kRecordFile));
  if (!in) return base::fail("השיר לא נמצא");
  std::string head(kHead, '\0');
  auto n = in->readAt(0, head.data(), head.size());
  if (!n) return base::fail("השיר לא נמצא");
  head.resize(*n);

  HeadReader reader;
  nlohmann::json::sax_parse(head, &reader, nlohmann::json::input_format_t::json, false);
  if (reader.found()) return MediaFile{platform::joinPath(dir, reader.file), reader.mime};

  auto p = loadProject(id);
  if (!p) return std::unexpected(p.error());
  return MediaFile{platform::joinPath(dir, p->File), p->Mime};
}

}  // namespace

std::expected<MediaFile, base::Error> loadMediaFile(const std::string& id) {
  if (!shell::validID(id)) return base::fail("not found");
  std::string dir = songFolder(id);
  std::string record = platform::joinPath(dir, kRecordFile);
  auto info = platform::fileInfo(record);
  if (!info) return base::fail("השיר לא נמצא");
  if (auto known = mediaCache().find(record, *info)) return *known;
  auto media = readMediaFile(dir, id);
  if (media) mediaCache().keep(record, *info, *media);
  return media;
}

}  // namespace store
