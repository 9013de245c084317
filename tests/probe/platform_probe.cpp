// platform-probe: calls the file, folder and time operations of the platform
// layer as the system calls them and prints what they answer, one line per
// step. The same source is built natively on the headless platform and as a
// Windows program, so a test can run one list of steps both ways (Wine for
// the Windows build) and compare the two outputs line by line.
//
// Each argument is one step, a verb and its argument after one blank:
//   create PATH           _lcreat(PATH, 0), writes "probe", closes
//   create-readonly PATH  _lcreat(PATH, 1), writes "probe", closes
//   write PATH            _lopen(PATH, OF_WRITE), writes "changed", closes
//   read PATH             _lopen(PATH, OF_READ), prints up to 40 bytes
//   find PATH             FindFirstFileA: the name found and its attributes
//   mkdir PATH            CreateDirectoryA
//   chdir PATH            SetCurrentDirectoryA, then GetCurrentDirectoryA
//   local-to-utc STAMP    LocalFileTimeToFileTime of STAMP (YYYYMMDDhhmmss)
//   utc-to-local STAMP    FileTimeToLocalFileTime of STAMP
//   dos-to-utc STAMP      DosDateTimeToFileTime and LocalFileTimeToFileTime,
//                         as the system dates the files it writes
//   acp                   GetACP
//   version               GetVersion
//   next TEXT             CharNextA steps through TEXT: the length of each
//                         character
// In arguments \xHH stands for the byte HH (names in the ANSI code page
// whatever the shell's encoding) and \\ for a backslash only before 'x';
// printed texts show bytes outside 0x20-0x7E as \xHH. A PATH argument may
// be "long:N:PATH" for PATH followed by "\aaa…" up to N characters in all.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#if !defined(_WIN32)
#include "platform/headless/headless_control.h"
#endif

namespace {

const long long TICKS_PER_SECOND = 10000000LL;
// Days between 1601-01-01 and 1970-01-01.
const long long EPOCH_DAYS = 134774;

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long year, int month, int day) {
  year -= month <= 2;
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long long days, int* year, int* month, int* day) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long mp = (5 * dayOfYear + 2) / 153;
  *day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = (int)(yearOfEra + era * 400 + (*month <= 2));
}

bool ParseStamp(const char* text, FILETIME* out) {
  int year, month, day, hour, minute, second;
  if (strlen(text) != 14 ||
      sscanf(text, "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6) {
    return false;
  }
  long long seconds =
      (DaysFromCivil(year, month, day) + EPOCH_DAYS) * 86400LL + hour * 3600 + minute * 60 + second;
  unsigned long long ticks = (unsigned long long)(seconds * TICKS_PER_SECOND);
  out->dwLowDateTime = (DWORD)(ticks & 0xFFFFFFFFu);
  out->dwHighDateTime = (DWORD)(ticks >> 32);
  return true;
}

void PrintStamp(const FILETIME* time) {
  unsigned long long ticks = ((unsigned long long)time->dwHighDateTime << 32) | time->dwLowDateTime;
  long long seconds = (long long)(ticks / TICKS_PER_SECOND);
  int year, month, day;
  CivilFromDays(seconds / 86400 - EPOCH_DAYS, &year, &month, &day);
  long long rest = seconds % 86400;
  printf("%04d%02d%02d%02d%02d%02d", year, month, day, (int)(rest / 3600), (int)(rest / 60 % 60),
         (int)(rest % 60));
}

void PrintText(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F) {
      putchar(c);
    } else {
      printf("\\x%02X", c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes \xHH in place.
void Unescape(char* text) {
  char* out = text;
  for (const char* in = text; *in; in++) {
    if (in[0] == '\\' && in[1] == 'x' && HexDigit(in[2]) >= 0 && HexDigit(in[3]) >= 0) {
      *out++ = (char)(HexDigit(in[2]) * 16 + HexDigit(in[3]));
      in += 3;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
}

char PathBuffer[2048];

// "long:N:PATH" grows PATH by "\aaa…" to N characters.
const char* ExpandPath(const char* argument) {
  if (strncmp(argument, "long:", 5) != 0) return argument;
  char* rest;
  long length = strtol(argument + 5, &rest, 10);
  if (*rest != ':' || length <= 0 || length >= (long)sizeof PathBuffer) return argument;
  snprintf(PathBuffer, sizeof PathBuffer, "%s\\", rest + 1);
  size_t have = strlen(PathBuffer);
  while ((long)have < length) PathBuffer[have++] = 'a';
  PathBuffer[length] = 0;
  return PathBuffer;
}

void Create(const char* path, int attribute) {
  HFILE file = _lcreat(path, attribute);
  if (file == HFILE_ERROR) {
    printf("fail");
    return;
  }
  UINT written = _lwrite(file, "probe", 5);
  _lclose(file);
  printf(written == 5 ? "ok" : "ok, write failed");
}

void Write(const char* path) {
  HFILE file = _lopen(path, OF_WRITE);
  if (file == HFILE_ERROR) {
    printf("fail");
    return;
  }
  UINT written = _lwrite(file, "changed", 7);
  _lclose(file);
  printf(written == 7 ? "ok" : "ok, write failed");
}

void Read(const char* path) {
  HFILE file = _lopen(path, OF_READ);
  if (file == HFILE_ERROR) {
    printf("fail");
    return;
  }
  char buffer[40];
  UINT got = _lread(file, buffer, sizeof buffer);
  _lclose(file);
  if (got == (UINT)HFILE_ERROR) {
    printf("ok, read failed");
    return;
  }
  printf("ok \"");
  PrintText(buffer, got);
  printf("\"");
}

void Find(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) {
    printf("none");
    return;
  }
  FindClose(search);
  printf("\"");
  PrintText(found.cFileName, strlen(found.cFileName));
  printf("\"");
  DWORD attributes = found.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) printf(" folder");
  if (attributes & FILE_ATTRIBUTE_READONLY) printf(" readonly");
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    printf(" size=%lu", (unsigned long)found.nFileSizeLow);
  }
}

void ChangeFolder(const char* path) {
  if (!SetCurrentDirectoryA(path)) {
    printf("fail");
    return;
  }
  char current[1024];
  DWORD length = GetCurrentDirectoryA(sizeof current, current);
  printf("ok \"");
  PrintText(current, length < sizeof current ? length : 0);
  printf("\"");
}

void ConvertTime(const char* stamp, bool toUtc) {
  FILETIME in, out;
  if (!ParseStamp(stamp, &in)) {
    printf("bad stamp");
    return;
  }
  BOOL ok = toUtc ? LocalFileTimeToFileTime(&in, &out) : FileTimeToLocalFileTime(&in, &out);
  if (!ok) {
    printf("fail");
    return;
  }
  PrintStamp(&out);
}

void DosToUtc(const char* stamp) {
  int year, month, day, hour, minute, second;
  if (strlen(stamp) != 14 ||
      sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6) {
    printf("bad stamp");
    return;
  }
  WORD date = (WORD)(((year - 1980) << 9) | (month << 5) | day);
  WORD time = (WORD)((hour << 11) | (minute << 5) | (second / 2));
  FILETIME local, universal;
  if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &universal)) {
    printf("fail");
    return;
  }
  PrintStamp(&universal);
}

