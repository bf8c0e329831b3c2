// Fuzzes the table header and record decoding: arbitrary bytes as a table file, opened shared and
// exclusive, every record read both ways and in every field, changes tried. Nothing may crash or
// read outside the file. Input capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "../support/memory_file.h"
#include "platform/clock.h"
#include "tables/dbf_format.h"
#include "tables/work_areas.h"

namespace {

class FixedClock : public rd::platform::Clock {
 public:
  int64_t today() override { return 2460446; }
  double seconds() override { return 0; }
  rd::platform::Stamp now() override { return {today(), seconds()}; }
  double monotonic() override { return 0; }
  void sleep(double) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  rd::tables::dbf::Header header;
  std::string why;
  rd::tables::dbf::decode_header(bytes, static_cast<int64_t>(size), &header, &why);

  rd::test::MemoryFileSystem fs;
  FixedClock clock;
  for (bool exclusive : {false, true}) {
    fs.files.clear();
    fs.files["f.dbf"] = std::make_shared<rd::test::MemoryFileData>();
    fs.files["f.dbf"]->bytes = bytes;
    rd::tables::TableEnv env(fs, clock, nullptr);
    auto t = rd::tables::open_table(env, "f.dbf", "", exclusive);
    if (!t) continue;
    int n = 0;
    for (t->go_top(); !t->eof() && n < 200; t->skip(), ++n) {
      for (int i = 0; i < static_cast<int>(t->fields().size()); ++i) t->get(i);
    }
    for (t->go_bottom(); !t->bof() && n < 400; t->skip(-1), ++n) t->raw(0);
    t->lock_table();
    t->go_to(1);
    if (!t->fields().empty())
      t->replace(t->fields()[0].name,
                 rd::tables::Value::N(rd::platform::Decimal::from_units(125, 1)));
    t->append_blank();
    t->copy_to("g.dbf");
  }
  return 0;
}
