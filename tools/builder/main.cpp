// kelvor-sfx: builds self-extractors around the stub and inspects them.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "startup/sfx_header.h"
#include "archive/paths.h"
#include "generated/sfx_version.h"
#include "branding.h"
#include "entry_cipher.h"
#include "bytes.h"
#include "cp1252.h"
#include "inspect.h"
#include "partial_output.h"
#include "pe_image.h"
#include "sfx_image.h"
#include "span.h"
#include "stream_writer.h"
#include "stub_run.h"
#include "tree_walk.h"
#include "zip_lzma.h"
#include "zip_archive.h"

namespace {

const char* const DEFAULT_STUB = "sfxstub32.exe";
const char* const SCRATCH_NAME = "kelvor-sfx-check.";

struct BuildOptions {
  std::string output, fromZip, zipAsIs, stub, passwordFile;
  std::vector<std::string> inputs;
  int level = 12;
  std::string defaultFolder, message, messageButtons = "ok", title, info,
                                      checksumRegion = "sections";
  std::string runAfter, runAfterExternal, runAfterArgs;
  bool setupTitle = false, autoMode = false, silentMode = false, overwrite = false,
       passwordPrompt = false, installVerb = false, runAfterWait = false, tempMode = false,
       noVendor = false;
  bool noChecksum = false, descriptors = false, volumeExe = false;
  std::string span;
  // The cipher of encrypted entries: "aes256" (when none is given),
  // "aes128" or "zipcrypto".
  std::string encryption;
  // Packing: the method of each entry ("" for deflate) and LZMA's largest
  // dictionary ("" for 64 MiB).
  std::string method, lzmaDictionary;
  // Trees: what is left out, links, the progress line, reproducible times.
  std::vector<std::string> excludes;
  bool followSymlinks = true, quiet = false;
  std::string timezone;
  Branding branding;
};

// "1457664", "1440K" or "100M": bytes.
uint64_t ParseSize(const std::string& text) {
  size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) { used = 0; }
  std::string unit = text.substr(used);
  uint64_t scale = unit.empty()                   ? 1
                   : (unit == "K" || unit == "k") ? 1024
                   : (unit == "M" || unit == "m") ? 1048576
                                                  : 0;
  if (used == 0 || scale == 0 || value > 0xFFFFFFFFull / scale)
    throw BuildError("--span takes a size such as 1457664, 1440K or 100M");
  return value * scale;
}

// A self-extractor is a program: rwxr-xr-x, less what the umask takes away.
void MakeExecutable(const std::string& path) {
  mode_t mask = umask(0);
  umask(mask);
  if (chmod(path.c_str(), 0755 & ~mask) != 0)
    throw BuildError("cannot make " + path + " executable");
}

// The files of a spanned set as they are made: disk1/, disk2/, ... beside
// the output, each with its .windows-label file and its part. Whatever was
// made is removed again when the set cannot be completed.
class SetFiles {
 public:
  explicit SetFiles(const std::string& output) : folder_("."), stem_(output) {
    if (size_t slash = output.rfind('/'); slash != std::string::npos) {
      folder_ = output.substr(0, slash);
      stem_ = output.substr(slash + 1);
    }
    stem_ = stem_.substr(0, stem_.rfind('.'));
  }

  // The path of the file `extension` on disk `disk` (1 for the first), its
  // folder and label made when they are not yet.
  std::string PathOnDisk(size_t disk, const std::string& extension) {
    std::string dir = folder_ + "/disk" + std::to_string(disk);
    if (disk > disks_) {
      std::error_code ec;
      if (!std::filesystem::is_directory(dir, ec)) made_.push_back(dir);
      std::filesystem::create_directories(dir);
      std::string label = DiskLabel(disk);
      Made(dir + "/.windows-label");
      WriteWholeFile(dir + "/.windows-label", Bytes(label.begin(), label.end()));
      disks_ = disk;
    }
    return Made(dir + "/" + stem_ + extension);
  }

  // The output of a part; the part before it is finished first.
  Output& Part(size_t disk, const std::string& extension) {
    FinishPart();
    part_.reset(new Output(PathOnDisk(disk, extension), 0666));
    return *part_;
  }
  void FinishPart() {
    if (part_) part_->Close();
    part_.reset();
  }

  void RemoveAll() {
    part_.reset();
    std::error_code ec;
    for (auto p = made_.rbegin(); p != made_.rend(); ++p) std::filesystem::remove(*p, ec);
  }

  void PrintLabels() const {
    for (size_t disk = 1; disk <= disks_; disk++)
      std::printf("%s/disk%zu: label \"%s\"\n", folder_.c_str(), disk, DiskLabel(disk).c_str());
  }

 private:
  const std::string& Made(const std::string& path) {
    made_.push_back(path);
    return made_.back();
  }

  std::string folder_, stem_;
  std::vector<std::string> made_;
  size_t disks_ = 0;
  std::unique_ptr<Output> part_;
};

const uint64_t LEAST_FIRST_PART = 64;

