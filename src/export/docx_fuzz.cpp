// Fuzzes the Word export with random songs, and the ZIP writer under it with
// random entries. The archive is read back by a small ZIP reader of its own
// (end record, central directory, local headers, Deflate through zlib, CRC-32
// and sizes), and every XML part must be well-formed XML 1.0 that holds the
// song's words.
//
// Input: a mode byte, then length-prefixed texts and 16-bit times.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/docx.h"
#include "export/zip.h"
#include "fuzz/check.h"

namespace {

// --- reading the input

struct Input {
  // The next unread byte; it moves forward in step with `n`, the count of bytes left.
  const uint8_t* p;
  size_t n;
  // Gives 0 once the input is used up, so every later read still has a value and a short input
  // runs to the end.
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  // A length beyond the input is cut to what is left, so the result can be shorter than asked.
  std::string bytes(size_t len) {
    len = std::min(len, n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  // A text of valid UTF-8, as every text read from a stored song is.
  std::string text() {
    // At most 79 raw bytes, before invalid ones are dropped.
    std::string raw = bytes(byte() % 80), out;
    for (size_t i = 0; i < raw.size();) {
      size_t len = validLength(raw, i);
      if (len) out.append(raw, i, len);
      // An invalid byte is skipped alone and the scan resumes right after it: FF 41 gives "A".
      i += len ? len : 1;
    }
    return out;
  }
  // Two bytes in eighths of a second: 0 to 8191.875. Nothing makes a line's end later than its
  // start.
  double time() { return (byte() << 8 | byte()) / 8.0; }

  // The length in bytes of the UTF-8 character at `i`, or 0 if none is valid there. `i` must be
  // inside the string.
  static size_t validLength(const std::string& s, size_t i) {
    unsigned char c = s[i];
    // C0, C1 and F5 to FF begin no valid character, and 80 to BF only continue one; all of them
    // give 0.
    size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!len || i + len > s.size()) return 0;
    for (size_t k = 1; k < len; k++) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    // The mask keeps the payload bits of the lead byte: for three bytes 0x7F >> 3 = 0x0F, so E2
    // gives 2. Each following byte then adds six bits.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; k++) cp = cp << 6 | (s[i + k] & 0x3F);
    // The smallest code point for each length, indexed by length. A smaller value is an overlong
    // form: E0 80 80 decodes to 0, below 0x800, and is refused.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
  }
};

// --- an independent ZIP reader

uint32_t le(const std::string& z, size_t at, int bytes) {
  // Checked on every read, so the offsets taken from the archive's own fields can be passed in
  // before they are known to be good.
  FUZZ_CHECK(at + bytes <= z.size(), "field inside the archive");
  uint32_t v = 0;
  // Goes from the last byte to the first, as ZIP fields are little-endian: 50 4B 03 04 gives
  // 0x04034b50.
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(z[at + i]);
  return v;
}

std::string inflateAll(const std::string& packed, uint32_t size) {
  z_stream s{};
  // Negative window bits select raw Deflate, which is how ZIP stores it, without the zlib header
  // and checksum.
  FUZZ_CHECK(inflateInit2(&s, -MAX_WBITS) == Z_OK, "inflate init");
  std::string out(size, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  s.avail_in = static_cast<uInt>(packed.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = size;
  char extra;
  int r = inflate(&s, Z_FINISH);
  // With the output full, inflate may still have to read the end-of-block code, and for a size of
  // 0 it has no room from the start. One spare byte lets it finish; if that byte gets written,
  // `total_out` is one above `size` and the check fails.
  if (r == Z_BUF_ERROR && s.avail_out == 0) {  // room for one byte too many
    s.next_out = reinterpret_cast<Bytef*>(&extra);
    s.avail_out = 1;
    r = inflate(&s, Z_FINISH);
  }
  // Leftover input fails too, so the stated packed size has to be exact and not merely large
  // enough.
  bool ok = r == Z_STREAM_END && s.total_out == size && s.avail_in == 0;
  inflateEnd(&s);
  FUZZ_CHECK(ok, "an entry inflates to its stated size and uses all its bytes");
  return out;
}

// The entries in central-directory order, checked against their local
// headers, their sizes and their CRC-32.
std::vector<std::pair<std::string, std::string>> readZip(const std::string& z) {
  // 22 bytes is the end record without a comment, so a smaller archive cannot hold one.
  FUZZ_CHECK(z.size() >= 22, "room for the end record");
  size_t end = z.size() - 22;  // no archive comment is written
  FUZZ_CHECK(le(z, end, 4) == 0x06054b50, "end record signature");
  FUZZ_CHECK(le(z, end + 4, 2) == 0 && le(z, end + 6, 2) == 0, "one disk");
  uint32_t count = le(z, end + 10, 2);
  FUZZ_CHECK(le(z, end + 8, 2) == count, "entries on this disk are all entries");
  uint32_t dirSize = le(z, end + 12, 4), dirAt = le(z, end + 16, 4);
  // Added in 64 bits so that two large 32-bit fields cannot wrap round to a matching sum.
  FUZZ_CHECK(static_cast<uint64_t>(dirAt) + dirSize == end, "directory right before the end");

  std::vector<std::pair<std::string, std::string>> entries;
  std::set<std::string> names;
  // End of the previous entry's data; a later local header must not begin before it.
  uint64_t dataEnd = 0;
  size_t at = dirAt;
  for (uint32_t i = 0; i < count; i++) {
    FUZZ_CHECK(le(z, at, 4) == 0x02014b50, "central header signature");
    uint32_t flags = le(z, at + 8, 2), method = le(z, at + 10, 2);
    uint32_t crc = le(z, at + 16, 4), packed = le(z, at + 20, 4), size = le(z, at + 24, 4);
    uint32_t nameLen = le(z, at + 28, 2), extraLen = le(z, at + 30, 2),
             commentLen = le(z, at + 32, 2), local = le(z, at + 42, 4);
    // 46 bytes is the fixed part of a central header; the name follows it.
    FUZZ_CHECK(at + 46 + nameLen <= end, "name inside the directory");
    std::string name = z.substr(at + 46, nameLen);
    // Flag bit 0 marks encryption; methods 0 and 8 are stored and Deflate.
    FUZZ_CHECK((flags & 1) == 0 && (method == 8 || method == 0), "plain stored or deflated");
    FUZZ_CHECK(names.insert(name).second, "names are unique");
    at += 46 + nameLen + extraLen + commentLen;

    // This also demands that the directory lists entries in the order of their data. A gap is
    // allowed, as a data descriptor may follow an entry.
    FUZZ_CHECK(local >= dataEnd, "entries do not overlap");
    FUZZ_CHECK(le(z, local, 4) == 0x04034b50, "local header signature");
    FUZZ_CHECK(le(z, local + 8, 2) == method, "same method in both headers");
    // Flag bit 3 says that CRC and sizes follow the data in a descriptor, so the local fields need
    // not hold them; the central header is then the one relied on.
    if ((flags & 8) == 0) {
      FUZZ_CHECK(le(z, local + 14, 4) == crc && le(z, local + 18, 4) == packed &&
                     le(z, local + 22, 4) == size,
                 "same CRC and sizes in both headers");
    }
    // The local extra field may differ in length from the central one, so the data offset has to
    // use the local lengths. 30 bytes is the fixed part of a local header.
    uint32_t localName = le(z, local + 26, 2), localExtra = le(z, local + 28, 2);
    FUZZ_CHECK(z.compare(local + 30, localName, name) == 0, "same name in both headers");
    uint64_t data = uint64_t{local} + 30 + localName + localExtra;
    FUZZ_CHECK(data + packed <= dirAt, "data before the directory");
    std::string bytes = z.substr(data, packed);
    std::string content = method == 8 ? inflateAll(bytes, size) : bytes;
    // For a stored entry this is what ties the packed size to the stated size; `inflateAll` has
    // already checked a deflated one.
    FUZZ_CHECK(content.size() == size, "stated size");
    uLong sum = crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                      static_cast<uInt>(content.size()));
    FUZZ_CHECK(sum == crc, "CRC-32 of the content");
    dataEnd = data + packed;
    entries.emplace_back(name, content);
  }
  // The walk over the headers must end exactly at the end record, which shows that the entry count
  // and the directory size agree.
  FUZZ_CHECK(at == end, "directory size as stated");
  return entries;
}

// --- XML 1.0 well-formedness, enough for the parts written here

bool xmlChar(uint32_t c) {
  // The gaps are the other C0 controls, the surrogates D800 to DFFF, and FFFE and FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// An ASCII subset of XML name characters; the colon is in it for prefixed names such as "w:t".
bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ':' || c == '_' || c == '-' || c == '.';
}

// Replaces the five entities and character references; false when a "&"
// starts none of them.
bool unescape(std::string_view s, std::string& out) {
  // Appends to `out` without clearing it, and on failure leaves there what was decoded so far.
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) return false;
    std::string_view ref = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (auto it = named.find(ref); it != named.end()) {
      out += it->second;
    } else if (ref.size() >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      uint32_t cp = 0;
      std::string_view digits = ref.substr(hex ? 2 : 1);
      // Seven digits at most keep `cp` within 32 bits, since the largest value is hex FFFFFFF.
      // "&#x;" fails for having no digits.
      if (digits.empty() || digits.size() > 7) return false;
      for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        // For "&#39;" the digits give 3 and then 3 * 10 + 9 = 39, the apostrophe.
        cp = cp * (hex ? 16 : 10) + d;
      }
      if (!xmlChar(cp) || cp > 0x7F) return false;  // only ASCII is referenced here
      out += static_cast<char>(cp);
    } else {
      return false;
    }
    // Continues after the semicolon, so decoded text is not read again: "&amp;lt;" gives "&lt;"
    // and not "<".
    i = semi;
  }
  return true;
}

