// The running test's headline and the percentages it reaches, on the terminal.
// The results list tells of every line it gains, on the worker's thread; the
// view says the headline there at once, and keeps each new percentage for the
// thread that waits for the test to show. Several views may hear at once, each
// its own list: tests side by side.
#pragma once

#include <vector>

#include "platform/afx/afxwin.h"

class CProgressView {
public:
    // Hears `list`'s changes from now until it is destroyed. With `everyPercent`
    // 0 each new percentage replaces the last in place; else a percentage is a
    // line of its own, once each `everyPercent` %.
    explicit CProgressView(HWND list, int everyPercent = 0);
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
    BOOL WorthShowing(const CString& percentage);
    void Keep(const CString& percentage);

    HWND m_list;
    int m_everyPercent;
    HWINEVENTHOOK m_hook = nullptr;
    HANDLE m_changed;
    // On the list's thread only:
    Phase m_phase = Phase::AwaitingHeadline;
    CString m_lastKept;
    int m_lastStep = -1;  // the last step of `m_everyPercent` shown
    // Between the two threads:
    CRITICAL_SECTION m_lock;
    std::vector<CString> m_toShow;
};
