// The message pool: its layout after loading, the dialog templates that the
// generator builds, and the refusal of a stream whose output is too long.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/buffering.h"
#include "codec/inflate.h"
#include "platform/headless/headless_control.h"
#include "base/abort.h"
#include "startup/driver.h"
#include "startup/message_pool.h"
#include "support/zlib_oracle.h"

namespace {

// Inflates a raw deflate stream with zlib itself; the negative window bits mean no zlib header or
// trailer. The result is the reference that the pool's own decoder is compared against. The output
// buffer is fixed at 64 KiB and one Z_FINISH call must reach the stream's end, so a larger output
// fails the expectation instead of growing the buffer.
std::vector<unsigned char> RawInflate(const unsigned char* data, size_t size) {
  z_stream z;
  memset(&z, 0, sizeof z);
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<unsigned char> out(1 << 16);
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = size;
  z.next_out = out.data();
  z.avail_out = out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);  // the stored size is the stream's exact size
  // total_out is the count of bytes actually produced, so the unused tail of the 64 KiB buffer is
  // dropped.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Builds values byte by byte, so reads work at any alignment on any host byte order; Le32 joins
// two halves, e.g. bytes 78 56 34 12 give 0x12345678.
uint16_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | (uint32_t(Le16(p + 2)) << 16); }

// Reads a NUL-terminated UTF-16 string of 7-bit characters; moves p behind it.
std::string Utf16(const unsigned char*& p) {
  std::string text;
  // Each 16-bit unit is narrowed to one char, so only 7-bit text comes through unchanged; the loop
  // stops on the zero unit, and the next step steps over it.
  for (; Le16(p); p += 2) text += char(Le16(p));
  p += 2;
  return text;
}

// One dialog item as ParseTemplate reads it; cls is either the class name string or the name
// looked up from a class ordinal.
struct Control {
  uint32_t style;
  int x, y, cx, cy, id;
  std::string cls, text;
};

// The template header fields plus its font, followed by the items in template order.
struct Dialog {
  uint32_t style;
  int x, y, cx, cy;
  std::string title, face;
  int points;
  std::vector<Control> controls;
};

// Walks an in-memory DLGTEMPLATE as the dialog manager would, checking that
// every item begins on a DWORD boundary of the template.
Dialog ParseTemplate(const unsigned char* base) {
  // The header is 18 bytes: style, extended style, item count, then x, y, cx and cy. The menu,
  // class and title arrays follow it.
  Dialog d;
  d.style = Le32(base);
  EXPECT_EQ(Le32(base + 4), 0u);  // no extended style
  int count = Le16(base + 8);
  // The int16_t cast keeps negative dialog units negative instead of reading them as values up to
  // 65535.
  d.x = int16_t(Le16(base + 10));
  d.y = int16_t(Le16(base + 12));
  d.cx = int16_t(Le16(base + 14));
  d.cy = int16_t(Le16(base + 16));
  const unsigned char* p = base + 18;
  EXPECT_EQ(Le16(p), 0);      // no menu
  EXPECT_EQ(Le16(p + 2), 0);  // the standard dialog class
  p += 4;
  d.title = Utf16(p);
  // The point size and face name are read without looking at any style bit, so every template this
  // walks must carry a font.
  d.points = Le16(p);
  p += 2;
  d.face = Utf16(p);
  // Each item is padded to a multiple of 4 measured from base, so the check only matches the real
  // alignment when base itself is 4-byte aligned.
  for (int i = 0; i < count; ++i) {
    while ((p - base) % 4) ++p;
    Control c;
    // The fixed part of an item is 18 bytes: style, extended style, four coordinates and a 16-bit
    // id.
    c.style = Le32(p);
    EXPECT_EQ(Le32(p + 4), 0u);
    c.x = int16_t(Le16(p + 8));
    c.y = int16_t(Le16(p + 10));
    c.cx = int16_t(Le16(p + 12));
    c.cy = int16_t(Le16(p + 14));
    c.id = Le16(p + 16);
    p += 18;
    // A first unit of 0xFFFF means an ordinal class follows in the next unit; anything else starts
    // a class name string.
    if (Le16(p) == 0xFFFF) {
      static const char* names[] = {"BUTTON", "EDIT", "STATIC"};
      int ordinal = Le16(p + 2);
      EXPECT_TRUE(ordinal >= 0x80 && ordinal <= 0x82) << ordinal;
      // For example, 0x81 gives index 1, which is "EDIT". The modulo keeps the index inside the
      // table even after the range expectation above has failed.
      c.cls = names[(ordinal - 0x80) % 3];
      p += 4;
    } else {
      // A named class, such as the "meter" control of the main dialog.
      c.cls = Utf16(p);
    }
    c.text = Utf16(p);
    // The word after the text is the creation data size, which must be zero here.
    EXPECT_EQ(Le16(p), 0);  // no creation data
    p += 2;
    d.controls.push_back(c);
  }
  return d;
}

