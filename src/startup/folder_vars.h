// Environment variables in the destination folder that start-up takes from
// the header or the command line: %NAME% is replaced by the variable's value,
// %% by one percent sign.
#ifndef SFX_STARTUP_FOLDER_VARS_H
#define SFX_STARTUP_FOLDER_VARS_H

enum {
  // Characters of an expanded folder: what the dialog's folder field holds.
  EXPANDED_FOLDER_MAX = 260,
};

// Answers of ExpandFolderVariables.
enum {
  FOLDER_EXPANDED = 0,        // `folder` now holds the expanded folder
  FOLDER_UNSET_VARIABLE = 1,  // `name` holds a variable that is not set
  FOLDER_TOO_LONG = 2,        // the result would not fit EXPANDED_FOLDER_MAX
};

// Expands `folder` (a PATH_BUFFER_SIZE buffer) in place. `name` is a
// PATH_BUFFER_SIZE buffer for the variable that failed. A percent sign with
// no partner behind it stands for itself. On a failure `folder` is left as
// it was.
int ExpandFolderVariables(char* folder, char* name);

#endif