// Disk 1 holds the program and part 1 of the archive in it, which ends
// exactly at a file-alignment boundary when it is full, so that the
// section padding never lands inside entry data.
void WriteVolumeExeSet(SetFiles& files, const Bytes& stub, const SfxSettings& settings,
                       const std::vector<ZipEntry>& entries, const ByteSource& source,
                       const std::string& password, uint64_t diskSize) {
  ImageHead head = PlanImage(stub, settings);
  uint64_t usable = diskSize / head.layout.fileAlignment * head.layout.fileAlignment;
  if (usable < head.archiveOffset + LEAST_FIRST_PART)
    throw BuildError("--span is too small to hold the self-extractor on disk 1");
  std::string program = files.PathOnDisk(1, ".EXE");
  Output image(program, 0666);
  image.WriteZeros(head.archiveOffset);  // the head, written last
  SpannedArchive set = SplitArchive(
      entries, source, password, head.archiveOffset, usable - head.archiveOffset, diskSize,
      [&](size_t part) -> Output& { return part == 0 ? image : files.Part(part + 1, ".EXE"); });
  files.FinishPart();
  CompleteHead(head, settings, set.firstPartSize, -1, set.totalSize);
  image.WriteZeros(
      SectionFileEnd(head.layout, head.stringsOffset, head.strings.size() + set.firstPartSize) -
      image.position());
  image.WriteAt(0, head.bytes);
  image.Close();
  MakeExecutable(program);
}

// Disk 1 holds the program, its header strings only, and part 1 of the
// archive beside it (".ZIP").
void WriteZipPartsSet(SetFiles& files, const Bytes& stub, const SfxSettings& settings,
                      const std::vector<ZipEntry>& entries, const ByteSource& source,
                      const std::string& password, uint64_t diskSize) {
  Bytes image = BuildImage(stub, settings, [&](uint32_t) {
    ZipArchive none;
    uint64_t total = 0;
    for (const ZipEntry& e : entries) total += e.uncompressedSize;
    none.totalSize = total > 0xFFFFFFFFu ? 0 : uint32_t(total);
    return none;
  });
  if (image.size() + LEAST_FIRST_PART > diskSize)
    throw BuildError("--span is too small to hold the self-extractor on disk 1");
  std::string program = files.PathOnDisk(1, ".EXE");
  WriteWholeFile(program, image);
  MakeExecutable(program);
  SplitArchive(entries, source, password, 0, diskSize - image.size(), diskSize,
               [&](size_t part) -> Output& { return files.Part(part + 1, ".ZIP"); });
  files.FinishPart();
}

// A spanned set of the entries, whose data lies in `source`; the part on
// every disk is named like the program, ".EXE" or ".ZIP" as the stub forms
// the name.
int WriteSpannedSet(const std::string& output, const Bytes& stub, SfxSettings settings,
                    const std::vector<ZipEntry>& entries, const ByteSource& source,
                    const std::string& password, uint64_t diskSize, bool volumeExe) {
  PeLayout layout;
  std::string why;
  if (!ParsePe(stub, layout, why)) throw BuildError("the stub is not a Windows program: " + why);
  settings.flags |= SFX_SPANNED | (volumeExe ? uint32_t(SFX_VOLUME_EXE) : 0u);
  SetFiles files(output);
  try {
    if (volumeExe)
      WriteVolumeExeSet(files, stub, settings, entries, source, password, diskSize);
    else
      WriteZipPartsSet(files, stub, settings, entries, source, password, diskSize);
  } catch (...) {
    files.RemoveAll();
    throw;
  }
  files.PrintLabels();
  return 0;
}

std::string BuilderFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string s(path);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "." : s.substr(0, slash);
}

// The stub: --stub, else $KELVOR_SFX_STUB, else sfxstub32.exe beside the
// builder (an installation), else ../win32/sfxstub32.exe (the build tree).
std::string FindStub(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("KELVOR_SFX_STUB"); env && *env) return env;
  std::string folder = BuilderFolder();
  std::vector<std::string> places = {folder + "/" + DEFAULT_STUB,
                                     folder + "/../win32/" + DEFAULT_STUB};
  for (const std::string& p : places)
    if (access(p.c_str(), R_OK) == 0) return p;
  throw BuildError("no stub found (looked for " + places[0] + " and " + places[1] +
                   "); give one with --stub or KELVOR_SFX_STUB");
}

