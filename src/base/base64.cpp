/*
 * Turns bytes into base64 text and back, three bytes to four characters. Encoding sizes the output
 * once and fills it in place. The two decoders share one reverse lookup but differ on bad input:
 * the strict one gives up the whole result, the lenient one returns what it has so far.
 */
#include "base/base64.h"

namespace base::base64 {

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::string_view bytes) {
  std::string out;
  appendEncoded(out, bytes);
  return out;
}

void appendEncoded(std::string& out, std::string_view bytes) {
  size_t at0 = out.size();
  // Each started group of three takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8. The
  // pointer is taken after the resize, which may move the buffer.
  out.resize(at0 + (bytes.size() + 2) / 3 * 4);
  char* o = out.data() + at0;
  // Through unsigned char, so that a byte of 0x80 or more does not sign-extend over its neighbours
  // in the group.
  auto at = [&](size_t k) -> unsigned { return static_cast<unsigned char>(bytes[k]); };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[v >> 12 & 63];
    *o++ = kAlphabet[v >> 6 & 63];
    *o++ = kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return;
  unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
  *o++ = kAlphabet[v >> 18];
  *o++ = kAlphabet[v >> 12 & 63];
  *o++ = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
  *o++ = '=';
}

static int value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // "=" lands here too, so padding is refused wherever the decoders do not look for it first.
  return -1;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int a = value(text[i]), b = value(text[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    int pad = 0;
    // Padding counts only in the last group. "Zg==" has pad 2 and v = 0x660000, giving the one
    // byte "f"; "Zh==" leaves 0x1000 in the unused bits and is refused.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    int c = pad == 2 ? 0 : value(text[i + 2]);
    int d = pad >= 1 ? 0 : value(text[i + 3]);
    if (c < 0 || d < 0) return std::nullopt;
    unsigned v = a << 18 | b << 12 | c << 6 | d;
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>(v >> 8 & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
    // Bits that padding says are unused must be zero (the canonical form).
    if ((pad == 1 && (v & 255)) || (pad == 2 && (v & 0xFFFF))) return std::nullopt;
  }
  return out;
}

// Groups of four are decoded until the first one that is not valid; the bytes
// of the groups before it are kept.
std::string decodeLenient(std::string_view text) {
  std::string out;
  int group[4];
  int n = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // "xx==" or "xxx=" closes the text; any other padding is damage.
      if (n == 2 && i + 1 < text.size() && text[i + 1] == '=') {
        out += static_cast<char>(group[0] << 2 | group[1] >> 4);
      } else if (n == 3) {
        out += static_cast<char>(group[0] << 2 | group[1] >> 4);
        out += static_cast<char>((group[1] & 15) << 4 | group[2] >> 2);
      }
      return out;
    }
    int v = value(c);
    // One to three characters waiting in `group` are dropped, here and at the end of the text:
    // "Zm9vYg" gives "foo".
    if (v < 0) return out;
    group[n++] = v;
    if (n == 4) {
      out += static_cast<char>(group[0] << 2 | group[1] >> 4);
      out += static_cast<char>((group[1] & 15) << 4 | group[2] >> 2);
      out += static_cast<char>((group[2] & 3) << 6 | group[3]);
      n = 0;
    }
  }
  return out;
}

}  // namespace base::base64
