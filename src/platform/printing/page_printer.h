// The page printer: a document of pages on which text is drawn at positions in a chosen font,
// measured in device units. Backed by cairo into PDF; the PDF goes to a file when the printer
// name is a path ending in ".pdf", otherwise to the CUPS queue of that name.
//
// Device units: 120 per inch (so 12 units are one character at 10 characters per inch and a
// 1/6-inch line is 20 units). Coordinates start at the top left corner of the paper.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_error.h"

namespace rd::platform {

inline constexpr int kUnitsPerInch = 120;

struct FontSpec {
  std::string name = "Courier New";
  double points = 12;  // point size
  double cpi = 10;     // characters per inch (the width of every character); 0 = natural
  int weight = 0;      // 0 normal, 100..900 as on the console printer service (>= 600 bold)
  bool italic = false;
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

struct PageMetrics {
  int page_width = 0;   // paper width in device units (after orientation)
  int page_height = 0;  // paper height
  int top_margin = 0;   // unprintable band at the top
  int left_margin = 0;  // unprintable band at the left
  int char_height = 0;  // height of one character of the current font
};

class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // Starts the document (and its first page). False when it cannot be started.
  virtual bool start_document(std::string_view title) = 0;
  // Portrait or landscape for the pages started from now on.
  virtual void set_landscape(bool landscape) = 0;
  // Ends the current page and starts the next one. Pages left empty at the end of the document
  // are not delivered.
  virtual void new_page() = 0;
  virtual void set_font(const FontSpec& font) = 0;
  virtual const FontSpec& font() const = 0;
  // Draws CP852 text with the top of its character cells at (x, y); returns the width drawn.
  virtual int draw_text(int x, int y, std::string_view cp852_text) = 0;
  virtual PageMetrics metrics() const = 0;
  // Ends the document and delivers it (file written or job queued). False when that failed.
  virtual bool end_document() = 0;
  // Number of pages delivered or being drawn.
  virtual int pages() const = 0;
};

// True when `name` (trimmed) is a path ending in ".pdf" (any case).
bool is_pdf_printer_name(std::string_view name);

// A printer for `name`: a PDF file, or a CUPS queue that exists. Null when it cannot be created
// (no page printing built in, unknown queue, a PDF file that cannot be created: then `why`, when
// given, gets the system's reason, for example a folder that does not exist).
std::unique_ptr<PagePrinter> create_page_printer(std::string_view name, FileError* why = nullptr);

// The name of the system's default printer; empty when there is none.
std::string default_printer_name();

// The default printer exists, is enabled and accepts jobs.
bool default_printer_ready();

}  // namespace rd::platform