std::string PromptHidden(const char* prompt) {
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) throw BuildError("no terminal to ask for the password on");
  std::fputs(prompt, tty);
  std::fflush(tty);
  struct termios saved, quiet;
  bool isTerminal = tcgetattr(fileno(tty), &saved) == 0;
  if (isTerminal) {
    quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  }
  char line[1024] = "";
  bool got = std::fgets(line, sizeof line, tty) != nullptr;
  if (isTerminal) tcsetattr(fileno(tty), TCSAFLUSH, &saved);
  std::fputs("\n", tty);
  std::fclose(tty);
  if (!got) throw BuildError("no password was typed");
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The password: the first line of the file, or typed twice without echo.
std::string ReadPassword(const std::string& file) {
  std::string password;
  if (file == "-") {
    password = PromptHidden("Password: ");
    if (PromptHidden("Repeat password: ") != password) throw BuildError("the two passwords differ");
  } else {
    Bytes data = ReadWholeFile(file);
    std::string text(data.begin(), data.end());
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  password = ToCp1252OrFail(password, "the password");
  if (password.empty()) throw BuildError("the password is empty");
  if (password.size() > 254)
    throw BuildError(
        "the password is longer than 254 characters, the most the self-extractor takes");
  return password;
}

// Header string 2: the command, and behind a tab its parameters; the stub
// takes each part into a block of its own.
std::string RunAfterString(const std::string& command, const std::string& args) {
  if (command.empty() && !args.empty())
    throw BuildError("--run-after-args needs --run-after or --run-after-external");
  std::string c = ToCp1252OrFail(command, "the after-unzip command");
  std::string a = ToCp1252OrFail(args, "the after-unzip command's arguments");
  if (c.find('\t') != std::string::npos || a.find('\t') != std::string::npos)
    throw BuildError("the after-unzip command and its arguments cannot hold a tab");
  if (c.size() > RUN_AFTER_MAX || a.size() > RUN_AFTER_MAX)
    throw BuildError("the after-unzip command and its arguments take at most " +
                     std::to_string(RUN_AFTER_MAX) + " characters each");
  return a.empty() ? c : c + "\t" + a;
}

// The after-unzip command is opened in the destination folder, by
// unattended runs without a question. A command that leads out of that
// folder (absolute, a drive, a server, a URL, "..") is refused, by the
// stub's own test of entry names, whether it names a file of the archive
// (--run-after) or a program outside it (--run-after-external).
void CheckRunAfterStaysInside(const BuildOptions& o) {
  bool external = o.runAfter.empty();
  const std::string& command = external ? o.runAfterExternal : o.runAfter;
  std::string ansi = ToCp1252OrFail(command, "the after-unzip command");
  if (NameLeavesFolder(ansi.c_str(), 0))
    throw BuildError(std::string(external ? "--run-after-external" : "--run-after") + " \"" +
                     command +
                     "\" leads outside the destination folder, where the command is opened (an "
                     "absolute path, a drive, a server, a URL or \"..\"), or names a device");
}

// --run-after names a file of the archive (one of `files`, UTF-8), as
// Windows finds it there: without regard to case, "./" in front allowed.
void CheckRunAfterInArchive(const BuildOptions& o, const std::vector<std::string>& files) {
  if (o.runAfter.empty()) return;
  std::string wanted = o.runAfter;
  while (wanted.size() > 2 && wanted[0] == '.' && (wanted[1] == '/' || wanted[1] == '\\'))
    wanted.erase(0, 2);
  std::string key = WindowsNameKey(wanted);
  for (const std::string& name : files)
    if (WindowsNameKey(name) == key) return;
  throw BuildError("--run-after \"" + o.runAfter +
                   "\" is no file of the archive; name one by its path in the archive (such as "
                   "tools\\setup.exe), or give a program outside it with --run-after-external");
}

// The names of the file entries, as UTF-8.
std::vector<std::string> FileNames(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ZipEntry& e : entries)
    if (!e.IsFolder()) names.push_back(StoredNameToUtf8(e.name, e.flags));
  return names;
}

std::vector<std::string> FileNames(const std::vector<TreeItem>& items) {
  std::vector<std::string> names;
  for (const TreeItem& item : items)
    if (!item.folder) names.push_back(item.name);
  return names;
}

// The entries of an archive appended as it is, checked as --from-zip checks
// them (without their data). An archive whose directory cannot be read is
// left to the stub's own run, which tells where it stops.
std::vector<ZipEntry> AsIsEntries(const ByteSource& zip, const std::string& source) {
  try {
    return EntriesFromZip(zip, source, false);
  } catch (const EntryRefused&) {
    throw;  // an entry the stub cannot unpack
  } catch (const BuildError&) {
    return {};  // no directory to read
  }
}

// Leaves the output and its .part out of a tree that holds them.
void LeaveOutOutput(const std::string& output, WalkOptions& walk) {
  for (const std::string& path : {output, output + ".part"}) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) walk.leaveOut.emplace_back(st.st_dev, st.st_ino);
  }
}

// The sum of the entries' sizes for the meter; 0 (no total) when the
// archive's directory could not be read.
uint64_t SumOfSizes(const std::vector<ZipEntry>& entries) {
  uint64_t total = 0;
  for (const ZipEntry& e : entries) total += e.uncompressedSize;
  return total;
}

// The name of the entry the stub last held: its stored name, or the output
// path under the scratch folder that the name became.
std::string EntryOfMessage(const StubMessage& m) {
  std::string name = m.entry;
  for (char& c : name)
    if (c == '\\') c = '/';
  size_t cut = name.find(SCRATCH_NAME);
  if (cut != std::string::npos) {
    size_t slash = name.find('/', cut);
    name = slash == std::string::npos ? "" : name.substr(slash + 1);
  }
  return Cp1252ToUtf8(name);
}

