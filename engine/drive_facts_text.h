// What a drive's facts (from the layer) say to a person: the drive list's
// tooltips, the terminal's listing, and the advice when a drive's files cannot
// be tested unbuffered. Each fact has one wording, here.
#pragma once

#include <string>

#include "platform/kxservices.h"

// "15.9 GB", "512 MB": decimal units, as desktops show disk sizes.
std::string DriveSizeText(unsigned long long bytes);

// Why the drive cannot be tested ("read-only", "not writable by you", ...), or
// null when it can.
const char* WhyNotTestable(const KXDRIVEFACTS& facts);

// One line that says what the letter stands for: "/media/ana/STICK (/dev/sdb1,
// vfat, usb), label "STICK", 15.9 GB, 3.2 GB free".
std::string DescribeDriveFacts(const KXDRIVEFACTS& facts);

// Why unbuffered transfers there cannot reach the drive itself, and what to do
// (KXUL_*); "" for KXUL_NONE.
std::string DescribeUnbufferedLimit(const KXDRIVEFACTS& facts, DWORD limit, DWORD deviceError);

// "/media/ana/STICK/1394ABCD.TMP", or where it was: "..., on /dev/sdb1, no longer mounted".
std::string DescribeLocation(const KXPATHLOCATION& location);
