// Walking the input tree: the entries' names, the checks of the names, the
// links, the exclusions, and the times.
#include "tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "cp1252.h"

namespace fs = std::filesystem;

namespace {

// Entries are marked as made on an NTFS host: names in the ANSI code page,
// MS-DOS attribute bits in the external attributes.
const uint16_t MADE_BY = (11 << 8) | 20;
const uint32_t DOS_ATTR_ARCHIVE = 0x20;
const uint32_t DOS_ATTR_FOLDER = 0x10;

// One walker serves every input of WalkTree, so `seen` catches clashing names across inputs too,
// and `items` keeps the order in which they were met.
struct Walker {
  const WalkOptions& options;
  std::vector<TreeItem> items;
  std::map<std::string, std::string> seen;        // WindowsNameKey -> host path
  // Holds only the folders on the current path from an input down (AddFolder erases each on
  // leaving), so a link to a sibling folder is walked again under its own name; only a link back
  // to an ancestor is refused.
  std::set<std::pair<dev_t, ino_t>> openFolders;  // the folders being walked, against link loops

  explicit Walker(const WalkOptions& o) : options(o) {}

  // The files the builder writes (the output and its .part) when they lie
  // inside the tree: never packed into themselves.
  bool IsLeftOut(const struct stat& st) const {
    return std::find(options.leaveOut.begin(), options.leaveOut.end(),
                     std::make_pair(st.st_dev, st.st_ino)) != options.leaveOut.end();
  }

  void Warn(const std::string& text) {
    if (options.warn) options.warn(text);
  }

  void Add(const std::string& name, const fs::path& host, const struct stat& st, bool folder) {
    // The UTF-8 flag is chosen here as EntryForItem chooses it, so the name is checked as it will
    // be written.
    CheckEntryName(name, IsPlainAscii(name) ? 0 : ZIP_FLAG_UTF8, host.string());
    // Windows compares names without regard to case, and drops the dots
    // and blanks at the end of each.
    auto [it, fresh] = seen.emplace(WindowsNameKey(name), host.string());
    // The later of two clashing paths throws, and the message names both host paths.
    if (!fresh)
      throw BuildError(host.string() + " and " + it->second +
                       " would have the same name in the archive (Windows ignores case and drops "
                       "trailing dots and blanks)");
    TreeItem item;
    item.name = name;
    item.host = host.string();
    item.folder = folder;
    // With clampTimes, a file dated after latestTime gets latestTime instead.
    item.mtime = options.clampTimes ? std::min(st.st_mtime, options.latestTime) : st.st_mtime;
    item.size = folder ? 0 : uint64_t(st.st_size);
    items.push_back(std::move(item));
  }

  void AddFolder(const std::string& prefix, const std::string& relative, const fs::path& folder,
                 const struct stat& st) {
    auto id = std::make_pair(st.st_dev, st.st_ino);
    openFolders.insert(id);
    std::vector<std::string> children;
    std::error_code ec;
    // increment(ec) sets ec instead of throwing and ends the loop, so a listing that fails midway
    // is caught by the check below.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path().filename().string());
    if (ec) throw BuildError("cannot list " + folder.string() + ": " + ec.message());
    // Byte order of the names, so the same tree always lists the same way: "B" comes before "a".
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
      // `relative` leaves out the prefix of the input itself, so exclusions see paths below the
      // input folder.
      std::string childRelative = relative.empty() ? child : relative + "/" + child;
      if (IsExcluded(childRelative, options.excludes)) continue;
      fs::path host = folder / child;
      AddPath(prefix + CheckedUtf8(child, "the name of " + host.string()), childRelative, host);
    }
    openFolders.erase(id);
  }