// Runs the finished image through the stub's own start-up and one
// extraction into a scratch folder: whatever the stub would refuse in an
// archive appended as it is, the builder refuses now, naming the entry.
// Answers the number of files the stub unzipped.
uint32_t CheckWithStub(const std::string& imagePath, const uint8_t* header, const ByteSource& zip,
                       const std::string& source) {
  StubRunOptions run;
  run.image = imagePath;
  std::memcpy(run.header, header, SFX_HEADER_SIZE);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + SCRATCH_NAME + "XXXXXX";
  std::vector<char> scratch(pattern.begin(), pattern.end());
  scratch.push_back(0);
  if (!mkdtemp(scratch.data())) throw BuildError("cannot create a scratch folder in " + pattern);
  run.extractTo = scratch.data();
  StubRunResult r = RunStubHeadless(run);
  std::error_code ec;
  std::filesystem::remove_all(scratch.data(), ec);
  const StubMessage* failure = nullptr;
  for (const StubMessage& m : r.messages)
    if (m.duringExtraction) {
      failure = &m;
      break;
    }
  if (r.extracted && !failure && r.answer == 0) return r.files;
  if (failure && failure->encryptedEntry) {
    // Without the password the stub's walk cannot go past an encrypted entry.
    std::fprintf(stderr,
                 "kelvor-sfx: note: %s: entry \"%s\" is encrypted; it and the entries behind it "
                 "were not test-unzipped\n",
                 source.c_str(), EntryOfMessage(*failure).c_str());
    return r.files;
  }

  std::string text = failure               ? WithoutScratch(failure->text, r)
                     : !r.messages.empty() ? WithoutScratch(r.messages[0].text, r)
                                           : "";
  std::string entry = failure ? EntryOfMessage(*failure) : "";
  ArchiveShape shape = DescribeArchive(zip);
  std::string why = source + " cannot be unzipped by the self-extractor as it is: ";
  why += entry.empty() ? "before its first entry" : "at entry \"" + entry + "\"";
  why += ", it would show \"" + text + "\"";
  std::string hint;
  if (shape.splitMarker)
    hint = "it is a split archive (it begins with the split marker)";
  else if (shape.prefix > 0)
    hint = std::to_string(shape.prefix) + " bytes lie in front of its first entry";
  else if (!shape.streamedEntry.empty())
    hint = "entry \"" + shape.streamedEntry + "\": " + shape.streamedWhy;
  if (!hint.empty()) why += "; " + hint + ": --from-zip converts it";
  throw BuildError(why);
}

// Windows refuses to start a program file of 4 GiB or more, whatever its
// headers say (it is "not a valid application"). Such an image is still a
// whole ZIP archive that other tools open, and the stub unpacks it where the
// loader lets it run, so it is made, with a warning.
void WarnIfTooLargeToStart(const std::string& output) {
  struct stat st;
  if (stat(output.c_str(), &st) == 0 && uint64_t(st.st_size) > 0xFFFFFFFFu)
    std::fprintf(stderr,
                 "kelvor-sfx: warning: %s is 4 GiB or larger: Windows does not start a program "
                 "file of that size (ZIP tools still open it); keep the payload under 4 GiB to "
                 "ship it as a program\n",
                 output.c_str());
}

// The walk's options; SOURCE_DATE_EPOCH holds every time at or before it,
// and with it the DOS times are UTC unless --timezone names a zone.
WalkOptions TreeOptions(const BuildOptions& o) {
  WalkOptions walk;
  walk.excludes = o.excludes;
  walk.followSymlinks = o.followSymlinks;
  walk.warn = [](const std::string& text) {
    std::fprintf(stderr, "kelvor-sfx: warning: %s\n", text.c_str());
  };
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*end || errno || seconds < 0)
      throw BuildError(std::string("SOURCE_DATE_EPOCH must be a number of seconds, not \"") +
                       epoch + "\"");
    walk.clampTimes = true;
    walk.latestTime = time_t(seconds);
  }
  std::string zone = !o.timezone.empty() ? o.timezone : walk.clampTimes ? "UTC" : "";
  // A zone without digits is a name of the time zone database (a POSIX
  // string such as XST-3 carries its offset); a misspelt name would
  // silently be UTC.
  if (!o.timezone.empty() && zone.find_first_of("0123456789") == std::string::npos) {
    const char* folder = std::getenv("TZDIR");
    std::string path = std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + zone;
    if (zone.find("..") != std::string::npos || access(path.c_str(), R_OK) != 0)
      throw BuildError("--timezone " + zone + ": no such time zone (see /usr/share/zoneinfo)");
  }
  if (!zone.empty()) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  return walk;
}

// Refuses options that do not go together.
void CheckOptionCombinations(const BuildOptions& o) {
  int sources =
      (o.inputs.empty() ? 0 : 1) + (o.fromZip.empty() ? 0 : 1) + (o.zipAsIs.empty() ? 0 : 1);
  if (sources != 1)
    throw BuildError("give files and folders, or --from-zip, or --zip-as-is (exactly one of them)");
  if (o.volumeExe && o.span.empty()) throw BuildError("--volume-exe needs --span");
  if (!o.span.empty()) ParseSize(o.span);
  if (!o.zipAsIs.empty() && !o.span.empty())
    throw BuildError("--zip-as-is cannot be combined with --span");
  if (!o.zipAsIs.empty() && (!o.passwordFile.empty() || o.descriptors))
    throw BuildError(
        "--zip-as-is appends the archive unchanged; it cannot be combined with --password-file or "
        "--descriptors");

  if (!o.encryption.empty()) {
    ParseEncryption(o.encryption);
    if (o.passwordFile.empty())
      throw BuildError("--encryption needs --password-file: it says how entries are encrypted");
  }

  if (!o.runAfter.empty() && !o.runAfterExternal.empty())
    throw BuildError("give --run-after or --run-after-external, not both");
  bool command = !o.runAfter.empty() || !o.runAfterExternal.empty();
  if (o.runAfterWait && !command)
    throw BuildError(
        "--run-after-wait needs a command to wait for: --run-after (or --run-after-external)");
  if (o.tempMode && !command)
    throw BuildError(
        "--temp needs --run-after (or --run-after-external): the temporary folder is removed once "
        "the command has ended, so without one nothing would be left to use");
  if (o.tempMode && !o.defaultFolder.empty())
    throw BuildError(
        "--temp unzips into a new temporary folder; it cannot be combined with --default-folder");
  if ((!o.method.empty() || !o.lzmaDictionary.empty()) && o.inputs.empty())
    throw BuildError(
        "--method and --lzma-dict pack files and folders; --from-zip and --zip-as-is keep the "
        "archive's own packing");
  if (!o.lzmaDictionary.empty() && o.method != "lzma" && o.method != "auto")
    throw BuildError("--lzma-dict needs --method lzma or --method auto");
}

