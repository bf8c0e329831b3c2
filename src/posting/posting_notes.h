// Notes of the posting in the error log "5471ERRO.TXT" for changes that could not be made (a
// stock decrease, a share of the header totals), in the frame of the log's records:
//   CR LF, <title> " " hh ":" mm " " dd "." mm CR LF, <text> CR LF
// so that the operator finds them beside the sales lines that were not posted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"
#include "posting/side_copy.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian);

// Adds the note at the end of the log (created when missing). False when it cannot be written.
bool append_posting_note(platform::FileSystem& fs, platform::Clock& clock, std::string_view title,
                         std::string_view text);

// Names a sale that is in no document: its "Nie odebrano" record at the end of the error log,
// after a note (`title`, `text`) when `title` is not empty, both in one write, whole or not at
// all. When the log cannot take it the line goes into the side copy (side_copy.h). The posting
// journal of the run notes a named sale (ZGL), so that a report after a stop does not name it
// again. Returns where it went (also kept in the run's named_in); a sale written nowhere is
// counted in the run's unsettled_sales.
NamedIn name_unposted_sale(PostingRun& run, std::string_view line, std::string_view title = {},
                           std::string_view text = {});
// The same for several sales under one note, all in one write of the error log (or of the side
// copy).
NamedIn name_unposted_sales(PostingRun& run, const std::vector<std::string>& lines,
                            std::string_view title, std::string_view text);

}  // namespace rd
