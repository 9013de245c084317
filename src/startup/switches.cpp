// The command line behind the program name. "-info" counts as a word of its
// own outside quotes;
// only the first "/" or "-" introduces a switch, AUTO or NOAUTO, matched
// without regard to case by upper-casing the switch word in place.
#include "startup/switches.h"

#include "archive/extract_state.h"
#include "base/abort.h"
#include "platform/platform.h"
#include "startup/driver.h"
#include "startup/message_pool.h"

enum {
  FOLDER_ARGUMENT_MAX = 260,
};
static_assert(static_cast<int>(FOLDER_ARGUMENT_MAX) < static_cast<int>(PATH_BUFFER_SIZE),
              "a folder argument fits DestFolder");

// Whether `text` begins with the `length` bytes of `word`. The comparison
// stops at the first difference, so it never reads past the text's end.
static int StartsWith(const char* text, const char* word, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != word[i]) return 0;
  }
  return 1;
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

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

void ParseSwitches(char* argTail, int presetAuto) {
  DriverState.AutoMode = presetAuto;
  const char* noAuto = PoolText(TEXT_NOAUTO);
  const char* autoWord = PoolText(TEXT_AUTO);
  int noAutoLength = lstrlenA(noAuto);
  int autoLength = lstrlenA(autoWord);
  int shortest = noAutoLength < autoLength ? noAutoLength : autoLength;

  char* p = argTail;
  while (*p && *p != '/' && *p != '-') ++p;
  if (!*p) return;
  ++p;
  if (lstrlenA(p) < shortest) return;

  // Bit 5 cleared on every byte of the word, letters or not.
  for (char* q = p; *q && *q != ' '; ++q) *q = static_cast<char>(*q & 0xDF);

  if (StartsWith(p, noAuto, noAutoLength)) {
    DriverState.AutoMode = 0;
    return;
  }
  if (!StartsWith(p, autoWord, autoLength)) return;

  DriverState.AutoMode = 1;
  p += autoLength;
  while (*p == ' ') ++p;
  if (!*p) return;

  int quoted = *p == '"';
  if (quoted) ++p;
  // An unquoted folder is the rest of the line; a quoted one ends at its
  // closing quote.
  int length = 0;
  while (p[length] && !(quoted && p[length] == '"')) ++length;
  if (length > FOLDER_ARGUMENT_MAX) {
    // Refused rather than cut: a shortened path would name another folder.
    DriverState.AutoMode = 0;
    MessageBoxA(BaseState.MainDialog, PoolText(TEXT_BAD_FOLDER_ARGUMENT), SfxCaption, MB_ICONERROR);
    return;
  }
  lstrcpynA(ExtractState.DestFolder, p, length + 1);
}

void ForceUnattended() { DriverState.AutoMode = 1; }