// The stub expands %NAME% in the default folder from the environment and
// reads %% as one percent sign; a name holds letters, digits and _ ( ) . -
// (as in ProgramFiles(x86)). Anything else is refused here, so that the
// folder means the same on every machine that has the variables.
void CheckFolderVariables(const std::string& folder) {
  for (size_t at = 0; at < folder.size(); ++at) {
    if (folder[at] != '%') continue;
    size_t close = folder.find('%', at + 1);
    if (close == std::string::npos)
      throw BuildError("--default-folder \"" + folder + "\" has a '%' without its partner " +
                       "(write %NAME% for a variable, %% for a percent sign)");
    std::string name = folder.substr(at + 1, close - at - 1);
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_().-", c))
        throw BuildError("--default-folder \"" + folder + "\" names the variable %" + name +
                         "%, which is not a variable name (letters, digits and _ ( ) . -)");
    }
    at = close;
  }
}

// How the entries of a tree are packed, as the options say.
StreamOptions PackingOptions(const BuildOptions& o) {
  StreamOptions packing;
  packing.level = o.level;
  if (o.method == "lzma") packing.method = PackMethod::Lzma;
  if (o.method == "store") packing.method = PackMethod::Store;
  if (o.method == "auto") packing.method = PackMethod::Auto;
  if (!o.lzmaDictionary.empty()) {
    uint64_t size = 0;
    try {
      size = ParseSize(o.lzmaDictionary);
    } catch (const BuildError&) {}
    if (size < LZMA_DICTIONARY_MIN || size > LZMA_DICTIONARY_MAX)
      throw BuildError("--lzma-dict takes a size from 4K to 64M, such as 65536, 1024K or 16M");
    packing.lzmaDictionary = uint32_t(size);
  }
  return packing;
}

// The header's strings and flags as the options give them.
SfxSettings SettingsFromOptions(const BuildOptions& o) {
  SfxSettings settings;
  CheckFolderVariables(o.defaultFolder);
  settings.strings[STRING_DEST_FOLDER] = ToCp1252OrFail(o.defaultFolder, "the default folder");
  settings.strings[STRING_RUN_AFTER] =
      RunAfterString(o.runAfter.empty() ? o.runAfterExternal : o.runAfter, o.runAfterArgs);
  CheckRunAfterStaysInside(o);
  settings.strings[STRING_MESSAGE] = ToCp1252OrFail(o.message, "the message");
  settings.strings[STRING_TITLE] = ToCp1252OrFail(o.title, "the title");
  settings.strings[STRING_INFO] = ToCp1252OrFail(o.info, "the information text");
  uint32_t& flags = settings.flags;
  if (o.overwrite) flags |= SFX_OVERWRITE;
  if (!o.title.empty()) flags |= SFX_HAS_TITLE;
  if (o.passwordPrompt || !o.passwordFile.empty()) flags |= SFX_PASSWORD;
  if (o.autoMode) flags |= SFX_AUTO;
  if (o.silentMode) flags |= SFX_SILENT;
  if (o.installVerb) flags |= SFX_INSTALL_VERB;
  if (o.runAfterWait) flags |= SFX_RUN_WAIT;
  if (o.tempMode) flags |= SFX_TEMP;
  if (o.setupTitle) flags |= SFX_SETUP_TITLE;
  if (o.noVendor) flags |= SFX_NO_VENDOR;
  if (o.messageButtons == "yesno") flags |= SFX_MSG_QUERY;
  if (o.messageButtons == "okcancel") flags |= SFX_MSG_QUERY | SFX_MSG_OKCANCEL;
  settings.checksum = !o.noChecksum;
  if (settings.checksum && o.checksumRegion == "sections") flags |= SFX_CRC_AFTER_HEADERS;
  return settings;
}

// Appends the archive's bytes unchanged, in pieces, and has the stub's own
// run check the finished image before it takes its name.
void BuildAsIs(const BuildOptions& o, const Bytes& stub, const SfxSettings& settings) {
  FileSource zip(o.zipAsIs);
  std::vector<ZipEntry> listed = AsIsEntries(zip, o.zipAsIs);
  CheckRunAfterInArchive(o, FileNames(listed));
  uint64_t count = 0;
  auto append = [&](Output& out, uint32_t) {
    Bytes piece(size_t(std::min<uint64_t>(zip.Size(), COPY_PIECE)));
    for (uint64_t done = 0; done < zip.Size();) {
      size_t n = size_t(std::min<uint64_t>(zip.Size() - done, piece.size()));
      zip.ReadAt(done, piece.data(), n);
      out.Write(piece.data(), n);
      done += n;
    }
    ArchiveWritten written;
    written.endRecord = FindEndRecord(zip);
    written.totalSize = SumOfSizes(listed);
    return written;
  };
  auto check = [&](const std::string& part, const ImageHead& head) {
    CheckWithStub(part, &head.bytes[head.header], zip, o.zipAsIs);
    count = DescribeArchive(zip).entries;
  };
  uint64_t size = WriteImageWith(o.output, stub, settings, append, check);
  std::printf("%s: %llu bytes, %llu entries\n", o.output.c_str(), (unsigned long long)size,
              (unsigned long long)count);
}

