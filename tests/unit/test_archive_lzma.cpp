// LZMA entries on whole runs of the program: the dictionary is taken for
// the entry and given back after it, also when the user aborts in the
// middle; a dictionary that cannot be had ends the run with "not enough
// memory" and leaves nothing held.
#include <lzma.h>

#include "unit/ui_image.h"

using namespace ui_test;

namespace {

const uint32_t kDictionary = 1 << 16;

std::string Text() {
  std::string text;
  for (int i = 0; text.size() < 300000; i++) text += "line " + std::to_string(i % 977) + " of it\n";
  return text;
}

// The entry's data: the 9-byte header, then liblzma's LZMA1 stream, which
// ends with the end marker (flag bit 1).
Entry LzmaEntry(const std::string& name, const std::string& text) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = kDictionary;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string packed(text.size() + 1024, '\0');
  size_t at = 9;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, (const uint8_t*)text.data(), text.size(),
                                   (uint8_t*)&packed[0], &at, packed.size()),
            LZMA_OK);
  packed.resize(at);
  const unsigned char header[9] = {9, 20, 5, 0, 0x5D, 0, 0, 1, 0};  // lc 3, lp 0, pb 2; 64 KiB
  memcpy(&packed[0], header, sizeof header);
  Entry e{name, text};
  e.method = 14;
  e.flags = 2;
  e.packed = packed;
  return e;
}

class LzmaRun : public ProgramRun {};

TEST_F(LzmaRun, TheDictionaryIsHeldOnlyWhileItsEntryIsUnpacked) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    size_t failSize;  // an allocation of this size fails; 0 for none
    const char* box;  // a text of the one message box
    size_t written;   // bytes of big.txt after the run
  } cases[] = {
      {"whole", {"press:unzip", "answer:OK", "press:close"}, 0, "2 file(s) unzipped", 300000},
      {"aborted",
       {"press:unzip", "click:dialog@100000", "answer:Yes"},
       0,
       "Abort unzip operation?",
       100352},
      {"no memory for the dictionary",
       {"press:unzip", "answer:OK", "press:close"},
       kDictionary,
       "text=\"not enough memory\"",
       0},
  };
  std::string text = Text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int held = HeadlessLiveBlocks();
    if (c.failSize) HeadlessFailAllocationSize(c.failSize);
    ImageRecipe recipe;
    recipe.folder = "C:\\out";
    recipe.entries = {LzmaEntry("big.txt", text), {"b.txt", "bravo\n"}};
    Run(recipe, c.steps);
    HeadlessFailAllocationSize(0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
    struct stat st;
    ASSERT_EQ(stat((root_ + "/out/big.txt").c_str(), &st), 0);
    EXPECT_EQ((size_t)st.st_size, c.written);
    EXPECT_EQ(HeadlessLiveBlocks(), held);
  }
}

}  // namespace
