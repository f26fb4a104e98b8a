// Resource ids of the program.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDS_CONFIRM_RISK 102
#define IDS_CONFIRM_AGAIN 103
#define IDS_CONFIRM_FILL 104
#define IDI_APP_ICON 128
#define IDC_DRIVE_LIST 1000
#define IDC_RESULT_LIST 1001
// The results list's context menu.
#define ID_RESULTS_COPY 32771
#define ID_RESULTS_COPY_ALL 32772
#define ID_RESULTS_OPEN_REPORT 32773
#define ID_RESULTS_OPEN_CHART 32774
// The drive list's context menu.
#define ID_DRIVES_RUN_TEST 32775
#define ID_DRIVES_FILL_AND_VERIFY 32776