// The style both dialog templates must carry, as one combined bit set.
const uint32_t DIALOG_STYLE = 0x80000000 | 0x10000000 | 0x00C00000 | 0x00080000 | 0x80 | 0x40 | 0x4;
// The bits every control carries on top of its own style in the expected tables.
const uint32_t CHILD_VISIBLE = 0x40000000 | 0x10000000;

class MessagePoolTest : public ::testing::Test {
 protected:
  // Every test starts from a reset driver and headless platform, then hands the decoder a freshly
  // allocated window.
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    // The decoder's window, as start-up takes it before the pool is loaded.
    ResetInflateState(static_cast<unsigned char*>(GlobalAlloc(GPTR, WINDOW_ALLOC)));
  }
  void TearDown() override { ResetDriver(); }

  // Loads from `stream`; answers 1 when it came back through the abort point.
  int Load(const std::vector<unsigned char>& stream) {
    // SFX_SETJMP answers nonzero when an abort jumps back. It is armed inside Load, so the jump
    // lands in a frame that is still on the stack.
    if (SFX_SETJMP(BaseState.AbortPoint)) return 1;
    LoadMessagePoolFrom(stream.data(), stream.size());
    return 0;
  }
};

TEST_F(MessagePoolTest, HoldsTheTextsBackToBackAndTheTemplateBehindThem) {
  std::vector<unsigned char> stream(PoolStream, PoolStream + PoolStreamSize);
  ASSERT_EQ(Load(stream), 0);
  ASSERT_NE(BaseState.MessagePool, nullptr);

  // The first text begins at the very start of the pool block.
  EXPECT_EQ(PoolText(0), BaseState.MessagePool);
  // Each entry starts one byte past the previous text's terminator, up to and including the
  // template entry. So the texts are packed with no gaps.
  for (int n = 0; n < POOL_TEMPLATE_ENTRY; ++n) {
    EXPECT_EQ(PoolText(n + 1), PoolText(n) + strlen(PoolText(n)) + 1) << n;
  }
  EXPECT_STREQ(PoolText(0),
               "This is an incomplete self-extractor;\nplease re-create the file and try again.");
  // "This is an incomplete self-extractor;" is 37 characters long, so index 37 must hold a real LF
  // byte, not a backslash and an n.
  EXPECT_EQ(PoolText(0)[37], '\x0A');
  EXPECT_STREQ(PoolText(18), "\\TEMP");
  EXPECT_STREQ(PoolText(7), "NOAUTO");
  EXPECT_STREQ(PoolText(9), "AUTO");
  EXPECT_STREQ(PoolText(15), "Error changing to \"Unzip To\" folder");
  EXPECT_STREQ(PoolText(25), "When &done unzipping open: ");
  EXPECT_STREQ(PoolText(39),
               "Zip file is damaged, truncated, or has been changed since it was created.   "
               "If you downloaded this file, try downloading again.");
  // Only the first 34 bytes are pinned: the opening line and the blank line after it.
  EXPECT_EQ(strncmp(PoolText(27), "Kelvor not found on your system.\n\n", 34), 0);
  EXPECT_EQ(strncmp(PoolText(43), "This self-extracting Zip file was created by\n", 45), 0);
  EXPECT_STREQ(PoolText(43), PoolText(44));

  // The whole block: the decoder's output as zlib sees the stream, zeros up
  // to the guard bytes, and the driver's 1024-byte copy inside the data.
  std::vector<unsigned char> expected = RawInflate(PoolStream, PoolStreamSize);
  // The whole inflated output has to end before the guard bytes; otherwise the comparisons below
  // would run past them.
  ASSERT_LE(expected.size(), size_t(POOL_GUARD_OFFSET));
  EXPECT_EQ(memcmp(BaseState.MessagePool, expected.data(), expected.size()), 0);
  // Everything between the end of the decoded data and the guard offset must still be zero.
  for (size_t i = expected.size(); i < POOL_GUARD_OFFSET; ++i)
    ASSERT_EQ(BaseState.MessagePool[i], 0) << i;
  EXPECT_EQ((unsigned char)BaseState.MessagePool[POOL_GUARD_OFFSET], 0xDE);
  EXPECT_EQ((unsigned char)BaseState.MessagePool[POOL_GUARD_OFFSET + 1], 0xAD);
  // The dialog block read from the template entry lies wholly before the guard bytes.
  EXPECT_LE(PoolOffsets[POOL_TEMPLATE_ENTRY] + DIALOG_BLOCK_SIZE, uint32_t(POOL_GUARD_OFFSET));
  // A successful load shows no message box.
  EXPECT_EQ(HeadlessTranscriptCount(), 0);
}

