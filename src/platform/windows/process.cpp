// Starting programs on Windows: CreateProcessW with a command line quoted for
// the usual parser (CommandLineToArgvW and the C runtime's), the window
// hidden, no handles inherited (the listening socket must not live on in a
// browser). A program waited for runs in a job object, so a kill on time-out
// reaches every process it started as well.
#include "platform/process.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/windows/win.h"

namespace platform {

namespace {

using win::wide;

bool hasSeparator(const std::string& s) { return s.find_first_of("\\/:") != std::string::npos; }

bool isFile(const std::string& path) {
  DWORD attr = GetFileAttributesW(wide(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The full path of `name` in a folder of PATH, or empty. Unlike CreateProcess's
// own search, the current folder and the program's folder are not looked in.
std::string findOnPath(std::string name) {
  if (baseName(name).find('.') == std::string::npos) name += ".exe";
  std::string path = envVar("PATH");
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(';', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      std::string candidate = joinPath(dir, name);
      if (isFile(candidate)) return candidate;
    }
    i = j + 1;
  }
  return "";
}

std::string resolve(const std::string& program) {
  return hasSeparator(program) ? program : findOnPath(program);
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds
// white space or a quote or is empty; backslashes doubled only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (size_t i = 0;; i++) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      backslashes++;
      i++;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

std::wstring commandLine(const std::string& program, const std::vector<std::string>& args) {
  // The program's name is read up to the next quote, without escapes; a path
  // cannot hold a quote.
  std::wstring line = L"\"" + wide(program) + L"\"";
  for (const auto& a : args) {
    line += L' ';
    appendQuoted(line, wide(a));
  }
  return line;
}

struct Started {
  win::Handle process;
  win::Handle thread;
};

std::expected<Started, base::Error> start(const std::string& resolved,
                                          const std::vector<std::string>& args, DWORD flags) {
  std::wstring app = wide(resolved);
  std::wstring line = commandLine(resolved, args);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE,
                      flags | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                      &si, &pi)) {
    return std::unexpected(win::lastError());
  }
  return Started{win::Handle(pi.hProcess), win::Handle(pi.hThread)};
}

// A job whose processes all end when it is closed.
HANDLE killingJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

std::string browserPath() {
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    std::string root = envVar(var);
    if (root.empty()) continue;
    std::string path = joinPath(
        joinPath(joinPath(joinPath(root, "Microsoft"), "Edge"), "Application"), "msedge.exe");
    if (presence(path) == Presence::kExists) return path;
  }
  return "";
}

std::vector<std::string> browserExtraArgs() { return {}; }

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string resolved = resolve(program);
  if (resolved.empty()) return false;
  return start(resolved, args, 0).has_value();
}

std::expected<int, base::Error> runAndWait(const std::string& program,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds limit, const WaitClock& now) {
  std::string resolved = resolve(program);
  if (resolved.empty()) return base::fail("not found");
  win::Handle job(killingJob());
  auto child = start(resolved, args, CREATE_SUSPENDED);
  if (!child) return std::unexpected(child.error());
  // Without a job (the system refused one) the kill reaches the program only.
  bool inJob = job.valid() && AssignProcessToJobObject(job.get(), child->process.get());
  ResumeThread(child->thread.get());

  // Waits in short steps, so that the limit is measured on `now`.
  auto deadline = now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
    if (left.count() <= 0) break;
    DWORD wait = static_cast<DWORD>(std::min<int64_t>(left.count(), 100));
    if (WaitForSingleObject(child->process.get(), wait) == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (!GetExitCodeProcess(child->process.get(), &code)) {
        return std::unexpected(win::lastError());
      }
      return static_cast<int>(code);
    }
  }
  if (inJob) {
    TerminateJobObject(job.get(), 1);
  } else {
    TerminateProcess(child->process.get(), 1);
  }
  WaitForSingleObject(child->process.get(), 5000);
  return base::fail("timeout");
}

void openWithDefault(const std::string& target) {
  startDetached("rundll32.exe", {"url.dll,FileProtocolHandler", target});
}

namespace {

// A crash ends the process at once, before Windows Error Reporting could
// write its memory (the API key among it) into a dump.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void initProcess() {
  // The program shows nothing outside its page: no system dialog for a
  // missing disk, a file that cannot be opened or a crash.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
}

void exitNow(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace platform
