// The reserve of space and the settled journal a readout waits for.
#include "posting/readout_reserve.h"

#include <optional>
#include <string>

#include "exchange/exchange_files.h"
#include "exchange/sales_file_stamp.h"
#include "posting/posting_journal.h"

namespace rd {
namespace {

// True when the posting journal is missing or finished, or is a readout journal whose sales file
// needs nothing more (a run took it, or the driver left it as it was) and is settled now, as the
// next start would settle it (its settling may have failed on a full disk).
bool journal_settled(platform::FileSystem& fs) {
  if (!fs.exists(kPostingJournal)) return true;
  std::string text;
  if (!fs.read_file(kPostingJournal, &text)) return false;
  const std::optional<PostingJournal> journal = parse_posting_journal(text);
  if (!journal) return false;
  if (journal->finished) return true;
  if (!journal->readout_before) return false;
  const SalesFileStamp now = stamp_of(fs, kSalesFile);
  const std::optional<SalesFileStamp> taken = read_posted_marker(fs, journal->register_number);
  const bool handed_over_untaken =
      now.exists() && !(now == *journal->readout_before) && !(taken && *taken == now);
  return !handed_over_untaken && write_settled_journal(fs, journal->register_number, now);
}

// The reserve written out whole; a part that could be written is not kept.
bool make_reserve(platform::FileSystem& fs) {
  if (fs.file_size(kReserveFile) >= kReserveBytes) return true;
  fs.make_directory("robrd");
  auto file = fs.open(kReserveFile, platform::OpenMode::Create, platform::Share::None);
  const std::string zeros(static_cast<size_t>(kReserveBytes), '\0');
  if (file && file->write_at(0, zeros.data(), zeros.size()) && file->close()) return true;
  file.reset();
  fs.remove(kReserveFile);
  return false;
}

}  // namespace

ReadoutHold readout_hold(platform::FileSystem& fs) {
  if (!journal_settled(fs)) return ReadoutHold::kUnsettled;
  return make_reserve(fs) ? ReadoutHold::kNone : ReadoutHold::kNoRoom;
}

void give_back_reserve(platform::FileSystem& fs) { fs.remove(kReserveFile); }

}  // namespace rd
