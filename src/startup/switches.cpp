// The command line behind the program name, read in two passes.
//
// First pass (TakeSwitchWords), before anything else: the deployment words
//   /OVERWRITE=YES  /OVERWRITE=NO  /PASSWORDFILE=PATH  /LOG=PATH
// are taken out of the line wherever they stand. Such a word begins at the
// start of the line or behind a blank, outside double quotes, with "/", the
// key in any case and "="; its value runs to the next blank or the end, or,
// when it opens with a double quote, to the closing quote (blanks included,
// quotes dropped). The word and the blanks in front of it leave the line,
// which closes up. Any other "/KEY=" word stays where it is. A value that
// does not fit (paths over 263 characters) or is not YES or NO counts as
// not given. What is left is the line the second pass reads.
//
// Second pass (ParseSwitches), right before the dialog: "-info" counts as a
// word of its own outside quotes; only the first "/" or "-" introduces a
// switch, NOAUTO, SILENT or AUTO, matched without regard to case by
// upper-casing the switch word in place. SILENT is AUTO with silent mode:
// the same optional folder behind it (unquoted: the rest of the line;
// quoted: up to the closing quote).
// Silent mode is settled in the first pass already, from the same switch
// word, so that even the refusals of start-up show no box.
#include "startup/switches.h"

#include "archive/extract_state.h"
#include "base/abort.h"
#include "platform/platform.h"
#include "startup/driver.h"
#include "startup/message_pool.h"

enum {
  FOLDER_ARGUMENT_MAX = 260,
  SILENT_LENGTH = 6,
};
static_assert(static_cast<int>(FOLDER_ARGUMENT_MAX) < static_cast<int>(PATH_BUFFER_SIZE),
              "a folder argument fits DestFolder");

static const char SilentWord[] = "SILENT";
static const char NoAutoWord[] = "NOAUTO";  // as the pool's text, for the first pass
// The deployment keys, in upper case, in the order of KEY_*.
static const char* const SwitchKeys[] = {"LOG=", "PASSWORDFILE=", "OVERWRITE="};
enum { KEY_LOG, KEY_PASSWORD_FILE, KEY_OVERWRITE, KEY_COUNT };

// Whether `text` begins with the `length` bytes of `word`. The comparison
// stops at the first difference, so it never reads past the text's end.
static int StartsWith(const char* text, const char* word, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != word[i]) return 0;
  }
  return 1;
}

// The same with the text's small letters taken as capitals (`word` is in
// upper case); the text is not changed.
static int StartsWithLetters(const char* text, const char* word, int length) {
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return 0;
  }
  return 1;
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

// The switch word: the text behind the first "/" or "-", or none.
static char* SwitchWord(char* argTail) {
  char* p = argTail;
  while (*p && *p != '/' && *p != '-') ++p;
  return *p ? p + 1 : 0;
}

int HasInfoOption(const char* argTail) {
  static const char info[] = "-info";
  const int length = sizeof info - 1;
  int quoted = 0;
  for (const char* p = argTail; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (!quoted && (p == argTail || IsBlank(p[-1])) && StartsWith(p, info, length) &&
               (!p[length] || IsBlank(p[length]))) {
      return 1;
    }
  }
  return 0;
}

// The deployment key of the word behind a "/", or KEY_COUNT when it has none.
static int KeyAt(const char* p) {
  int key = 0;
  while (key < KEY_COUNT && !StartsWithLetters(p, SwitchKeys[key], lstrlenA(SwitchKeys[key])))
    ++key;
  return key;
}

// Keeps a path value of `length` bytes, or nothing when it does not fit.
static void KeepPath(char* cell, const char* value, int length) {
  cell[0] = 0;
  if (length < SWITCH_PATH_SIZE) lstrcpynA(cell, value, length + 1);
}

