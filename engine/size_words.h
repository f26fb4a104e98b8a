// How the program writes its numbers: byte counts "1,560,000,000", sizes
// "1.56 GB", times to come "1 h 12 min".
#pragma once

#include <string>

#include "platform/win32.h"

// printf's formatting into a string of any length.
std::string Format(LPCSTR format, ...) __attribute__((format(printf, 1, 2)));

// Digits in groups of three: "1,560,000,000".
std::string ByteCount(ULONGLONG bytes);
// Decimal units, as drives are sold: "419.4 MB", "1.56 GB", "512 bytes".
std::string SizeWords(ULONGLONG bytes);
// A time to come, rounded as a person says it: "42 s", "3 min 5 s", "1 h 12 min".
std::string DurationWords(double seconds);