// Checks `xml` and gives the text inside each element named `textElement`.
std::vector<std::string> checkXML(const std::string& xml, std::string_view textElement) {
  // The first pass looks at characters only, over the whole part; the tag scan below can then work
  // on bytes.
  for (size_t i = 0; i < xml.size();) {
    size_t len = Input::validLength(xml, i);
    FUZZ_CHECK(len > 0, "XML is valid UTF-8");
    uint32_t cp = len == 1 ? static_cast<unsigned char>(xml[i])
                           : static_cast<unsigned char>(xml[i]) & (0x7F >> len);
    for (size_t k = 1; k < len; k++) cp = cp << 6 | (xml[i + k] & 0x3F);
    FUZZ_CHECK(xmlChar(cp), "only characters that XML 1.0 allows");
    i += len;
  }
  FUZZ_CHECK(xml.starts_with("<?xml "), "XML declaration first");
  size_t at = xml.find("?>");
  FUZZ_CHECK(at != std::string::npos, "declaration closed");
  at += 2;
  // `open` is the stack of unclosed elements. `texts` gets an entry when a text element opens, so
  // `texts.back()` belongs to the innermost one while it is open.
  std::vector<std::string> open, texts;
  bool rootSeen = false;
  std::string scratch;
  while (at < xml.size()) {
    size_t lt = xml.find('<', at);
    std::string_view chars(xml.data() + at, (lt == std::string::npos ? xml.size() : lt) - at);
    FUZZ_CHECK(!open.empty() || chars.find_first_not_of(" \t\r\n") == std::string_view::npos,
               "no text outside the root");
    std::string text;
    FUZZ_CHECK(unescape(chars, text), "every & starts a reference");
    // Only text directly inside the element counts. An empty pair of tags still gives an empty
    // string, while a self-closed one gives no entry.
    if (!open.empty() && open.back() == textElement) texts.back() += text;
    if (lt == std::string::npos) break;
    // The first ">" ends the tag, so this reader wants ">" escaped inside attribute values.
    size_t gt = xml.find('>', lt);
    FUZZ_CHECK(gt != std::string::npos, "tag closed");
    std::string_view tag(xml.data() + lt + 1, gt - lt - 1);
    if (tag.starts_with("/")) {
      FUZZ_CHECK(!open.empty() && open.back() == tag.substr(1), "end tag matches");
      open.pop_back();
    } else {
      bool empty = tag.ends_with("/");
      if (empty) tag.remove_suffix(1);
      size_t n = 0;
      while (n < tag.size() && nameChar(tag[n])) n++;
      // A comment, CDATA section or doctype fails here, because "!" is no name character; the
      // parts are written without them.
      FUZZ_CHECK(n > 0, "element name");
      std::string name(tag.substr(0, n));
      // Attributes: name="value", values without "<" and with proper references.
      std::string_view rest = tag.substr(n);
      std::set<std::string_view> seen;
      while (true) {
        size_t k = 0;
        while (k < rest.size() && rest[k] == ' ') k++;
        rest.remove_prefix(k);
        if (rest.empty()) break;
        FUZZ_CHECK(k > 0, "space before an attribute");
        size_t eq = rest.find("=\"");
        FUZZ_CHECK(eq != std::string_view::npos && eq > 0, "attribute form");
        for (size_t c = 0; c < eq; c++) FUZZ_CHECK(nameChar(rest[c]), "attribute name");
        FUZZ_CHECK(seen.insert(rest.substr(0, eq)).second, "attributes are unique");
        size_t close = rest.find('"', eq + 2);
        FUZZ_CHECK(close != std::string_view::npos, "attribute value closed");
        scratch.clear();
        FUZZ_CHECK(unescape(rest.substr(eq + 2, close - eq - 2), scratch), "attribute references");
        rest.remove_prefix(close + 1);
      }
      // A second element after the root has closed finds `open` empty and `rootSeen` set, and
      // fails.
      FUZZ_CHECK(!open.empty() || !rootSeen, "one root element");
      rootSeen = true;
      if (!empty) {
        open.push_back(name);
        if (name == textElement) texts.emplace_back();
      }
    }
    at = gt + 1;
  }
  FUZZ_CHECK(rootSeen && open.empty(), "every element closed");
  return texts;
}

