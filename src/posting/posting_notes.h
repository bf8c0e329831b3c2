// Notes of the posting in the error log "5471ERRO.TXT" for changes that could not be made (a
// stock decrease, a share of the header totals), in the frame of the log's records:
//   CR LF, <title> " " hh ":" mm " " dd "." mm CR LF, <text> CR LF
// so that the operator finds them beside the sales lines that were not posted.
#pragma once

#include <string>
#include <string_view>

#include "app/context.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian);

// Adds the note at the end of the log (created when missing). False when it cannot be written.
bool append_posting_note(Context& ctx, std::string_view title, std::string_view text);

}  // namespace rd
