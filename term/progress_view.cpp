#include "term/progress_view.h"

#include <cstdio>
#include <map>
#include <string>

#include "engine/sweep_log.h"
#include "term/console.h"

namespace {

constexpr UINT kHeadlineLine = 0;
constexpr UINT kProgressLine = 1;

// The views that hear now, by their hooks: a hook procedure is told which hook
// calls it, and nothing of its own. Never destroyed: a hook may be called while
// the process ends.
struct Hearing {
    Hearing() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::map<HWINEVENTHOOK, CProgressView*> views;
};

Hearing& TheHearing() {
    static auto* hearing = new Hearing;
    return *hearing;
}

CProgressView* ViewOf(HWINEVENTHOOK hook) {
    Hearing& hearing = TheHearing();
    EnterCriticalSection(&hearing.lock);
    const auto found = hearing.views.find(hook);
    CProgressView* view = found == hearing.views.end() ? nullptr : found->second;
    LeaveCriticalSection(&hearing.lock);
    return view;
}

void Hear(HWINEVENTHOOK hook, CProgressView* view) {
    Hearing& hearing = TheHearing();
    EnterCriticalSection(&hearing.lock);
    if (view) {
        hearing.views[hook] = view;
    } else {
        hearing.views.erase(hook);
    }
    LeaveCriticalSection(&hearing.lock);
}

BOOL StartsWith(const CString& text, LPCSTR prefix) {
    return std::string(static_cast<LPCSTR>(text)).rfind(prefix, 0) == 0;
}

// "Percent complete:  42%": a line written with kProgress, up to its number.
BOOL IsProgress(const CString& text) {
    const std::string format = sweep_log::kProgress;
    return StartsWith(text, format.substr(0, format.find('%')).c_str());
}

// The number a percentage line gives, or -1.
int PercentOf(const CString& line) {
    int percent = -1;
    return std::sscanf(static_cast<LPCSTR>(line), sweep_log::kProgress, &percent) == 1 ? percent : -1;
}

// A line's text, asked on the thread that changed the list.
BOOL TextOf(HWND list, int index, CString* text) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return FALSE;
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    if (SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())) == LB_ERR) {
        return FALSE;
    }
    *text = buffer.c_str();
    return TRUE;
}

}  // namespace

CProgressView::CProgressView(HWND list, int everyPercent)
    : m_list(list), m_everyPercent(everyPercent), m_changed(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_lock);
    // The list's lines come once its worker runs, after this.
    m_hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_REORDER, nullptr, OnListEvent, GetCurrentProcessId(), 0,
                             WINEVENT_INCONTEXT);
    if (m_hook) Hear(m_hook, this);
}

CProgressView::~CProgressView() {
    if (m_hook) {
        UnhookWinEvent(m_hook);  // returns once no call is under way
        Hear(m_hook, nullptr);
    }
    DeleteCriticalSection(&m_lock);
    if (m_changed) CloseHandle(m_changed);
}

void CALLBACK CProgressView::OnListEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                         DWORD) {
    CProgressView* view = ViewOf(hook);
    if (!view || window != view->m_list || object != OBJID_CLIENT) return;
    if (event == EVENT_OBJECT_CREATE && child > 0) view->OnLineAdded(child - 1);
    // Emptied once the sweep is over: what comes next is the whole log.
    if (event == EVENT_OBJECT_REORDER && view->m_phase == Phase::Progress) view->m_phase = Phase::Done;
}

// While a test runs the list holds its headline and, under it, the percentage,
// which each step replaces. A test that cannot start puts why there instead;
// that is no percentage, and its alert says it on the terminal already.
void CProgressView::OnLineAdded(int index) {
    if (m_phase == Phase::Done || index > static_cast<int>(kProgressLine)) return;
    CString line;
    if (!TextOf(m_list, index, &line)) return;
    if (index == static_cast<int>(kHeadlineLine)) {
        const BOOL headline = m_phase == Phase::AwaitingHeadline && StartsWith(line, sweep_log::kHeadlineStart);
        m_phase = headline ? Phase::Progress : Phase::Done;
        // Said at once, on the worker's thread, so that an alert the worker
        // prints next (why the test cannot start, or a first pass's failure)
        // comes after the headline it belongs to.
        if (headline) TheConsole().ErrLine(line);
        return;
    }
    if (m_phase != Phase::Progress || line.GetLength() == 0) return;  // the slot kept for the percentage
    if (!IsProgress(line)) {
        m_phase = Phase::Done;
        return;
    }
    if (WorthShowing(line)) Keep(line);
}

// Each new percentage; or, by steps, the first of each step.
BOOL CProgressView::WorthShowing(const CString& percentage) {
    if (percentage == m_lastKept) return FALSE;
    m_lastKept = percentage;
    if (m_everyPercent <= 0) return TRUE;
    const int step = PercentOf(percentage) / m_everyPercent;
    if (step <= m_lastStep) return FALSE;
    m_lastStep = step;
    return TRUE;
}

void CProgressView::Keep(const CString& percentage) {
    EnterCriticalSection(&m_lock);
    m_toShow.push_back(percentage);
    LeaveCriticalSection(&m_lock);
    SetEvent(m_changed);
}

void CProgressView::Show() {
    EnterCriticalSection(&m_lock);
    std::vector<CString> shown;
    shown.swap(m_toShow);
    LeaveCriticalSection(&m_lock);
    for (const CString& percentage : shown) {
        if (m_everyPercent > 0) {
            TheConsole().ErrLine(percentage);
        } else {
            TheConsole().Status(percentage);
        }
    }
}
