// The version block: the program's version, stated once (from CMake), and its strings.
#pragma once

#include "res/version_number.h"  // generated into the build tree

#define KELVORY_COMPANY_NAME "The Kelvory developers"
#define KELVORY_LEGAL_COPYRIGHT "Copyright (C) 2026 The Kelvory developers"
#define KELVORY_COMMENTS "Write/read/verify stress test for external drives. Use at your own risk."
#define KELVORY_FILE_DESCRIPTION "Kelvory"
#define KELVORY_INTERNAL_NAME "Kelvory.exe"
#define KELVORY_ORIGINAL_FILENAME "Kelvory.exe"
#define KELVORY_PRODUCT_NAME "Kelvory"

namespace kelvory::res {

// The version block of the program, as plain data.
struct VersionBlock {
    unsigned short fileVersion[4];
    unsigned short productVersion[4];
    unsigned fileFlags;            // none
    const char* fileOs;            // a 32-bit Windows application
    const char* translation;       // U.S. English, code page 1252
    const char* companyName;
    const char* fileDescription;
    const char* fileVersionText;
    const char* internalName;
    const char* legalCopyright;
    const char* originalFilename;
    const char* productName;
    const char* productVersionText;
    const char* comments;
};

const VersionBlock& Version();

}  // namespace kelvory::res
