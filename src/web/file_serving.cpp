/*
 * Answers a GET or HEAD for an open file by weighing the request's conditions first and its Range
 * second, then sending the head and the bytes. Dates become Unix seconds through parseHttpDate, so
 * that conditions are plain integer comparisons with the file's modification time. parseRange
 * turns the Range header into checked start and length pairs, and its outcome picks the whole
 * file, the ranges or a 416. Headers and status must be set before Response::start, since the
 * body's exact length is announced there and the writes that follow have to match it.
 */
#include "web/file_serving.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/ascii.h"
#include "shell/ids.h"
#include "web/envelope.h"

namespace web {

namespace {

// A length of 0 means nothing to serve. parseRange never puts such a range in its output, which
// contentRange relies on.
struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;
};

enum class RangeOutcome {
  kIgnore,         // no Range, or one to ignore: serve the whole file
  kRanges,         // serve the ranges given
  kUnsatisfiable,  // 416
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Gives nothing for a date that does not exist, such as 31 February or month 0. Second 60 is
// allowed for a leap second and runs on into the next minute. Day 9075 at 08:49:37 gives 9075 *
// 86400 + 31777 = 784111777.
std::optional<int64_t> toUnix(int y, int mon, int d, int h, int mi, int s) {
  using namespace std::chrono;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mon)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
  return sys_days(ymd).time_since_epoch() / seconds(1) + h * 3600 + mi * 60 + s;
}

// The match is exact in case. An unknown name gives 0, which toUnix then refuses as an invalid
// month.
int monthOf(const char* name) {
  for (int i = 0; i < 12; i++) {
    if (std::string_view(name) == kMonths[i]) return i + 1;
  }
  return 0;
}

// Digits only, no sign; a value too large for 64 bits saturates.
std::optional<uint64_t> parseDigits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars leaves `v` untouched when the number is out of range, so without this line a huge
  // number would read as 0.
  if (r.ec == std::errc::result_out_of_range) return UINT64_MAX;
  return v;
}

// Whether an If-Match or If-None-Match list matches. No entity tag is sent,
// so only "*" (any current representation) can.
bool tagListMatches(std::string_view list) { return trimOWS(list) == "*"; }

// If-Range holds only for a date equal to the last-modified time; an entity
// tag never does, since none is sent.
bool ifRangeHolds(std::string_view value, int64_t modified) {
  value = trimOWS(value);
  if (value.starts_with("\"") || value.starts_with("W/")) return false;
  auto date = parseHttpDate(value);
  return date && *date == modified;
}

// The last position is inclusive, hence the - 1: start 500 and length 500 of 1000 bytes give
// "bytes 500-999/1000". A length of 0 must not get here, as the subtraction would then name a byte
// before the start.
std::string contentRange(const ByteRange& r, uint64_t size) {
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
         std::to_string(size);
}

