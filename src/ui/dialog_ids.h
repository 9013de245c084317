// Control ids of the two dialogs, the meter messages and the meter timer,
// shared by the dialog code and the template sources.
#ifndef SFX_UI_DIALOG_IDS_H
#define SFX_UI_DIALOG_IDS_H

// Main dialog
#define IDC_PROMPT 101
#define IDC_OVERWRITE 102
#define IDC_RUN_AFTER_TEXT 103
#define IDC_HELP_BUTTON 104
#define IDC_FOLDER_LABEL 105
#define IDC_FOLDER 106
#define IDC_STATUS 109
#define IDC_RUN_AFTER 111
#define IDC_ABOUT 112
#define IDC_RUN_ARCHIVER 113
#define IDC_BROWSE 115
#define IDC_METER 201

// Password dialog
#define IDC_PASSWORD_PROMPT 401
#define IDC_PASSWORD 402

// Meter messages (WM_USER + n)
#define MM_SETRANGE 0x400
#define MM_GETRANGE 0x401
#define MM_SETPOS 0x402
#define MM_GETPOS 0x403

#define IDT_METER 69

#endif
