// The running test's headline and each percentage it reaches, on the terminal.
// The results list tells of every line it gains, on the worker's thread; the
// view says the headline there at once, and keeps each new percentage for the
// thread that waits for the test to show.
#pragma once

#include <vector>

#include "platform/afx/afxwin.h"

class CProgressView {
public:
    // Hears `list`'s changes from now until it is destroyed.
    explicit CProgressView(HWND list);
    ~CProgressView();
    CProgressView(const CProgressView&) = delete;
    CProgressView& operator=(const CProgressView&) = delete;

    // Set whenever there is something new to show.
    HANDLE Changed() const { return m_changed; }
    // Shows each new percentage that came since the last call.
    void Show();

private:
    enum class Phase { AwaitingHeadline, Progress, Done };

    static void CALLBACK OnListEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                     DWORD thread, DWORD time);
    void OnLineAdded(int index);
    void Keep(const CString& percentage);

    HWND m_list;
    HWINEVENTHOOK m_hook = nullptr;
    HANDLE m_changed;
    // On the list's thread only:
    Phase m_phase = Phase::AwaitingHeadline;
    CString m_lastKept;
    // Between the two threads:
    CRITICAL_SECTION m_lock;
    std::vector<CString> m_toShow;
};
