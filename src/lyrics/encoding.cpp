#include "lyrics/encoding.h"

#include <array>

#include "base/utf8.h"
#include "lyrics/code_pages.h"

namespace lyrics {

namespace {

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = base::utf8::sequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](size_t i) -> char32_t {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        base::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    base::utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);  // a lone surrogate
  }
  if (i < bytes.size()) base::utf8::append(out, 0xFFFD);  // an odd last byte
  return out;
}

std::string fromCodePage(std::string_view bytes, const std::array<char16_t, 128>& upper) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      base::utf8::append(out, upper[b - 0x80]);
    }
  }
  return out;
}

bool asciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

bool hebrewIn1255(unsigned char b) {
  char16_t cp = b >= 0x80 ? kWindows1255[b - 0x80] : 0;
  return cp >= 0x0591 && cp <= 0x05F4;
}

// Whether the text reads as Hebrew in Windows-1255 rather than as Western
// European in Windows-1252, judged on the whole text: each word (a run of
// Latin letters and bytes from 0xC0 up, the letters of both code pages)
// that holds such a byte votes. A word of two or more of them with no Latin
// letter, all Hebrew letters or points in Windows-1255, is a Hebrew word; a
// word that mixes them with Latin letters is a Latin one ("café",
// "ÉVÉNEMENTS"). A lone byte between spaces votes for neither: French "à"
// and Portuguese "é" are words of one letter, as Hebrew ones hardly are.
bool looksHebrew(std::string_view bytes) {
  int hebrew = 0, latin = 0;
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!asciiLetter(b) && b < 0xC0) {
      i++;
      continue;
    }
    size_t high = 0, letters = 0;
    bool allHebrew = true;
    for (; i < bytes.size(); i++) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (asciiLetter(c)) {
        letters++;
      } else if (c >= 0xC0) {
        high++;
        allHebrew = allHebrew && hebrewIn1255(c);
      } else {
        break;
      }
    }
    if (high == 0) continue;
    if (letters > 0) {
      latin++;
    } else if (high >= 2 && allHebrew) {
      hebrew++;
    }
  }
  return hebrew > 0 && hebrew >= latin;
}

}  // namespace

DecodedText decodeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    std::string_view rest = bytes.substr(3);
    if (validUtf8(rest)) return {std::string(rest), Encoding::kUtf8Bom};
    // A mark in front of bytes that are not UTF-8 after all: the mark is
    // dropped, the rest decoded as UTF-8 with U+FFFD for the broken bytes.
    std::string out;
    for (size_t i = 0; i < rest.size();) {
      size_t len = base::utf8::sequenceLength(rest, i);
      if (len == 0) {
        base::utf8::append(out, 0xFFFD);
        i++;
      } else {
        out.append(rest, i, len);
        i += len;
      }
    }
    return {out, Encoding::kUtf8Bom};
  }
  if (bytes.starts_with("\xFF\xFE")) return {fromUtf16(bytes.substr(2), false), Encoding::kUtf16LE};
  if (bytes.starts_with("\xFE\xFF")) return {fromUtf16(bytes.substr(2), true), Encoding::kUtf16BE};
  if (validUtf8(bytes)) return {std::string(bytes), Encoding::kUtf8};
  if (looksHebrew(bytes)) return {fromCodePage(bytes, kWindows1255), Encoding::kWindows1255};
  return {fromCodePage(bytes, kWindows1252), Encoding::kWindows1252};
}

std::string_view encodingName(Encoding e) {
  switch (e) {
    case Encoding::kUtf8: return "utf-8";
    case Encoding::kUtf8Bom: return "utf-8 bom";
    case Encoding::kUtf16LE: return "utf-16le";
    case Encoding::kUtf16BE: return "utf-16be";
    case Encoding::kWindows1255: return "windows-1255";
    case Encoding::kWindows1252: return "windows-1252";
  }
  return "";
}

}  // namespace lyrics
