// The atomic file write under the seam's faults (platform/faults.h), and the
// seam's own choosing of which operations fail.
#include "platform/faults.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "support/temp_home.h"

namespace platform {
namespace {

using faults::Failure;

TEST(AtomicWrite, EveryFaultLeavesTheOldFileAndNoTemporary) {
  TempHome home;
  std::string path = home / "record.json", tmp = path + ".tmp";
  struct Case {
    unsigned ops;
    Failure failure;
  } cases[] = {
      {faults::kCreate, Failure::kDenied},    {faults::kCreate, Failure::kReadOnly},
      {faults::kWrite, Failure::kNoSpace},    {faults::kWrite, Failure::kShortWrite},
      {faults::kSync, Failure::kIO},          {faults::kRename, Failure::kIO},
      {faults::kRename, Failure::kDenied},
  };
  ASSERT_TRUE(writeFileAtomic(path, tmp, "old", 0644));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    faults::arm({c.ops, c.failure, "", 0, 1});
    auto s = writeFileAtomic(path, tmp, std::string(100000, 'n'), 0644);
    EXPECT_EQ(faults::failures().size(), 1u);
    faults::disarm();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, faults::errorOf(c.failure).message);
    EXPECT_EQ(readFile(path).value_or(""), "old");
    EXPECT_EQ(presence(tmp), Presence::kMissing);
  }
  ASSERT_TRUE(writeFileAtomic(path, tmp, "new", 0644));
  EXPECT_EQ(readFile(path).value_or(""), "new");
}

// The flush of the new name is the last step: when it fails the rename has
// happened, and the caller hears of it with the file whole.
TEST(AtomicWrite, FailedFlushAfterTheRenameIsReportedWithTheNewFileWhole) {
  TempHome home;
  std::string path = home / "record.json", tmp = path + ".tmp";
  ASSERT_TRUE(writeFileAtomic(path, tmp, "old", 0644));
  faults::arm({faults::kSync, Failure::kIO, "", 1, 1});  // the data's flush passes
  auto s = writeFileAtomic(path, tmp, "new", 0644);
  faults::disarm();
  EXPECT_FALSE(s);
  EXPECT_EQ(readFile(path).value_or(""), "new");
  EXPECT_EQ(presence(tmp), Presence::kMissing);
}

TEST(FaultSeam, SkipsCountsAndAimsAtAPath) {
  TempHome home;
  auto made = [&](const std::string& name) { return makeDirs(home / name).has_value(); };
  // The third folder made fails, then one more, then none.
  faults::arm({faults::kMakeDir, Failure::kDenied, "", 2, 2});
  EXPECT_TRUE(made("a"));
  EXPECT_TRUE(made("b"));
  EXPECT_FALSE(made("c"));
  EXPECT_FALSE(made("c"));
  EXPECT_TRUE(made("c"));
  // Only paths holding "<home>/x", until disarmed (a bare "x" may turn up in
  // the temporary home's random name).
  faults::arm({faults::kMakeDir, Failure::kReadOnly, home / "x", 0, faults::kAlways});
  EXPECT_TRUE(made("d"));
  EXPECT_FALSE(made("x1"));
  EXPECT_FALSE(made("x2"));
  EXPECT_EQ(faults::failures().size(), 2u);
  faults::disarm();
  EXPECT_TRUE(made("x1"));
  // A folder that is there already is not made again, so nothing fails.
  faults::arm({faults::kMakeDir, Failure::kDenied, "", 0, faults::kAlways});
  EXPECT_TRUE(made("a"));
  faults::disarm();
}

}  // namespace
}  // namespace platform
