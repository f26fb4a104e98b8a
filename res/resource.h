// Resource ids of the program.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDS_CONFIRM_RISK 102
#define IDS_CONFIRM_AGAIN 103
#define IDI_APP_ICON 128
#define IDC_DRIVE_LIST 1000
#define IDC_RESULT_LIST 1001
