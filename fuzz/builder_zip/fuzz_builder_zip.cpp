// Fuzz target: the builder's reader of existing archives (--from-zip) on
// arbitrary input. Any input either gives entries or a BuildError; nothing
// is read outside the input. What it accepts is written out again and must
// read back as the same entries.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "zip_archive.h"
#include "fuzz_target.h"

static void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "mismatch: %s\n", what);
    abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the input's end shows.
  Bytes zip(data, data + size);
  std::vector<ZipEntry> entries;
  try {
    entries = EntriesFromZip(zip, "input");
  } catch (const BuildError&) { return 0; }
  ZipArchive written;
  try {
    written = WriteArchive(entries, 0);
  } catch (const BuildError&) { return 0; }
  std::vector<ZipEntry> again;
  try {
    again = EntriesFromZip(written.bytes, "rewritten");
  } catch (const BuildError& e) {
    fprintf(stderr, "%s\n", e.what());
    Check(false, "a rewritten archive does not read back");
  }
  Check(again.size() == entries.size(), "entry count after rewriting");
  for (size_t i = 0; i < entries.size(); i++) {
    // Names of Unix archivers are read as UTF-8 when they look like it, so
    // a rewritten 1252 name may be read differently; others stay as they are.
    if ((entries[i].versionMadeBy >> 8) != 3)
      Check(again[i].name == entries[i].name, "name after rewriting");
    Check(again[i].data == entries[i].data, "data after rewriting");
    Check(again[i].crc == entries[i].crc && again[i].method == entries[i].method &&
              again[i].flags == entries[i].flags &&
              again[i].uncompressedSize == entries[i].uncompressedSize,
          "fields after rewriting");
  }
  return 0;
}
