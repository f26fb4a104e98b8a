/*
 * Reads the command line into a CTerminalOptions and refuses combinations that do not fit
 * together. ParseTerminalOptions goes through the arguments once, storing values and counting
 * actions and repeat options. Rules that depend on the whole line, such as --fill without a drive,
 * are checked after the loop, because options may come in any order. The number helpers return 0
 * for text they refuse, and Reject writes the reason and yields the FALSE that the parser returns.
 */
#include "term/options.h"

#include <cstdlib>
#include <cstring>

namespace {

BOOL Is(LPCSTR arg, LPCSTR name) { return std::strcmp(arg, name) == 0; }

// A whole number >= 1, or 0.
int PositiveNumber(LPCSTR text) {
    // The number must reach the end of the text, so "12x" gives 0, as does an empty text. A value
    // too large for long is capped by strtol and then fails the upper limit.
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end && *end == '\0' && value >= 1 && value <= 1000000) ? static_cast<int>(value) : 0;
}

// "90", "90s", "45m", "8h", "2d": seconds, or 0.
DWORD DurationSeconds(LPCSTR text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // When end has not moved, no digits were read; this refuses a bare "h".
    if (!end || end == text || value == 0) return 0;
    unsigned long unit = 0;
    if (*end == '\0' || Is(end, "s")) unit = 1;
    if (Is(end, "m")) unit = 60;
    if (Is(end, "h")) unit = 3600;
    if (Is(end, "d")) unit = 86400;
    // Up to 365 days are accepted. Dividing the limit by the unit keeps the product from
    // overflowing: "8h" passes as 8 <= 8760 and gives 28800. An unknown suffix leaves unit at 0
    // and is refused, and "-5" wraps to a huge value that exceeds the limit.
    return unit && value <= 365ul * 86400ul / unit ? static_cast<DWORD>(value * unit) : 0;
}

// The format must hold exactly one %s for arg; fixed messages are passed as arg with the format
// "%s".
BOOL Reject(CString* error, LPCSTR format, LPCSTR arg) {
    error->Format(format, arg);
    return FALSE;
}

}  // namespace

LPCSTR TerminalUsage() {
    return "Usage: kelvory                      the window\n"
           "       kelvory --list               the drives, and whether each can be tested\n"
           "       kelvory --test DRIVE [--yes] [--repeat N | --until-failure | --for DURATION] [--json]\n"
           "                    [--report FILE]\n"
           "       kelvory --fill DRIVE [--yes] [--json] [--report FILE]\n"
           "                                    fill the drive's free space and read every byte back\n"
           "       kelvory --watch [--fill] [--yes] [--json] [--report FILE]\n"
           "                                    test (or fill) each drive mounted from now on\n"
           "       kelvory --help | --version\n"
           "DRIVE is a letter (E:), a mount point, or any path on a mount.\n"
           "DURATION is a number of seconds, or with s, m, h or d (8h).\n";
}

