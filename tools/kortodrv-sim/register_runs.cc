// The simulated register's readout and send.
#include "register_runs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>

#include "article.h"
#include "sim_files.h"

namespace kortosim {

namespace {

// Carries out one driver run on the register's files: a readout turns queued entries into sales
// lines, and a send takes article lines into the stored memory. Both check the upload file's
// header first, then look for a scripted failure, and only after that change the register's state.
// Control directives steer both, and each one acted on is marked through use() for the caller to
// commit. The result goes out twice, as error.txt for the driver's user and as a RunOutcome for
// the caller.
std::string now_hhmmss() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// A name as the register prints it: the 40 characters without trailing blanks.
std::string short_name(const std::string& name) {
  std::string n = name;
  while (!n.empty() && n.back() == ' ') n.pop_back();
  // A name of blanks only becomes "?", so the name field of a sales line is never empty.
  return n.empty() ? "?" : n;
}

// Turns one queued entry into a sales line. A queued line holding ";" is a finished sales line and
// goes out as it is; "CODE [QUANTITY]" sells that article of the memory at its price.
bool queued_sale(const std::string& entry, const ArticleMemory& memory, std::string* line,
                 std::string* why) {
  if (entry.find(';') != std::string::npos) {
    *line = entry;
    return true;
  }
  std::vector<std::string> words;
  // Splitting at single blanks gives empty parts where blanks are doubled, so these are dropped.
  for (const std::string& w : split(trim(entry), ' ')) {
    if (!w.empty()) words.push_back(w);
  }
  // `why` stays empty here, so run_readout passes over a blank entry without a note.
  if (words.empty()) return false;
  const Article* article = memory.find(words[0]);
  if (!article) {
    *why = "article " + words[0] + " is not in the register's memory";
    return false;
  }
  double quantity = 1;
  if (words.size() > 1) {
    char* end = nullptr;
    quantity = std::strtod(words[1].c_str(), &end);
    // The first test catches trailing text such as "2x"; the negated comparison refuses NaN along
    // with zero and negative numbers.
    if (*end != '\0' || !(quantity > 0)) {
      *why = "bad quantity " + words[1];
      return false;
    }
  }
  *line = sales_line(*article, std::llround(quantity * 1000), now_hhmmss());
  return true;
}

// Makes up between 1 and `most` sales, drawing the count, articles and quantities from one
// generator. With a fixed seed, the same memory and the same limit, a given build repeats the same
// articles and quantities; only the times differ. Changing the order of the draws changes what a
// seed produces.
std::vector<std::string> lively_sales(const ArticleMemory& memory, Control& control) {
  std::vector<std::string> lines;
  // With no articles, size() - 1 below would wrap round to a huge index.
  if (memory.all().empty()) return lines;
  unsigned seed = static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 16));
  if (const Directive* d = control.last("seed")) {
    seed = static_cast<unsigned>(std::strtoul(d->argument.c_str(), nullptr, 10));
  }
  long most = 3;
  if (const Directive* d = control.last("lively-sales")) {
    // The distribution below needs an upper bound of at least its lower one, so 0, a negative
    // number or text that is no number counts as 1.
    most = std::max(1L, std::strtol(d->argument.c_str(), nullptr, 10));
  }
  std::mt19937 random(seed);
  int count = std::uniform_int_distribution<int>(1, static_cast<int>(most))(random);
  for (int i = 0; i < count; ++i) {
    const Article& article =
        memory.all()[std::uniform_int_distribution<size_t>(0, memory.all().size() - 1)(random)];
    // Mostly whole pieces; now and then a weighed quantity.
    long long quantity = std::uniform_int_distribution<int>(0, 4)(random) == 0
                             ? std::uniform_int_distribution<int>(100, 2500)(random)
                             : 1000LL * std::uniform_int_distribution<int>(1, 3)(random);
    lines.push_back(sales_line(article, quantity, now_hhmmss()));
  }
  return lines;
}

// Makes `file` and waits until someone removes it, at most two minutes.
void hold_until_released(const std::string& file) {
  // If the file cannot be made there is nothing to remove, so the run goes on at once.
  if (!write_lines(file, {})) return;
  // The steady clock keeps the limit at two minutes even when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool exists = true;
  while (exists && std::chrono::steady_clock::now() < until) {
    usleep(100 * 1000);
    // Only the existence flag matters here; the lines read are ignored.
    read_lines(file, &exists);
  }
}

}  // namespace

// The value is price times quantity, divided by 1000 and rounded to the nearest hundredth, halves
// away from zero. A price of 199 with quantity 1250 gives 248.75, so the line carries 249.
std::string sales_line(const Article& article, long long quantity_thousandths,
                       const std::string& time_of_day) {
  long long value = static_cast<long long>(
      std::llround(static_cast<double>(article.price) * quantity_thousandths / 1000.0));
  return "S#" + article.code + ";" + short_name(article.name) + ";" + std::to_string(value) + ";" +
         std::to_string(quantity_thousandths) + ";" + std::string(1, article.group) + ";" +
         time_of_day + ";";
}

