// The other station of the two-process lock tests on Windows: rd-lock-probe.exe PATH
// shared|exclusive opens PATH with that share mode and takes, releases or inspects byte-range locks
// on command.
#include <windows.h>
// (after windows.h)
#include <shellapi.h>

#include <cwchar>

#include "tables/lock_probe.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 2;
  return rd::test::LockProbe::serve(argv[1], std::wcscmp(argv[2], L"exclusive") == 0);
}