// The cipher the options ask for: AES-256 unless another is named.
Encryption EncryptionOf(const BuildOptions& o) {
  return o.encryption.empty() ? Encryption::Aes256 : ParseEncryption(o.encryption);
}

// Descriptors and encryption as the options ask, for entries to be copied.
void PrepareEntries(const BuildOptions& o, const std::string& password,
                    std::vector<ZipEntry>& entries) {
  if (o.descriptors) AddDescriptors(entries);
  if (!password.empty()) EncryptEntries(entries, password, EncryptionOf(o));
}

// Copies the entries of an archive, their data read in pieces, into an
// image or a spanned set.
void BuildFromZip(const BuildOptions& o, const Bytes& stub, const SfxSettings& settings,
                  const std::string& password) {
  FileSource zip(o.fromZip);
  std::vector<ZipEntry> entries = EntriesFromZip(zip, o.fromZip, false);
  CheckRunAfterInArchive(o, FileNames(entries));
  PrepareEntries(o, password, entries);
  if (!o.span.empty()) {
    WriteSpannedSet(o.output, stub, settings, entries, zip, password, ParseSize(o.span),
                    o.volumeExe);
    return;
  }
  uint64_t size = WriteImageWith(o.output, stub, settings, [&](Output& out, uint32_t base) {
    return CopyArchive(out, base, entries, zip, password);
  });
  std::printf("%s: %llu bytes, %zu entries\n", o.output.c_str(), (unsigned long long)size,
              entries.size());
}

// A spanned set of a tree: its entries are compressed into a scratch file
// first, so that every entry's size is known when the set is laid out.
void BuildSpannedTree(const BuildOptions& o, const Bytes& stub, const SfxSettings& settings,
                      const std::vector<TreeItem>& items, const std::string& password) {
  // A spanned set holds no ZIP64 records: a file that would need them is
  // refused before anything is packed.
  for (const TreeItem& item : items)
    if (!item.folder && item.size > ZIP_SIZE_MAX) throw BuildError(item.host + " " + ZIP_TOO_LARGE);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvor-sfx-spool.XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back(0);
  int fd = mkstemp(path.data());
  if (fd < 0) throw BuildError("cannot create a scratch file in " + pattern);
  close(fd);
  WatchPartialOutput(path.data());
  try {
    std::vector<ZipEntry> entries;
    {
      Output spool(path.data(), 0600);
      entries = SpoolEntries(items, PackingOptions(o), spool);
      spool.Close();
    }
    FileSource source(path.data());
    PrepareEntries(o, password, entries);
    WriteSpannedSet(o.output, stub, settings, entries, source, password, ParseSize(o.span),
                    o.volumeExe);
  } catch (...) {
    std::remove(path.data());
    ForgetPartialOutput();
    throw;
  }
  std::remove(path.data());
  ForgetPartialOutput();
}

int RunBuild(const BuildOptions& o) {
  CheckOptionCombinations(o);
  SfxSettings settings = SettingsFromOptions(o);
  // Check the strings before the slow part.
  MakeHeaderStrings(settings);
  CheckBranding(o.branding);

  std::string stubPath = FindStub(o.stub);
  Bytes stub = ReadWholeFile(stubPath);
  CheckStub(stub, stubPath);
  stub = BrandStub(stub, o.branding);
  std::string password = o.passwordFile.empty() ? "" : ReadPassword(o.passwordFile);

  if (!o.zipAsIs.empty()) {
    BuildAsIs(o, stub, settings);
    WarnIfTooLargeToStart(o.output);
    return 0;
  }
  if (!o.fromZip.empty()) {
    BuildFromZip(o, stub, settings, password);
    WarnIfTooLargeToStart(o.output);
    return 0;
  }
  WalkOptions walk = TreeOptions(o);
  LeaveOutOutput(o.output, walk);
  std::vector<TreeItem> items = WalkTree(o.inputs, walk);
  CheckRunAfterInArchive(o, FileNames(items));
  if (!o.span.empty()) {
    BuildSpannedTree(o, stub, settings, items, password);
    return 0;
  }
  // A tree goes straight to the file, one entry at a time.
  StreamOptions streaming = PackingOptions(o);
  streaming.password = password;
  streaming.encryption = EncryptionOf(o);
  streaming.descriptors = o.descriptors;
  streaming.progress = !o.quiet && isatty(STDERR_FILENO) && isatty(STDOUT_FILENO);
  StreamResult written = WriteImage(o.output, stub, settings, items, streaming);
  std::printf("%s: %llu bytes, %zu entries\n", o.output.c_str(), (unsigned long long)written.size,
              written.entries);
  WarnIfTooLargeToStart(o.output);
  return 0;
}