// Whether `s` holds only characters that a Word document can carry.
bool printable(const std::string& s) {
  // Such characters are left out by `xmlEscape` or, like tab and line feed, are simply not
  // compared, so the exact match is asked only of texts without them.
  for (unsigned char c : s) {
    if (c < 0x20) return false;
  }
  return s.find("\xEF\xBF\xBE") == std::string::npos && s.find("\xEF\xBF\xBF") == std::string::npos;
}

void fuzzDocx(Input& in) {
  store::Project p;
  // Bit 0 asks for the translation column and bit 1 fills in translations, so all four
  // combinations occur, also the column wanted with nothing to show.
  uint8_t flags = in.byte();
  p.Title = in.text();
  size_t count = in.byte() % 40;
  // Stops when the input runs out, rather than padding the song with empty lines.
  for (size_t i = 0; i < count && in.n > 0; i++) {
    store::Line l;
    l.Start = in.time();
    l.End = in.time();
    l.Text = in.text();
    if (flags & 2) l.Trans = in.text();
    p.Lines.push_back(std::move(l));
  }
  auto docx = exports::buildDocx(p, flags & 1);
  FUZZ_CHECK(docx.has_value(), "a song always makes a document");
  std::map<std::string, std::string> parts;
  for (auto& [name, content] : readZip(*docx)) parts[name] = std::move(content);
  FUZZ_CHECK(parts.count("[Content_Types].xml") && parts.count("word/document.xml") &&
                 parts.count("_rels/.rels"),
             "the parts a Word document needs");
  std::vector<std::string> texts;
  for (const auto& [name, content] : parts) {
    // Leaves out the emblem, which is not XML.
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    auto t = checkXML(content, "w:t");
    if (name == "word/document.xml") texts = std::move(t);
  }
  // Every printable line reaches the document unchanged, in its own run.
  std::multiset<std::string> runs(texts.begin(), texts.end());
  // Looks for membership only: two equal lines are both satisfied by a single run, and order is
  // not compared.
  for (const store::Line& l : p.Lines) {
    if (printable(l.Text)) FUZZ_CHECK(runs.count(l.Text) > 0, "a line's words are in the document");
  }
  if (printable(p.Title)) FUZZ_CHECK(runs.count(p.Title) > 0, "the title is in the document");
}

