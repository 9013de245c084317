// Replacing an existing file on whole runs of the program: the entry goes
// into a temporary file beside the old one, which takes the old file's place
// only once the entry is whole. On NT the old file goes only in that move;
// Windows 95 and 98, which have no MoveFileEx, delete it first.
#include "unit/ui_image.h"

#include <dirent.h>

#include <set>

using namespace ui_test;

namespace {

const DWORD kWindowsNt4 = 4;           // GetVersion: NT platform, major 4
const DWORD kWindows95 = 0xC0000004u;  // bit 31: Windows 95 and 98

class ReplaceRun : public ProgramRun {
 protected:
  std::string Content(const std::string& relative) {
    std::string text;
    FILE* f = fopen((root_ + "/" + relative).c_str(), "rb");
    if (!f) return "(missing)";
    int c;
    while ((c = fgetc(f)) != EOF) text.push_back((char)c);
    fclose(f);
    return text;
  }
  std::set<std::string> Listing(const std::string& relative) {
    std::set<std::string> names;
    DIR* folder = opendir((root_ + "/" + relative).c_str());
    if (!folder) return names;
    while (dirent* entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.insert(entry->d_name);
    }
    closedir(folder);
    return names;
  }
};

// Another program holds the old file open with delete sharing: on NT the
// move fails, and the run ends with the file's message, the old file kept
// whole (deleting it first would have left it only marked, gone once let go,
// and the new one not in its place) and the temporary file removed.
TEST_F(ReplaceRun, AHeldFileIsKeptOrReplacedAsTheSystemAllows) {
  struct Case {
    const char* name;
    DWORD version;
    bool held;
    const char* box;      // the one message box, or null for none
    const char* content;  // a.txt after the run, the holder gone
    std::set<std::string> files;
  } cases[] = {
      {"NT, held",
       kWindowsNt4,
       true,
       "text=\"Can't create output file: C:\\out\\a.txt\"",
       "old",
       {"a.txt"}},
      {"NT", kWindowsNt4, false, "unzipped successfully", "alpha\n", {"a.txt", "b.txt"}},
      {"Windows 95", kWindows95, false, "unzipped successfully", "alpha\n", {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    HeadlessSetVersion(c.version);
    mkdir((root_ + "/out").c_str(), 0755);
    FILE* f = fopen((root_ + "/out/a.txt").c_str(), "wb");
    fputs("old", f);
    fclose(f);
    if (c.held) { ASSERT_TRUE(HeadlessHoldFile("C:\\out\\a.txt")); }
    ImageRecipe recipe;
    recipe.folder = "C:\\out";
    recipe.flags = SFX_OVERWRITE;
    Run(recipe, {"press:unzip", "answer:OK", "press:close"});
    HeadlessHoldFile(nullptr);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    EXPECT_TRUE(Has(boxes[0], c.box)) << boxes[0];
    EXPECT_EQ(Content("out/a.txt"), c.content);
    EXPECT_EQ(Listing("out"), c.files);  // no temporary file left
  }
}

}  // namespace