// The options that change the stub's icon and version resource.
void AddBrandingOptions(CLI::App* build, Branding& brand) {
  build
      ->add_option("--icon", brand.icon,
                   "The program's icon: an .ico file of any sizes and depths (256 px PNG images "
                   "included)")
      ->type_name("FILE.ico");
  build
      ->add_option("--file-version", brand.fileVersion,
                   "File version of the version resource, four numbers such as 2.1.0.7 (also the "
                   "product version unless that is given)")
      ->type_name("N.N.N.N");
  build
      ->add_option("--product-version", brand.productVersion,
                   "Product version (also the file version unless that is given)")
      ->type_name("N.N.N.N");
  build->add_option("--product-name", brand.productName, "Product name of the version resource")
      ->type_name("TEXT");
  build->add_option("--company", brand.company, "Company name of the version resource")
      ->type_name("TEXT");
  build
      ->add_option("--description", brand.description,
                   "File description of the version resource (shown by Windows as the program's "
                   "name)")
      ->type_name("TEXT");
  build->add_option("--copyright", brand.copyright, "Legal copyright of the version resource")
      ->type_name("TEXT");
  build
      ->add_option("--execution-level", brand.executionLevel,
                   "The rights the manifest asks Windows for: asInvoker (the caller's), "
                   "highestAvailable\n(the most the user has: an administrator is asked to "
                   "elevate) or requireAdministrator")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(EXECUTION_LEVELS), std::end(EXECUTION_LEVELS))))
      ->capture_default_str()
      ->type_name("LEVEL");
}

// How the entries of a tree are packed.
void AddPackingOptions(CLI::App* build, BuildOptions& b) {
  build
      ->add_option("--method", b.method,
                   "How each file is packed: deflate (the default), lzma (smaller, slower to "
                   "pack; the\nLZMA compressor takes up to about 700 MB with a 64 MiB "
                   "dictionary), store, or auto (the\nsmallest of stored, Deflate and LZMA per "
                   "file). A file is stored where packing does not\nmake it smaller.")
      ->check(CLI::IsMember({"deflate", "lzma", "store", "auto"}))
      ->type_name("METHOD");
  build
      ->add_option("--lzma-dict", b.lzmaDictionary,
                   "The largest LZMA dictionary, 4K to 64M (default 64M); no file's is larger "
                   "than the file.\nThe self-extractor takes memory of that size while it "
                   "unpacks the file.")
      ->type_name("SIZE");
}

// The "build" subcommand and its options, filled into `b`.
CLI::App* AddBuildCommand(CLI::App& app, BuildOptions& b) {
  CLI::App* build =
      app.add_subcommand("build", "Make a self-extractor from files and folders or a ZIP archive.");
  build->footer(
      "The stub: --stub PATH, else the environment variable KELVOR_SFX_STUB, else sfxstub32.exe in "
      "the\n"
      "builder's own folder, else ../win32/sfxstub32.exe relative to that folder (the build "
      "tree).\n"
      "Names of plain ASCII are stored as they are, any other name in UTF-8 (ZIP flag bit 11).\n"
      "The branding options replace the stub's icon and version resource; a field that is not\n"
      "given keeps the stub's value (one of the two versions given stands for both).\n"
      "--execution-level rewrites the manifest's requestedExecutionLevel (uiAccess=\"false\").");
  build->add_option("-o,--output", b.output, "The self-extractor to write")->required();
  build->add_option("inputs", b.inputs, "Files and folders; a folder contributes its contents");
  build->add_option("--from-zip", b.fromZip,
                    "Copy the entries of this ZIP archive without recompressing");
  build->add_option("--zip-as-is", b.zipAsIs, "Append this ZIP archive's bytes unchanged");
  build->add_option("--level", b.level, "Deflate level 0-12 (0 stores)")
      ->check(CLI::Range(0, 12))
      ->capture_default_str();
  AddPackingOptions(build, b);
  build->add_option("--default-folder", b.defaultFolder,
                    "Folder proposed to the user (\".\" = the program's own); %NAME% is the "
                    "environment\nvariable NAME where the program runs (%LOCALAPPDATA%\\Acme), %% "
                    "a percent sign");
  build->add_option("--message", b.message, "Message shown at start-up");
  build->add_option("--message-buttons", b.messageButtons, "Buttons of the start-up message")
      ->check(CLI::IsMember({"ok", "yesno", "okcancel"}))
      ->capture_default_str();
  build->add_option("--title", b.title,
                    "Caption of the start-up message (and the dialog title with --setup-title)");
  build->add_flag("--setup-title", b.setupTitle,
                  "Title the main dialog with --title, or \"Setup\"");
  build->add_option("--info", b.info, "Text shown by the -info option");
  build->add_flag("--no-vendor", b.noVendor,
                  "White-label: no \"Run Kelvor\" and no About button, and --title as the "
                  "caption of every\nmessage box and of the password dialog");
  build->add_flag("--auto", b.autoMode, "Unzip unattended and close");
  build->add_flag("--silent", b.silentMode,
                  "Unzip with no window at all: no dialog, no message box (/NOAUTO turns it off)");
  build->add_flag("--overwrite", b.overwrite,
                  "Start with \"Overwrite files without prompting\" ticked");
  build->add_flag("--password-prompt", b.passwordPrompt,
                  "Ask for the password before the first unzip");
  build->add_option(
      "--password-file", b.passwordFile,
      "Encrypt every file with the first line of FILE as password (- asks without echo)");
  build
      ->add_option("--encryption", b.encryption,
                   "Cipher of --password-file: aes256 (the default), aes128, or zipcrypto (the "
                   "traditional ZIP cipher: weak, only for old unzip programs)")
      ->check(CLI::IsMember({"aes256", "aes128", "zipcrypto"}));
  build->add_flag("--descriptors", b.descriptors, "Write a data descriptor behind every entry");
  build->add_option(
      "--run-after", b.runAfter,
      "A file of the archive opened after unzipping, in the destination folder (a program or "
      "document,\nby its path in the archive such as tools\\setup.exe); the user may untick "
      "it, and unattended runs open it");
  build
      ->add_option("--run-after-external", b.runAfterExternal,
                   "Instead of --run-after: a program outside the archive, opened the same way, "
                   "that Windows\nfinds by its name (such as notepad.exe); a path out of the "
                   "destination folder (absolute,\na drive, a server, a URL, \"..\") is refused "
                   "for both")
      ->type_name("PROGRAM");
  build->add_option("--run-after-args", b.runAfterArgs,
                    "Parameters of the --run-after or --run-after-external command");
  build->add_flag("--install-verb", b.installVerb,
                  "Open the after-unzip command with the \"Install\" verb");
  build->add_flag("--run-after-wait", b.runAfterWait,
                  "Wait for the after-unzip command and end with its exit code (4: it could not "
                  "start)");
  build->add_flag(
      "--temp", b.tempMode,
      "Unzip into a new folder under the user's temporary folder, showing only the "
      "progress,\nrun the after-unzip command there, wait for it, remove the folder and "
      "end with the command's\nexit code (needs --run-after; implies --run-after-wait)");
  build->add_flag("--no-checksum", b.noChecksum, "Store no stub checksum");
  build
      ->add_option(
          "--checksum-region", b.checksumRegion,
          "sections: the checksum skips the PE headers (survives signing); whole: from byte 0")
      ->check(CLI::IsMember({"whole", "sections"}))
      ->capture_default_str();
  build->add_option("--stub", b.stub,
                    "The stub to build around (refused when it no longer matches the checksum "
                    "that its build stamped)");
  build->add_option("--span", b.span,
                    "Write a spanned set for disks of SIZE bytes (K, M allowed) into disk1/, "
                    "disk2/, ... beside the output");
  build->add_flag("--volume-exe", b.volumeExe,
                  "Name the part on every disk like the program with .EXE, not .ZIP");
  build
      ->add_option("--exclude", b.excludes,
                   "Leave out what matches GLOB (repeatable): without a '/' any file or folder of "
                   "that name,\n"
                   "with one a path relative to the given folder, such as --exclude .git --exclude "
                   "'doc/*.tmp'")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  build->add_flag("--follow-symlinks,!--no-follow-symlinks", b.followSymlinks,
                  "Follow symbolic links that resolve (the default), or skip every link");
  build->add_flag("-q,--quiet", b.quiet,
                  "Show no progress line (none is shown unless on a terminal)");
  build
      ->add_option(
          "--timezone", b.timezone,
          "The time zone of the entries' DOS times, such as UTC or Europe/Berlin (default: the\n"
          "local one; UTC when SOURCE_DATE_EPOCH is set, which also holds every time at or before "
          "it)")
      ->type_name("ZONE");
  AddBrandingOptions(build, b.branding);
  return build;
}

