// The stock rows and selections kept between the builds of a cycle (see article_build_cache.h).
#include "upload/article_build_cache.h"

#include <list>
#include <utility>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/dbf_format.h"
#include "upload/name_stripping.h"

namespace rd {

// Context::article_build names this type; it is complete only here.
struct ArticleBuildCache {
  uint64_t stock_state = 0;  // Table::state_stamp of the stock table when its rows were read
  bool keep_letters = false;
  int64_t today = 0;
  StockRows rows;
  std::vector<uint32_t> order[2];  // [whole_name]: sorted order, empty until first needed
  bool ordered[2] = {false, false};

  // A work copy file as this program last wrote it from `rows`.
  struct Written {
    std::string path;
    int order = -1;  // -1 record order, else the whole_name of the sorted order
    int64_t size = -1;
    int64_t modified = -1;
  };
  Written copies[2];  // the stock copy, the sorted copy

  struct Selection {
    SelectionRules rules;
    bool whole_name = false;
    std::vector<SelectedArticle> articles;
  };
  std::list<Selection> selections;  // a list: a selection handed out stays where it is
};

namespace {

ArticleBuildCache& cache_of(Context& ctx) {
  if (!ctx.article_build) ctx.article_build = std::make_shared<ArticleBuildCache>();
  return *ctx.article_build;
}

// Writes a copy unless the file is still what this program wrote from the same rows and order.
bool ensure_copy(Context& ctx, ArticleBuildCache::Written& written, const std::string& name,
                 int order_kind, const std::vector<uint32_t>& order) {
  const std::string path = name + ".dbf";
  if (written.path == path && written.order == order_kind && written.size >= 0 &&
      ctx.fs.file_size(path) == written.size && ctx.fs.modified_ns(path) == written.modified) {
    return true;
  }
  written = {};
  if (!write_work_copy(ctx, name, ctx.article_build->rows, order)) return false;
  written.path = path;
  written.order = order_kind;
  written.size = ctx.fs.file_size(path);
  written.modified = ctx.fs.modified_ns(path);
  return true;
}

}  // namespace

bool stock_for_build(Context& ctx, tables::Table& stock, const WorkCopyNames& names,
                     bool whole_name, BuildStock* out) {
  ArticleBuildCache& c = cache_of(ctx);
  const uint64_t state = stock.state_stamp();
  const bool keep_letters = keep_national_letters(ctx);
  const int64_t today = ctx.clock.today();
  if (state == 0 || state != c.stock_state || keep_letters != c.keep_letters || today != c.today) {
    StockRows fresh = read_stock_rows(stock, keep_letters, today);
    // Everything else kept is made from the rows alone (the copies' header, date included, is
    // part of them): rows read again exactly as kept, the common case of a new cycle with nothing
    // changed, keep their orders, selections and work copies.
    if (fresh.bytes != c.rows.bytes ||
        tables::dbf::encode_header(fresh.header) != tables::dbf::encode_header(c.rows.header)) {
      c = ArticleBuildCache{};
      c.rows = std::move(fresh);
    }
    c.stock_state = state;
    c.keep_letters = keep_letters;
    c.today = today;
  }
  const int kind = whole_name ? 1 : 0;
  if (!c.ordered[kind]) {
    c.order[kind] = sorted_order(c.rows, whole_name);
    c.ordered[kind] = true;
  }
  if (!ensure_copy(ctx, c.copies[0], names.stock, -1, {}) ||
      !ensure_copy(ctx, c.copies[1], names.sorted, kind, c.order[kind])) {
    c = ArticleBuildCache{};
    return false;
  }
  // Nothing is kept when the table cannot name its state.
  if (state == 0) c.stock_state = 0;
  out->rows = &c.rows;
  out->order = &c.order[kind];
  return true;
}

const std::vector<SelectedArticle>& selection_for(Context& ctx, const SelectionRules& rules,
                                                  bool whole_name) {
  ArticleBuildCache& c = cache_of(ctx);
  for (const auto& s : c.selections) {
    if (s.whole_name == whole_name && s.rules == rules) return s.articles;
  }
  c.selections.push_back(
      {rules, whole_name, select_articles(c.rows, c.order[whole_name ? 1 : 0], rules)});
  return c.selections.back().articles;
}

void forget_article_build(Context& ctx) { ctx.article_build.reset(); }

}  // namespace rd
