// A drive's turn at the station: its warnings asked, one at a time, its test
// started beside the others, and its line once it is tested or known not to be.
#include <memory>

#include "engine/error_code_text.h"
#include "term/console.h"
#include "term/station_ctrl.h"
#include "term/station_watch.h"
#include "term/station_words.h"

namespace station_detail {

namespace {

// The report of the station's `number`th test, with --report FILE: FILE, then
// FILE.run-2, ..., each with its chart beside it (.svg added), since tests
// side by side cannot share one file.
CString NamedReportOfTest(const CTerminalOptions& options, size_t number) {
    if (number == 1) return options.report;
    CString path;
    path.Format("%s.run-%zu", static_cast<LPCSTR>(options.report), number);
    return path;
}

}  // namespace

void CStation::AskNext() {
    if (m_asking || m_queue.empty()) return;
    CStationDrive* drive = m_queue.front();
    m_queue.pop_front();
    auto* question = new CStationQuestion{&m_options, drive, drive->letter, m_window};
    if (!AfxBeginThread(AskWarnings, question)) {
        delete question;
        NotTested(drive, "its warnings could not be asked");
        return;
    }
    drive->state = CStationDrive::kAsking;
    m_asking = drive;
}

void CStation::Answered(CStationDrive* drive, BOOL confirmed) {
    Look();  // whether it is still there; m_asking keeps it meanwhile
    m_asking = nullptr;
    if (drive->state == CStationDrive::kAsking) {
        if (confirmed) {
            StartTest(drive);
        } else {
            NotTested(drive, "not confirmed");
        }
    }
    AskNext();
    ForgetWhatIsOver();
}

void CStation::StartTest(CStationDrive* drive) {
    if (!BeginTest()) {  // Ctrl+C has ended the station
        NotTested(drive, "the station ended before its test");
        return;
    }
    drive->state = CStationDrive::kTesting;
    auto* test = new CStationTest(drive, m_options, m_window);
    ++m_tests;
    if (!m_options.report.IsEmpty()) test->options.report = NamedReportOfTest(m_options, m_tests);
    if (!AfxBeginThread(RunStationTest, test)) {
        const DWORD code = GetLastError();
        delete test;
        EndTest();
        drive->run.operation = "setup";
        drive->run.failureText = "Failed to start our background thread (error " + ErrorCodeText(code) + ")";
        TheConsole().ErrLine(drive->run.failureText.c_str());
        drive->state = CStationDrive::kDone;
        SayResult(drive);
        return;
    }
    ++m_running;
}

void CStation::Tested(CStationTest* test) {
    const std::unique_ptr<CStationTest> done(test);
    CStationDrive* drive = test->drive;
    --m_running;
    drive->state = CStationDrive::kDone;
    if (test->facts.letter) drive->facts = std::move(test->facts);
    drive->run = std::move(test->run);
    drive->whyNotTested = test->whyNotTested;
    if (drive->whyNotTested.empty()) {
        SayResult(drive);
    } else {
        NotTested(drive, drive->whyNotTested);
    }
    if (!m_ending) Look();  // a letter its worker kept may be free again
}

// Its line, and on standard error each test file left on it.
void CStation::SayResult(CStationDrive* drive) {
    if (drive->run.verdict != CRunResult::kNoFailures) m_allPassed = FALSE;
    const std::vector<std::string> filesLeft = FilesLeftBy(drive->run);
    CConsole& console = TheConsole();
    for (const std::string& file : filesLeft) {
        const std::string line =
            std::string("kelvory: drive ") + drive->letter + ": a test file could not be deleted: " + file + ".";
        console.ErrLine(line.c_str());
    }
    console.OutLine((m_options.json ? TestedJson(*drive, filesLeft) : TestedLine(*drive, filesLeft)).c_str());
    drive->run = CRunResult{};  // a day of drives keeps no day of logs
    LetGoOfLetter(drive);
}

void CStation::NotTested(CStationDrive* drive, const std::string& why) {
    LetGoOfLetter(drive);
    drive->state = CStationDrive::kDone;
    drive->whyNotTested = why;
    TheConsole().OutLine((m_options.json ? NotTestedJson(*drive) : NotTestedLine(*drive)).c_str());
}

}  // namespace station_detail