static void KeepValue(int key, const char* value, int length) {
  if (key == KEY_LOG) {
    KeepPath(DriverState.LogPath, value, length);
  } else if (key == KEY_PASSWORD_FILE) {
    KeepPath(DriverState.PasswordPath, value, length);
  } else if (length == 3 && StartsWithLetters(value, "YES", 3)) {
    DriverState.OverwriteSwitch = OVERWRITE_SWITCH_YES;
  } else if (length == 2 && StartsWithLetters(value, "NO", 2)) {
    DriverState.OverwriteSwitch = OVERWRITE_SWITCH_NO;
  }
}

void TakeSwitchWords(char* argTail, int presetSilent) {
  int quoted = 0;
  char* p = argTail;
  while (*p) {
    int key = KEY_COUNT;
    if (*p == '"') quoted = !quoted;
    if (!quoted && *p == '/' && (p == argTail || IsBlank(p[-1]))) key = KeyAt(p + 1);
    if (key == KEY_COUNT) {
      ++p;
      continue;
    }
    char* value = p + 1 + lstrlenA(SwitchKeys[key]);
    char* end = value;
    int length;
    if (*value == '"') {
      end = ++value;
      while (*end && *end != '"') ++end;
      length = static_cast<int>(end - value);
      if (*end) ++end;
    } else {
      while (*end && !IsBlank(*end)) ++end;
      length = static_cast<int>(end - value);
    }
    KeepValue(key, value, length);
    while (p > argTail && IsBlank(p[-1])) --p;
    for (char* to = p; (*to++ = *end++) != 0;) {}
  }

  DriverState.SilentMode = presetSilent;
  const char* word = SwitchWord(argTail);
  if (word && StartsWithLetters(word, NoAutoWord, SILENT_LENGTH)) DriverState.SilentMode = 0;
  if (word && StartsWithLetters(word, SilentWord, SILENT_LENGTH)) DriverState.SilentMode = 1;
  SetMessageMode(DriverState.SilentMode, DriverState.LogPath);
}

int ParseSwitches(char* argTail, int presetAuto) {
  DriverState.AutoMode = presetAuto || DriverState.SilentMode;
  if (DriverState.OverwriteSwitch) {
    ExtractState.OverwriteAll = DriverState.OverwriteSwitch == OVERWRITE_SWITCH_YES;
  }
  const char* noAuto = PoolText(TEXT_NOAUTO);
  const char* autoWord = PoolText(TEXT_AUTO);
  int noAutoLength = lstrlenA(noAuto);
  int autoLength = lstrlenA(autoWord);
  int shortest = noAutoLength < autoLength ? noAutoLength : autoLength;

  char* p = SwitchWord(argTail);
  if (!p || lstrlenA(p) < shortest) return 1;

  // Bit 5 cleared on every byte of the word, letters or not.
  for (char* q = p; *q && *q != ' '; ++q) *q = static_cast<char>(*q & 0xDF);

  if (StartsWith(p, noAuto, noAutoLength)) {
    DriverState.AutoMode = 0;
    return 1;
  }
  if (StartsWith(p, SilentWord, SILENT_LENGTH)) {
    p += SILENT_LENGTH;
  } else if (StartsWith(p, autoWord, autoLength)) {
    p += autoLength;
  } else {
    return 1;
  }

  DriverState.AutoMode = 1;
  while (*p == ' ') ++p;
  if (!*p) return 1;

  int quoted = *p == '"';
  if (quoted) ++p;
  // An unquoted folder is the rest of the line; a quoted one ends at its
  // closing quote.
  int length = 0;
  while (p[length] && !(quoted && p[length] == '"')) ++length;
  if (length > FOLDER_ARGUMENT_MAX) {
    // Refused rather than cut: a shortened path would name another folder.
    DriverState.AutoMode = 0;
    ShowMessage(BaseState.MainDialog, PoolText(TEXT_BAD_FOLDER_ARGUMENT), SfxCaption, MB_ICONERROR,
                IDOK);
    return 0;
  }
  lstrcpynA(ExtractState.DestFolder, p, length + 1);
  return 1;
}

void ForceUnattended() { DriverState.AutoMode = 1; }
