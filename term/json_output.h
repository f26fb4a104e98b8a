// kelvory --test --json: one JSON document for the whole command. Its keys are
// documented in kelvory(1) and stay stable.
#pragma once

#include <string>
#include <vector>

#include "platform/kxservices.h"
#include "report/run_result.h"

struct CJsonDrive {
    char letter = 0;
    std::string mountPoint, device, fileSystem, bus, label;
    unsigned long long size = 0, available = 0;
    BOOL identityKnown = FALSE;
    KXDRIVEIDENTITY identity{};
};

// A text as a JSON string: quotes and backslashes escaped, control characters
// as \u00XX, UTF-8 as it is.
std::string JsonQuoted(const std::string& text);

std::string JsonDocument(LPCSTR version, const CJsonDrive& drive, const std::vector<CRunResult>& runs, int exitStatus);

// kelvory --watch --json: one drive's test as one line of JSON, for scripts that
// follow a station as it goes: {"version", "drive": {...}, "run": {...}}.
std::string JsonStationLine(LPCSTR version, const CJsonDrive& drive, const CRunResult& run);
