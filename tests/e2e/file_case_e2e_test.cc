// The program on a wholesale database whose files DOS and Windows programs named in upper case
// ("FIRMA.DBF", "26/12/AS.DBF", "AS.NTX", ...) with the marker "FELUS.TXT": rung-up sales are
// posted into those very files (read back with python3-dbfread) and no lower-case twin of any of
// them appears. rd5471-dbcheck checks a table by a mixed-case absolute path. Started outside a
// database the program says so, ends with exit code 1 and leaves the directory empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Renames every file and folder below `root` with `rename_to`, deepest first; `keep` is left.
template <typename F>
void rename_all(const fsys::path& root, F rename_to, const std::string& keep) {
  std::vector<fsys::path> all;
  for (const auto& e : fsys::recursive_directory_iterator(root)) all.push_back(e.path());
  std::sort(all.begin(), all.end(), [](const fsys::path& a, const fsys::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const fsys::path& p : all) {
    const std::string name = p.filename().string();
    if (name == keep) continue;
    const std::string renamed = rename_to(name);
    if (renamed != name) fsys::rename(p, p.parent_path() / renamed);
  }
}

// Pairs of entries of one folder whose names differ only in case.
std::vector<std::string> twins(const fsys::path& root) {
  std::vector<std::string> found;
  std::map<std::string, std::string> seen;  // folded path -> path
  for (const auto& e : fsys::recursive_directory_iterator(root)) {
    const std::string path = e.path().lexically_relative(root).generic_string();
    auto [it, fresh] = seen.emplace(lower(path), path);
    if (!fresh) found.push_back(it->second + " / " + path);
  }
  return found;
}

class FileCaseEndToEnd : public test::E2eWorld {};

TEST_F(FileCaseEndToEnd, SalesArePostedIntoTheUpperCaseFilesWithoutLowerCaseTwins) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(40);
  const fsys::path dir = period();
  ASSERT_FALSE(dir.empty());
  const fsys::path period_from_root = dir.lexically_relative(work_);

  // A weighed article (in-store code "28" + five digits, sold under the five digits only when
  // "FELUS.TXT" is seen) and an article with an EAN code, both of warehouse 1.
  std::string weighed_code, weighed_indeks, ean, ean_indeks;
  for (const auto& r : rows(dir / "as.dbf", {"MAG", "INDEKS", "KOD13"})) {
    if (r[0] != "1") continue;
    if (weighed_code.empty() && r[2].size() == 7 && r[2].rfind("28", 0) == 0) {
      weighed_code = r[2].substr(2), weighed_indeks = r[1];
    } else if (ean.empty() && r[2].size() == 13) {
      ean = r[2], ean_indeks = r[1];
    }
  }
  ASSERT_FALSE(weighed_code.empty());
  ASSERT_FALSE(ean.empty());

  rename_all(work_, upper, "kortodrv.exe");
  std::ofstream(work_ / "FELUS.TXT") << "";
  const fsys::path upper_dir = work_ / period_from_root;
  ASSERT_TRUE(fsys::exists(work_ / "FIRMA.DBF"));
  ASSERT_TRUE(fsys::exists(upper_dir / "AS.DBF"));
  ASSERT_TRUE(fsys::exists(upper_dir / "AS.NTX"));
  const size_t documents_before = rows(upper_dir / "DOWOD.DBF", {"RD"}).size();
  // Stock per article over every warehouse (the register sells from all of them).
  auto stock = [&] {
    std::map<std::string, double> total;
    for (const auto& r : rows(upper_dir / "AS.DBF", {"INDEKS", "ILOSC"})) {
      total[r[0]] += std::stod(r[1]);
    }
    return total;
  };
  const std::map<std::string, double> stock_before = stock();

  std::ofstream(work_ / "kortosim_cp1_sales.txt")
      << "S#" << ean << ";TOWAR;500;2000;A;10:00:00;\n"
      << "S#" << weighed_code << ";WAZONY;375;1500;A;10:00:01;\n";
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for(" odebrano SD", 60)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);

  // One new document in the upper-case header table, its two lines in the upper-case line table,
  // and the stock of both articles lowered in the upper-case stock table.
  const auto headers = rows(upper_dir / "DOWOD.DBF", {"RD", "NRD", "KWOTA"});
  ASSERT_EQ(headers.size(), documents_before + 1);
  EXPECT_EQ(headers.back()[0], "SD");
  EXPECT_DOUBLE_EQ(std::stod(headers.back()[2]), 8.75);
  std::map<std::string, double> sold;
  for (const auto& r : rows(upper_dir / "DOW.DBF", {"RD", "NRD", "INDEKS", "ILOSC"})) {
    if (r[0] == "SD" && r[1] == headers.back()[1]) sold[r[2]] += std::stod(r[3]);
  }
  EXPECT_EQ(sold, (std::map<std::string, double>{{ean_indeks, 2.0}, {weighed_indeks, 1.5}}));
  const std::map<std::string, double> stock_after = stock();
  for (const auto& [indeks, quantity] : sold) {
    EXPECT_NEAR(stock_after.at(indeks), stock_before.at(indeks) - quantity, 1e-6) << indeks;
  }
  EXPECT_EQ(twins(work_), std::vector<std::string>{});
  // The program's own new files are named in lower case.
  EXPECT_TRUE(fsys::exists(work_ / "rd5471.dbf"));
  EXPECT_TRUE(fsys::exists(work_ / "data_in.txt"));
  EXPECT_EQ(file("5471erro.txt").find(weighed_code), std::string::npos) << file("5471erro.txt");
}

TEST_F(FileCaseEndToEnd, DbcheckVerifiesATableByAMixedCaseAbsolutePath) {
  make_database(20);
  const fsys::path period_from_root = period().lexically_relative(work_);
  rename_all(
      work_,
      [](std::string n) {
        n = lower(n);
        if (!n.empty()) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        return n;
      },
      "kortodrv.exe");
  const fsys::path shop = dir_.path() / "Sklep";
  fsys::rename(work_, shop);
  const fsys::path tables = shop / period_from_root;
  ASSERT_TRUE(fsys::exists(tables / "As.dbf"));
  const std::string command = test::TmuxSession::quote(test::built_program("rd5471-dbcheck")) +
                              " verify " + test::TmuxSession::quote((tables / "As.dbf").string()) +
                              " " + test::TmuxSession::quote((tables / "As.ntx").string()) + " " +
                              test::TmuxSession::quote((tables / "As2.ntx").string()) + " > " +
                              test::TmuxSession::quote((dir_.path() / "verify.out").string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir_.path() / "verify.out");
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(out, "ok\n");
}

TEST_F(FileCaseEndToEnd, StartedOutsideADatabaseItSaysSoAndCreatesNothing) {
  // The session starts in the test's folder and the program in the empty "work" below it, so the
  // terminal driver's files and the program's message (its standard error) stay outside.
  ASSERT_TRUE(
      tmux_.start(dir_.path(), {"sh", "-c", "cd work && exec " + program_ + " 2>../message.txt"}));
  ASSERT_TRUE(tmux_.wait_exit(30)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 1);
  std::ifstream in(dir_.path() / "message.txt");
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("nie jest katalogiem głównym bazy programu hurtowni"), std::string::npos)
      << message;
  EXPECT_NE(message.find(work_.string()), std::string::npos) << message;
  EXPECT_TRUE(fsys::is_empty(work_));
}

}  // namespace
}  // namespace rd
