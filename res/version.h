// The version block: the program's version (version_number.h: its numbers, from
// CMake, where it is stated once, and its two texts) and the strings that go with
// it. File flags: none; a 32-bit Windows application; translation U.S. English,
// code page 1252 (040904E4).
#pragma once

#include "res/version_number.h"  // generated into the build tree

#define KELVORY_COMPANY_NAME "The Kelvory developers"
#define KELVORY_LEGAL_COPYRIGHT "Copyright (C) 2026 The Kelvory developers"
#define KELVORY_COMMENTS "Write/read/verify stress test for external drives. Free software under the MIT License; provided as is, without warranty."
#define KELVORY_FILE_DESCRIPTION "Kelvory"
#define KELVORY_INTERNAL_NAME "Kelvory.exe"
#define KELVORY_ORIGINAL_FILENAME "Kelvory.exe"
#define KELVORY_PRODUCT_NAME "Kelvory"
