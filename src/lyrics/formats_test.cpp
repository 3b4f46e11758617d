// The readers against the formats as their own documents and common players
// read them: one table per format, each case a small file and what the song
// gets from it.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "lyrics/import.h"

namespace {

std::string num(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "start-end text / trans {w1,w2} ¶ v2" per line, then "skipped: 4 6" and
// "unplaced: 1" when the import reports them.
std::string describe(const lyrics::Imported& got) {
  std::string out;
  for (const store::Line& l : got.Lines) {
    if (!out.empty()) out += '\n';
    // The blank before the text is written even when the text is empty, so an empty timed line
    // reads "3-5 " and an empty one with voice 2 has two blanks, "3-4  v2".
    out += num(l.Start) + "-" + num(l.End) + " " + l.Text;
    if (!l.Trans.empty()) out += " / " + l.Trans;
    // No braces are written for a line without word times, so an expected line without them also
    // demands that the reader kept none.
    if (!l.Words.empty()) {
      out += " {";
      for (size_t k = 0; k < l.Words.size(); k++) out += (k ? "," : "") + num(l.Words[k]);
      out += "}";
    }
    if (l.Stanza) out += " ¶";
    // kEveryone prints nothing, so an expected line without a voice mark checks for that value.
    if (l.Voice != store::kEveryone) out += " v" + std::to_string(l.Voice);
  }
  // These are line numbers in the file, counted from 1, of the time lines that could not be read.
  if (!got.Skipped.empty()) {
    out += "\nskipped:";
    for (int at : got.Skipped) out += " " + std::to_string(at);
  }
  if (got.Unplaced) out += "\nunplaced: " + std::to_string(got.Unplaced);
  return out;
}

struct Case {
  std::string what, file, read;
};

void check(const Case (&cases)[], size_t n, std::string_view name,
           lyrics::Sung sung = lyrics::Sung::kOther) {
  for (size_t i = 0; i < n; i++) {
    SCOPED_TRACE(cases[i].what);
    auto got = lyrics::importLyrics(cases[i].file, name, sung);
    // A failed import returns from check here, leaving the rest of the table unrun, because *got
    // needs a value; a wrong reading only records a failure and the loop goes on.
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(describe(*got), cases[i].read);
  }
}

// Takes the length from the array's type, so adding a case to a table needs no count changed.
template <size_t N>
void checkAll(const Case (&cases)[N], std::string_view name, lyrics::Sung sung = lyrics::Sung::kOther) {
  check(cases, N, name, sung);
}

}  // namespace

// Ends after their start count as given here: the 0.3 s gap from 2 to 2.3 and the 17.7 s line from
// 2.3 to 20 both stay, though the rule would change them otherwise. Only an overlap is cut (1-5
// becomes 1-3), and an end equal to its start is replaced by start + 4 s (3-3 becomes 3-7).
TEST(Formats, SubRip) {
  const Case cases[] = {
      {"arrows of other writers",
       "1\n00:00:01,000 - > 00:00:02,000\na\n\n2\n00:00:03,000 -- > 00:00:04,000\nb\n", "1-2 a\n3-4 b"},
      {"full-width comma and colon", "1\n00\uFF1A00\uFF1A01\uFF0C000 --> 00\uFF1A00\uFF1A02\uFF0C500\na\n",
       "1-2.5 a"},
      {"junk after the end time", "1\n00:01:18,000 --> 00:01:20,000?\na\n", "78-80 a"},
      {"a colon before the milliseconds", "1\n00:00:04:609 --> 00:00:05:100\na\n", "4.609-5.1 a"},
      {"character references decoded", "1\n00:00:01,000 --> 00:00:02,000\nRock &amp; roll &lt;3 &#x5D0;\n",
       "1-2 Rock & roll <3 א"},
      {"a dialogue cue gives a line per speaker",
       "1\n00:00:01,000 --> 00:00:03,000\n- Hi there\n- Hello\n\n2\n00:00:04,000 --> 00:00:05,000\nx\n",
       "1-3 - Hi there\n1-3 - Hello\n4-5 x"},
      {"the file's own ends kept, short gap and all",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:02,300 --> 00:00:20,000\nb\n\n"
       "3\n00:00:40,000 --> 00:00:41,000\nc\n",
       "1-2 a\n2.3-20 b\n40-41 c"},
      {"an overlapping or missing end filled by the rule",
       "1\n00:00:01,000 --> 00:00:05,000\na\n\n2\n00:00:03,000 --> 00:00:03,000\nb\n", "1-3 a\n3-7 b"},
      {"text after a blank line inside a cue stays with it",
       "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\nsecond\n\n2\n00:00:03,000 --> 00:00:04,000\nc\n",
       "1-2 first second\n3-4 c"},
      {"a line right above the next time line ends the cue above",
       "1\n00:00:01,000 --> 00:00:02,000\na\nb\n00:00:03,000 --> 00:00:04,000\nc\n", "1-2 a b\n3-4 c"},
      {"a cue number stays a number without its blank line",
       "1\n00:00:01,000 --> 00:00:02,000\na\n2\n00:00:03,000 --> 00:00:04,000\nc\n", "1-2 a\n3-4 c"},
      {"cues whose times cannot be read are skipped, and said so",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:0x,000 --> 00:00:04,000\nlost\n\n"
       "3\n00:00:05,000 00:00:06,000\nlost too\n\n4\n00:00:07,000 --> 00:00:08,000\nd\n\n"
       "--> 00:00:10,000\nno start\n",
       "1-2 a\n7-8 d\nskipped: 6 10 17"},
      {"text before the first cue is counted", "stray\n\n1\n00:00:01,000 --> 00:00:02,000\na\n",
       "1-2 a\nunplaced: 1"},
  };
  checkAll(cases, "a.srt");
}

// Blank lines weigh more here than in SubRip: text after one belongs to no cue and is counted as
// unplaced, where SubRip adds it to the cue above. A line right above a time line is an identifier
// only when a blank line comes before it. A voice tag counts only at the start of the text and
// with a known name, so "Anna" and the tag after "f" leave no voice.
TEST(Formats, WebVTT) {
  const Case cases[] = {
      {"settings right after the end time", "WEBVTT\n\n00:01.000 --> 00:02.000line:40%\na\n", "1-2 a"},
      {"tabs and form feeds as white space", "WEBVTT\n\n00:01.000\t-->\f00:02.000\t\na\n", "1-2 a"},
      {"the header block and its lines", "WEBVTT - a title\nKind: captions\n\n00:01.000 --> 00:02.000\na\n",
       "1-2 a"},
      {"an identifier after a blank line",
       "WEBVTT\n\nintro\n00:01.000 --> 00:02.000\na\n\nverse-1\n00:03.000 --> 00:04.000\nb\n",
       "1-2 a\n3-4 b"},
      {"a line right above the next time line is the cue's last line",
       "WEBVTT\n\n00:01.000 --> 00:02.000\none\ntwo\n00:03.000 --> 00:04.000\nthree\n", "1-2 one two\n3-4 three"},
      {"text after a blank line belongs to no cue",
       "WEBVTT\n\n00:01.000 --> 00:02.000\none\n\nlost\n\n00:03.000 --> 00:04.000\nb\n", "1-2 one\n3-4 b\nunplaced: 1"},
      {"NOTE and STYLE blocks are not text",
       "WEBVTT\n\nNOTE a remark\nover two lines\n\nSTYLE\n::cue { color: red }\n\n00:01.000 --> 00:02.000\na\n",
       "1-2 a"},
      // Timestamps the standard refuses (one or three digits in a field, no
      // point before the milliseconds) are read, and keep their cues apart
      // and in the file's order.
      {"malformed timestamps read leniently",
       "WEBVTT\n\n0:1.000 --> 0:2.000\na\n\n000:03.000 --> 000:04.000\nb\n\n"
       "00:00:05000 --> 00:00:06000\nc\n\n00:07.000 --> 00:08.000\nd\n",
       "1-2 a\n3-4 b\n5-6 c\n7-8 d"},
      {"a cue with a broken time line is skipped, not merged",
       "WEBVTT\n\n00:01.000 --> 00:02.000\na\n\n00:03.000 --> 00:xx.000\nlost\n\n00:05.000 --> 00:06.000\nc\n",
       "1-2 a\n5-6 c\nskipped: 6"},
      {"tags removed, references decoded",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Anna><i>Tom &amp; Jerry</i> <00:01.500>&lt;3\n", "1-2 Tom & Jerry <3"},
      {"the exports' voice tags give the voices",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n<v קול 1>a\n\n00:03.000 --> 00:04.000\n<v קול 2>b\nc\n\n"
       "00:05.000 --> 00:06.000\n<v יחד>d\n\n00:07.000 --> 00:08.000\n<v v2>e\n\n"
       "00:09.000 --> 00:10.000\nf <v קול 2>g\n",
       "1-2 a v1\n3-4 b c v2\n5-6 d v3\n7-8 e v2\n9-10 f g"},
  };
  checkAll(cases, "a.vtt");
}

// Lines here mostly have no end of their own, so they run to the next start and the last one gets
// start + 4 s to a tenth: 70.01 gives 74.01, rounded to 74. The closing word tag at 13.00 does not
// end its line, which lasts until 15. Word times are dropped when the first word comes after the
// next line's start, or when a tag splits a word, as in "al".
TEST(Formats, LRC) {
  // A voice prefix needs white space or the end of the line after its colon, so "v2:no space"
  // stays text, as does a prefix behind a word tag. F gives voice 1, M voice 2 and D voice 3, in
  // capitals only; "v3:" is removed but leaves the line at kEveryone.
  const Case cases[] = {
      {"the A2 layout: spaces around word tags, a closing tag",
       "[00:12.46] <00:12.46> Sample <00:12.69> lyrics <00:13.00>\n[00:15.00]x\n",
       "12.46-15 Sample lyrics {12.46,12.69}\n15-19 x"},
      {"a first word after the line's tag starts the line",
       "[00:12.00]<00:12.40>one <00:13.00>two\n[00:15.00]x\n", "12.4-15 one two {12.4,13}\n15-19 x"},
      {"a first word past the next line keeps the line's tag",
       "[00:01.00]<00:05.00>one <00:05.50>two\n[00:04.00]x\n", "1-4 one two\n4-8 x"},
      {"word tags alone start the line with the first word",
       "<00:01.00>one <00:01.50>two\n<00:03.00>a<00:03.40>l\n", "1-3 one two {1,1.5}\n3-7 al"},
      {"inline line tags as word tags", "[00:01.00]one [00:01.50]two [00:02.00]three\n",
       "1-5 one two three {1,1.5,2}"},
      {"voice prefixes become voices",
       "[00:01.00]v1: Hello\n[00:02.00]F: Hi\n[00:03.00]M:\n[00:04.00]D: Both\n[00:05.00]Fm: stays\n"
       "[00:06.00]v2:\tTwo\n[00:07.00]v3: Three\n[00:08.00]v2:no space\n[00:09.00]<00:09.00>M: "
       "<00:09.50>words\n[00:10.00]d: small\n",
       "1-2 Hello v1\n2-3 Hi v1\n3-4  v2\n4-5 Both v3\n5-6 Fm: stays\n6-7 Two v2\n7-8 Three\n"
       "8-9 v2:no space\n9-10 M: words {9,9.5}\n10-14 d: small"},
      {"a voice stays with the sung line of a pair",
       "[00:01.00]v2: Hello\n[00:01.00]שלום\n[00:03.00]World\n[00:03.00]D: עולם\n",
       "1-3 Hello / שלום v2\n3-7 World / עולם v3"},
      {"background voices are lines of their own",
       "[00:01.00]Main\n[bg: <00:01.50>ooh <00:02.00>ah]\n[00:04.00]Next\n[bg: la la]\n[00:08.00]end\n",
       "1-1.5 Main\n1.5-4 (ooh ah) {1.5,2}\n4-8 Next\n4-8 (la la)\n8-12 end"},
      {"spaces inside a tag, three-digit seconds", "[ 1 : 05 . 10 ]a\n[01:010.010]b\n", "65.1-70.01 a\n70.01-74 b"},
      {"an empty timed line stays, empty", "[00:01.00]a\n[00:03.00]\n[00:05.00]b\n", "1-3 a\n3-5 \n5-9 b"},
      {"times to the millisecond", "[00:15.92]a\n[00:19.3]b\n", "15.92-19.3 a\n19.3-23.3 b"},
      {"text without a time is counted, metadata is not",
       "[ar:Someone]\nno time here\n[00:01.00]a\n[Chorus]\n[00:03.00]b\n", "1-3 a\n3-7 b\nunplaced: 2"},
  };
  checkAll(cases, "a.lrc");
}

// The title goes to its own field. Other keys are put in lower case and their values trimmed, and
// comparing the whole of Tags also shows that by, re, ve, offset, the empty au and the remark are
// left out.
TEST(Formats, LRCKeepsItsTags) {
  auto got = lyrics::importLyrics(
      "[ti:Song]\n[ar:Artist]\n[AL: Album ]\n[length: 03:25]\n[by:someone]\n[re:an editor]\n[ve:1.0]\n"
      "[offset:0]\n[au:]\n[#:a remark]\n[00:01.00]a\n",
      "a.lrc");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->Title, "Song");
  EXPECT_EQ(got->Tags, (store::Tags{{"ar", "Artist"}, {"al", "Album"}, {"length", "03:25"}}));
}

// Which line of a pair is sung: the one that is not Hebrew by default, the
// Hebrew one when asked; word times go with the sung line.
TEST(Formats, BilingualLRCSungLine) {
  const std::string file =
      "[00:01.00]<00:01.00>Hello <00:01.50>you\n[00:01.00]שלום לך\n[00:03.00]World\n[00:03.00]עולם\n";
  const Case other[] = {{"the other line sung", file, "1-3 Hello you / שלום לך {1,1.5}\n3-7 World / עולם"}};
  checkAll(other, "a.lrc");
  // The word times belong to "Hello you", which is now the translation, so the sung line is
  // expected without braces.
  const Case hebrew[] = {{"the Hebrew line sung", file, "1-3 שלום לך / Hello you\n3-7 עולם / World"}};
  checkAll(hebrew, "a.lrc", lyrics::Sung::kHebrew);
}

// With no times in the file, starts and ends stay 0. The end rule must not run on such lines,
// since it would turn 0-0 into 0-4. "[Chorus]" is kept as a line here, while in an LRC file it
// counts as unplaced text.
TEST(Formats, PlainText) {
  const Case cases[] = {
      {"blank lines, however many, start a stanza", "a\n\n\n \t\nb\nc\n", "0-0 a\n0-0 b ¶\n0-0 c"},
      {"brackets without a time are words", "[Chorus]\nla la\n", "0-0 [Chorus]\n0-0 la la"},
      {"direction marks around a line go", "\u200Fשלום\u200F\n", "0-0 שלום"},
  };
  checkAll(cases, "a.txt");
}

// A French SubRip in Windows-1252: once read as Hebrew, its second line then
// taken for a translation.
TEST(Formats, WesternCodePageIsNotHebrew) {
  // 0xC9 followed by "V" is not valid UTF-8, so the words decide: the one with both 0xC9 bytes
  // also has Latin letters and votes Latin, the lone 0xE0 votes for neither, and with no Hebrew
  // word the text is read as Windows-1252.
  auto got = lyrics::importLyrics("1\n00:00:01,000 --> 00:00:02,000\nCE FILM RELATE DES \xC9V\xC9NEMENTS\n"
                                  "qui se passent \xE0 Paris\n",
                                  "a.srt");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(lyrics::encodingName(got->encoding), "windows-1252");
  // Both text lines joined by a blank, with no " / ", show that neither was taken for a
  // translation.
  EXPECT_EQ(describe(*got), "1-2 CE FILM RELATE DES ÉVÉNEMENTS qui se passent à Paris");
}