// Parses a Range header against a file of `size` bytes. A malformed range
// set is refused with 416 rather than ignored (RFC 9110 allows either).
RangeOutcome parseRange(std::string_view header, uint64_t size, std::vector<ByteRange>& out) {
  out.clear();
  header = trimOWS(header);
  if (header.empty()) return RangeOutcome::kIgnore;
  // A range unit other than bytes is not understood, so it is ignored.
  if (!base::startsWithNoCase(header, "bytes=")) return RangeOutcome::kIgnore;
  std::string_view set = header.substr(6);
  bool any = false;
  uint64_t total = 0;
  // With 1000 bytes, "0-99,-50" gives start 0, length 100 and start 950, length 50, a total of
  // 150. Empty items between commas are skipped.
  while (true) {
    size_t comma = set.find(',');
    std::string_view spec = trimOWS(set.substr(0, comma));
    if (!spec.empty()) {
      any = true;
      size_t dash = spec.find('-');
      if (dash == std::string_view::npos) return RangeOutcome::kUnsatisfiable;
      std::string_view first = trimOWS(spec.substr(0, dash)), last = trimOWS(spec.substr(dash + 1));
      ByteRange r;
      if (first.empty()) {  // the last `suffix` bytes
        auto suffix = parseDigits(last);
        if (!suffix) return RangeOutcome::kUnsatisfiable;
        // A suffix longer than the file is cut to the whole file. A suffix of 0, or an empty file,
        // leaves the length at 0, so the range is dropped below without refusing the others.
        if (*suffix > 0 && size > 0) {
          r.length = std::min(*suffix, size);
          r.start = size - r.length;
        }
      } else {
        auto from = parseDigits(first);
        std::optional<uint64_t> to =
            last.empty() ? std::optional<uint64_t>(UINT64_MAX) : parseDigits(last);
        if (!from || !to || *to < *from) return RangeOutcome::kUnsatisfiable;
        // A start at or past the end drops just this range. The check also keeps `size - 1` from
        // wrapping on an empty file. An open end arrives as UINT64_MAX and is cut to the last
        // byte: "900-" of 1000 bytes gives 999 - 900 + 1 = 100.
        if (*from < size) {
          r.start = *from;
          r.length = std::min(*to, size - 1) - r.start + 1;
        }
      }
      if (r.length > 0) {
        out.push_back(r);
        total += r.length;
      }
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  if (!any || out.empty()) return RangeOutcome::kUnsatisfiable;
  // Overlapping ranges that add up to more than the file are served as the
  // whole file instead of being multiplied.
  if (total > size) {
    // For a file of 100 bytes, "0-99,50-99" adds up to 150 and ends here. The list is emptied so
    // that it agrees with the outcome.
    out.clear();
    return RangeOutcome::kIgnore;
  }
  return RangeOutcome::kRanges;
}

}  // namespace

// Rounding down to the day keeps the time of day positive before 1970 too: -1 gives 23:59:59 on 31
// December 1969. The names come from the tables, so the locale cannot change them.
std::string httpDate(int64_t unixSeconds) {
  using namespace std::chrono;
  sys_seconds t{seconds{unixSeconds}};
  sys_days d = floor<days>(t);
  year_month_day ymd{d};
  hh_mm_ss hms{t - d};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[weekday{d}.c_encoding()], static_cast<unsigned>(ymd.day()),
                kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// sscanf's count of 7 does not cover the literal text after the last field. `n` is set only when
// the whole pattern matched, and comparing it with the size also refuses trailing text. The
// weekday has to be letters but is not checked against the date.
std::optional<int64_t> parseHttpDate(std::string_view text) {
  std::string s(trimOWS(text));
  char wday[16], mon[4];
  int d, y, h, mi, sec, n = -1;
  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
  if (std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", wday, &d, mon, &y,
                  &h, &mi, &sec, &n) == 7 &&
      n == static_cast<int>(s.size())) {
    return toUnix(y, monthOf(mon), d, h, mi, sec);
  }
  // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
  n = -1;
  if (std::sscanf(s.c_str(), "%9[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", wday, &d, mon, &y,
                  &h, &mi, &sec, &n) == 7 &&
      n == static_cast<int>(s.size())) {
    // Two-digit years turn at 70: 94 is 1994, 70 is 1970 and 69 is 2069.
    return toUnix(y < 70 ? 2000 + y : 1900 + y, monthOf(mon), d, h, mi, sec);
  }
  // asctime: Sun Nov  6 08:49:37 1994
  n = -1;
  if (std::sscanf(s.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", wday, mon, &d, &h, &mi,
                  &sec, &y, &n) == 7 &&
      n == static_cast<int>(s.size())) {
    return toUnix(y, monthOf(mon), d, h, mi, sec);
  }
  return std::nullopt;
}

void serveFile(Request& req, Response& res, platform::InFile& file,
               const std::string& contentType) {
  const uint64_t size = file.info().size;
  const int64_t modified = file.info().modified;
  const bool get = req.method() == "GET", head = req.method() == "HEAD";

  // Preconditions in the order of RFC 9110, section 13.2.2.
  bool failed = false, notModified = false;
  // If-Match, when present, hides If-Unmodified-Since. A date that is absent or cannot be read
  // parses to nothing and sets no condition.
  if (std::string im = req.header("If-Match"); !im.empty()) {
    failed = !tagListMatches(im);
  } else if (auto ius = parseHttpDate(req.header("If-Unmodified-Since"))) {
    failed = modified > *ius;
  }
  if (!failed) {
    if (std::string inm = req.header("If-None-Match"); !inm.empty()) {
      if (tagListMatches(inm)) {
        // A match means "not modified" for GET and HEAD, but a failed precondition for other
        // methods. If-None-Match also hides If-Modified-Since, even when its list does not match.
        notModified = get || head;
        failed = !notModified;
      }
    } else if (get || head) {
      auto ims = parseHttpDate(req.header("If-Modified-Since"));
      notModified = ims && modified <= *ims;
    }
  }
  // Set before the early returns, so that the 412 and 304 replies carry it too.
  res.setHeader("Last-Modified", httpDate(modified));
  if (failed) {
    errorReply(res, 412, "precondition failed");
    return;
  }
  if (notModified) {
    res.setStatus(304);
    res.start(0);
    return;
  }

  std::vector<ByteRange> ranges;
  RangeOutcome outcome = RangeOutcome::kIgnore;
  // Only GET looks at Range, so a HEAD announces the length of the whole file. When If-Range does
  // not hold, the outcome stays kIgnore and the client gets the whole current file, not a piece of
  // a changed one.
  if (std::string range = req.header("Range"); get && !range.empty()) {
    std::string ifRange = req.header("If-Range");
    if (ifRange.empty() || ifRangeHolds(ifRange, modified)) {
      outcome = parseRange(range, size, ranges);
    }
  }

  res.setHeader("Accept-Ranges", "bytes");
  if (outcome == RangeOutcome::kUnsatisfiable) {
    // The star stands for no range; the number tells the client the actual size to ask within.
    res.setHeader("Content-Range", "bytes */" + std::to_string(size));
    errorReply(res, 416, "range not satisfiable");
    return;
  }

  if (outcome == RangeOutcome::kIgnore) {
    res.setHeader("Content-Type", contentType);
    res.setStatus(200);
    if (res.start(size) && !head) res.writeFile(file, 0, size);
    return;
  }

  res.setStatus(206);
  if (ranges.size() == 1) {
    res.setHeader("Content-Type", contentType);
    res.setHeader("Content-Range", contentRange(ranges[0], size));
    if (res.start(ranges[0].length) && !head) {
      res.writeFile(file, ranges[0].start, ranges[0].length);
    }
    return;
  }

  // Several ranges: one part each, as multipart/byteranges.
  std::string boundary = shell::newToken().substr(0, 32);
  // The part heads are built before anything is sent, because start needs the length of the
  // complete multipart body.
  std::vector<std::string> partHeads;
  uint64_t length = 0;
  for (const ByteRange& r : ranges) {
    partHeads.push_back("--" + boundary + "\r\nContent-Type: " + contentType +
                        "\r\nContent-Range: " + contentRange(r, size) + "\r\n\r\n");
    // The 2 counts the line break written after each part's data. This sum and the writes below
    // must stay in step, or the announced length is wrong.
    length += partHeads.back().size() + r.length + 2;
  }
  std::string close = "--" + boundary + "--\r\n";
  length += close.size();
  res.setHeader("Content-Type", "multipart/byteranges; boundary=" + boundary);
  if (!res.start(length) || head) return;
  for (size_t i = 0; i < ranges.size(); i++) {
    // Stops at the first failed write, as later parts would land at the wrong place in the
    // announced body.
    if (!res.write(partHeads[i]) ||
        !res.writeFile(file, ranges[i].start, ranges[i].length) || !res.write("\r\n")) {
      return;
    }
  }
  res.write(close);
}

}  // namespace web
