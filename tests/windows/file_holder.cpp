// Another Windows program holding a BBS file: opens it with the sharing given, and with
// "lock" takes an exclusive lock on its first bytes, then says "held" and keeps it until
// its standard input closes or the seconds pass.
//   file_holder PATH share|noshare|lock SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring how = argv[2];
  DWORD share = how == L"noshare" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  if (how == L"lock") {
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100000, 0, &at)) return 4;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(_wtoi(argv[3])) * 1000);
  CloseHandle(h);
  return 0;
}
