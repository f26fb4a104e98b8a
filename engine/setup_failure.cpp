#include "engine/setup_failure.h"

#include "engine/drive_facts_text.h"
#include "engine/drive_words.h"
#include "engine/error_code_text.h"
#include "engine/helper_refusal_text.h"
#include "platform/kxservices.h"

namespace {

struct Explanation {
    DWORD code;
    LPCSTR reason;
    LPCSTR nextStep;  // "" when there is none to give
};

// A denial comes here only when the helper that asks for root's rights was not
// asked (a refusal of it says the next step instead): the layer asks for it
// unless Kelvory runs as root already, or the drive is a FUSE filesystem of the
// user's own, which root's rights do not open either. So no advice to run as root.
constexpr Explanation kExplanations[] = {
    {ERROR_ACCESS_DENIED, "access is denied",
     " Not even root may make a file there (as on a FUSE filesystem mounted without allow_other, a network "
     "filesystem that maps root to nobody, or an immutable directory): choose a drive you can write to."},
    {ERROR_WRITE_PROTECT, "the drive is read-only", " Choose a drive that is mounted for writing."},
    {ERROR_DISK_FULL, "the drive is full", " Free some space on it, or choose another drive."},
    {ERROR_DISK_QUOTA_EXCEEDED, "your disk quota is used up", " Free some space on it, or choose another drive."},
    {ERROR_PATH_NOT_FOUND, "the drive is not there", " Restart Kelvory to see the drives mounted now."},
    {ERROR_NOT_READY, "the drive is no longer mounted", " Mount it again and restart Kelvory."},
    {ERROR_DEVICE_NOT_CONNECTED, "the drive is disconnected", " Connect it again and restart Kelvory."},
    {ERROR_FILE_EXISTS, "every test file name is taken", " Delete the old 139*.TMP files in the drive's root."},
    {ERROR_IO_DEVICE, "the drive reported an I/O error", " The drive may be failing."},
    {ERROR_NOT_SUPPORTED, "what Kelvory read back would not come from the drive itself", ""},
};

// " Its filesystem (...) takes ...": why the drive's files cannot be tested unbuffered, if that is known.
std::string UnbufferedLimitWords(LPCSTR root) {
    DWORD deviceError = ERROR_SUCCESS;
    const DWORD limit = KxGetUnbufferedLimitA(root, &deviceError);
    const char drive[] = {root[0], ':', '\0'};
    KXDRIVEFACTS facts;
    // Without a known limit or the drive's facts there is nothing to explain, and the empty result
    // adds nothing to the caller's message.
    if (limit == KXUL_NONE || !KxGetDriveFactsA(drive, &facts)) return "";
    return " " + DescribeUnbufferedLimit(facts, limit, deviceError);
}

// Null for a code outside the table; the caller then gives the bare code without a reason.
const Explanation* ExplanationOf(DWORD code) {
    for (const Explanation& e : kExplanations) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

}  // namespace

CString DescribeTempFileFailure(char driveLetter, DWORD code) {
    const char root[] = {driveLetter, ':', '\\', '\0'};
    CString mountPath;
    CString where;
    if (GetDriveMountPath(driveLetter, &mountPath)) {
        where.Format("in %s (drive %c:)", static_cast<LPCSTR>(mountPath), driveLetter);
    } else {
        where.Format("on drive %c:", driveLetter);
    }
    CString text;
    KXHELPERREFUSAL refusal;
    const BOOL helperRefused = KxGetHelperRefusal(&refusal);
    // When the helper that asks for root's rights was refused or failed, what it says is the next step.
    const std::string helperText = helperRefused ? DescribeHelperRefusal(refusal) : "";
    LPCSTR helperWords = helperText.c_str();
    const std::string error = ErrorCodeText(code);
    if (const Explanation* e = ExplanationOf(code)) {
        text.Format("Could not create a test file %s: %s (error %s).%s%s", static_cast<LPCSTR>(where), e->reason,
                    error.c_str(), helperRefused ? " " : e->nextStep, helperWords);
        if (code == ERROR_NOT_SUPPORTED && !helperRefused) text += UnbufferedLimitWords(root).c_str();
    } else {
        text.Format("Could not create a test file %s (error %s).%s%s", static_cast<LPCSTR>(where), error.c_str(),
                    helperRefused ? " " : "", helperWords);
    }
    return text;
}

CString DescribeMemoryFailure(DWORD code) {
    CString text;
    text.Format("Not enough memory to run the test: its two 512 KiB buffers could not be had (error %s). "
                "Close other programs and try again.", ErrorCodeText(code).c_str());
    return text;
}

CString DescribeTestFile(LPCSTR tempName) {
    KXPATHLOCATION location;
    CString text;
    if (KxGetPathLocationA(tempName, &location)) {
        text.Format("%s (%s)", tempName, DescribeLocation(location).c_str());
    } else {
        text = tempName;
    }
    return text;
}
