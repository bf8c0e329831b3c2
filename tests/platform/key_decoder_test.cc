// The terminal input decoder as a table of input bytes and the key codes they give.
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace rd::platform {
namespace {

using namespace key;

TEST(KeyDecoder, Table) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      // cursor and page keys, xterm and SS3 forms
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kHome, kEnd, kHome, kEnd}},
      {"\x1b[5~\x1b[6~", {kPgUp, kPgDn}},
      {"\x1b[5;5~\x1b[6;5~", {kCtrlPgUp, kCtrlPgDn}},
      {"\x1b[1;5A\x1b[1;2D", {kUp, kLeft}},  // modifiers on arrows are not separate keys
      {"\x1b[2~\x1b[3~", {kIns, kDel}},
      // function keys: xterm, vt, linux console
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {kF1, kF2, kF3, kF4}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {kF1, kF2, kF3, kF4, kF5}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {kF6, kF7, kF8, kF9, kF10}},
      {"\x1b[[A\x1b[[E", {kF1, kF5}},
      {"\x1b[15;3~", {kAltF5}},
      {"\x1b\x1b[15~", {kAltF5}},  // Alt sent as an extra ESC
      // Alt+letter, either case
      {"\x1bp\x1bP\x1bk\x1bK\x1bw\x1b"
       "e",
       {kAltP, kAltP, kAltK, kAltK, kAltW, kAltE}},
      {"\x1bq\x1bm\x1bz\x1b"
       "a\x1bl",
       {kAltQ, kAltM, kAltZ, kAltA, kAltL}},
      {"\x1bo", {kAltO}},  // ESC O with nothing after it
      // a lone Esc; two Escs; Esc before a non-letter
      {"\x1b", {kEsc}},
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1b"
       "1",
       {kEsc, '1'}},
      {"\x1b\r", {kEsc, kEnter}},
      // single-byte keys
      {"\x7f\x08\t\r\n", {kBackspace, kBackspace, kTab, kEnter, kEnter}},
      {"aZ 9.", {'a', 'Z', ' ', '9', '.'}},
      // UTF-8 Polish letters into CP852; characters without a CP852 form dropped
      {"\xc4\x85\xc5\x81\xc3\xb3\xc5\xbc", {0xA5, 0x9D, 0xA2, 0xBE}},
      {"a\xe2\x82\xac"
       "b",
       {'a', 'b'}},      // euro sign: not in CP852
      {"\xc4x", {'x'}},  // cut-off character
      {"\x85z", {'z'}},  // stray continuation byte
      // unknown and broken sequences are dropped whole
      {"\x1b[99~x", {'x'}},
      {"\x1b[200~y", {'y'}},
      {"\x1b[12345678901234567890~q", {'q'}},
      {"\x1b[", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_keys(c.bytes), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, EscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<int> out;
  d.feed(0x1b, out);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(out.empty());
  d.feed('[', out);
  d.feed('6', out);
  EXPECT_TRUE(out.empty());
  d.feed('~', out);
  EXPECT_EQ(out, std::vector<int>{kPgDn});
  EXPECT_FALSE(d.pending());
  d.feed(0x1b, out);
  d.timeout(out);
  EXPECT_EQ(out, (std::vector<int>{kPgDn, kEsc}));
}

TEST(KeyDecoder, AltLetterCodesFollowTheKeyboardRows) {
  EXPECT_EQ(alt_key_for_letter('q'), 272);
  EXPECT_EQ(alt_key_for_letter('P'), 281);
  EXPECT_EQ(alt_key_for_letter('k'), 293);
  EXPECT_EQ(alt_key_for_letter('N'), 305);
  EXPECT_EQ(alt_key_for_letter('1'), 0);
}

}  // namespace
}  // namespace rd::platform
