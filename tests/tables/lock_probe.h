// A probe process for lock tests: a forked child that opens a file as another station would and,
// on command over a pipe, takes, releases or inspects byte-range locks (OFD locks, the same kind
// the table layer takes, so it meets us like another station).
#pragma once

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
