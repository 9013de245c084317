// Input gathering shared by the benchmarks: files the machine already has.
#ifndef SFX_BENCH_BENCH_FILES_H
#define SFX_BENCH_BENCH_FILES_H

#include <string>
#include <vector>

// Appends the whole file at `path` to `out`; false when it cannot be opened.
bool ReadWhole(const std::string& path, std::vector<unsigned char>* out);

// Appends every regular file under `folder` (dot files left out), depth first.
void ListFiles(const std::string& folder, std::vector<std::string>* files);

#endif
