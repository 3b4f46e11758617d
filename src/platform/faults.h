// A seam at the wall to the disk, for tests. Every file operation of the
// platform layer that changes the disk asks `onDisk` first; a test can make
// chosen operations fail the way a full, read-only or refusing disk does, and
// can record every operation to check what was flushed, and when.
//
// The program carries only the question: `onDisk` reads one pointer, empty
// unless a test armed the seam. The rules and the record (faults.cpp) are
// built into the tests' own library alone, so the program's objects are the
// same whether the tests are built or not, and nothing in it can arm them.
// The functions are safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform::faults {

// What an operation does to the disk; rules take a mask of these.
enum Op : unsigned {
  kCreate = 1 << 0,   // opens a file for writing, creating or emptying it
  kWrite = 1 << 1,    // writes bytes into an open file
  kSync = 1 << 2,     // flushes a file, or a folder's entries, to the disk
  kRename = 1 << 3,   // moves (or links) a file onto its final name
  kMakeDir = 1 << 4,  // creates one folder
  kRemove = 1 << 5,   // removes a file, or a folder with everything in it
  kAnyChange = (1 << 6) - 1,
};

// How a failing operation fails.
enum class Failure {
  kNoSpace,     // no space left on the disk
  kDenied,      // permission denied
  kReadOnly,    // the file system is read-only
  kIO,          // the disk could not do it (a failed flush or rename)
  kShortWrite,  // a write stores half its bytes, then finds the disk full
};

constexpr int kAlways = -1;

struct Rule {
  unsigned ops = 0;  // the operations it applies to, a mask of Op
  Failure failure = Failure::kIO;
  std::string pathPart;  // only operations on a path holding this text; empty: all
  int skip = 0;          // matching operations let through before the first failure
  int times = 1;         // failures after those, or kAlways until disarmed
};

// One operation as the seam saw it.
struct Event {
  Op op;
  std::string path;
  std::string to;  // the new name of a rename
  bool failed = false;
};

// The tests' side, in their library only (faults.cpp).

// Makes operations fail by `rule`, replacing the rule armed before.
void arm(Rule rule);
void disarm();
// The operations failed since the last `arm`.
std::vector<Event> failures();

// Records every operation from now on (dropping what was recorded before),
// or stops recording.
void record(bool on);
std::vector<Event> recorded();

// The program's side.

// Asked by the platform layer before each operation: the failure to give, or
// nothing to go ahead. `to` is the new name of a rename.
std::optional<Failure> onDisk(Op op, std::string_view path, std::string_view to = {});

// The error the platform layer gives for `failure` (its own wording of the
// system's error), so that tests can tell what a user would read.
base::Error errorOf(Failure failure);

// What `onDisk` asks once the tests' side is in use; none until then.
using Check = std::optional<Failure> (*)(Op op, std::string_view path, std::string_view to);
void setCheck(Check check);

}  // namespace platform::faults
