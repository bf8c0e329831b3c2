// A context over test doubles: a temporary working directory with the real file system (counted,
// and failing only where a test arms `faults`), a fake clock, scripted keys, the memory screen and
// scripted processes; table errors are recorded and answered "Default". Also a second process
// that holds a table or a lock, for the retry tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/link.h"
#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/fault_fs.h"
#include "support/forwarding_fs.h"
#include "tables/mem_file.h"
#include "tables/work_areas.h"

namespace rd::test {

// The real file system, counting opens by name and byte-range lock calls by offset.
class CountingFileSystem : public ForwardingFileSystem {
 public:
  explicit CountingFileSystem(platform::FileSystem& real) : ForwardingFileSystem(real) {}

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    ++opens[platform::normalize_file_name(name)];
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<CountingFile>(std::move(file), locks);
  }

  std::map<std::string, int> opens;  // open() calls per normalized name
  std::map<uint64_t, int> locks;     // lock() calls per offset

 private:
  class CountingFile : public ForwardingFile {
   public:
    CountingFile(std::unique_ptr<platform::File> f, std::map<uint64_t, int>& locks)
        : ForwardingFile(std::move(f)), locks_(locks) {}
    bool lock(uint64_t o, uint64_t l, platform::LockKind k, platform::LockWait w) override {
      ++locks_[o];
      return ForwardingFile::lock(o, l, k, w);
    }

   private:
    std::map<uint64_t, int>& locks_;
  };
};

struct ContextFixture {
  TempDir dir;  // first: the working directory for everything below
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  ScriptedProcesses processes;
  FaultFileSystem faults{platform::real_file_system()};
  CountingFileSystem fs{faults};
  std::vector<platform::RuntimeError> errors;
  tables::TableEnv env{fs, clock, [this](const platform::RuntimeError& e) {
                         errors.push_back(e);
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{fs, clock, keyboard, screen, processes}, env};
  Link link{ctx};  // what the running program keeps beside the context

  double now() { return clock.monotonic(); }
};

// A second process (a station elsewhere) that holds a table exclusively, or holds a byte-range
// lock on a table file, until released.
class Holder {
 public:
  // Opens table `name` (".dbf" added) exclusively.
  static std::unique_ptr<Holder> exclusive_table(const std::string& name) {
    return std::unique_ptr<Holder>(new Holder(name, /*exclusive=*/true, 0));
  }
  // Opens table `name` shared and holds an exclusive lock of one byte at `offset` (a record's
  // lock position).
  static std::unique_ptr<Holder> lock_byte(const std::string& name, uint64_t offset) {
    return std::unique_ptr<Holder>(new Holder(name, false, offset));
  }
  bool ready() const { return ready_; }
  // Lets go and waits until the process has ended.
  void release() {
    if (pid_ <= 0) return;
    char c = 'g';
    if (write(go_[1], &c, 1) != 1) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~Holder() { release(); }

 private:
  Holder(const std::string& name, bool exclusive, uint64_t offset) {
    int ready_pipe[2];
    if (pipe(ready_pipe) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_pipe[0]);
      close(go_[1]);
      auto file = platform::real_file_system().open(
          name + ".dbf", platform::OpenMode::ReadWrite,
          exclusive ? platform::Share::Exclusive : platform::Share::Shared);
      bool ok = file != nullptr;
      if (ok && !exclusive) {
        ok = file->lock(offset, 1, platform::LockKind::Exclusive, platform::LockWait::FailAtOnce);
      }
      char c = ok ? 'r' : 'x';
      if (write(ready_pipe[1], &c, 1) != 1) _exit(2);
      if (read(go_[0], &c, 1) < 0) _exit(2);
      file.reset();
      _exit(0);
    }
    close(ready_pipe[1]);
    close(go_[0]);
    char c = 0;
    ready_ = read(ready_pipe[0], &c, 1) == 1 && c == 'r';
    close(ready_pipe[0]);
  }
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool ready_ = false;
};

// A settings file "parametr.mem" that holds every VAT group, as the wholesale program writes it,
// so that a start-up has nothing to say about the settings.
inline void write_settings_with_vat_groups(platform::FileSystem& fs) {
  tables::VariableStore vars;
  for (const char* group : {"J_PTUA", "J_PTUB", "J_PTUC", "J_PTUD", "J_PTUE", "J_PTUF"}) {
    vars.set(group, tables::Value::C("23"));
  }
  tables::save_mem(fs, "parametr.mem", vars, "J_*");
}

}  // namespace rd::test
