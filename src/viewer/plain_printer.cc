// The plain printer routine: the file's lines streamed to the printer device as they stand; a
// line wider than the paper's 80 columns continues on the next printed line, indented.
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/file_error.h"
#include "platform/printing/plain_device.h"
#include "platform/term_errors.h"
#include "viewer/escape_printer.h"
#include "viewer/line_fold.h"
#include "viewer/print_source.h"

namespace rd {

namespace {

constexpr size_t kBlock = 30000;

// A run-time error of the printer device `name`, with the system's reason `why`.
platform::RuntimeError device_error(int code, const char* description, const std::string& name,
                                    const platform::FileError& why, bool can_retry) {
  platform::RuntimeError error;
  error.subsystem = platform::kTermSubsystem;
  error.code = code;
  error.description = description;
  error.operation = name;
  error.cause = platform::file_error_text(why);
  error.can_retry = can_retry;
  error.can_default = true;
  return error;
}

std::string device_name(const PrinterChoice& printer) {
  return printer.printer_device.empty() ? "LPT1" : printer.printer_device;
}

std::unique_ptr<platform::PlainDevice> open_device(tables::TableEnv& env,
                                                   const PrinterChoice& printer) {
  const std::string name = device_name(printer);
  for (;;) {
    platform::FileError why;
    auto device = platform::open_plain_device(name, &why);
    if (device) return device;
    if (env.raise(device_error(platform::term_error::kDeviceCreateFailed, "Create error", name, why,
                               true)) != platform::ErrorAction::Retry) {
      return nullptr;
    }
  }
}

}  // namespace

void PRNTYPEFILE_X(Context& ctx, const PrinterChoice& printer, std::string_view file, int margin,
                   int64_t first, int64_t last) {
  Routine routine(ctx, "PRNTYPEFILE_X");
  auto source = open_print_source(ctx.fs, ctx.table_env, file);
  if (!source) return;
  auto device = open_device(ctx.table_env, printer);
  if (!device) return;
  // The first write that fails ends the print, said with its reason (a full disk, a port gone).
  bool written = device->write("\r\n");
  const std::string blanks(static_cast<size_t>(margin > 0 ? margin : 0), ' ');

  int64_t line = 1;
  std::string text;       // the line being collected (only from line `first` on)
  bool after_cr = false;  // the line has ended with CR; a following LF still belongs to it
  bool done = line >= last || !written;
  const size_t width =
      kPlainPrinterColumns > blanks.size() ? kPlainPrinterColumns - blanks.size() : 1;
  // The line collected, cut to the paper's width; the last printed line keeps the line's end.
  auto send_line = [&]() {
    size_t body = text.size();
    while (body > 0 && (text[body - 1] == '\r' || text[body - 1] == '\n')) --body;
    const std::vector<std::string> pieces =
        fold_line(std::string_view(text).substr(0, body), width);
    std::string out;
    for (size_t k = 0; k < pieces.size(); ++k) {
      out += blanks + pieces[k];
      out += k + 1 < pieces.size() ? std::string("\r\n") : text.substr(body);
    }
    return device->write(out);
  };
  auto finish_line = [&]() {
    if (line >= first && written) written = send_line();
    text.clear();
    ++line;
    after_cr = false;
    if (line >= last || !written) done = true;
  };

  std::string buf(kBlock, '\0');
  uint64_t offset = 0;
  while (!done) {
    int64_t got = source->read_at(offset, buf.data(), kBlock);
    if (got <= 0) break;
    offset += static_cast<uint64_t>(got);
    for (int64_t k = 0; k < got && !done; ++k) {
      const char c = buf[static_cast<size_t>(k)];
      if (after_cr) {
        if (c == '\n') {
          if (line >= first) text.push_back(c);
          finish_line();
          continue;
        }
        finish_line();
        if (done) break;
      }
      if (line >= first) text.push_back(c);
      if (c == '\r') after_cr = true;
    }
  }
  if (!done && after_cr) finish_line();
  // Text after the last line end is not printed.
  if (!device->close()) written = false;
  if (!written) {
    ctx.table_env.raise(device_error(platform::term_error::kDeviceWriteFailed, "Write error",
                                     device_name(printer), device->last_error(), false));
  }
}

}  // namespace rd
