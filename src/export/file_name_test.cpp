#include "export/file_name.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "export/export_file.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "support/temp_home.h"

namespace {

std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The name's length in UTF-16 units, as Windows counts it.
size_t utf16Units(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = base::utf8::sequenceLength(s, i);
    units += len == 4 ? 2 : 1;
    i += len ? len : 1;
  }
  return units;
}

bool wellFormed(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len = base::utf8::sequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

store::Project song(const std::string& title) {
  store::Project p;
  p.ID = "0123456789abcdef";
  p.Title = title;
  p.Lines = {{1, 2, "שורה", "line"}};
  p.Lines[0].Words = {1, 1.5};
  return p;
}

}  // namespace

TEST(FileName, CleansTitles) {
  const size_t most = exports::kMaxNameBytes - exports::kNameRoom;
  struct Case {
    std::string title, want;
  } cases[] = {
      {"  ..My/Song?.  ", "MySong"},
      {"***", "שיר"},
      {"   ", "שיר"},
      {"", "שיר"},
      {" . ", "שיר"},
      {"a\tb", "ab"},
      {"a<b>c:d\"e/f\\g|h?i*j", "abcdefghij"},
      {"\u00a0Name\u3000", "Name"},
      {"ok.txt", "ok.txt"},
      {"שיר ישן (גרסה 2)", "שיר ישן (גרסה 2)"},
      // Direction marks and embeddings go, wherever they stand.
      {"\u200F\u202Bשיר\u202C \u2067abc\u2069\u200E", "שיר abc"},
      {"a\u202A\u202D\u202E\u2066\u2068b", "ab"},
      {"\u200E\u200F", "שיר"},
      {"a\u200Db", "a\u200Db"},  // a joiner is part of an emoji, not a mark
      // Long names are cut by bytes on a code point, then trimmed again.
      {std::string(300, 'x'), std::string(most, 'x')},
      {times("א", 200), times("א", most / 2)},
      {times("😀", 100), times("😀", most / 4)},
      {"a" + times("😀", 100), "a" + times("😀", (most - 1) / 4)},
      {std::string(most - 1, 'x') + " yz", std::string(most - 1, 'x')},
      {std::string(most - 2, 'x') + ". yz", std::string(most - 2, 'x')},
      // Device names Windows reserves, in any case, with any extension.
      {"CON", "CON_"},
      {"con.old", "con_.old"},
      {"Nul .txt", "Nul_ .txt"},
      {"aux", "aux_"},
      {"PRN.a.b", "PRN_.a.b"},
      {"com1", "com1_"},
      {"COM9.mp3", "COM9_.mp3"},
      {"lpt0", "lpt0_"},
      {"LPT\u00B9", "LPT\u00B9_"},
      {"  con.  ", "con_"},
      {"\u200Fnul", "nul_"},
      // Names that only look like them stay.
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"lpt", "lpt"},
      {"my con", "my con"},
      {"con-2", "con-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(exports::fileName(c.title), c.want) << c.title;
}

// Titles as long as a song may have, of characters one to four bytes long,
// exported as every kind the program writes itself: each gets its file, under
// a name that every system takes, the numbered ones included.
TEST(FileName, LongTitlesExportAsEveryKind) {
  TempHome home;
  const std::string titles[] = {
      times("😀", 120), times("א", 120), std::string(120, 'x'), times("語", 120),
      "x" + times("🎵", 119), times("😀", 119) + ".",
  };
  for (const std::string& title : titles) {
    for (const exports::Kind& kind : exports::kinds()) {
      if (!kind.content) continue;  // printed by the browser
      std::string first;
      for (int copy = 1; copy <= 2; copy++) {
        auto path = exports::exportSong(song(title), kind.name, {.trans = true}, "");
        ASSERT_TRUE(path) << kind.name << ": " << path.error().message;
        EXPECT_EQ(platform::presence(path->path), platform::Presence::kExists);
        std::string name = platform::baseName(path->path);
        EXPECT_TRUE(wellFormed(name)) << name;
        EXPECT_TRUE(name.ends_with(kind.ext)) << name;
        EXPECT_LE(utf16Units(name), exports::kMaxNameBytes) << name;
        if (copy == 1) {
          first = name;
          // Room for the last number there can be.
          EXPECT_LE(name.size() + std::string(" (1000)").size(), exports::kMaxNameBytes) << name;
        } else {
          EXPECT_NE(name, first);
          EXPECT_LE(name.size(), exports::kMaxNameBytes) << name;
        }
      }
    }
  }
}
