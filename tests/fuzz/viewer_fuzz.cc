// Fuzz target: the text viewer over arbitrary bytes (long lines, lone CRs and LFs, no final
// CR LF) driven by navigation keys taken from the input. Every key must end, the rows' offsets
// must stay ordered within the file with the top row at a line start, and the backward line
// search must land on a line start at or before where it began.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/fakes.h"
#include "core/context.h"
#include "viewer/text_viewer.h"

namespace {

class MemoryFile : public rd::platform::File {
 public:
  explicit MemoryFile(const std::string& bytes) : bytes_(bytes) {}
  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    if (offset >= bytes_.size()) return 0;
    size_t n = std::min(length, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }
  bool write_at(uint64_t, const void*, size_t) override { return false; }
  bool append(const void*, size_t) override { return false; }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  bool truncate(uint64_t) override { return false; }
  bool sync() override { return true; }
  bool lock(uint64_t, uint64_t, rd::platform::LockKind, rd::platform::LockWait) override {
    return true;
  }
  bool unlock(uint64_t, uint64_t) override { return true; }

 private:
  const std::string& bytes_;
};

// One file, "view.txt", held in memory.
class MemoryFileSystem : public rd::platform::FileSystem {
 public:
  std::string bytes;
  std::unique_ptr<rd::platform::File> open(std::string_view, rd::platform::OpenMode,
                                           rd::platform::Share,
                                           rd::platform::OpenStatus* status) override {
    if (status) *status = rd::platform::OpenStatus::Ok;
    return std::make_unique<MemoryFile>(bytes);
  }
  bool exists(std::string_view) override { return true; }
  bool remove(std::string_view) override { return false; }
  bool rename(std::string_view, std::string_view) override { return false; }
  bool make_directory(std::string_view) override { return false; }
  int64_t file_size(std::string_view) override { return static_cast<int64_t>(bytes.size()); }
  int64_t modified_ns(std::string_view) override { return 0; }
  bool read_file(std::string_view, std::string* out) override {
    *out = bytes;
    return true;
  }
  bool write_file(std::string_view, std::string_view) override { return false; }
  bool append_file(std::string_view, std::string_view) override { return false; }
};

bool line_start(const std::string& b, int64_t at) {
  return at == 0 || (at >= 2 && b[static_cast<size_t>(at) - 2] == '\r' &&
                     b[static_cast<size_t>(at) - 1] == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;  // bounded input
  namespace key = rd::platform::key;
  static const int kKeys[] = {key::kUp,       key::kDown,     key::kPgUp, key::kPgDn,
                              key::kCtrlPgUp, key::kCtrlPgDn, key::kLeft, key::kRight,
                              key::kHome,     key::kEnd,      key::kEnter};
  // The first bytes choose up to 16 keys; the rest is the file.
  const size_t nkeys = size < 16 ? size : 16;
  MemoryFileSystem fs;
  fs.bytes.assign(reinterpret_cast<const char*>(data) + nkeys, size - nkeys);
  rd::test::FakeClock clock;
  rd::test::ScriptedKeys keys(clock);
  rd::platform::Keyboard keyboard(keys, clock);
  rd::platform::Screen screen;
  rd::test::ScriptedProcesses processes;
  rd::tables::TableEnv env(fs, clock, nullptr);
  rd::Context ctx(rd::Services{fs, clock, keyboard, screen, processes}, env);

  rd::ViewerState v;
  v.file_name = "view.txt";
  v.reader = rd::TextReader::open(fs, "view.txt");
  rd::FILL_ARRAY(v);
  rd::DISP_ARRAY(ctx, v);
  const std::string& b = fs.bytes;
  const int64_t file_size = static_cast<int64_t>(b.size());
  for (size_t i = 0; i < nkeys; ++i) {
    rd::PROCESS_KEY(ctx, v, kKeys[data[i] % std::size(kKeys)]);
    rd::DISP_ARRAY(ctx, v);
    if (v.WYROWN < 1 || v.WYROWN > rd::kMaxStartColumn) std::abort();
    if (!line_start(b, v.TEX1[0]) && v.TEX1[0] != file_size) std::abort();
    for (int r = 0; r < rd::kViewRows; ++r) {
      if (v.TEX1[r] < 0 || v.TEX1[r] > file_size) std::abort();
      if (r > 0 && v.TEX1[r] < v.TEX1[r - 1]) std::abort();
    }
    const int64_t from = v.TEX1[rd::kViewRows - 1];
    const int64_t back = rd::REWIND(*v.reader, 1 + data[i] % 30, from);
    if (back > from || !line_start(b, back)) std::abort();
  }
  return 0;
}
