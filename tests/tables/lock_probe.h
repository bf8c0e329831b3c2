// A probe process for lock tests: another process that opens a file as another station would and,
// on command over a pipe, takes, releases or inspects byte-range locks of the same kind the table
// layer takes, so it meets us like another station. On POSIX a forked child with OFD locks; on
// Windows the program rd-lock-probe.exe beside the test program, with LockFileEx locks and the
// share mode asked for.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace rd::test {

class LockProbe {
 public:
  enum Kind : char { kShared = 'S', kExclusive = 'X' };

  // Starts the probe, which opens `path` for reading and writing, shared (denying nobody) or
  // exclusive (sharing with nobody); opened() tells whether the system granted that open.
  explicit LockProbe(const std::string& path, bool exclusive = false) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &out_, &inherit, 0)) return;
    if (!CreatePipe(&in_, &child_out, &inherit, 0)) return;
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program =
        (std::filesystem::path(std::wstring(self, n)).parent_path() / L"rd-lock-probe.exe")
            .wstring();
    std::wstring line = L"\"" + program + L"\" \"" + std::filesystem::absolute(path).wstring() +
                        L"\" " + (exclusive ? L"exclusive" : L"shared");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &si, &pi)) {
      process_ = pi.hProcess;
      CloseHandle(pi.hThread);
    }
    CloseHandle(child_in);
    CloseHandle(child_out);
    char answer = 0;
    DWORD got = 0;
    opened_ = process_ && ReadFile(in_, &answer, 1, &got, nullptr) && got == 1 && answer == 'y';
  }
  ~LockProbe() {
    if (out_) CloseHandle(out_);  // the probe ends at the end of its input
    if (process_) {
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    if (in_) CloseHandle(in_);
  }
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;

  bool opened() const { return opened_; }
  // Takes a lock without waiting; true when granted.
  bool lock(uint64_t offset, uint64_t length, Kind kind) { return ask('L', offset, length, kind); }
  bool unlock(uint64_t offset, uint64_t length) { return ask('U', offset, length, kShared); }
  // True when some other open file holds a lock on the range that conflicts with `kind`
  // (kExclusive: any lock; kShared: an exclusive one). Asked by trying such a lock at once and
  // giving it back, so it must not overlap a lock the probe holds itself.
  bool held(uint64_t offset, uint64_t length, Kind kind = kExclusive) {
    return ask('Q', offset, length, kind);
  }
  // Opens the file a second time inside the probe and closes it again.
  bool reopen() { return ask('R', 0, 0, kShared); }

  struct Command {
    char op;
    char kind;
    uint64_t offset;
    uint64_t length;
  };

  // The probe program's side: opens `path`, answers whether it could, then serves commands from
  // standard input until it ends.
  static int serve(const wchar_t* path, bool exclusive) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    char answer = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
    if (!WriteFile(out, &answer, 1, &put, nullptr) || answer == 'n') return 1;
    Command c;
    DWORD got = 0;
    while (ReadFile(in, &c, sizeof c, &got, nullptr) && got == sizeof c) {
      OVERLAPPED ov{};
      ov.Offset = static_cast<DWORD>(c.offset & 0xFFFFFFFFu);
      ov.OffsetHigh = static_cast<DWORD>(c.offset >> 32);
      DWORD low = static_cast<DWORD>(c.length & 0xFFFFFFFFu);
      DWORD high = static_cast<DWORD>(c.length >> 32);
      DWORD flags =
          LOCKFILE_FAIL_IMMEDIATELY | (c.kind == kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
      bool yes = false;
      switch (c.op) {
        case 'L':
          yes = LockFileEx(file, flags, 0, low, high, &ov) != 0;
          break;
        case 'U':
          yes = UnlockFileEx(file, 0, low, high, &ov) != 0;
          break;
        case 'Q':
          yes = LockFileEx(file, flags, 0, low, high, &ov) == 0;
          if (!yes) {
            OVERLAPPED again = ov;
            UnlockFileEx(file, 0, low, high, &again);
          }
          break;
        case 'R': {
          HANDLE h =
              CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          yes = h != INVALID_HANDLE_VALUE && CloseHandle(h);
          break;
        }
      }
      answer = yes ? 'y' : 'n';
      if (!WriteFile(out, &answer, 1, &put, nullptr)) break;
    }
    CloseHandle(file);
    return 0;
  }

 private:
  bool ask(char op, uint64_t offset, uint64_t length, Kind kind) {
    if (!opened_) return false;
    Command c{op, kind, offset, length};
    DWORD put = 0, got = 0;
    if (!WriteFile(out_, &c, sizeof c, &put, nullptr) || put != sizeof c) return false;
    char answer = 0;
    if (!ReadFile(in_, &answer, 1, &got, nullptr) || got != 1) return false;
    return answer == 'y';
  }

  HANDLE process_ = nullptr;
  HANDLE out_ = nullptr, in_ = nullptr;
  bool opened_ = false;
};

}  // namespace rd::test

