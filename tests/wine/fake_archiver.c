/* Stands in for a program that the self-extractor starts (the archiver of
 * "Run Kelvor", the command after unzipping): writes the command line that
 * it was started with and, on a second line, its working folder into a file
 * beside itself, named like the program with ".txt" for ".exe", and ends. */
#include <windows.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  (void)instance, (void)previous, (void)arguments, (void)show;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
  if (length < 4 || length >= sizeof path) return 1;
  strcpy(path + length - 4, ".txt");
  char folder[MAX_PATH];
  if (!GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;
  const char* line = GetCommandLineA();
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
  WriteFile(file, "\n", 1, &written, NULL);
  WriteFile(file, folder, (DWORD)strlen(folder), &written, NULL);
  CloseHandle(file);
  return 0;
}