TEST_F(MessagePoolTest, MainDialogTemplateFollowsTheControlTable) {
  std::vector<unsigned char> stream(PoolStream, PoolStream + PoolStreamSize);
  ASSERT_EQ(Load(stream), 0);
  // The driver runs the dialog from an aligned copy.
  std::vector<uint32_t> copy(DIALOG_BLOCK_SIZE / 4);
  // Copying into a uint32_t vector gives a 4-byte-aligned base, so ParseTemplate's alignment check
  // from base is also the real alignment.
  memcpy(copy.data(), PoolText(POOL_TEMPLATE_ENTRY), DIALOG_BLOCK_SIZE);
  Dialog d = ParseTemplate(reinterpret_cast<unsigned char*>(copy.data()));

  EXPECT_EQ(d.style, DIALOG_STYLE);
  EXPECT_EQ(d.x, 94);
  EXPECT_EQ(d.y, 23);
  EXPECT_EQ(d.cx, 230);
  EXPECT_EQ(d.cy, 114);
  EXPECT_EQ(d.title, "");
  EXPECT_EQ(d.points, 8);
  EXPECT_EQ(d.face, "MS Sans Serif");

  // The items in template order. The style column leaves out CHILD_VISIBLE, which the comparison
  // adds back.
  struct Expected {
    int id;
    const char* cls;
    uint32_t style;
    int x, y, cx, cy;
    const char* text;
  } table[] = {
      {101, "STATIC", 0x20000 | 0x80, 6, 6, 162, 24, ""},
      {105, "STATIC", 0x20000, 6, 32, 74, 8, "Unzip to &folder: "},
      {106, "EDIT", 0x800000 | 0x10000 | 0x80, 6, 40, 108, 12, ""},
      {115, "BUTTON", 0x10000, 118, 39, 50, 14, "&Browse..."},
      {102, "BUTTON", 0x10000 | 3, 6, 56, 161, 10, "&Overwrite files without prompting"},
      {111, "BUTTON", 0x10000 | 3, 6, 70, 166, 10, ""},
      {1, "BUTTON", 0x10000 | 1, 174, 6, 50, 14, "&Unzip"},
      {113, "BUTTON", 0x10000, 174, 24, 50, 14, "Run &Kelvor"},
      {2, "BUTTON", 0x10000, 174, 42, 50, 14, "&Close"},
      {112, "BUTTON", 0x10000, 174, 60, 50, 14, "&About"},
      {104, "BUTTON", 0x10000, 174, 78, 50, 14, "&Help"},
      {103, "STATIC", 0x20000 | 0x80, 17, 82, 153, 8, ""},
      {109, "STATIC", 0x20000 | 1 | 0x80, 0, 101, 230, 8, ""},
      {201, "meter", 0x800000, 6, 98, 218, 12, ""},
  };
  // The count must match exactly; items are then compared position by position.
  ASSERT_EQ(d.controls.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    const Expected& e = table[i];
    // After the id is checked, the id labels each failure message, which makes a failing item easy
    // to find.
    EXPECT_EQ(c.id, e.id) << i;
    EXPECT_EQ(c.cls, e.cls) << e.id;
    EXPECT_EQ(c.style, CHILD_VISIBLE | e.style) << e.id;
    EXPECT_EQ(c.x, e.x) << e.id;
    EXPECT_EQ(c.y, e.y) << e.id;
    EXPECT_EQ(c.cx, e.cx) << e.id;
    EXPECT_EQ(c.cy, e.cy) << e.id;
    EXPECT_EQ(c.text, e.text) << e.id;
  }
}

