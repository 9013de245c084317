// Spanned sets: the prompt for a disk of the set and the reading of a
// disk's number from its volume label ("PKBACK# 001").
#include "archive/span.h"

#include <string.h>

#include "archive/extract_state.h"
#include "archive/paths.h"
#include "archive/run_host.h"
#include "base/fatal.h"
#include "base/texts.h"
#include "platform/platform.h"

enum {
  LABEL_SIZE = 32,
};

static const char LabelPrefix[] = "PKBACK#";

static int IsDigit(char c) { return c >= '0' && c <= '9'; }

uint16_t VolumeDiskNumber(const char* drive) {
  // The root of a drive is "X:\"; the backslash is required by Windows NT.
  char root[4] = {drive[0], ':', '\\', 0};
  char label[LABEL_SIZE + 1];
  memset(label, 0, sizeof label);
  if (!GetVolumeInformationA(root, label, LABEL_SIZE, NULL, NULL, NULL, NULL, 0)) return NO_DISK;
  label[LABEL_SIZE] = 0;
  if (strncmp(label, LabelPrefix, sizeof LabelPrefix - 1) != 0) return NO_DISK;
  const char* p = label + sizeof LabelPrefix - 1;
  while (*p && *p != ' ' && *p != '.') p++;
  if (!*p) return NO_DISK;
  while (*p && !IsDigit(*p)) p++;
  if (!*p) return NO_DISK;  // a separator but no number: no disk of a set
  uint16_t number = 0;
  for (; IsDigit(*p); p++) number = (uint16_t)(number * 10 + (*p - '0'));
  return number;  // 65535 equals NO_DISK and so counts as no disk
}

// The name of the part on every disk: the program's own path with the
// extension of its last component replaced (or, without one, appended).
static void PartName(char* part, int exeExtension) {
  CopyText(part, PATH_BUFFER_SIZE, SelfPath);
  char* dot = strrchr(BaseName(part), '.');
  if (dot) *dot = 0;
  if (!AppendText(part, PATH_BUFFER_SIZE, exeExtension ? ".EXE" : ".ZIP")) part[0] = 0;
}

void AskForDisk(uint16_t wanted, int exeExtension) {
  CloseArchive();
  char drive[3] = {SelfPath[0], ':', 0};
  uint16_t number = VolumeDiskNumber(drive);
  for (;;) {
    while (number == NO_DISK) {
      wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_NO_VALID_DISK), (int)wanted);
      int answer = AskAboutUnknownDisk(BaseState.MessageBuffer);
      if (answer == IDIGNORE) {
        number = wanted;  // take the disk in the drive, whatever its label
      } else if (answer == IDRETRY) {
        number = VolumeDiskNumber(drive);
      } else {
        AbortSilently();
      }
    }
    ExtractState.CurrentDisk = number;
    if (number == wanted) break;
    wsprintfA(BaseState.MessageBuffer, PoolText(TEXT_INSERT_DISK), (int)wanted, drive);
    if (!AskToInsertDisk(BaseState.MessageBuffer)) AbortSilently();
    number = VolumeDiskNumber(drive);
  }

  char part[PATH_BUFFER_SIZE];
  PartName(part, exeExtension);
  OpenArchive(part);
}
