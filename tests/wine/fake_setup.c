/* Stands in for a setup program that a temporary-folder image runs: writes
 * its working folder into the file named by its first argument (a place
 * outside that folder, as a setup leaves its traces elsewhere) and ends with
 * the exit code given as its second argument. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)instance, (void)previous, (void)show;
  char marker[MAX_PATH];
  const char* p = arguments;
  while (*p == ' ') p++;
  size_t length = strcspn(p, " ");
  if (length == 0 || length >= sizeof marker) return 1;
  memcpy(marker, p, length);
  marker[length] = 0;
  int code = atoi(p + length);
  char folder[MAX_PATH];
  if (!GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;
  HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, folder, (DWORD)strlen(folder), &written, NULL);
  CloseHandle(file);
  return code;
}
