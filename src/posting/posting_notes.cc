// Posting notes in the error log.
#include "posting/posting_notes.h"

#include "exchange/error_note.h"
#include "exchange/exchange_files.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian) {
  return error_note_record(title, text, seconds, julian);
}

bool append_posting_note(Context& ctx, std::string_view title, std::string_view text) {
  std::string record = posting_note_record(title, text, ctx.clock.seconds(), ctx.clock.today());
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  return file && file->append(record.data(), record.size());
}

}  // namespace rd