TEST(PasswordTemplate, FollowsTheControlTableAndFitsItsBlock) {
  // Here the password template is inflated by zlib directly, not through the pool. resize then
  // zero-fills up to the block size, so parsing past the output reads zeros.
  std::vector<unsigned char> data = RawInflate(PasswordTemplateStream, PasswordTemplateStreamSize);
  ASSERT_LE(data.size(), size_t(PASSWORD_TEMPLATE_BLOCK_SIZE));
  data.resize(PASSWORD_TEMPLATE_BLOCK_SIZE);
  Dialog d = ParseTemplate(data.data());
  EXPECT_EQ(d.style, DIALOG_STYLE);
  EXPECT_EQ(d.x, 71);
  EXPECT_EQ(d.y, 71);
  EXPECT_EQ(d.cx, 186);
  EXPECT_EQ(d.cy, 76);
  EXPECT_EQ(d.title, "Kelvor Self-Extractor - Password");
  EXPECT_EQ(d.face, "MS Sans Serif");
  ASSERT_EQ(d.controls.size(), 4u);
  EXPECT_EQ(d.controls[0].id, 401);
  EXPECT_EQ(d.controls[0].cls, "STATIC");
  EXPECT_EQ(d.controls[0].text,
            "This self-extracting Zip file is password protected.\n\nPlease type the &password:");
  EXPECT_EQ(d.controls[1].id, 402);
  EXPECT_EQ(d.controls[1].style, CHILD_VISIBLE | 0x800000 | 0x10000 | 0x20 | 0x80);
  EXPECT_EQ(d.controls[2].id, 1);
  EXPECT_EQ(d.controls[2].style, CHILD_VISIBLE | 0x10000 | 1);
  EXPECT_EQ(d.controls[2].text, "OK");
  EXPECT_EQ(d.controls[3].id, 2);
  EXPECT_EQ(d.controls[3].x, 101);
  EXPECT_EQ(d.controls[3].text, "Cancel");
}

TEST_F(MessagePoolTest, OutputUpTo5617BytesFitsAndLongerIsHeaderCorrupt) {
  // The live block count is taken before any load, so the final check covers the blocks both the
  // successful load and the refused loads took.
  int blocksBefore = HeadlessLiveBlocks();
  // The texts' terminators where the offsets table has them (else the pool
  // is damaged all the same), any other byte up to the guard bytes.
  std::vector<unsigned char> fits(POOL_GUARD_OFFSET, 'x');
  // PoolOffsets[entry] - 1 is the last byte of the text before that entry. For example, if entry 1
  // starts at 80, byte 79 becomes text 0's terminator.
  for (int entry = 1; entry <= POOL_TEMPLATE_ENTRY; entry++) fits[PoolOffsets[entry] - 1] = 0;
  // The output is exactly POOL_GUARD_OFFSET bytes long, the largest size the test expects to be
  // accepted.
  ASSERT_EQ(Load(RawDeflate(fits, 9)), 0);
  // The byte just before the guard offset holds decoded data, so the accepted output really
  // reaches that far.
  EXPECT_EQ(BaseState.MessagePool[POOL_GUARD_OFFSET - 1], 'x');
  // The pool is released, so the refusals below start without one.
  ReleaseMessagePool();

  // One byte over the limit, and far over it; both must be refused the same way.
  for (size_t size : {size_t(POOL_GUARD_OFFSET + 1), size_t(100000)}) {
    // Clearing the transcript makes each refusal's count exactly one box.
    HeadlessClearTranscript();
    std::vector<unsigned char> tooLong(size, 'y');
    EXPECT_EQ(Load(RawDeflate(tooLong, 9)), 1) << size;
    EXPECT_EQ(BaseState.AbortCode, ABORT_FAILED);
    // A refused load leaves no pool behind.
    EXPECT_EQ(BaseState.MessagePool, nullptr);
    ASSERT_EQ(HeadlessTranscriptCount(), 1);
    std::string line = HeadlessTranscriptLine(0);
    EXPECT_NE(line.find("text=\"Kelvor Self-Extractor header corrupt.  Possible cause:  bad "
                        "disk or file transfer error\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("icon=error"), std::string::npos) << line;
  }
  EXPECT_EQ(HeadlessLiveBlocks(), blocksBefore);  // the working block is released
}

}  // namespace
