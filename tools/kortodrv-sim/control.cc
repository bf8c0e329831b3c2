// Reading the simulator's control files and removing the one-run directives that were used.
#include "control.h"

#include <algorithm>
#include <map>
#include <set>

#include "sim_files.h"

namespace kortosim {

namespace {

// Reads the common control file and the port's file into one list of directives, answers keyword
// lookups from it, and deletes spent one-run lines from disk. A run calls load() first, hands each
// directive it acts on to use(), and ends with commit(); until then the files stay unchanged. The
// used list points into the directive list, so that list must not change between use() and
// commit().
const std::set<std::string>& known_keywords() {
  static const std::set<std::string> kKnown = {"mode",          "seed",         "lively-sales",
                                               "readout-error", "hold-readout", "send-error",
                                               "refuse-line",   "refuse-code"};
  return kKnown;
}

}  // namespace

void Control::load(int port, std::vector<std::string>* problems) {
  directives_.clear();
  used_.clear();
  for (const std::string& file : {control_file(), control_file(port)}) {
    std::vector<std::string> lines = read_lines(file);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = trim(lines[i]);
      if (text.empty() || text[0] == '#') continue;
      Directive d;
      d.file = file;
      // The index counts blank and comment lines too, because commit() drops lines by their
      // position in the whole file.
      d.line = i;
      if (text.rfind("once ", 0) == 0) {
        d.once = true;
        text = trim(text.substr(5));
      }
      size_t blank = text.find(' ');
      d.keyword = text.substr(0, blank);
      d.argument = blank == std::string::npos ? "" : trim(text.substr(blank + 1));
      if (!known_keywords().count(d.keyword)) {
        problems->push_back(file + ":" + std::to_string(i + 1) + ": unknown directive " +
                            d.keyword);
        continue;
      }
      directives_.push_back(d);
    }
  }
}

const Directive* Control::last(const std::string& keyword) const {
  const Directive* found = nullptr;
  for (const Directive& d : directives_) {
    // No early exit: a later match replaces an earlier one.
    if (d.keyword == keyword) found = &d;
  }
  return found;
}

std::vector<const Directive*> Control::all(const std::string& keyword) const {
  std::vector<const Directive*> found;
  for (const Directive& d : directives_) {
    if (d.keyword == keyword) found.push_back(&d);
  }
  return found;
}

void Control::use(const Directive* directive) {
  if (directive && directive->once) used_.push_back(directive);
}

void Control::commit() {
  // Grouping by file rewrites each file once, with its indexes all taken against the same
  // contents; the set absorbs a directive marked twice.
  std::map<std::string, std::set<size_t>> drop;
  for (const Directive* d : used_) drop[d->file].insert(d->line);
  for (const auto& [file, lines] : drop) {
    std::vector<std::string> kept;
    std::vector<std::string> all_lines = read_lines(file);
    for (size_t i = 0; i < all_lines.size(); ++i) {
      if (!lines.count(i)) kept.push_back(all_lines[i]);
    }
    write_lines(file, kept);
  }
  used_.clear();
}

}  // namespace kortosim
