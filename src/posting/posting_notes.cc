// Posting notes in the error log.
#include "posting/posting_notes.h"

#include "exchange/error_log.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian) {
  return error_log_note_record(title, text, seconds, julian);
}

bool append_posting_note(Context& ctx, std::string_view title, std::string_view text) {
  return append_error_log_note(ctx, title, text);
}

}  // namespace rd
