// kelvory --list: the drives, a line each, in aligned columns.
#pragma once

// Prints the lettered drives on standard output.
void ListDrivesOnTerminal();

// Why a drive cannot be tested, or "testable"; for --list and --test alike.
const char* TestabilityOf(char letter);
