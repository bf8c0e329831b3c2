// The exchange files shared with the register driver program and the error log: their names, the
// two control lines of the upload file, and writing the upload file.
//
// Frame of every exchange file: CP852 text, every line (the last one included) ends with CR LF,
// no end-of-file byte (26) is ever written.
//
// Upload file "DATA_IN.TXT", one of two forms:
//   sales-read request   "S;U;2; ; ;" CR LF                             (12 bytes)
//   article upload       "S;I;1; ; ;" CR LF, then each article line + CR LF
// Lines are numbered from 1 (the control line); the driver names a refused line by that number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error_note.h"  // the error log's name
#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kUploadFile = "DATA_IN.TXT";
inline constexpr std::string_view kSalesFile = "DATA_OUT.TXT";
inline constexpr std::string_view kDriverErrorFile = "ERROR.TXT";

inline constexpr std::string_view kSalesReadRequest = "S;U;2; ; ;";
inline constexpr std::string_view kArticleUploadHeader = "S;I;1; ; ;";
inline constexpr std::string_view kCrLf = "\r\n";

// The send and the resend start the driver only for an upload file longer than this (the header
// alone is 12 bytes, so at least one article line must follow).
inline constexpr int64_t kUploadMinimumToSend = 15;

// Writes the upload file whole, from its start: begin() creates or empties the file and takes the
// control line, each add_line() adds CR LF + the line, finish() adds the final CR LF and closes.
// Nothing is shown on screen. Writing is buffered; the first failed write (or a failed close) is
// remembered with the system's reason, and finish() reports it.
//
// Invariant: a file for which begin() or finish() returned false is never handed to the driver:
// it may hold part of this list, or whatever an earlier run left (a file that could not be
// emptied), and nothing says which.
//
// Usage:
//   UploadFileWriter upload(ctx.fs);
//   if (!upload.begin(kArticleUploadHeader)) ...;
//   upload.add_line(article_line);   // line 2, 3, ...
//   if (!upload.finish()) ... upload.error() ...;
class UploadFileWriter {
 public:
  explicit UploadFileWriter(platform::FileSystem& fs, std::string_view name = kUploadFile)
      : fs_(fs), name_(name) {}
  ~UploadFileWriter();
  UploadFileWriter(const UploadFileWriter&) = delete;
  UploadFileWriter& operator=(const UploadFileWriter&) = delete;

  // Creates or empties the file and writes the first control line (its line end comes later).
  // False when the file cannot be created.
  bool begin(std::string_view control_line);
  // REQUIRES: begin() succeeded. Adds CR LF and `line`.
  void add_line(std::string_view line);
  // Writes the final CR LF and closes the file. False when the create, any write or the close
  // failed.
  bool finish();
  // Lines written so far, the control line included (the number of the last line).
  int lines() const { return lines_; }
  // Why the file could not be written (kNone while nothing failed, or when the cause is unknown).
  const platform::FileError& error() const { return error_; }

 private:
  void flush();

  platform::FileSystem& fs_;
  std::string name_;
  std::unique_ptr<platform::File> file_;
  std::string buffer_;
  uint64_t written_ = 0;
  int lines_ = 0;
  bool ok_ = false;
  platform::FileError error_;
};

// Writes "DATA_IN.TXT" as the sales-read request (12 bytes). False when it cannot be written;
// `why` (when given) then gets the system's reason.
bool write_sales_read_request(platform::FileSystem& fs, platform::FileError* why = nullptr);

// True when the upload file holds at least one line after its control line (longer than 15 bytes).
bool upload_file_worth_sending(platform::FileSystem& fs);

}  // namespace rd
