// Ids the framework itself uses: its commands and its own strings.
#pragma once

#define ID_HELP 0xE146
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 0xF107
#define HID_BASE_RESOURCE 0x00020000u
#define IDC_STATIC (-1)
