/*
 * Turns the platform layer's refusal record into sentences for the user. DescribeHelperRefusal
 * picks the text by the reason code, and RequestWords supplies the verb phrase when the helper
 * failed at a particular request. DescribeTempFileFailure appends the result to its error line in
 * place of its own next step, so each text has to stand as complete sentences.
 */
#include "engine/helper_refusal_text.h"

namespace {

// The phrase completes "Kelvory's helper could not ...", so it starts with a bare verb and has no
// full stop; an unlisted request still gives a readable sentence.
const char* RequestWords(DWORD request) {
    switch (request) {
        case KXHQ_MAKE: return "make its test file there";
        case KXHQ_DELETE: return "delete its test file";
        case KXHQ_FLUSH: return "write the drive's data out to its disk";
        case KXHQ_EVICT: return "empty the disk's cache";
        default: return "do what it was asked";
    }
}

}  // namespace

std::string DescribeHelperRefusal(const KXHELPERREFUSAL& refusal) {
    // A std::string, so that + can join it to the literals below.
    const std::string detail = refusal.detail;
    switch (refusal.reason) {
        case KXHR_REFUSED: return "Authorization was refused.";
        case KXHR_NO_AGENT:
            return "No authentication agent could ask for an administrator's password: run Kelvory in a desktop "
                   "session, which has one (or start pkttyagent in a terminal of this session), or run Kelvory as "
                   "root.";
        case KXHR_NO_PKEXEC:
            return "Only root may write there, and Kelvory asks for that through polkit's pkexec, which is not "
                   "installed: install polkit (the pkexec package), or run Kelvory as root.";
        case KXHR_NOT_INSTALLED:
            return "Only root may write there, and Kelvory's helper (" + detail +
                   ") is not installed: reinstall Kelvory, or run it as root.";
        case KXHR_NOT_STARTED:
            // An empty detail ends the sentence at once, so no empty "(pkexec: )" is shown.
            return "Kelvory's helper could not be started" + (detail.empty() ? "." : " (pkexec: " + detail + ").");
        case KXHR_NOT_YOURS:
            return "Kelvory's helper made its test file there, but the drive's filesystem would not make it yours: "
                   "mount the drive with uid= and gid= set to your own (as the desktop does), or run Kelvory as root.";
        case KXHR_YOURS_ALREADY: return "This drive is yours already: Kelvory tests it without the helper.";
        case KXHR_NOT_ITS_FILE: return "Kelvory's helper named a file that is not its test file.";
        case KXHR_ENDED: return "Kelvory's helper has ended.";
        case KXHR_NO_ANSWER: return "Kelvory's helper ended without answering.";
        case KXHR_NOT_UNDERSTOOD: return "Kelvory's helper gave an answer Kelvory does not understand.";
        // The one reason that reads refusal.request: KXHQ_EVICT gives "Kelvory's helper could not
        // empty the disk's cache."
        case KXHR_FAILED: return std::string("Kelvory's helper could not ") + RequestWords(refusal.request) + ".";
        // An unlisted reason adds no words to the caller's message.
        default: return "";
    }
}
