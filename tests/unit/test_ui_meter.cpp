// The progress meter on its own: range and position words, and what one
// paint draws (the two halves of the caption, their rectangles, colours and
// position, the font) for the cases at the edges.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "archive/extract_state.h"
#include "codec/inflate.h"
#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "ui/meter.h"

namespace {

// Size of the meter window in pixels; the expected rectangles and the caption's x of 108 (216 / 2)
// are worked from these.
const int W = 216, H = 18;

class Meter : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    // Static, so the buffer outlives SetUp and stays valid for the whole test; TearDown hands the
    // decoder nullptr before the driver is reset.
    static unsigned char window[WINDOW_ALLOC];
    ResetInflateState(window);  // the decoder's window, as the driver would take it
    LoadMessagePool();
    RegisterMeterClass(NULL);
    // The caption test expects only the part after the last backslash, "readme.txt", to be shown.
    NoteCurrentFile("C:\\out\\docs\\readme.txt");
    meter_ = HeadlessCreateWindow("meter", IDC_METER, W, H);
    ASSERT_NE(meter_, nullptr);
  }
  void TearDown() override {
    ResetInflateState(nullptr);
    ResetDriver();
  }

  // The text outputs of one repaint.
  std::vector<std::string> Paint() {
    // Clearing first leaves only this repaint's events; InvalidateRect without erasing plus
    // UpdateWindow makes the paint run now, and only the ExtTextOut lines are kept.
    HeadlessClearEvents();
    InvalidateRect(meter_, NULL, FALSE);
    UpdateWindow(meter_);
    std::vector<std::string> lines;
    for (int i = 0; i < HeadlessEventCount(); ++i)
      if (strncmp(HeadlessEventLine(i), "ExtTextOut", 10) == 0)
        lines.push_back(HeadlessEventLine(i));
    return lines;
  }
  // The spaces on both sides keep a right edge of 10 from matching inside 108; Rect(0, 108) gives
  // " rect=0,0,108,18 ".
  static std::string Rect(int left, int right) {
    return " rect=" + std::to_string(left) + ",0," + std::to_string(right) + "," +
           std::to_string(H) + " ";
  }

  HWND meter_ = nullptr;
};

TEST_F(Meter, BarFollowsPositionWithinRange) {
  // The filled edge is W * pos / range in integers: 37 of 100 gives 7992 / 100 = 79, a fresh meter
  // gives 108, and 20 of 10 gives 432, past the width.
  struct Case {
    const char* name;
    WPARAM range, pos;  // sent as they are; none when range is ~0
    int filled;         // right edge of the filled part
  } cases[] = {
      {"fresh meter: half", ~(WPARAM)0, 0, W / 2},
      {"37 of 100", 100, 37, W * 37 / 100},
      {"range 0 paints an empty bar", 0, 50, 0},
      {"position above range: full bar", 10, 20, W * 2},
      {"16-bit words: 65536 stores 0", 100, 65536, 0},
      {"full", 100, 100, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.range != ~(WPARAM)0) {
      SendMessageA(meter_, MM_SETRANGE, c.range, 0);
      SendMessageA(meter_, MM_SETPOS, c.pos, 0);
      // Both words read back as their low 16 bits, so a position of 65536 stores 0 and the bar is
      // empty.
      EXPECT_EQ(SendMessageA(meter_, MM_GETRANGE, 0, 0), (LRESULT)(c.range & 0xFFFF));
      EXPECT_EQ(SendMessageA(meter_, MM_GETPOS, 0, 0), (LRESULT)(c.pos & 0xFFFF));
    }
    std::vector<std::string> lines = Paint();
    // Each paint draws the caption twice, first for the filled part and then for the rest, so even
    // a case with nothing filled gives two lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(Rect(0, c.filled)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(Rect(c.filled, W)), std::string::npos) << lines[1];
  }
}

TEST_F(Meter, CaptionCentredInInvertedColoursOverTheFilledPart) {
  std::vector<std::string> lines = Paint();
  ASSERT_EQ(lines.size(), 2u);
  // The made font asks for 8 pixels, measured as 10: y = (18 - 10) / 4.
  const std::string common = " x=108 y=2 options=6";
  const std::string text = " text=\"Unzipping readme.txt\"";
  EXPECT_NE(lines[0].find(common), std::string::npos) << lines[0];
  // The halves swap foreground and background colours, so the caption reads in both parts.
  EXPECT_NE(lines[0].find(text + " fg=ffffff bg=800000 align=6"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(common), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(text + " fg=800000 bg=ffffff align=6"), std::string::npos) << lines[1];
  // Only the exact CreateFont line counts; a font with another height, charset or face fails the
  // test.
  bool fontMade = false;
  for (int i = 0; i < HeadlessEventCount(); ++i)
    fontMade |= strcmp(HeadlessEventLine(i),
                       "CreateFont height=-8 charset=128 face=\"MS Sans Serif\"") == 0;
  EXPECT_TRUE(fontMade);
  EXPECT_EQ(HeadlessLiveGdiObjects(), 0);  // font and display context deleted again
}

TEST_F(Meter, LongCaptionIsCutTo99Characters) {
  NoteCurrentFile(("C:\\out\\" + std::string(150, 'n')).c_str());
  std::vector<std::string> lines = Paint();
  ASSERT_EQ(lines.size(), 2u);
  // "Unzipping " takes 10 of the 99 characters, which leaves 89 of the 150 n's.
  std::string want = " text=\"Unzipping " + std::string(99 - 10, 'n') + "\" ";
  EXPECT_NE(lines[0].find(want), std::string::npos) << lines[0];
}

TEST_F(Meter, FailuresOfTheFontOrTheMeasurementStillPaintTheRest) {
  // With no font the paint still gives both halves and leaves no GDI object behind.
  HeadlessFailFonts(1);
  EXPECT_EQ(Paint().size(), 2u);
  EXPECT_EQ(HeadlessLiveGdiObjects(), 0);
  HeadlessFailFonts(0);
  // The font failure is cleared first so each failure is seen alone; when the text cannot be
  // measured only the remaining part is drawn, which on a fresh meter starts at 108.
  HeadlessFailTextExtent(1);
  std::vector<std::string> lines = Paint();
  ASSERT_EQ(lines.size(), 1u);  // only the remaining part
  EXPECT_NE(lines[0].find(Rect(W / 2, W)), std::string::npos) << lines[0];
}

TEST_F(Meter, SettingRepaintsAtOnceButNotWhileHidden) {
  HeadlessClearEvents();
  // MM_SETPOS paints at once, without UpdateWindow: two ExtTextOut lines follow straight from the
  // message.
  SendMessageA(meter_, MM_SETPOS, 10, 0);
  int painted = 0;
  for (int i = 0; i < HeadlessEventCount(); ++i)
    painted += strncmp(HeadlessEventLine(i), "ExtTextOut", 10) == 0;
  EXPECT_EQ(painted, 2);
  ShowWindow(meter_, SW_HIDE);
  HeadlessClearEvents();
  // While hidden the same message records no event at all, neither a paint nor anything else.
  SendMessageA(meter_, MM_SETPOS, 20, 0);
  EXPECT_EQ(HeadlessEventCount(), 0);
  // The meter reports itself to dialog keyboard handling as a static control.
  EXPECT_EQ(SendMessageA(meter_, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

}  // namespace
