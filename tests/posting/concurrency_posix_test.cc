// Posting while another station works on the same period: a forked process takes "SD " numbers
// through the same counter rule (record lock on the counter, first number no header holds),
// appends its own documents and changes stock records, while this process posts sales files.
// Afterwards no two documents share a number, every stock quantity equals its start minus the
// quantities of the document lines for it, and every table and index touched is sound.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/clock.h"
#include "posting/sales_document.h"
#include "posting_world.h"

namespace rd::test {
namespace {

using tables::Value;

constexpr int kArticles = 20;
constexpr int kStart = 1000;

std::string indeks(int i) { return "A" + std::to_string(100 + i); }
std::string code(int i) { return "C" + std::to_string(100 + i); }

// Retries an operation that fails at once while another station holds the lock.
template <typename F>
bool retry(F f) {
  for (int i = 0; i < 20000; ++i) {
    if (f()) return true;
    usleep(200);
  }
  return false;
}

// The other station: `documents` documents of one line each, numbered through the counter.
int other_station(int documents) {
  tables::TableEnv env(
      platform::real_file_system(), platform::real_clock(),
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; });
  auto open = [&](const char* name, std::vector<const char*> indexes) {
    auto t = tables::open_table(env, PostingWorld::path(name), name, false);
    if (!t) _exit(10);
    for (const char* ix : indexes) {
      if (!t->open_index(PostingWorld::path(ix))) _exit(11);
    }
    return t;
  };
  auto stock = open("as", {"as", "as2", "as3"});
  auto lines = open("dow", {"dow1", "dow2", "dow3"});
  auto headers = open("dowod", {"dowod1", "dowod2"});
  auto kinds = open("slow", {"slow"});
  for (int d = 0; d < documents; ++d) {
    if (!kinds->seek("SD ") || !retry([&] { return kinds->lock_record(); })) _exit(12);
    int64_t n = kinds->get_number("NRD").whole_part() + 1;
    while (headers->seek("SD " + document_number_text(n))) ++n;
    kinds->replace("NRD", Value::N(n));
    kinds->unlock();
    if (!retry([&] { return headers->append_blank(); })) _exit(13);
    headers->replace("RD", Value::C("SD "));
    headers->replace("NRD", Value::C(document_number_text(n)));
    headers->unlock();
    const int i = (d * 7) % kArticles;
    const int q = 1 + d % 3;
    if (!stock->seek("1" + indeks(i)) || !retry([&] { return stock->lock_record(); })) _exit(14);
    stock->replace("ILOSC", Value::N(stock->get_number("ILOSC") - q));
    stock->unlock();
    if (!retry([&] { return lines->append_blank(); })) _exit(15);
    lines->replace("RD", Value::C("SD "));
    lines->replace("NRD", Value::C(document_number_text(n)));
    lines->replace("MAG", Value::C("1"));
    lines->replace("INDEKS", Value::C(indeks(i)));
    lines->replace("ILOSC", Value::N(q));
    lines->unlock();
  }
  _exit(0);
}

TEST(PostingConcurrency, NumbersAndStockStayConsistent) {
  PostingWorld w;
  std::vector<Article> stock;
  for (int i = 0; i < kArticles; ++i) {
    stock.push_back({.indeks = indeks(i), .kod13 = code(i), .ilosc = kStart});
  }
  w.make(stock);
  w.open();
  // Lock waits pause for real (briefly) so that the other process gets on meanwhile.
  w.keys.on_wait = [](double) { usleep(1000); };

  const int kOtherDocuments = 60, kPostings = 6, kLinesEach = 25;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) other_station(kOtherDocuments);

  for (int p = 0; p < kPostings; ++p) {
    std::vector<std::string> lines;
    for (int l = 0; l < kLinesEach; ++l) {
      const int i = (p * kLinesEach + l) % kArticles;
      lines.push_back(sale(code(i), "100", std::to_string(1000 * (1 + l % 2))));
    }
    ASSERT_TRUE(w.post(lines));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ZAMKNIECIE_ZB(w.ctx);

  std::set<std::string> numbers;
  for (auto& h : w.records("dowod")) {
    EXPECT_TRUE(numbers.insert(h["RD"].str + h["NRD"].str).second) << "shared: " << h["NRD"].str;
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kOtherDocuments + kPostings));
  std::map<std::string, platform::Decimal> sold;
  for (auto& l : w.records("dow")) sold[l["MAG"].str + l["INDEKS"].str] += l["ILOSC"].num;
  for (auto& a : w.records("as")) {
    const std::string key = a["MAG"].str + a["INDEKS"].str;
    EXPECT_EQ(a["ILOSC"].num, kStart - sold[key]) << key;
    EXPECT_GT(sold[key], 0) << key;
  }
  EXPECT_FALSE(w.fs().exists("5471erro.txt")) << w.file("5471erro.txt");

  const std::string dbcheck = built_program("rd5471-dbcheck");
  if (access(dbcheck.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "rd5471-dbcheck not built; tables and indexes not walked";
  }
  const char* checks[] = {"24/05/as 24/05/as 24/05/as2 24/05/as3",
                          "24/05/dow 24/05/dow1 24/05/dow2 24/05/dow3",
                          "24/05/dowod 24/05/dowod1 24/05/dowod2", "24/05/slow 24/05/slow"};
  for (const char* args : checks) {
    std::string cmd = "'" + dbcheck + "' verify " + args + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "verify " << args;
  }
}

}  // namespace
}  // namespace rd::test
