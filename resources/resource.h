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
