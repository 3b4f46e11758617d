/*
 * Checks and loads an order of songs, and writes a loaded booklet as JSON or an order as a query.
 * `loadBooklet` goes over the whole order before it reads a record, then stops at the first
 * failure, so the caller gets a complete booklet or an error. `splitIDs` undoes the joining in
 * `bookletQuery` but checks nothing; bad ids are refused in `loadBooklet`.
 */
#include "export/booklet.h"

#include <set>

#include "base/json_writer.h"
#include "base/url.h"
#include "base/utf8.h"
#include "shell/ids.h"

namespace exports {

namespace {

constexpr std::string_view kNoSongs = "לא נבחרו שירים לשירון";
constexpr std::string_view kTooMany = "אפשר עד 200 שירים בשירון";
constexpr std::string_view kNameTooLong = "שם השירון ארוך מדי (עד 120 תווים)";
constexpr std::string_view kDateTooLong = "התאריך ארוך מדי";
constexpr std::string_view kDefaultName = "שירון";
constexpr std::string_view kSongGone = "השיר לא נמצא";  // loadProject's, for a record not there

// The song at `i` as the message names it: the title the page showed, else its place.
std::string songName(const BookletOrder& order, size_t i) {
  // `Titles` may be shorter than `IDs`, so the bound is tested before the title is read.
  if (i < order.Titles.size() && !base::utf8::trimSpace(order.Titles[i]).empty()) {
    return "\"" + order.Titles[i] + "\"";
  }
  return "מספר " + std::to_string(i + 1) + " בשירון";
}

}  // namespace

std::string songGone(std::string_view named) {
  return "השיר " + std::string(named) + " כבר לא נמצא: אולי נמחק. הוציאו אותו מהשירון ונסו שוב.";
}

std::expected<Booklet, base::Error> loadBooklet(const BookletOrder& order) {
  if (order.IDs.empty()) return base::fail(std::string(kNoSongs));
  if (order.IDs.size() > kMaxBookletSongs) return base::fail(std::string(kTooMany));
  Booklet b;
  b.Name = std::string(base::utf8::trimSpace(order.Name));
  if (b.Name.empty()) b.Name = kDefaultName;
  // Measured after trimming and in code points: 120 Hebrew letters pass, though they take 240
  // bytes in UTF-8.
  if (base::utf8::codePoints(b.Name) > kMaxBookletName) return base::fail(std::string(kNameTooLong));
  b.Date = std::string(base::utf8::trimSpace(order.Date));
  if (base::utf8::codePoints(b.Date) > kMaxBookletDate) return base::fail(std::string(kDateTooLong));
  // Views into `order.IDs`, which outlives the set and is not changed here.
  std::set<std::string_view> seen;
  for (size_t i = 0; i < order.IDs.size(); i++) {
    const std::string& id = order.IDs[i];
    if (!shell::validID(id)) return base::fail("not found");
    if (!seen.insert(id).second) {
      return base::fail("השיר " + songName(order, i) + " נבחר לשירון פעמיים");
    }
  }
  b.Songs.reserve(order.IDs.size());
  for (size_t i = 0; i < order.IDs.size(); i++) {
    auto p = store::loadProject(order.IDs[i]);
    // Told apart by its text alone: if `loadProject` words it differently, its own error is
    // returned below, without the song's name.
    if (!p && p.error().message == kSongGone) {
      return base::fail(songGone(songName(order, i)));
    }
    if (!p) return std::unexpected(p.error());
    b.Songs.push_back(std::move(*p));
  }
  return b;
}

std::string bookletJSON(const Booklet& b) {
  base::JsonWriter w;
  w.beginObject();
  w.key("name");
  w.string(b.Name);
  w.key("date");
  w.string(b.Date);
  w.key("songs");
  w.beginArray();
  for (const store::Project& p : b.Songs) store::writeProject(w, p);
  w.endArray();
  w.endObject();
  return w.take();
}

// Titles are not carried, so an order rebuilt from this query alone names a missing song by its
// place.
std::string bookletQuery(const BookletOrder& order, bool trans, bool plain) {
  std::string q = "&ids=";
  for (size_t i = 0; i < order.IDs.size(); i++) {
    if (i) q += ',';
    q += base::url::queryEscape(order.IDs[i]);
  }
  q += "&name=" + base::url::queryEscape(order.Name);
  if (!order.Date.empty()) q += "&date=" + base::url::queryEscape(order.Date);
  if (trans) q += "&trans=1";
  if (plain) q += "&plain=1";
  return q;
}

std::vector<std::string> splitIDs(std::string_view joined) {
  std::vector<std::string> out;
  // Without this, an empty string would give one empty id instead of none.
  if (joined.empty()) return out;
  size_t from = 0;
  for (;;) {
    size_t comma = joined.find(',', from);
    // "a,,b" gives "a", "" and "b"; at the last piece `npos` as the length takes the rest.
    out.emplace_back(joined.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) return out;
    from = comma + 1;
  }
}

}  // namespace exports