  void AddPath(const std::string& name, const std::string& relative, const fs::path& host) {
    struct stat st;
    // lstat first, so a link is seen as a link; stat then takes the link's target.
    if (lstat(host.c_str(), &st) != 0)
      throw BuildError("cannot read " + host.string() + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      if (!options.followSymlinks) {
        Warn(host.string() + " is a symbolic link; skipped (--no-follow-symlinks)");
        return;
      }
      if (stat(host.c_str(), &st) != 0) {
        Warn(host.string() + " is a broken symbolic link; skipped");
        return;
      }
    }
    if (S_ISREG(st.st_mode)) {
      // Checked after a link is followed, so a link to the builder's output is also left out.
      if (IsLeftOut(st)) return;
      Add(name, host, st, false);
    } else if (S_ISDIR(st.st_mode)) {
      if (openFolders.count(std::make_pair(st.st_dev, st.st_ino))) {
        Warn(host.string() + " is a link to a folder that contains it; skipped");
        return;
      }
      // The folder's own entry, ending in '/', comes before its contents.
      Add(name + "/", host, st, true);
      AddFolder(name + "/", relative, host, st);
    } else {
      const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                         : S_ISSOCK(st.st_mode) ? "a socket"
                                                : "a device";
      Warn(host.string() + " is " + kind + ", neither a file nor a folder; skipped");
    }
  }
};

}  // namespace

bool IsExcluded(const std::string& relative, const std::vector<std::string>& excludes) {
  for (const std::string& glob : excludes) {
    if (glob.find('/') != std::string::npos) {
      std::string whole = glob;
      while (whole.rfind("./", 0) == 0) whole.erase(0, 2);
      while (!whole.empty() && whole[0] == '/') whole.erase(0, 1);
      while (!whole.empty() && whole.back() == '/') whole.pop_back();
      if (fnmatch(whole.c_str(), relative.c_str(), FNM_PATHNAME) == 0) return true;
      continue;
    }
    // Matching only the last name is enough because an excluded folder is skipped with everything
    // in it: "*.o" matches "src/a.o".
    size_t start = relative.rfind('/');
    std::string base = start == std::string::npos ? relative : relative.substr(start + 1);
    if (fnmatch(glob.c_str(), base.c_str(), 0) == 0) return true;
  }
  return false;
}

std::vector<TreeItem> WalkTree(const std::vector<std::string>& inputs, const WalkOptions& options) {
  Walker walker(options);
  for (const std::string& input : inputs) {
    fs::path host(input);
    struct stat st;
    // stat follows a link given as an input. A folder input adds no entry of its own, only its
    // contents.
    if (stat(input.c_str(), &st) != 0)
      throw BuildError("cannot read " + input + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) {
      walker.AddFolder("", "", host, st);
    } else {
      std::string base = host.filename().string();
      walker.AddPath(CheckedUtf8(base, "the name of " + input), base, host);
    }
  }
  return std::move(walker.items);
}

ZipEntry EntryForItem(const TreeItem& item) {
  ZipEntry e;
  e.name = item.name;
  if (!IsPlainAscii(item.name)) e.flags |= ZIP_FLAG_UTF8;
  e.versionMadeBy = MADE_BY;
  e.externalAttr = item.folder ? DOS_ATTR_FOLDER : DOS_ATTR_ARCHIVE;
  DosDateTime(item.mtime, e.date, e.time);
  return e;
}

void DosDateTime(time_t when, uint16_t& date, uint16_t& time) {
  struct tm t;
  localtime_r(&when, &t);
  // tm_year counts from 1900, so below 80 means before 1980. The date is held to the DOS minimum,
  // month 1 and day 1 of 1980, at time 0.
  if (t.tm_year < 80) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  // After 2107 the date is held to the largest DOS date and time; the seconds field 29 means 58
  // seconds.
  if (t.tm_year > 207) {
    date = (127 << 9) | (12 << 5) | 31;
    time = (23 << 11) | (59 << 5) | 29;
    return;
  }
  date = uint16_t(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // DOS time keeps seconds in two-second steps. A leap second of 60 is taken as 59. For example,
  // 13:45:17 gives (13<<11)|(45<<5)|8 = 28072.
  time = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (std::min(t.tm_sec, 59) / 2));
}
