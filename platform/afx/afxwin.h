// The application framework: everything the program's classes build on.
#pragma once

#include "platform/afx/afxres.h"
#include "platform/afx/cdialog.h"
#include "platform/afx/clistbox.h"
#include "platform/afx/cstring.h"
#include "platform/afx/cwinapp.h"
#include "platform/afx/cwinthread.h"
#include "platform/afx/cwnd.h"
#include "platform/afx/message_map.h"
#include "platform/win32.h"

// Prepares the layer once the QApplication exists (the message dispatcher on the UI thread).
void AfxWinInit();
