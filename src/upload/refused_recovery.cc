// Setting a refused article aside and dropping the ledger rows written after it.
#include "upload/refused_recovery.h"

#include <string>

#include "upload/ledger.h"
#include "wholesale/table_helpers.h"

namespace rd {

std::optional<long long> refused_line_number(std::string_view error_text) {
  size_t first = error_text.find(';');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = error_text.substr(first + 1, 30);
  size_t second = rest.find(';');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  std::string_view field = rest.substr(0, second);
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  long long value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    if (value < 1'000'000'000LL) value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

namespace {

// Removes the rows of the open ledger whose LICZNIK is `first` or more, through "xxx3.dbf", and
// closes the ledger. Rows that cannot leave the file stay in it marked deleted.
void drop_lines_from(Context& ctx, int64_t first) {
  tables::Table* ledger = ctx.areas.area(kAreaLedger);
  ledger->set_order(0);
  for (ledger->go_top(); !ledger->eof(); ledger->skip()) {
    if (ledger->get_number("LICZNIK") >= first) ledger->delete_record();
  }
  compact_article_table(ctx, kLedger, "xxx3");
}

}  // namespace

bool forget_unsent_lines(Context& ctx) {
  Routine routine(ctx, "forget_unsent_lines");
  const int caller_area = ctx.areas.selected();
  bool opened = FILE_X(ctx.fs, "AS5471.DBF") && open_article_table(ctx, kLedger);
  if (opened) drop_lines_from(ctx, 1);
  ctx.areas.select(caller_area);
  return opened;
}

// ODZYSK_ODRZUCONYCH, "recovery of the refused": settles the article a register refused.
RefusedArticle ODZYSK_ODRZUCONYCH(Context& ctx, std::string_view driver_text) {
  Routine routine(ctx, "ODZYSK_ODRZUCONYCH");
  RefusedArticle refused_article;
  std::optional<long long> line = refused_line_number(driver_text);
  if (!line || *line < 2) {
    // The driver failed without naming an article line (the register was off, the header was
    // refused): the ledger must not keep this upload's lines as sent.
    forget_unsent_lines(ctx);
    return refused_article;
  }
  const int64_t refused = *line - 1;  // LICZNIK of the refused article

  const int caller_area = ctx.areas.selected();
  if (!FILE_X(ctx.fs, "AS5471.DBF") || !open_article_table(ctx, kLedger)) {
    ctx.areas.select(caller_area);
    return refused_article;
  }
  tables::Table* ledger = ctx.areas.area(kAreaLedger);

  // The refused article: the first row in index order with LICZNIK = N - 1.
  if (ledger->locate([&](tables::Table& t) { return t.get_number("LICZNIK") == refused; })) {
    const std::string pkasa = ledger->get_string("PKASA");
    const std::string kod13 = ledger->get_string("KOD13");
    const std::string tekst = ledger->get_string("TEKST");
    refused_article.named = true;
    refused_article.kod13 = kod13;
    refused_article.line = tekst;
    if (FILE_X(ctx.fs, "AS3X.DBF") ? open_article_table(ctx, kRejected)
                                   : prepare_article_table(ctx, kRejected)) {
      tables::Table* rejected = ctx.areas.area(kAreaRejected);
      if (rejected->append_blank()) {
        rejected->replace("PKASA", tables::Value::C(pkasa));
        rejected->replace("TEKST", tables::Value::C(tekst));
        rejected->replace("KOD13", tables::Value::C(kod13));
        rejected->replace("LICZNIK", tables::Value::N(0));
        refused_article.set_aside = true;
      }
      ctx.areas.close(kAreaRejected);
    }
  }

  // The lines written after the refused one are forgotten.
  drop_lines_from(ctx, *line);
  ctx.areas.select(caller_area);
  return refused_article;
}

}  // namespace rd
