// The destination folder: the proposed default, the check for path bytes
// hidden in double-byte characters, the current-directory change for the
// after-unzip command and the shell's folder browser.
#ifndef SFX_UI_FOLDER_H
#define SFX_UI_FOLDER_H

#include "platform/platform.h"

enum {
  FOLDER_FIELD_MAX = 260,       // characters in IDC_FOLDER and DestFolder
  FOLDER_CANDIDATE_SIZE = 264,  // DefaultFolder's candidate buffer
  ENV_VALUE_LIMIT = 261,        // bytes read from TMP or TEMP
  WINDOWS_FOLDER_LIMIT = 250,   // bytes read from the Windows folder
  CURRENT_FOLDER_SIZE = 261,    // bytes read from the current directory
  BIF_FOLDER_FLAGS = 9,         // BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS
};

int DefaultFolder(char* destination);     // 1 when a candidate was copied
int HasBadFolderChars(const char* path);  // 1 when the path must be refused
int TryEnvFolder(const char* name, char* candidate);
int TryWindowsTemp(char* candidate);
int EnsureTempFolder(char* path);  // buffer of FOLDER_CANDIDATE_SIZE; appends "\TEMP"
void TrimTrailingBackslash(char* path);
int ChangeToFolder(char* path);  // 0 on success
void BrowseForFolder(HWND dialog);

#endif