void fuzzZip(Input& in) {
  exports::ZipWriter zip;
  std::vector<std::pair<std::string, std::string>> added;
  size_t count = in.byte() % 8;
  for (size_t i = 0; i < count; i++) {
    // `i` is a single digit, as `count` is at most 7, so the second character keeps the names
    // apart whatever random bytes follow.
    std::string name = "f" + std::to_string(i) + in.bytes(in.byte() % 16);
    std::string data = in.bytes(in.byte() << 4 | in.byte() % 16);
    // Puts up to 3200 copies of the first byte in front, which gives Deflate long repeats. Empty
    // data stays empty, since the repeat count is then 0.
    if (in.byte() & 1) data = std::string(std::min<size_t>(data.size(), 64) * 50, data.empty() ? 'x' : data[0]) + data;
    FUZZ_CHECK(zip.add(name, data).has_value(), "an entry is added");
    added.emplace_back(name, data);
  }
  auto archive = zip.finish();
  FUZZ_CHECK(archive.has_value(), "the archive is finished");
  auto back = readZip(*archive);
  FUZZ_CHECK(back == added, "entries read back in order, unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  // The lowest bit of the mode byte picks the target; `fuzzDocx` reads its own flags from the next
  // byte.
  if (in.byte() & 1) {
    fuzzZip(in);
  } else {
    fuzzDocx(in);
  }
  return 0;
}
