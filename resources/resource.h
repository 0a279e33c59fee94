// Resource ids of the setup program, shared by its resource scripts and its code. Plain
// #defines: the resource compiler reads this file too.
#pragma once

// Dialog templates
#define IDD_ABOUTBOX            100
#define IDD_INSTALL_DIALOG      102   // the wizard frame
#define IDD_START               132
#define IDD_PATH                133
#define IDD_SHORTCUT            134
#define IDD_INSTALL             135
#define IDD_MODE                136
#define IDD_END                 137

// Icons and bitmaps
#define IDR_MAINFRAME           128   // the application icon
#define IDB_SIDE                137   // the frame's side picture
// Flag icons of the language list (by language index, see the start page)
#define IDI_FLAG_GERMAN         141
#define IDI_FLAG_DANISH         142
#define IDI_FLAG_SPANISH        143
#define IDI_FLAG_FRENCH         144
#define IDI_FLAG_ENGLISH        145
#define IDI_FLAG_ITALIAN        146
#define IDI_FLAG_DUTCH          147
#define IDI_FLAG_PORTUGUESE     148
#define IDI_FLAG_TURKISH        149
#define IDI_FLAG_BULGARIAN      150
#define IDI_FLAG_ROMANIAN       151
#define IDI_FLAG_CHINESE        152
#define IDI_FLAG_CZECH          153
#define IDI_FLAG_NORWEGIAN      154
#define IDI_FLAG_GREEK          155
#define IDI_FLAG_POLISH         156
#define IDI_FLAG_HEBREW         157
#define IDI_FLAG_VIETNAMESE     158
#define IDI_FLAG_JAPANESE       160
#define IDI_FLAG_HUNGARIAN      161
#define IDI_FLAG_SERBIAN        162

// The installation package: resource type 260, name 134
#define RT_TVX_PACKAGE          260
#define IDR_PACKAGE             134

// Controls
#define IDC_BACK                3
#define IDC_SEPARATOR           1002
#define IDC_STATUS              1003
#define IDC_PICTURE_FRAME       1005
#define IDC_BROWSE              1006
#define IDC_FOLDER              1007
#define IDC_FOLDER_GROUP        1008
#define IDC_FOLDER_LABEL        1009
#define IDC_DESKTOP_SHORTCUT    1010
#define IDC_MENU_SHORTCUT       1011
#define IDC_SHORTCUT_GROUP      1012
#define IDC_PROGRESS            1014
#define IDC_LOG                 1015
#define IDC_INFORMATION         1016
#define IDC_MODE_QUICK          1018
#define IDC_MODE_ADVANCED       1019
#define IDC_ABOUT_VERSION       1019
#define IDC_COPYRIGHT           1020
#define IDC_MODE_GROUP          1021
#define IDC_LANGUAGE_LABEL      1022
#define IDC_LANGUAGE            1023

// The system menu's about item
#define IDM_ABOUTBOX            16

// Installer texts, by the id of their French entry (block 1): the entry of a language is
// (block - 1) x 1000 above it, English being 1000 above. Pass these to LoadText.
#define IDS_INSTALLER               1000  // "Installer"
#define IDS_BUTTON_OK               1001
#define IDS_CANCEL                  1002
#define IDS_ABOUT                   1003  // "About '%1'"
#define IDS_EXIT                    1004
#define IDS_BACK                    1005
#define IDS_NEXT                    1006
#define IDS_INSTALL                 1007
#define IDS_BROWSE                  1008
#define IDS_START_MENU              1009
#define IDS_FOLDER_SELECTION        1010
#define IDS_LOG_OK                  1011  // the end of a log line that succeeded
#define IDS_LOG_FAILED              1012
#define IDS_UNINSTALL_NAME          1013  // "Uninstall %1"
#define IDS_SELECT_LANGUAGE         1014
#define IDS_INSTALL_METHOD          1015
#define IDS_QUICK_INSTALL           1016
#define IDS_ADVANCED_INSTALL        1017
#define IDS_EXAMPLES_FOLDER         1018  // "%1 Examples"
#define IDS_INSTALLATION_OF         1100  // "'%1' Installation."
#define IDS_UPDATE_FROM_TO          1101
#define IDS_ALREADY_INSTALLED       1102
#define IDS_NEWER_INSTALLED         1103
#define IDS_CONFIRM_REINSTALL       1104
#define IDS_CONTINUE_OR_EXIT        1105
#define IDS_CLICK_TO_CONTINUE       1106
#define IDS_CLICK_TO_EXIT           1107
#define IDS_CLICK_TO_INSTALL        1108
#define IDS_COPYRIGHT               1109  // the start page's copyright line, "%1" the versioned name
#define IDS_CONFIRM_EXIT            1110
#define IDS_SELECT_FOLDER           1111
#define IDS_MENU_SHORTCUT           1112
#define IDS_DESKTOP_SHORTCUT        1113
#define IDS_PREPARING               1114
#define IDS_COPYING_FILE            1115
#define IDS_CREATING_SHORTCUTS      1117
#define IDS_WRITING_REGISTRY        1118
#define IDS_WRITING_INSTALL_DATA    1119
#define IDS_INSTALL_COMPLETE        1120
#define IDS_INSTALL_FAILED          1121  // "Installation failed (Error Code %1)."
#define IDS_INSTALL_OPTIONS         1122
#define IDS_OPTION_FOLDER           1123
#define IDS_OPTION_MENU_SHORTCUT    1124
#define IDS_OPTION_DESKTOP_SHORTCUT 1125
#define IDS_NEED_ADMIN              1126
#define IDS_CLOSE_PRODUCT           1127
#define IDS_NOT_TRANSLATED          1129  // the chosen language has no setup texts
#define IDS_DIRECTX_SETUP           1131
