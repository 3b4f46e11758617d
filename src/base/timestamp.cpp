/*
 * Reads a timestamp at fixed positions and turns it into Unix seconds: digits and separators
 * first, then ranges, then the zone, and last the day count. `out` is written only on success.
 */
#include "base/timestamp.h"

namespace base {

bool parseTimestamp(std::string_view t, int64_t& out) {
  auto num = [&](size_t at, size_t n, int& v) {
    if (at + n > t.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; i++) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  // The size test comes before the fixed indexes, so `t[4]` to `t[16]` exist; 20 is the 19
  // characters up to the seconds plus at least a one-letter zone.
  if (!num(0, 4, y) || t.size() < 20 || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' ||
      !num(8, 2, d) || (t[10] != 'T' && t[10] != 't') || !num(11, 2, h) || t[13] != ':' ||
      !num(14, 2, mi) || t[16] != ':' || !num(17, 2, s)) {
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    at++;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') at++;
  }
  int64_t offset = 0;
  std::string_view zone = t.substr(at);
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh, om;
    if (!num(at + 1, 2, oh) || !num(at + 4, 2, om) || oh > 23 || om > 59) return false;
    // "+02:00" gives 7200, subtracted below because that local time runs ahead of UTC.
    offset = (oh * 60 + om) * 60 * (zone[0] == '+' ? 1 : -1);
  } else {
    return false;
  }
  // Days from the civil date (H. Hinnant's algorithm).
  int yy = mo <= 2 ? y - 1 : y;
  int era = yy / 400;
  int yoe = yy - era * 400;
  // Days counted from 1 March, so a leap day falls last: 3 January gives 306 + 2 = 308.
  int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  out = days * 86400 + h * 3600 + mi * 60 + s - offset;
  return true;
}

}  // namespace base
