/* "Inserts a disk" under Wine: maps a drive letter to a host folder as a
 * removable drive through Wine's mount manager.
 *
 *   span-insert.exe LETTER HOSTFOLDER    insert: map LETTER to HOSTFOLDER
 *   span-insert.exe LETTER               remove the drive again
 *
 * Changing the dosdevices link alone is not enough: Wine reads a drive's
 * volume label (the first line of .windows-label in its root) once, when the
 * mount manager registers the drive, and answers that label from then on.
 * Defining the drive anew registers it again, so the label of the new
 * folder is read; the mount manager also points the dosdevices link there.
 * Answers 0 on success, 1 on failure. */
#include <windows.h>
#include <winioctl.h>
#include <stdio.h>
#include <string.h>

/* Wine's own control code and request layout of its mount manager: define
 * a drive letter for a Unix folder. */
#define IOCTL_DEFINE_UNIX_DRIVE \
  CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define DRIVE_TYPE_FLOPPY 2

struct UnixDrive {
  ULONG size; /* of the whole request, strings included */
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;            /* lower case */
  USHORT mountPointOffset; /* of the host folder (8-bit, NUL-terminated) */
  USHORT deviceOffset;
  USHORT labelOffset;
};

int main(int argc, char** argv) {
  unsigned char request[sizeof(struct UnixDrive) + MAX_PATH + 1];
  struct UnixDrive* drive = (struct UnixDrive*)request;
  if (argc < 2 || argc > 3 || !argv[1][0] || (argc == 3 && strlen(argv[2]) > MAX_PATH)) {
    fprintf(stderr, "usage: span-insert LETTER [HOSTFOLDER]\n");
    return 1;
  }
  memset(request, 0, sizeof request);
  drive->size = sizeof *drive;
  drive->letter = (WCHAR)(argv[1][0] | 0x20);
  if (argc == 3) { /* without a folder the request removes the drive */
    drive->type = DRIVE_TYPE_FLOPPY;
    drive->mountPointOffset = sizeof *drive;
    strcpy((char*)request + sizeof *drive, argv[2]);
    drive->size += (ULONG)strlen(argv[2]) + 1;
  }

  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, 0);
  DWORD got = 0;
  if (manager == INVALID_HANDLE_VALUE || !DeviceIoControl(manager, IOCTL_DEFINE_UNIX_DRIVE, request,
                                                          drive->size, NULL, 0, &got, NULL)) {
    fprintf(stderr, "span-insert: the mount manager refused drive %c: (error %lu)\n", argv[1][0],
            (unsigned long)GetLastError());
    return 1;
  }
  CloseHandle(manager);
  return 0;
}
