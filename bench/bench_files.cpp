// Input gathering shared by the benchmarks.
#include "bench_files.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

// Reads in 64 KiB pieces until fread returns zero, appending each piece after whatever `out`
// already holds.
bool ReadWhole(const std::string& path, std::vector<unsigned char>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + got);
  fclose(f);
  return true;
}

void ListFiles(const std::string& folder, std::vector<std::string>* files) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* e = readdir(dir)) {
    // Skips "." and ".." along with every hidden file and directory.
    if (e->d_name[0] == '.') continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st;
    // lstat does not follow symbolic links, so a link counts as neither directory nor regular file
    // and is skipped, which also keeps the recursion out of link cycles.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      ListFiles(path, files);
    else if (S_ISREG(st.st_mode))
      files->push_back(path);
  }
  closedir(dir);
}
