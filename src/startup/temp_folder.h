// Temporary-folder mode: the run's own folder under the user's temporary
// folder, made fresh for this run, and its removal when the run is over.
#ifndef SFX_STARTUP_TEMP_FOLDER_H
#define SFX_STARTUP_TEMP_FOLDER_H

#include "platform/platform.h"
#include "startup/driver_state.h"  // DriverState.TempFolder, TempFolderMade

enum {
  TEMP_NAME_TRIES = 4096,     // names taken by other runs that are stepped over
  TREE_PATH_SIZE = MAX_PATH,  // longer paths cannot be named, so they are left
};

// Makes a new folder "ksxNNNNNNNN" in GetTempPathA's folder; answers 1 when
// it was made by this call (the name was free), 0 otherwise. Either way
// DriverState.TempFolder holds the last name tried.
int MakeTempFolder();

// Removes the folder made by MakeTempFolder with everything in it, if one
// was made; see RemoveTree. The current directory moves to its parent first.
void RemoveTempFolder();

// Removes the folder `path` with all it holds, and never reaches through a
// link: a junction, symbolic link or mount point inside it is removed as a
// link, and what it points at stays untouched. What cannot be removed (a
// file still in use, a path too long to name) stays, and so do the folders
// that hold it.
void RemoveTree(const char* path);

#endif
