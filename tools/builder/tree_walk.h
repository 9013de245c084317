// The walk over the files and folders given to the builder: which of them
// become entries, under which names, with which times. Only what is needed
// to write an entry is kept; the files' contents are read later, one at a
// time, as each entry is written.
#ifndef KELVOR_BUILDER_TREE_WALK_H
#define KELVOR_BUILDER_TREE_WALK_H

#include <ctime>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <string>
#include <vector>

#include "zip_archive.h"

struct TreeItem {
  std::string name;  // the entry's name in the archive ('/' behind a folder)
  std::string host;  // the path it is read from
  bool folder = false;
  time_t mtime = 0;   // clamped to WalkOptions::latestTime
  uint64_t size = 0;  // a file's size when it was walked
};

struct WalkOptions {
  std::vector<std::string> excludes;  // GLOBs: without '/' a name anywhere, else a relative path
  bool followSymlinks = true;         // follow links that resolve, or skip every link
  bool clampTimes = false;            // no time later than latestTime (SOURCE_DATE_EPOCH)
  time_t latestTime = 0;
  std::function<void(const std::string&)> warn;  // what is skipped, and why
  // Files that are not packed wherever they lie in the tree (device, inode):
  // the builder's own output.
  std::vector<std::pair<dev_t, ino_t>> leaveOut;
};

// The entries for the given files and folders: a folder contributes its
// contents (names relative to it), a file its own name. Sorted, so the same
// tree always gives the same archive. Links, FIFOs, devices and sockets that
// cannot be packed are skipped with a warning, the files of `leaveOut`
// silently; two names that Windows would take for one are refused.
std::vector<TreeItem> WalkTree(const std::vector<std::string>& inputs, const WalkOptions& options);

// Whether `relative` (a path below an input, '/' separated) matches one of
// the GLOBs: a GLOB without '/' is matched against each name of the path, a
// GLOB with '/' against the whole path.
bool IsExcluded(const std::string& relative, const std::vector<std::string>& excludes);

// The entry of an item, without its data: name, times and attributes, as an
// NTFS host makes it.
ZipEntry EntryForItem(const TreeItem& item);

// DOS date and time of `when` in the local time of the TZ in effect, held
// to the range DOS dates can hold.
void DosDateTime(time_t when, uint16_t& date, uint16_t& time);

#endif
