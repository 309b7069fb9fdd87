// Resource and command ids shared by the resource script and the code.
// Grouped by prefix: IDR_ menus, IDD_ dialogs, IDI_ icons, ID_ menu commands,
// IDC_ dialog controls, IDS_ texts of the string table. Every menu, dialog
// and text is there in Japanese and in English (resources_ja.rc,
// resources_en.rc), under the same id.
#pragma once

// Menus.
#define IDR_MAIN_MENU 101
#define IDR_TRAY_MENU 102

// Dialog templates.
#define IDD_RULE_LIST 103
#define IDD_RULE_EDIT 104
#define IDD_CPU_MASK 105

// Icon group: window class, small icon and tray icon.
#define IDI_TARROWIN 106

// Menu commands (menu bar 101 and tray menu 102).
#define ID_EXIT 40001
#define ID_SAVE_SETTINGS 40002
#define ID_OPEN_SETTINGS 40003
#define ID_CYCLE_STOP 40007
#define ID_CYCLE_NORMAL 40008
#define ID_CYCLE_LONG 40009
#define ID_ITEM_ADD 40010
#define ID_ITEM_EDIT 40011
#define ID_ITEM_DELETE 40012
#define ID_RESTORE 40013

// Controls of the rule-list dialog (103).
#define IDC_LIST_EXIT 1003
#define IDC_RULE_LIST 1004
#define IDC_LIST_ADD 1005
#define IDC_LIST_MODIFY 1006
#define IDC_LIST_DELETE 1007

// Controls shared by the rule editor (104) and the mask dialog (105).
#define IDC_ACCEPT 1001
#define IDC_CANCEL 1002

// Controls of the rule editor (104).
#define IDC_PROGRAM_NAME 1009
#define IDC_BROWSE 1010
#define IDC_CORE_COUNT 1011
#define IDC_CPU_MASK 1012
#define IDC_SET_MASK 1013
#define IDC_LIMIT_ENABLED 1014
// Made when the editor opens (core_class_choice.h), not in its template.
#define IDC_CORE_CLASS 1015
#define IDC_CORE_CLASS_LABEL 1016

// Made by the mask dialog (105) on a machine with processor classes.
#define IDC_EFFICIENCY_NOTE 1017

// Check boxes "CPU 01" to "CPU 32" of the mask dialog (105): processor bit
// n has the box IDC_CPU_FIRST + n.
#define IDC_CPU_FIRST 1201
#define IDC_CPU_LAST 1232

// Texts of the string table.
// Message box captions and messages.
#define IDS_CAPTION_ERROR 201
#define IDS_CAPTION_DONE 202
#define IDS_LOAD_FAILED 203
#define IDS_LOAD_DONE 204
#define IDS_SAVE_FAILED 205
#define IDS_SAVE_DONE 206
#define IDS_NO_PROGRAM_NAME 207
#define IDS_PROGRAM_LISTED 208
// File chooser titles and the descriptions of their filters.
#define IDS_OPEN_SETTINGS_TITLE 209
#define IDS_SAVE_SETTINGS_TITLE 210
#define IDS_CHOOSE_PROGRAM_TITLE 211
#define IDS_SETTINGS_FILES 212
#define IDS_PROGRAM_FILES 213
#define IDS_ALL_FILES 214
// The rule list's column headers and state cells.
#define IDS_COLUMN_PROGRAM 215
#define IDS_COLUMN_CORES 216
#define IDS_COLUMN_MASK 217
#define IDS_COLUMN_STATE 218
#define IDS_RULE_ENABLED 219
#define IDS_RULE_DISABLED 220
// The rule editor's caption and accept button, for adding and for editing.
#define IDS_ADD_CAPTION 221
#define IDS_EDIT_CAPTION 222
#define IDS_ADD_BUTTON 223
#define IDS_EDIT_BUTTON 224
// The rule editor's core class choice: its label and its items, in the
// order of the classes (any, efficiency, performance).
#define IDS_CORE_CLASS_LABEL 225
#define IDS_CORE_CLASS_ANY 226
#define IDS_CORE_CLASS_EFFICIENCY 227
#define IDS_CORE_CLASS_PERFORMANCE 228
// The rule list's word for a rule's class, after its core count.
#define IDS_CORES_EFFICIENCY 229
#define IDS_CORES_PERFORMANCE 230
// The mask dialog's heading of the efficiency cores.
#define IDS_EFFICIENCY_CORES 231
