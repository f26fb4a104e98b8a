// Runs the real fill on a worker thread to its end, on a list with no view and
// a window that takes its notice, and keeps what it came to.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/fill.h"
#include "tests/support/box_answerer.h"
#include "tests/support/recording_window.h"

namespace kelvory::testing {

// One fill of a drive on the worker's thread, to its end; `stop` is the fill's
// stop event (one of its own when null).
struct FillRunOf {
    explicit FillRunOf(char letter, HANDLE stop = nullptr) {
        HWND window = CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        CListBox list;
        list.Attach(window);
        HANDLE own = stop ? nullptr : CreateEventA(nullptr, TRUE, FALSE, nullptr);
        RecordingWindow notified;
        FillParams params{&notified, letter, &list, stop ? stop : own, &outcome};
        HANDLE worker = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(FillThreadProc), &params, 0,
                                     nullptr);
        // A box the fill raises is the UI thread's, which this is.
        ProcessEventsUntil([&] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }, 600000);
        CloseHandle(worker);
        if (own) CloseHandle(own);
        for (int i = 0; i < list.GetCount(); ++i) {
            CString line;
            list.GetText(i, line);
            lines.emplace_back(static_cast<LPCSTR>(line));
        }
        ProcessEventsUntil([] { return false; }, 50);  // the notice, posted last
        for (const MSG& message : notified.received) notices += message.message == WM_TEST_DONE;
        list.Detach();
        DestroyWindow(window);
    }
    bool Has(const std::string& line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    std::string Verdict() const { return lines.empty() ? "" : lines.back(); }

    CFillOutcome outcome;
    std::vector<std::string> lines;
    int notices = 0;
};

}  // namespace kelvory::testing
