// The program's resources: the main dialog's template, the string table and the icon.
#include "platform/afx/afxres.h"
#include "platform/user32/resources.h"
#include "res/resource.h"
#include "res/version.h"

namespace {

using kelvory::platform::DialogItemTemplate;
using kelvory::platform::DialogTemplate;
using kelvory::platform::IconResource;
using kelvory::platform::ResourceModule;
using kelvory::platform::StringResource;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// LBS_NOTIFY makes a list box report selections and double clicks to the dialog.
// LBS_NOINTEGRALHEIGHT keeps the height given below instead of shrinking it to whole rows.
constexpr DWORD kListBoxStyle = kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// Positions and sizes are in dialog units, and the Tab key follows the order of the rows, so
// moving a row changes the keyboard order. The right edges line up at 327: 274 + 53 for Exit, 121
// + 206 for the results, 7 + 320 for the texts.
constexpr DialogItemTemplate kMainDialogItems[] = {
    {IDOK, "Button", "Run Test", 212, 170, 53, 16, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "Button", "Exit", 274, 170, 53, 16, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_DRIVE_LIST, "ListBox", "", 7, 7, 107, 92, kListBoxStyle, 0, "Drives"},
    {IDC_RESULT_LIST, "ListBox", "", 121, 7, 206, 92, kListBoxStyle, 0, "Test results"},
    {IDC_STATIC, "Static", "Description", 7, 106, 44, 8, kChild | SS_LEFT | WS_GROUP, 0},
    {IDC_STATIC, "Static", "", 51, 110, 276, 1, kChild | SS_ETCHEDHORZ, 0},
    {IDC_STATIC, "Static",
     "This simple test applet will read/write 128 sectors sequentially up to 1024 sectors (512K).  "
     "This utility can be used to duplicate a hang condition with some 1394 hard drives under "
     "Windows 2000 and above.",
     7, 120, 320, 26, kChild | SS_LEFT | WS_GROUP, 0},
    {IDC_STATIC, "Static",
     KELVORY_PRODUCT_NAME " " KELVORY_VERSION_TEXT " - " KELVORY_LEGAL_COPYRIGHT ".\n"
     "Free software under the MIT License; provided as is, without warranty.",
     7, 152, 320, 17, kChild | SS_LEFT | WS_GROUP, 0},
    {IDC_STATIC, "Static", "*** USE AT YOUR OWN RISK ***", 7, 172, 164, 8, kChild | SS_LEFT | WS_GROUP, 0},
};

// The size leaves a margin of 7 units past the controls: 334 - 327 on the right, and 193 - 186
// below the buttons, which end at 170 + 16. Widening a control means widening this too.
constexpr DialogTemplate kDialogs[] = {
    {IDD_MAIN_DIALOG, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT,
     WS_EX_APPWINDOW, 0, 0, 334, 193, "Kelvory", "MS Shell Dlg", 8, kMainDialogItems},
};

// Strings have a table apart from the dialogs, so IDS_CONFIRM_RISK and IDD_MAIN_DIALOG can both be
// 102. The fill's text takes four strings in this order: drive, free space, speed, time. A
// translation or rewording that swaps them would put the values in the wrong places.
constexpr StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Kelvory"},
    {IDS_CONFIRM_RISK,
     "WARNING!!!\n\nAlthough this test application performs simple read/write I/O activity to the drive, "
     "if the drive does not handle the request properly, you MIGHT experience data loss.\n\n"
     "Are you sure you want to proceed?"},
    {IDS_CONFIRM_AGAIN,
     "We aren't kidding!!!  We have seen a drive fail a large write and corrupt key portions of the disk "
     "such that we could not recover any data from the drive.\n\nAre you really sure you want to perform "
     "this test?  You assume all risks associated with this test.\n\nSelect \"Yes\" below *ONLY* if you are "
     "certain you want to run this test."},
    // Fill and Verify's third warning: the drive, its free space, and how long at what speed.
    {IDS_CONFIRM_FILL,
     "Fill and Verify writes test files on drive %s until it is full (%s of free space), then reads every "
     "byte back. At %s that takes about %s.\n\nOn a drive that is not the size it claims, what is written "
     "past the space it really has lands on what is already there: files already on the drive may be "
     "overwritten.\n\nAre you sure you want to fill this drive?"},
    {AFX_IDP_FAILED_TO_LAUNCH_HELP, "Failed to launch help."},
};

// Holds the icon's path, not its picture, so renaming the file has to be matched here.
constexpr IconResource kIcons[] = {
    {IDI_APP_ICON, ":/res/kelvory.ico"},
};

}  // namespace

const ResourceModule& kelvory::platform::ApplicationResources() {
    // Built once, on the first call, and the same object is returned afterwards. The tables are
    // static too, so they last as long as the module does.
    static const ResourceModule module{kDialogs, kStrings, kIcons};
    return module;
}