void NextSteps(const char* text) {
  const char* p = text;
  while (*p) {
    const char* next = CharNextA(p);
    printf("%s%d", p == text ? "" : " ", (int)(next - p));
    if (next == p) break;
    p = next;
  }
}

int Step(char* step) {
  char* argument = strchr(step, ' ');
  if (argument)
    *argument++ = 0;
  else
    argument = step + strlen(step);
  Unescape(argument);
  const char* path = ExpandPath(argument);
  printf("%s ", step);
  PrintText(argument, strlen(argument));
  printf(": ");
  if (strcmp(step, "create") == 0)
    Create(path, 0);
  else if (strcmp(step, "create-readonly") == 0)
    Create(path, 1);
  else if (strcmp(step, "write") == 0)
    Write(path);
  else if (strcmp(step, "read") == 0)
    Read(path);
  else if (strcmp(step, "find") == 0)
    Find(path);
  else if (strcmp(step, "mkdir") == 0)
    printf(CreateDirectoryA(path, NULL) ? "ok" : "fail");
  else if (strcmp(step, "chdir") == 0)
    ChangeFolder(path);
  else if (strcmp(step, "local-to-utc") == 0)
    ConvertTime(argument, true);
  else if (strcmp(step, "utc-to-local") == 0)
    ConvertTime(argument, false);
  else if (strcmp(step, "dos-to-utc") == 0)
    DosToUtc(argument);
  else if (strcmp(step, "acp") == 0)
    printf("%u", GetACP());
  else if (strcmp(step, "version") == 0)
    printf("0x%08lX", (unsigned long)GetVersion());
  else if (strcmp(step, "next") == 0)
    NextSteps(argument);
  else {
    printf("unknown step\n");
    return 0;
  }
  printf("\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
#if !defined(_WIN32)
  // The headless build takes the settings that Wine takes from its
  // environment: --code-page N (GetACP) and --windows-version 0xV (GetVersion).
  HeadlessReset();
  while (first + 1 < argc && argv[first][0] == '-') {
    unsigned long value = strtoul(argv[first + 1], NULL, 0);
    if (strcmp(argv[first], "--code-page") == 0)
      HeadlessSetCodePage((UINT)value);
    else if (strcmp(argv[first], "--windows-version") == 0)
      HeadlessSetVersion((DWORD)value);
    else
      break;
    first += 2;
  }
#endif
  int ok = 1;
  for (int i = first; i < argc; i++) ok &= Step(argv[i]);
  fflush(stdout);
  return ok ? 0 : 2;
}