#else  // POSIX

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace rd::test {

class LockProbe {
 public:
  enum Kind : char { kShared = 'S', kExclusive = 'X' };

  explicit LockProbe(const std::string& path) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child shares the open file descriptions of the parent, and with them their OFD
      // locks: close every inherited descriptor so that the probe is a stranger to them.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != to_child[0] && fd != from_child[1]) close(fd);
      }
      serve(path, to_child[0], from_child[1]);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    out_ = to_child[1];
    in_ = from_child[0];
  }
  ~LockProbe() {
    if (pid_ > 0) {
      close(out_);
      close(in_);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Takes a lock without waiting; true when granted.
  bool lock(uint64_t offset, uint64_t length, Kind kind) { return ask('L', offset, length, kind); }
  bool unlock(uint64_t offset, uint64_t length) { return ask('U', offset, length, kShared); }
  // True when some other open file holds a lock on the range that conflicts with `kind`
  // (kExclusive: any lock; kShared: an exclusive one).
  bool held(uint64_t offset, uint64_t length, Kind kind = kExclusive) {
    return ask('Q', offset, length, kind);
  }
  // Opens the file a second time inside the probe and closes it again.
  bool reopen() { return ask('R', 0, 0, kShared); }

 private:
  struct Command {
    char op;
    char kind;
    uint64_t offset;
    uint64_t length;
  };

  bool ask(char op, uint64_t offset, uint64_t length, Kind kind) {
    Command c{op, kind, offset, length};
    if (write(out_, &c, sizeof c) != static_cast<ssize_t>(sizeof c)) return false;
    char answer = 0;
    if (read(in_, &answer, 1) != 1) return false;
    return answer == 'y';
  }

  static void serve(const std::string& path, int in, int out) {
    int fd = open(path.c_str(), O_RDWR);
    Command c;
    while (read(in, &c, sizeof c) == static_cast<ssize_t>(sizeof c)) {
      struct flock fl;
      std::memset(&fl, 0, sizeof fl);
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(c.offset);
      fl.l_len = static_cast<off_t>(c.length);
      bool yes = false;
      switch (c.op) {
        case 'L':
          fl.l_type = c.kind == kShared ? F_RDLCK : F_WRLCK;
          yes = fcntl(fd, F_OFD_SETLK, &fl) == 0;
          break;
        case 'U':
          fl.l_type = F_UNLCK;
          yes = fcntl(fd, F_OFD_SETLK, &fl) == 0;
          break;
        case 'Q':
          fl.l_type = c.kind == kShared ? F_RDLCK : F_WRLCK;
          yes = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
          break;
        case 'R': {
          int again = open(path.c_str(), O_RDWR);
          yes = again >= 0 && close(again) == 0;
          break;
        }
      }
      char answer = yes ? 'y' : 'n';
      if (write(out, &answer, 1) != 1) break;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
};

}  // namespace rd::test

#endif  // _WIN32
