// Fuzz target: the text viewer over arbitrary bytes (long lines, lone CRs and LFs, no final
// CR LF) driven by navigation keys taken from the input. Every key must end, the rows' offsets
// must stay ordered within the file with the top row at a line start, and the backward line
// search must land on a line start at or before where it began.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/fakes.h"
#include "../support/memory_file.h"
#include "core/context.h"
#include "viewer/text_viewer.h"

namespace {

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
  rd::test::MemoryFileSystem fs;
  fs.write_file("view.txt",
                std::string_view(reinterpret_cast<const char*>(data) + nkeys, size - nkeys));
  rd::test::FakeClock clock;
  rd::test::ScriptedKeys keys(clock);
  rd::platform::Keyboard keyboard(keys, clock);
  rd::platform::Screen screen;
  rd::test::ScriptedProcesses processes;
  rd::tables::TableEnv env(fs, clock, nullptr);
  rd::Context ctx(rd::Services{fs, clock, keyboard, screen, processes}, env);

  rd::ViewerSession session;
  rd::ViewerState v;
  v.file_name = "view.txt";
  v.reader = rd::TextReader::open(fs, "view.txt");
  rd::FILL_ARRAY(v);
  rd::DISP_ARRAY(screen, keyboard, v);
  const std::string& b = fs.files.at("view.txt")->bytes;
  const int64_t file_size = static_cast<int64_t>(b.size());
  for (size_t i = 0; i < nkeys; ++i) {
    rd::PROCESS_KEY(ctx, session, v, kKeys[data[i] % std::size(kKeys)]);
    rd::DISP_ARRAY(screen, keyboard, v);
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