// Expects *options with its default values, since fields are set here but not reset. Without
// arguments it returns TRUE and the action stays kHelp. After FALSE, *options may be partly
// filled.
BOOL ParseTerminalOptions(int argc, char** argv, CTerminalOptions* options, CString* error) {
    BOOL actionGiven = FALSE;
    BOOL fillWithoutDrive = FALSE;  // --fill with no drive: only with --watch
    // Counts occurrences, not kinds, so --repeat given twice is refused like --repeat with --for.
    int repeatKinds = 0;
    for (int i = 1; i < argc; ++i) {
        LPCSTR arg = argv[i];
        const BOOL hasValue = i + 1 < argc;
        if (Is(arg, "--help") || Is(arg, "-h")) {
            options->action = CTerminalOptions::kHelp;
        } else if (Is(arg, "--version")) {
            options->action = CTerminalOptions::kVersion;
        } else if (Is(arg, "--list")) {
            options->action = CTerminalOptions::kList;
        } else if (Is(arg, "--test")) {
            if (!hasValue) return Reject(error, "%s needs a drive", arg);
            options->action = CTerminalOptions::kTest;
            options->drive = argv[++i];
        } else if (Is(arg, "--fill")) {
            options->fill = TRUE;
            // An argument starting with "--" is left for the next turn of the loop. "--fill
            // --watch" sets fillWithoutDrive here, and the later --watch makes it valid; "--watch
            // --fill" never sets it.
            if (hasValue && std::strncmp(argv[i + 1], "--", 2) != 0) {  // --fill DRIVE; --watch --fill takes none
                options->action = CTerminalOptions::kTest;
                options->drive = argv[++i];
            } else if (options->action != CTerminalOptions::kWatch) {
                fillWithoutDrive = TRUE;
            }
        } else if (Is(arg, "--watch")) {
            options->action = CTerminalOptions::kWatch;
        } else if (Is(arg, "--yes") || Is(arg, "-y")) {
            options->yes = TRUE;
        } else if (Is(arg, "--json")) {
            options->json = TRUE;
        } else if (Is(arg, "--report")) {
            // An empty file name is refused because an empty report field stands for "not given".
            if (!hasValue || argv[i + 1][0] == '\0') return Reject(error, "%s needs a file", arg);
            options->report = argv[++i];
        } else if (Is(arg, "--until-failure")) {
            options->untilFailure = TRUE;
            ++repeatKinds;
        } else if (Is(arg, "--repeat")) {
            // A missing value becomes 0 too, so one check covers both a missing and a bad number.
            options->repeat = hasValue ? PositiveNumber(argv[++i]) : 0;
            if (options->repeat == 0) return Reject(error, "%s needs a number of runs, 1 or more", arg);
            ++repeatKinds;
        } else if (Is(arg, "--for")) {
            options->forSeconds = hasValue ? DurationSeconds(argv[++i]) : 0;
            if (options->forSeconds == 0) return Reject(error, "%s needs a duration such as 90s, 45m or 8h", arg);
            ++repeatKinds;
        } else {
            return Reject(error, "unknown option: %s", arg);
        }
        // Looks at the action as the branch above left it: --fill after --watch adds to the watch
        // and is no second action, but "--watch --fill E:" has switched to kTest and is refused
        // below.
        const BOOL fillOfADrive = Is(arg, "--fill") && options->action == CTerminalOptions::kTest;
        if (Is(arg, "--help") || Is(arg, "-h") || Is(arg, "--version") || Is(arg, "--list") || Is(arg, "--test") ||
            Is(arg, "--watch") || fillOfADrive) {
            if (actionGiven) {
                return Reject(error, "%s: one of --help, --version, --list, --test, --fill and --watch at a time", arg);
            }
            actionGiven = TRUE;
        }
    }
    // Waits until the loop is over, as --watch may follow --fill.
    if (fillWithoutDrive && options->action != CTerminalOptions::kWatch) {
        return Reject(error, "%s", "--fill needs a drive, or goes with --watch");
    }
    // Comes before the check for several repeat options, so a fill given two of them is told that
    // none fits.
    if (options->fill && repeatKinds > 0) {
        return Reject(error, "%s", "--repeat, --until-failure and --for go with --test: --fill fills the drive once");
    }
    if (repeatKinds > 1) return Reject(error, "%s", "--repeat, --until-failure and --for exclude one another");
    const BOOL testOptions = repeatKinds > 0 || options->yes || options->json || !options->report.IsEmpty();
    const BOOL watching = options->action == CTerminalOptions::kWatch;
    // The action is still kHelp when none was given, so "kelvory --yes" ends here instead of
    // showing the help.
    if (options->action != CTerminalOptions::kTest && !watching && testOptions) {
        return Reject(error, "%s", "--yes, --repeat, --until-failure, --for, --json and --report go with --test or --fill");
    }
    if (watching && repeatKinds > 0) {
        return Reject(error, "%s", "--repeat, --until-failure and --for go with --test: --watch tests each drive once");
    }
    return TRUE;
}
