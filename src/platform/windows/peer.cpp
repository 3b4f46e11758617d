#include "platform/peer.h"

#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <vector>

#include "platform/windows/win.h"

namespace platform {

namespace {

// The id of the process that owns the connection with these ends.
std::expected<DWORD, base::Error> owningProcess(const TcpEnd& self, const TcpEnd& other) {
  using GetTable = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
  static auto getTable = win::systemProcAs<GetTable>(L"iphlpapi.dll", "GetExtendedTcpTable");
  if (!getTable) return base::fail("the connection table cannot be read");
  std::vector<char> buf(16 * 1024);
  DWORD size = static_cast<DWORD>(buf.size());
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int tries = 0; tries < 4 && rc == ERROR_INSUFFICIENT_BUFFER; tries++) {
    buf.resize(size);
    rc = getTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
  }
  if (rc != NO_ERROR) return base::fail(win::errorText(rc));
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; i++) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    // Addresses in network byte order; ports in the low 16 bits, likewise.
    if (row.dwLocalAddr == htonl(self.address) &&
        ntohs(static_cast<u_short>(row.dwLocalPort)) == self.port &&
        row.dwRemoteAddr == htonl(other.address) &&
        ntohs(static_cast<u_short>(row.dwRemotePort)) == other.port) {
      return row.dwOwningPid;
    }
  }
  return base::fail("no such connection");
}

// The user of a process's token, copied out.
std::expected<std::vector<char>, base::Error> processUser(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::unexpected(win::lastError());
  win::Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> user(size ? size : 1);
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
    return std::unexpected(win::lastError());
  }
  return user;
}

}  // namespace

// The table is asked anew each time; nothing to make ready.
void preparePeerChecks() {}

bool socketOwnersKnown() {
  // Wine has no accounts of its own to tell apart, names no owner for a
  // socket that only its server has held so far (a listener, a connection
  // not yet read), and finds the others by walking every process's
  // descriptors, hundreds of milliseconds a connection.
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !wine;
}

std::expected<bool, base::Error> tcpSocketIsOurs(const TcpEnd& self, const TcpEnd& other) {
  if (!socketOwnersKnown()) return true;
  auto pid = owningProcess(self, other);
  if (!pid) return std::unexpected(pid.error());
  if (*pid == GetCurrentProcessId()) return true;
  HANDLE raw = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid);
  // A process this user may not even ask about runs under another account.
  if (!raw)
    return GetLastError() == ERROR_ACCESS_DENIED ? std::expected<bool, base::Error>(false)
                                                 : std::unexpected(win::lastError());
  win::Handle process(raw);
  auto theirs = processUser(process.get());
  if (!theirs) return false;
  auto ours = processUser(GetCurrentProcess());
  if (!ours) return std::unexpected(ours.error());
  return EqualSid(reinterpret_cast<TOKEN_USER*>(theirs->data())->User.Sid,
                  reinterpret_cast<TOKEN_USER*>(ours->data())->User.Sid) != FALSE;
}

}  // namespace platform
