// Starting the real program from a test (POSIX only; these tests are not
// cross-built).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `program` with `args` and the current environment changed by `env`
  // (an empty value removes the variable).
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  ~ChildProcess();  // kills the process when it still runs

  // The exit code once it has ended within `limit`, else nothing.
  std::optional<int> waitFor(std::chrono::milliseconds limit);
  bool running();
  void kill(int signal);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> code_;
};

// Waits until something accepts connections on 127.0.0.1:`port`.
bool waitForPort(int port, std::chrono::milliseconds limit);

// Call before starting the program on its fixed `port`. Unless the test runs
// in a network of its own (scripts/own-network), takes the lock that every
// suite starting the program takes, held until this process ends. Then waits
// until the port can be bound: a connection of an earlier test that used the
// port as its own end can hold it for a minute in TIME_WAIT, and the program
// would then hand over to nobody. False when the port stays taken.
bool claimPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(75));

// Waits until `child` itself listens on 127.0.0.1:`port` and answers. False
// at once when the child has ended (it handed over to a program already
// there) or when another process holds the listening socket: a test must
// never drive someone else's program.
bool waitForListener(ChildProcess& child, int port, std::chrono::milliseconds limit);

// A shell script at `path` that writes its arguments, one per line, to
// `record` and exits: a stand-in for a browser or an opener.
void writeRecorderScript(const std::string& path, const std::string& record);

// The same, but each start adds its arguments to `log`, so that none is lost.
void writeLoggingScript(const std::string& path, const std::string& log);

// The text of `log` once it is at least as long as `want` (the openings a
// test expects so far), or after ten seconds. A start that should not have
// been makes it differ from `want`.
std::string awaitLog(const std::string& log, const std::string& want);

// The environment for the real program in a test: HOME at `home` with the
// XDG folders at their defaults under it, mock transcription off, and
// stand-ins for the browser ("chromium") and the opener ("xdg-open") made in
// `bin`, first on PATH, recording their arguments into `browserRecord` and
// `openerRecord`.
std::map<std::string, std::string> programEnv(const std::string& home, const std::string& bin,
                                              const std::string& browserRecord,
                                              const std::string& openerRecord);

// The access token that the program listening on `port` wrote into its page,
// or "" when the page cannot be fetched or holds none.
std::string pageToken(int port);
