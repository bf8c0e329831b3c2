// The stock rows and selections kept between the builds of a cycle (see article_build_cache.h).
#include "upload/article_build_cache.h"

#include <utility>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/dbf_format.h"
#include "upload/name_stripping.h"

namespace rd {

bool ArticleBuildCache::ensure_copy(tables::TableEnv& env, Written& written,
                                    const std::string& name, int order_kind,
                                    const std::vector<uint32_t>& order) {
  platform::FileSystem& fs = env.fs();
  const std::string path = name + ".dbf";
  if (written.path == path && written.order == order_kind && written.size >= 0 &&
      fs.file_size(path) == written.size && fs.modified_ns(path) == written.modified) {
    return true;
  }
  written = {};
  if (!write_work_copy(env, name, rows_, order)) return false;
  written.path = path;
  written.order = order_kind;
  written.size = fs.file_size(path);
  written.modified = fs.modified_ns(path);
  return true;
}

bool ArticleBuildCache::stock_for_build(tables::TableEnv& env, tables::Table& stock,
                                        const WorkCopyNames& names, bool whole_name,
                                        BuildStock* out) {
  const uint64_t state = stock.state_stamp();
  const bool keep_letters = keep_national_letters(env.fs());
  const int64_t today = env.clock().today();
  if (state == 0 || state != stock_state_ || keep_letters != keep_letters_ || today != today_) {
    // Everything else kept is made from the rows alone (the copies' header, date included, is
    // part of them): rows read again exactly as kept, the common case of a new cycle with nothing
    // changed, keep their orders, selections and work copies.
    if (!read_stock_rows(stock, keep_letters, today, &rows_)) forget_made_from_rows();
    stock_state_ = state;
    keep_letters_ = keep_letters;
    today_ = today;
  }
  const int kind = whole_name ? 1 : 0;
  if (!ordered_[kind]) {
    order_[kind] = sorted_order(rows_, whole_name);
    ordered_[kind] = true;
  }
  if (!ensure_copy(env, copies_[0], names.stock, -1, {}) ||
      !ensure_copy(env, copies_[1], names.sorted, kind, order_[kind])) {
    forget();
    return false;
  }
  // Nothing is kept when the table cannot name its state.
  if (state == 0) stock_state_ = 0;
  out->rows = &rows_;
  out->order = &order_[kind];
  return true;
}

void ArticleBuildCache::forget_made_from_rows() {
  for (int kind = 0; kind < 2; ++kind) {
    order_[kind] = {};
    ordered_[kind] = false;
    copies_[kind] = {};
  }
  selections_.clear();
}

const ArticleSelection& ArticleBuildCache::selection_for(const SelectionRules& rules,
                                                         bool whole_name) {
  for (const auto& s : selections_) {
    if (s.whole_name == whole_name && s.rules == rules) return s.articles;
  }
  selections_.push_back(
      {rules, whole_name, select_articles(rows_, order_[whole_name ? 1 : 0], rules)});
  return selections_.back().articles;
}

}  // namespace rd
