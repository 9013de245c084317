// Small self-extractor images for the dialog tests: the loader's view of a
// stub (DOS and PE headers, the filled header), the header strings and a ZIP
// archive of stored entries; and a fixture that runs the whole program on
// such an image with a scripted user.
#ifndef SFX_TESTS_UNIT_UI_IMAGE_H
#define SFX_TESTS_UNIT_UI_IMAGE_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/buffering.h"
#include "archive/extract_state.h"
#include "platform/headless/dialogs_control.h"
#include "platform/headless/headless_control.h"
#include "startup/driver.h"
#include "startup/header_search.h"
#include "startup/sfx_header.h"
#include "ui/password.h"

namespace ui_test {

enum : uint32_t { PE_OFFSET = 64, HEADER_POS = 512, STRINGS_POS = 1024, ENTRY_RVA = 0x1234 };

struct Entry {
  Entry(const std::string& entryName = "", const std::string& content = "")
      : name(entryName), data(content) {}
  std::string name;
  std::string data;
  // Another method than stored: its flags and the packed data.
  uint16_t method = 0, flags = 0;
  std::string packed;
  const std::string& Stored() const { return method ? packed : data; }
};

struct ImageRecipe {
  uint32_t flags = 0;
  std::string folder;  // header string 1: the default folder
  std::string title;   // header string 4: the custom title
  std::vector<Entry> entries = {{"a.txt", "alpha\n"}, {"b.txt", "bravo\n"}};
  int64_t totalSize = -1;  // -1: the sum of the entries' sizes
};

inline void Put16(std::string& b, uint16_t v) {
  b.push_back((char)(v & 0xFF));
  b.push_back((char)(v >> 8));
}
inline void Put32(std::string& b, uint32_t v) {
  Put16(b, (uint16_t)(v & 0xFFFF));
  Put16(b, (uint16_t)(v >> 16));
}
inline void Patch32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

// A ZIP archive of stored entries; *endRecord receives the end record's
// offset inside it.
inline std::string MakeZip(const std::vector<Entry>& entries, uint32_t* endRecord) {
  std::string zip, central;
  for (const Entry& e : entries) {
    uint32_t crc = crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
    uint32_t offset = (uint32_t)zip.size();
    zip += "PK\x03\x04";
    // clang-format off
    Put16(zip, 10); Put16(zip, e.flags); Put16(zip, e.method);
    Put16(zip, 0x6000); Put16(zip, 0x5A21);  // 2025-01-01 12:00
    Put32(zip, crc); Put32(zip, (uint32_t)e.Stored().size()); Put32(zip, (uint32_t)e.data.size());
    Put16(zip, (uint16_t)e.name.size()); Put16(zip, 0);
    // clang-format on
    zip += e.name + e.Stored();
    central += "PK\x01\x02";
    // clang-format off
    Put16(central, 20); Put16(central, 10); Put16(central, e.flags); Put16(central, e.method);
    Put16(central, 0x6000); Put16(central, 0x5A21);
    Put32(central, crc); Put32(central, (uint32_t)e.Stored().size()); Put32(central, (uint32_t)e.data.size());
    Put16(central, (uint16_t)e.name.size()); Put16(central, 0); Put16(central, 0);
    Put16(central, 0); Put16(central, 0); Put32(central, 0); Put32(central, offset);
    // clang-format on
    central += e.name;
  }
  uint32_t centralOffset = (uint32_t)zip.size();
  zip += central;
  *endRecord = (uint32_t)zip.size();
  zip += "PK\x05\x06";
  // clang-format off
  Put16(zip, 0); Put16(zip, 0);
  Put16(zip, (uint16_t)entries.size()); Put16(zip, (uint16_t)entries.size());
  Put32(zip, (uint32_t)central.size()); Put32(zip, centralOffset); Put16(zip, 0);
  // clang-format on
  return zip;
}

inline std::vector<unsigned char> MakeImage(const ImageRecipe& s) {
  std::string strings = s.folder + '\0' + '\0' + '\0' + s.title + '\0' + '\0';
  uint32_t archive = STRINGS_POS + (uint32_t)strings.size();
  uint32_t endRecord;
  std::string zip = MakeZip(s.entries, &endRecord);
  uint32_t total = (uint32_t)s.totalSize;
  if (s.totalSize < 0)
    for (const Entry& e : s.entries) total += (uint32_t)e.data.size();
  std::vector<unsigned char> b(archive + zip.size(), 0);
  b[0] = 'M';
  b[1] = 'Z';
  Patch32(b, 60, PE_OFFSET);
  memcpy(&b[PE_OFFSET], "PE\0\0", 4);
  Patch32(b, PE_OFFSET + 40, ENTRY_RVA);
  const unsigned char magic[SFX_MAGIC_SIZE] = SFX_MAGIC_INITIALIZER;
  memcpy(&b[HEADER_POS], magic, 8);
  Patch32(b, HEADER_POS + SFXH_ARCHIVE_OFFSET, archive);
  Patch32(b, HEADER_POS + SFXH_STRINGS_OFFSET, STRINGS_POS);
  Patch32(b, HEADER_POS + SFXH_END_RECORD_OFFSET, archive + endRecord);
  Patch32(b, HEADER_POS + SFXH_TOTAL_SIZE, total);
  Patch32(b, HEADER_POS + SFXH_FLAGS, s.flags);
  b[HEADER_POS + SFXH_COMPLETE_MARK] = 1;
  Patch32(b, HEADER_POS + SFXH_ENTRY_POINT_RVA, ENTRY_RVA);
  memcpy(&b[STRINGS_POS], strings.data(), strings.size());
  memcpy(&b[archive], zip.data(), zip.size());
  Patch32(b, HEADER_POS + SFXH_STUB_CRC, crc32(0, &b[0], archive));
  return b;
}

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline uint32_t OutputBytes() { return ExtractState.BytesDone; }

// Runs the whole program on an image in a fresh temporary folder; the
// folder also serves as drive C: for destinations and the Windows folder.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriver();
    HeadlessReset();
    ResetExtractState();
    char folder[] = "/tmp/sfx-ui-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    mkdir((root_ + "/prog").c_str(), 0755);
    mkdir((root_ + "/WINDOWS").c_str(), 0755);
    HeadlessMapDrive('C', root_.c_str(), 3);
    HeadlessSetWindowsDirectory("C:\\WINDOWS");
    HeadlessSetEnv("TMP", nullptr);
    HeadlessSetEnv("TEMP", nullptr);
  }
  void TearDown() override {
    ReleasePassword();  // the block lives until the next confirmation
    ResetDriver();
    std::string command = "rm -rf '" + root_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

  // Queues the steps (dialog steps and "answer:WORD" for message boxes),
  // writes the image under prog/ and runs the program.
  int Run(const ImageRecipe& recipe, const std::vector<std::string>& steps,
          const std::string& name = "sfx.exe", const char* argTail = "") {
    for (const std::string& step : steps) {
      if (step.compare(0, 7, "answer:") == 0)
        EXPECT_TRUE(HeadlessQueueAnswer(step.c_str() + 7)) << step;
      else
        EXPECT_TRUE(HeadlessQueueDialogStep(step.c_str())) << step;
    }
    std::vector<unsigned char> image = MakeImage(recipe);
    imagePath_ = root_ + "/prog/" + name;
    FILE* f = fopen(imagePath_.c_str(), "wb");
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    memcpy(SfxHeader, &image[HEADER_POS], SFX_HEADER_SIZE);
    HeadlessSetImagePath(imagePath_.c_str());
    HeadlessSetProgressProbe(OutputBytes);
    tail_ = argTail;
    return SfxMain(GetModuleHandleA(0), &tail_[0]);
  }

  std::string Transcript() {
    std::string all;
    for (int i = 0; i < HeadlessTranscriptCount(); ++i)
      all += std::string(HeadlessTranscriptLine(i)) + "\n";
    return all;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (int i = 0; i < HeadlessTranscriptCount(); ++i)
      if (strncmp(HeadlessTranscriptLine(i), "box ", 4) == 0)
        boxes.push_back(HeadlessTranscriptLine(i));
    return boxes;
  }
  std::string Item(int id) {
    const char* text = HeadlessDialogItemText(id);
    return text ? text : "(none)";
  }
  bool Exists(const std::string& relative) {
    struct stat st;
    return stat((root_ + "/" + relative).c_str(), &st) == 0;
  }

  std::string root_, imagePath_, tail_;
};

}  // namespace ui_test

#endif
