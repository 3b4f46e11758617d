/*
 * Makes a repeatable song from two fixed word lists and gives benchmarks a private home folder.
 * benchSong calls textOf twice for each line, and equal arguments give equal songs. useHome
 * changes the environment of the whole process, so the latest call decides where HOME points.
 */
#include "song.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/utf8.h"

namespace {

// `n` code points cut from `words` repeated, starting at word `shift` so that
// lines differ.
std::string textOf(const std::vector<std::string>& words, size_t n, size_t shift) {
  std::string out;
  size_t count = 0;
  // The word list must not be empty, since the modulo would divide by zero.
  for (size_t w = shift; count < n; w++) {
    const std::string& word = words[w % words.size()];
    std::string piece = count == 0 ? word : " " + word;
    // Stepping by sequence length keeps two-byte Hebrew letters whole; the joining space counts
    // towards n too.
    for (size_t i = 0; i < piece.size() && count < n;) {
      size_t len = base::utf8::sequenceLength(piece, i);
      out.append(piece, i, len);
      i += len;
      count++;
    }
  }
  return out;
}

// The run's temporary folder, removed when the program ends.
struct Root {
  std::string path;
  Root() {
    std::string pattern = std::filesystem::temp_directory_path() / "lyrafon-bench-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~Root() {
    // The error code keeps a failed removal from throwing out of the destructor, which would
    // terminate the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::string useHome(const std::string& name) {
  static Root root;
  std::string home = root.path + "/" + name;
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  return home;
}

store::Project benchSong(const std::string& id, size_t count) {
  static const std::vector<std::string> latin = {
      "the", "night", "is", "long", "and", "the", "road", "goes", "home", "under",
      "a", "silver", "moon", "we", "sing", "again", "hold", "on", "to", "me"};
  static const std::vector<std::string> hebrew = {
      "הלילה", "ארוך", "והדרך", "הולכת", "הביתה", "תחת", "ירח", "של",
      "כסף", "אנחנו", "שרים", "שוב", "תחזיקי", "בי", "חזק", "עכשיו"};
  store::Project p;
  p.ID = id;
  p.Title = "Silver Moon — ירח של כסף";
  p.File = "song.mp3";
  p.Mime = "audio/mp3";
  p.Size = 6000000;
  p.Created = 1700000000;
  p.Lang = "en";
  p.Translate = true;
  p.Model = "gemini-3.8-flash";
  for (size_t i = 0; i < count; i++) {
    store::Line l;
    l.Start = static_cast<double>(i) * 3.0 + static_cast<double>(i / 8) * 4.0 + 0.25;
    l.End = l.Start + 2.5;
    l.Text = textOf(latin, 400, i);
    l.Trans = textOf(hebrew, 400, i);
    p.Lines.push_back(std::move(l));
  }
  return p;
}
