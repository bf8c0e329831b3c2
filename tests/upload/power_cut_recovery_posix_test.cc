// A power cut at every write of a register's article build and send, and of the next cycle's
// build (a forked child on the fault-injecting file system), with the tables either lost since the
// last sync or written back to the disk by the system right before the cut, then the next start and
// its cycle: no article the sent-articles ledger marks sent that the register did not receive in
// that form, every article in the register as it is now, and a start after that changes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/register_cycle.h"
#include "support/killed_child.h"
#include "upload/interrupted_upload.h"
#include "upload_world.h"

namespace rd {
namespace {

using Fault = test::FaultFileSystem::Fault;

const test::RegisterRow kRegister01{"01", "Stoisko 1", 1, "    "};
const std::string kHeader = "S;I;1; ; ;\r\n";

// Register 01 and three articles; its driver keeps every list it is handed in "received.txt",
// written outside the program's file system: the register's memory outlives a power cut. Every
// run of the program is a child forked from this world, which itself never opens the database.
struct World : test::UploadWorld {
  // A new database (the butter's price too large for an article line), or a copy of `model`.
  explicit World(const std::filesystem::path* model = nullptr) {
    if (model) {
      std::filesystem::copy(*model, dir.path(),
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    } else {
      test::StockRow bread, milk, butter;
      bread.kod13 = "5900000000001", bread.indeks = "00000001", bread.nazwa = "CHLEB";
      milk.kod13 = "5900000000002", milk.indeks = "00000002", milk.nazwa = "MLEKO";
      butter.kod13 = "5900000000003", butter.indeks = "00000003", butter.nazwa = "MASLO";
      butter.cena2 = platform::Decimal::parse("999999999").value();
      make_database({bread, milk, butter}, {kRegister01});
    }
    processes.action = [this](const std::string&) {
      fs().append_file("received.txt", file("data_in.txt"));
      fs().write_file("error.txt", "");
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
  }
  // The upload steps of a cycle for register 01 and of the next one (nothing changed between
  // them), the program's writes cut from their power at write `nth` (0: not cut); with
  // `write_back`, every table and index is written back to the disk by the system right before that
  // write. True when it was cut.
  bool cycle_cut_at(int nth, Fault fault = Fault::PowerCut, bool write_back = false) {
    return test::killed_in_child([&] {
      open_for(kRegister01);
      faults.before_counted_write = [&](int n) {
        if (write_back && n == nth) write_back_tables();
      };
      faults.arm(nth, nth > 0 ? fault : Fault::None);
      for (int turn = 0; turn < 2; ++turn) {
        build_register_upload(link);
        send_and_recover(link);
      }
      ZAMKNIECIE_ZB(ctx);
      std::string in_place;  // the writes that rewrote bytes in place, a line each
      for (size_t i = 0; i < faults.log().size(); ++i) {
        const auto& write = faults.log()[i];
        if (static_cast<int64_t>(write.offset + write.length) <= write.size_before) {
          in_place += std::to_string(i + 1) + "\n";
        }
      }
      fs().write_file("writes.txt", std::to_string(faults.writes()));
      fs().write_file("in_place.txt", in_place);
    });
  }
  // A start of the program (its settling of an interrupted upload) and the upload steps of its
  // first cycle.
  void start_and_cycle() {
    EXPECT_FALSE(test::killed_in_child([&] {
      open_for(kRegister01);
      resend_after_interrupted_upload(ctx, link.log);
      build_register_upload(link);
      send_and_recover(link);
      ZAMKNIECIE_ZB(ctx);
    }));
  }
  // The system's own write-back of every table and index file (not the upload note): their bytes
  // and the working folder's entries are on the disk.
  void write_back_tables() {
    const std::filesystem::path here = std::filesystem::current_path();
    for (const auto& e : std::filesystem::recursive_directory_iterator(here)) {
      std::string ext = e.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".dbf" || ext == ".ntx") faults.synced(e.path().lexically_relative(here).string());
    }
    faults.sync_directory("");
  }
  // The article lines the register holds: the last one received for each code.
  std::map<std::string, std::string> register_holds() {
    std::map<std::string, std::string> holds;
    std::istringstream in(file("received.txt"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line + "\r\n" == kHeader) continue;
      const size_t a = line.find(';', line.find(';') + 1);
      holds[line.substr(a + 1, line.find(';', a + 1) - a - 1)] = test::rtrim(line);
    }
    return holds;
  }
  // The ledger's rows of register 01: code -> line marked sent; a code twice is a fault.
  std::map<std::string, std::string> marked_sent(std::string* faults_found) {
    std::map<std::string, std::string> sent;
    for (const test::LedgerRow& row : read_article_table("AS5471")) {
      if (row.pkasa != "01") continue;
      if (!sent.emplace(row.kod13, test::rtrim(row.tekst)).second) {
        *faults_found += "code twice in the ledger: " + row.kod13 + "\n";
      }
    }
    return sent;
  }
  int writes() { return std::atoi(file("writes.txt").c_str()); }
};

// What is wrong after a start and its cycle: an article marked sent in a form the register does
// not hold, or an article of the stock not in the register as it is now. Empty when sound.
std::string upload_faults(World& w, size_t articles) {
  std::string found;
  const std::map<std::string, std::string> sent = w.marked_sent(&found);
  const std::map<std::string, std::string> holds = w.register_holds();
  for (const auto& [code, line] : sent) {
    auto held = holds.find(code);
    if (held == holds.end()) {
      found += "marked sent, never received: " + line + "\n";
    } else if (held->second != line) {
      found += "marked sent: " + line + "\n  the register holds: " + held->second + "\n";
    }
  }
  if (sent.size() != articles || holds.size() != articles) {
    found += "marked sent " + std::to_string(sent.size()) + ", the register holds " +
             std::to_string(holds.size()) + " of " + std::to_string(articles) + " articles\n";
  }
  if (w.fs().exists(kUploadNote)) found += "the upload note is left\n";
  if (w.env.corruptions() > 0) found += "damaged: " + w.env.last_corruption().file + "\n";
  return found;
}

std::set<int> numbers_in(const std::string& text) {
  std::set<int> out;
  std::istringstream in(text);
  for (int n; in >> n;) out.insert(n);
  return out;
}

TEST(UploadPowerCut, NoArticleMarkedSentThatTheRegisterDidNotReceive) {
  // The register got the bread and the milk; then the bread's price changed and the butter's was
  // mended: the build rewrites one ledger row and appends another.
  World model;
  ASSERT_FALSE(model.cycle_cut_at(0));
  ASSERT_EQ(model.register_holds().size(), 2u);
  {
    auto stock = tables::open_table(model.env, "24\\05\\as", "as", true);
    ASSERT_TRUE(stock);
    for (uint32_t record : {1u, 3u}) {
      ASSERT_TRUE(stock->go_to(record));
      stock->replace("CENA2", tables::Value::N(platform::Decimal::parse("2.50").value()));
    }
  }
  int writes = 0;
  std::set<int> in_place;
  {
    World dry(&model.dir.path());
    ASSERT_FALSE(dry.cycle_cut_at(0));
    writes = dry.writes();
    in_place = numbers_in(dry.file("in_place.txt"));
    EXPECT_EQ(upload_faults(dry, 3), "");
  }
  ASSERT_GT(writes, 4);
  int cases = 0;
  for (Fault fault : {Fault::PowerCut, Fault::TornPowerCut}) {
    for (bool write_back : {false, true}) {
      for (int nth = 1; nth <= writes; ++nth) {
        // Torn, a write in place damages what it rewrote: damage that is reported, not a cut.
        if (fault == Fault::TornPowerCut && in_place.count(nth)) continue;
        SCOPED_TRACE(std::string(fault == Fault::PowerCut ? "power cut" : "torn power cut") +
                     " at write " + std::to_string(nth) + " of " + std::to_string(writes) +
                     (write_back ? ", the tables written back before it" : ""));
        World w(&model.dir.path());
        ASSERT_TRUE(w.cycle_cut_at(nth, fault, write_back));
        w.start_and_cycle();
        EXPECT_EQ(upload_faults(w, 3), "");
        const std::string received = w.file("received.txt");
        const auto sent = w.read_article_table("AS5471");
        w.start_and_cycle();
        EXPECT_EQ(w.file("received.txt"), received) << "sent again by the second start";
        const auto sent_after = w.read_article_table("AS5471");
        ASSERT_EQ(sent_after.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
          EXPECT_EQ(sent_after[i].kod13, sent[i].kod13);
          EXPECT_EQ(sent_after[i].tekst, sent[i].tekst);
        }
        if (::testing::Test::HasFailure()) return;
        ++cases;
      }
    }
  }
  std::printf("%d writes, %d cuts\n", writes, cases);
}

}  // namespace
}  // namespace rd
