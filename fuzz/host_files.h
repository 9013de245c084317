// Host files of the fuzz targets that run whole extraction runs on the
// headless platform: reading what a run left, and clearing a folder between
// runs without following links.
#ifndef SFX_FUZZ_HOST_FILES_H
#define SFX_FUZZ_HOST_FILES_H

#include <ftw.h>
#include <stdio.h>

#include <string>

// The whole file at `path` into `text`; false when it cannot be opened.
inline bool ReadHostFile(const std::string& path, std::string& text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  text.clear();
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  fclose(f);
  return true;
}

// The whole file at `path`, or nothing when it cannot be opened.
inline std::string ReadHostFile(const std::string& path) {
  std::string text;
  ReadHostFile(path, text);
  return text;
}

inline int RemoveHostEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Removes the tree at `path`, links as links.
inline void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveHostEntry, 16, FTW_DEPTH | FTW_PHYS);
}

#endif
