// What the operator is told after a send of the article list went wrong: one activity-log line
// (fitted to its row) and one error-log note for each refused article and for each send that
// failed without naming one. A send that went through tells nothing.
//
//   refused and set aside   " kasa NN odrzuciła towar <code> - Alt+W wyśle go ponownie"
//   refused, not set aside  " kasa NN odrzuciła towar <code> - as3x.dbf zajęty"
//   failed                  " kasa NN - błąd wysyłania: <driver's text, shortened to fit>"
//   a file unwritten        " kasa NN - nie wysłano towarów: DATA_IN.TXT - <why>"
//                           " kasa NN - nie wysłano odrzuconych: DATA_IN.TXT - <why>" (Alt+W)
//                           (the upload file, or the upload note 5471UP.JRN)
// Alt+W ends with one line per described register, what its resend came to:
//   nothing held            " kasa NN - Alt+W: nic nie czeka na wysłanie"
//   all sent                " kasa NN - Alt+W: wysłano odrzucone kartoteki: <count>"
//   refused again           " kasa NN znów odrzuciła towar <code> - czeka (Alt+W)"
//   failed                  " kasa NN - Alt+W: błąd wysyłania: <driver's text, shortened>"
//   a table held elsewhere  " kasa NN - Alt+W: <file> zajęty, kartoteki czekają"
//   no table "AS3X.DBF"     " Alt+W: brak odrzuconych kartotek" (one line for all)
// (a file unwritten, or a driver run cut, has the line of its own above or of the driver).
// The error-log note ("Nie wyslano" hh:mm dd.mm) holds the whole of it: the refused article
// line, the driver's whole text, or the file's whole reason and what happens next.
#pragma once

#include <string>
#include <string_view>

#include "exchange/activity_log.h"
#include "platform/clock.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "upload/refused_recovery.h"

namespace rd {

// The activity-log texts (CP852, leading blank, at most 72 characters).
std::string refusal_message(std::string_view nr_kasy, std::string_view kod13, bool set_aside);
std::string failed_send_message(std::string_view nr_kasy, std::string_view driver_text);
// What one register's resend (Alt+W) came to, and the detail its line names: the number of lines
// sent, the code of the article refused again, the driver's text, or the file held elsewhere.
enum class ResendResult { kNothingHeld, kSent, kRefusedAgain, kFailed, kTableBusy };
std::string resend_message(std::string_view nr_kasy, ResendResult result, std::string_view detail);
// Alt+W found no rejected-articles table at all: nothing is held for any register.
std::string nothing_held_message();

// `file` (the upload file, or the note of the upload) could not be written for register
// `nr_kasy`: nothing was sent (`resend`: the held lines of Alt+W).
std::string unwritten_upload_message(std::string_view nr_kasy, bool resend, std::string_view file,
                                     const platform::FileError& why);

// After the recovery of register `nr_kasy`'s upload whose trimmed driver error text is
// `driver_text`: announces, in `log` and in the error log, the refused article the recovery
// found, or, when it named none, the failed send with the driver's text.
void announce_send_failure(ActivityLog& log, platform::FileSystem& fs, platform::Clock& clock,
                           std::string_view nr_kasy, std::string_view driver_text,
                           const RefusedArticle& refused);

// `file` could not be written for register `nr_kasy` (`why`), so nothing was handed to the
// driver: said in `log` and in the error log, with what happens next (the next cycle builds the
// list again; held lines of Alt+W wait for the next Alt+W). A cycle meeting the same failure
// again writes no second note in a row.
void announce_unwritten_upload(ActivityLog& log, platform::FileSystem& fs, platform::Clock& clock,
                               std::string_view nr_kasy, bool resend, std::string_view file,
                               const platform::FileError& why);

}  // namespace rd