// Going through replace_file matters even for an empty text: an empty file written over another
// empty one still counts as newly written by its modification time.
bool write_driver_error(const std::string& text) {
  return replace_file("error.txt", text.empty() ? std::string() : text + "\r\n");
}

RunOutcome run_readout(const RunRequest& request, Control& control) {
  RunOutcome outcome;
  bool exists = false;
  std::vector<std::string> request_lines = read_lines(request.upload_file, &exists);
  // Only the start of the first line is compared, so the rest of the request may vary; run_send
  // compares its whole header.
  if (!exists || request_lines.empty() || request_lines[0].rfind("S;U;", 0) != 0) {
    write_driver_error("BLAD;;brak zadania odczytu w " + request.upload_file);
    return {1, "readout refused: " + request.upload_file + " holds no sales-read request"};
  }
  if (const Directive* d = control.last("readout-error")) {
    control.use(d);
    write_driver_error(d->argument);
    return {1, "readout failed as scripted: " + d->argument};
  }
  if (const Directive* d = control.last("hold-readout")) {
    control.use(d);
    hold_until_released(d->argument);
  }
  // Memory and queue are read after the hold, so a sale queued while the run was waiting is still
  // part of this readout.
  ArticleMemory memory;
  memory.load(memory_file(request.port));
  std::vector<std::string> sales;
  std::vector<std::string> notes;
  // An entry that cannot be sold is noted in the summary, yet it leaves the queue with the others,
  // as the whole queue file is emptied below.
  for (const std::string& entry : read_lines(queue_file(request.port))) {
    std::string line, why;
    if (queued_sale(entry, memory, &line, &why)) {
      sales.push_back(line);
    } else if (!why.empty()) {
      notes.push_back(why);
    }
  }
  const Directive* mode = control.last("mode");
  if (mode && mode->argument == "lively") {
    for (const std::string& line : lively_sales(memory, control)) sales.push_back(line);
  }
  std::string bytes;
  for (const std::string& line : sales) bytes += line + "\r\n";
  // This must come before the queue is emptied: if the write fails, the run returns with the sales
  // still queued for another readout.
  if (!replace_file("data_out.txt", bytes)) {
    write_driver_error("BLAD;;zapis data_out.txt niemozliwy");
    return {1, "readout failed: data_out.txt cannot be written"};
  }
  write_driver_error("");
  // The sales are handed over: out of the queue, into the history.
  write_lines(queue_file(request.port), {});
  append_lines(sold_file(request.port), sales);
  outcome.summary = "readout: " + std::to_string(sales.size()) + " sales";
  for (const std::string& note : notes) outcome.summary += "; skipped: " + note;
  return outcome;
}

RunOutcome run_send(const RunRequest& request, Control& control) {
  bool exists = false;
  std::vector<std::string> lines = read_lines(request.upload_file, &exists);
  if (!exists || lines.empty() || lines[0] != "S;I;1; ; ;") {
    write_driver_error("BLAD;;brak naglowka S;I;1 w " + request.upload_file);
    return {1, "send refused: " + request.upload_file + " has no article-upload header"};
  }
  if (const Directive* d = control.last("send-error")) {
    control.use(d);
    write_driver_error(d->argument);
    return {1, "send failed as scripted: " + d->argument};
  }
  ArticleMemory memory;
  memory.load(memory_file(request.port));
  size_t accepted = 0;
  std::string refusal;
  size_t refused_line = 0;
  for (size_t i = 1; i < lines.size() && refused_line == 0; ++i) {
    size_t number = i + 1;
    Article article;
    std::string why;
    // A line that does not parse ends the loop before the scripted refusals are looked at, so it
    // uses up none of them.
    if (!parse_article(lines[i], &article, &why)) {
      refused_line = number;
      refusal = why;
      break;
    }
    for (const Directive* d : control.all("refuse-line")) {
      if (d->argument == std::to_string(number)) {
        control.use(d);
        refused_line = number;
        refusal = "refused as scripted";
      }
    }
    for (const Directive* d : control.all("refuse-code")) {
      // The test of refused_line keeps a line already refused by its number from also using up a
      // "once refuse-code" directive.
      if (refused_line == 0 && d->argument == article.code) {
        control.use(d);
        refused_line = number;
        refusal = "article " + article.code + " refused as scripted";
      }
    }
    if (refused_line != 0) break;
    memory.put(article);
    ++accepted;
  }
  if (accepted > 0) memory.save(memory_file(request.port));
  if (refused_line != 0) {
    write_driver_error("BLAD;" + std::to_string(refused_line) + ";odrzucony towar");
    return {1, "send: " + std::to_string(accepted) + " articles stored, line " +
                   std::to_string(refused_line) + " refused (" + refusal + ")"};
  }
  write_driver_error("");
  return {0, "send: " + std::to_string(accepted) + " articles stored"};
}

}  // namespace kortosim
