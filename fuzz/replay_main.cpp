// Replays saved fuzz inputs through the fuzz target without libFuzzer: every
// file named on the command line, or every file of a folder named there.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_target.h"

static int ReplayFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
  fclose(f);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  int failures = 0;
  int count = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "no such file: %s\n", argv[i]);
      return 1;
    }
    if (S_ISDIR(st.st_mode)) {
      DIR* dir = opendir(argv[i]);
      while (struct dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        failures += ReplayFile(std::string(argv[i]) + "/" + e->d_name);
        count++;
      }
      closedir(dir);
    } else {
      failures += ReplayFile(argv[i]);
      count++;
    }
  }
  printf("replayed %d inputs\n", count);
  return failures || count == 0 ? 1 : 0;
}
