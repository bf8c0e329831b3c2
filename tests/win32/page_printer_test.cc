// The GDI page printer where the system has no such printer (as under wine, which has none): an
// unknown name gives no printer instead of a document that goes nowhere, and the ready test
// agrees with the default printer's name.
#include "platform/printing/page_printer.h"

#include <gtest/gtest.h>

namespace rd::platform {
namespace {

TEST(GdiPagePrinter, UnknownPrinterGivesNoPrinterAndReadyNeedsADefault) {
  EXPECT_EQ(create_page_printer("  no such printer 5471  "), nullptr);
  EXPECT_EQ(create_page_printer(""), nullptr);
  if (default_printer_name().empty()) EXPECT_FALSE(default_printer_ready());
  EXPECT_TRUE(is_pdf_printer_name(" Raport.PDF "));
  EXPECT_FALSE(is_pdf_printer_name("LPT1"));
}

}  // namespace
}  // namespace rd::platform