// The "inspect" subcommand and its options.
CLI::App* AddInspectCommand(CLI::App& app, std::string& file, std::string& passwordFile,
                            InspectOptions& options) {
  CLI::App* inspect =
      app.add_subcommand("inspect", "Report on a self-extractor as its stub will see it.");
  inspect->footer(
      "Exit status: 0 when every check passes, 2 when the image would be refused or is damaged\n"
      "(with --test: or when an entry does not unzip whole with a matching CRC-32).");
  inspect->add_option("file", file, "The self-extractor")->required();
  inspect->add_flag("--json", options.json, "Write the report as JSON");
  inspect->add_flag("--test", options.test,
                    "Unzip every entry with the stub's own code into a scratch folder (removed "
                    "again) and check its CRC-32");
  inspect->add_option("--password-file", passwordFile,
                      "For --test: the password of encrypted entries, the first line of FILE (- "
                      "asks without echo)");
  return inspect;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kelvor-sfx: builds Kelvor self-extractors and inspects them."};
  app.set_version_flag("--version", std::string("kelvor-sfx ") + SFX_VERSION_TEXT);
  app.require_subcommand(1);

  BuildOptions b;
  CLI::App* build = AddBuildCommand(app, b);
  std::string inspectFile, inspectPasswordFile;
  InspectOptions inspectOptions;
  CLI::App* inspect = AddInspectCommand(app, inspectFile, inspectPasswordFile, inspectOptions);

  // Without arguments, or with a first word that names no subcommand: a
  // usage error, the help on standard error.
  bool known = argc > 1 && (argv[1][0] == '-' || argv[1] == build->get_name() ||
                            argv[1] == inspect->get_name());
  if (!known) {
    if (argc > 1)
      std::fprintf(stderr, "kelvor-sfx: unknown subcommand \"%s\" (build or inspect)\n", argv[1]);
    else
      std::fputs("kelvor-sfx: a subcommand is required (build or inspect)\n", stderr);
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
  // --help and --version end with 0, a usage error with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) { return app.exit(e) == 0 ? 0 : 2; }
  try {
    if (build->parsed()) {
      if (b.messageButtons != "ok" && b.message.empty())
        throw BuildError("--message-buttons needs --message");
      return RunBuild(b);
    }
    if (!inspectPasswordFile.empty()) inspectOptions.password = ReadPassword(inspectPasswordFile);
    return InspectImage(inspectFile, inspectOptions);
  } catch (const BuildError& e) {
    std::fprintf(stderr, "kelvor-sfx: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor-sfx: %s\n", e.what());
    return 1;
  }
}
