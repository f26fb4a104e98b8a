#include <gtest/gtest.h>

#include <QScrollBar>
#include <algorithm>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/afx/afxwin.h"
#include "platform/kxservices.h"
#include "platform/user32/list_box.h"
#include "tests/support/box_answerer.h"

namespace {

using kelvory::platform::ListBoxControl;
using kelvory::testing::ProcessEventsUntil;

LRESULT Add(HWND list, const char* text) { return SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

std::string TextOf(HWND list, int index) {
    char buffer[256] = {};
    if (SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) == LB_ERR) return "<LB_ERR>";
    return buffer;
}

// The list's clock stands still: however long a test takes, the lines have
// never been still for long, so only what the rules say may reach the view does.
std::chrono::steady_clock::time_point StoppedClock() { return std::chrono::steady_clock::time_point{}; }

class ListBox : public ::testing::Test {
protected:
    void SetUp() override {
        kelvory::platform::SetListClockForTesting(StoppedClock);
        list_.resize(200, 150);
        list_.show();
    }
    void TearDown() override { kelvory::platform::SetListClockForTesting(nullptr); }
    ListBoxControl list_{nullptr, 1001, nullptr};
    HWND hwnd_ = &list_;
};

TEST_F(ListBox, EveryMessageTakesEffectAtOnce) {
    EXPECT_EQ(Add(hwnd_, "zero"), 0);
    EXPECT_EQ(Add(hwnd_, "one"), 1);
    EXPECT_EQ(Add(hwnd_, "two"), 2) << "unsorted: a line goes to the end";
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(TextOf(hwnd_, 2), "two");
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETTEXTLEN, 1, 0), 3);
    EXPECT_EQ(SendMessageA(hwnd_, LB_DELETESTRING, 1, 0), 2) << "returns the lines left";
    EXPECT_EQ(TextOf(hwnd_, 1), "two");
    EXPECT_EQ(SendMessageA(hwnd_, LB_DELETESTRING, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(hwnd_, LB_SETITEMDATA, 1, 'F'), LB_OKAY);
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETITEMDATA, 1, 0), 'F');
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETITEMDATA, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(TextOf(hwnd_, 0), "<LB_ERR>");
}

TEST_F(ListBox, SelectionIsNoneUntilChosen) {
    Add(hwnd_, "Drive C:");
    Add(hwnd_, "Drive F:");
    list_.setFocus();
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0), LB_ERR) << "focus alone must not select a line";
    EXPECT_EQ(SendMessageA(hwnd_, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0), 1);
    SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0), LB_ERR);

    SendMessageA(hwnd_, LB_SETCURSEL, 1, 0);
    SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
    Add(hwnd_, "new line 0");
    Add(hwnd_, "new line 1");
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0), LB_ERR) << "the selection outlived LB_RESETCONTENT";
}

TEST_F(ListBox, AThousandsLineRefillFromAWorkerArrivesWholeAndScrollsToTheEnd) {
    constexpr int kLines = 4489;
    std::atomic<bool> done{false};
    LRESULT count = 0;
    LRESULT top = 0;
    std::thread worker([&] {
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < kLines; ++i) Add(hwnd_, ("line " + std::to_string(i)).c_str());
        count = SendMessageA(hwnd_, LB_GETCOUNT, 0, 0);
        top = SendMessageA(hwnd_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
        done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(count, kLines);
    EXPECT_EQ(top, LB_OKAY);
    ASSERT_EQ(list_.count(), kLines) << "the view does not hold every line";
    for (int i : {0, 1, 2000, kLines - 1}) EXPECT_EQ(list_.item(i)->text().toStdString(), "line " + std::to_string(i));
    EXPECT_EQ(list_.verticalScrollBar()->value(), list_.verticalScrollBar()->maximum()) << "not scrolled to the end";
    EXPECT_GT(list_.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(SendMessageA(hwnd_, LB_SETTOPINDEX, kLines, 0), LB_ERR);
}

// A worker replaces the progress line, as the sweep does on every pass. Each
// state the view's model goes through is recorded: once it has shown both lines,
// it must never show fewer, to the eye or to a screen reader.
TEST_F(ListBox, TheReplacedProgressLineNeverLeavesTheView) {
    std::vector<int> shownCounts;
    QObject watching;  // the connections end with the test, before the list goes
    QAbstractItemModel* model = list_.model();
    const auto record = [&] { shownCounts.push_back(model->rowCount()); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &watching, record);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watching, record);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &watching, record);
    QObject::connect(model, &QAbstractItemModel::modelReset, &watching, record);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        Add(hwnd_, "TEST IN PROCESS ON DRIVE T: - PLEASE WAIT...");
        Add(hwnd_, "");
        for (int k = 0; k < 400; ++k) {
            // Now and then frames pass on the UI thread after a pass, and while the
            // sender is held up between the two messages, as a preempted thread is.
            const bool pause = k % 50 == 0;
            SendMessageA(hwnd_, LB_DELETESTRING, 1, 0);
            if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Add(hwnd_, ("Percent complete:  " + std::to_string(k / 4) + "%").c_str());
            if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    list_.Sync();
    EXPECT_EQ(list_.item(1)->text(), "Percent complete:  99%");
    const auto firstTwo = std::find(shownCounts.begin(), shownCounts.end(), 2);
    ASSERT_NE(firstTwo, shownCounts.end()) << "the view never showed both lines";
    for (auto it = firstTwo; it != shownCounts.end(); ++it) {
        ASSERT_EQ(*it, 2) << "the view showed " << *it << " lines, state " << (it - shownCounts.begin());
    }
}

// A new test resets the list that holds the last one's log, while its progress
// line changes on every pass: the log must leave the view at the next frame.
TEST_F(ListBox, AResetReachesTheViewAtTheNextFrameWhileTheLinesKeepChanging) {
    for (int i = 0; i < 4489; ++i) Add(hwnd_, "File read matches file written");
    list_.Sync();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        Add(hwnd_, "TEST IN PROCESS ON DRIVE T: - PLEASE WAIT...");
        Add(hwnd_, "");
        for (int k = 0; !stop; ++k) {
            SendMessageA(hwnd_, LB_DELETESTRING, 1, 0);
            Add(hwnd_, ("Percent complete:  " + std::to_string(k % 100) + "%").c_str());
        }
    });
    const bool shown = ProcessEventsUntil([&] {
        return list_.count() == 2 && list_.item(0)->text() == "TEST IN PROCESS ON DRIVE T: - PLEASE WAIT...";
    });
    stop = true;
    worker.join();
    EXPECT_TRUE(shown) << "the view still shows " << list_.count() << " lines of the last test";
}

// Text in the layer's code page, UTF-8, comes back from the list as it went in.
TEST_F(ListBox, TextInTheUsersScriptRoundTrips) {
    const char* text = "/media/ana/Daten J\xc3\xbcrgen \xe2\x80\x94 \xd0\x94\xd0\xb8\xd1\x81\xd0\xba";
    ASSERT_EQ(Add(hwnd_, text), 0);
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETTEXTLEN, 0, 0), static_cast<LRESULT>(std::strlen(text)));
    EXPECT_EQ(TextOf(hwnd_, 0), text);
    EXPECT_EQ(SendMessageA(hwnd_, KXLB_SETITEMTIP, 0, reinterpret_cast<LPARAM>(text)), LB_OKAY);
    list_.Sync();
    EXPECT_EQ(list_.item(0)->text().toStdString(), text);
    EXPECT_EQ(list_.item(0)->toolTip().toStdString(), text);
    EXPECT_EQ(list_.item(0)->data(Qt::AccessibleDescriptionRole).toString().toStdString(), text);
}

TEST_F(ListBox, LinesAddedInABurstReachTheViewOnceTheLoopRuns) {
    for (int i = 0; i < 50; ++i) Add(hwnd_, "x");
    EXPECT_EQ(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0), 50);
    ASSERT_TRUE(ProcessEventsUntil([&] { return list_.count() == 50; }, 2000)) << "pending lines never shown";
}

// A results list the framework has attached, with or without a subclass that
// handles messages itself. Line messages from a worker are handled on the worker
// at once, even while the UI thread is busy, unless the subclass stands in front
// of them: then they reach it on the UI thread, as every sent message does.
class ThreadRecordingList final : public CListBox {
public:
    explicit ThreadRecordingList(bool intercepts) : intercepts_(intercepts) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == LB_ADDSTRING) onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return CListBox::WindowProc(message, wParam, lParam);
    }
    bool Intercepts(UINT message) const override { return intercepts_ || CListBox::Intercepts(message); }
    std::vector<bool> onUiThread;

private:
    bool intercepts_;
};

TEST_F(ListBox, AWorkersLineMessagesWaitForTheUiThreadOnlyWhenASubclassHandlesThem) {
    for (const bool intercepts : {false, true}) {
        SCOPED_TRACE(intercepts ? "intercepting subclass" : "plain CListBox");
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        ThreadRecordingList list(intercepts);
        ASSERT_TRUE(list.Attach(hwnd_));
        auto worker = std::async(std::launch::async, [&] {
            for (int i = 0; i < 100; ++i) list.AddString(("line " + std::to_string(i)).c_str());
            return list.GetCount();
        });
        // The UI thread stays busy, out of its loop, for as long as the worker could need.
        const bool doneWhileBusy = worker.wait_for(std::chrono::milliseconds(intercepts ? 50 : 20000)) ==
                                   std::future_status::ready;
        EXPECT_EQ(doneWhileBusy, !intercepts);
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        EXPECT_EQ(worker.get(), 100);
        const size_t seenOnUiThread = static_cast<size_t>(std::count(list.onUiThread.begin(), list.onUiThread.end(), true));
        EXPECT_EQ(seenOnUiThread, intercepts ? 100u : 0u);
        ASSERT_TRUE(ProcessEventsUntil([&] { return list_.count() == 100; })) << "the view never caught up";
        EXPECT_EQ(list_.item(99)->text(), "line 99");
        list.Detach();
    }
}

// Selecting and scrolling touch the view, so a worker's requests wait for the UI thread.
TEST_F(ListBox, AWorkersViewMessagesAreHandledByTheUiThread) {
    Add(hwnd_, "zero");
    Add(hwnd_, "one");
    auto worker = std::async(std::launch::async, [&] { return SendMessageA(hwnd_, LB_SETCURSEL, 1, 0); });
    EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "LB_SETCURSEL was handled off the UI thread";
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(worker.get(), 1);
    EXPECT_EQ(list_.currentRow(), 1);
}

// The list goes while a worker keeps filling it: every message either takes
// effect on the live list or fails as sent to a destroyed window.
TEST_F(ListBox, ALineSentWhileTheListIsDestroyedEitherLandsOrFails) {
    auto list = std::make_unique<ListBoxControl>(nullptr, 1001, nullptr);
    HWND hwnd = list.get();
    std::atomic<int> added{0}, failed{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            SetLastError(0);
            const LRESULT index = Add(hwnd, "line");
            if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
                ++failed;
            } else if (index >= 0) {
                ++added;
                SendMessageA(hwnd, LB_DELETESTRING, 0, 0);  // the list stays short
            }
        }
    });
    const bool filled = ProcessEventsUntil([&] { return added >= 1000; });
    list.reset();
    const bool refused = ProcessEventsUntil([&] { return failed >= 1000; });
    stop = true;
    worker.join();
    EXPECT_TRUE(filled);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(IsWindow(hwnd));
}

// What an in-context hook hears of a list a worker changes: each event on the
// worker's thread, after the change, with the line's text already readable.
struct HeardEvent {
    DWORD event;
    LONG child;
    std::string text;  // of the line added
    bool onWorker;
    bool operator==(const HeardEvent&) const = default;
};
std::vector<HeardEvent> g_heard;
HWND g_heardList = nullptr;
std::thread::id g_worker;

void CALLBACK HearList(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window != g_heardList || object != OBJID_CLIENT) return;
    const std::string text = event == EVENT_OBJECT_CREATE ? TextOf(window, child - 1) : "";
    g_heard.push_back({event, child, text, std::this_thread::get_id() == g_worker});
}

TEST_F(ListBox, AHookHearsEveryLineAddedAndDeletedOnTheThreadThatChangedIt) {
    g_heard.clear();
    g_heardList = hwnd_;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_REORDER, nullptr, HearList,
                                         GetCurrentProcessId(), 0, WINEVENT_INCONTEXT);
    ASSERT_NE(hook, nullptr) << GetLastError();
    std::thread worker([&] {
        g_worker = std::this_thread::get_id();
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        Add(hwnd_, "headline");
        Add(hwnd_, "");
        for (const char* percent : {"1%", "2%"}) {
            SendMessageA(hwnd_, LB_DELETESTRING, 1, 0);
            Add(hwnd_, percent);
        }
        SendMessageA(hwnd_, LB_GETCOUNT, 0, 0);  // no change: nothing heard
        SendMessageA(hwnd_, LB_DELETESTRING, 7, 0);  // refused: nothing heard
    });
    worker.join();
    const std::vector<HeardEvent> expected = {
        {EVENT_OBJECT_REORDER, CHILDID_SELF, "", true}, {EVENT_OBJECT_CREATE, 1, "headline", true},
        {EVENT_OBJECT_CREATE, 2, "", true},              {EVENT_OBJECT_DESTROY, 2, "", true},
        {EVENT_OBJECT_CREATE, 2, "1%", true},            {EVENT_OBJECT_DESTROY, 2, "", true},
        {EVENT_OBJECT_CREATE, 2, "2%", true},
    };
    EXPECT_EQ(g_heard, expected);
    EXPECT_TRUE(UnhookWinEvent(hook));
    g_heard.clear();
    Add(hwnd_, "unheard");
    EXPECT_TRUE(g_heard.empty()) << "heard after UnhookWinEvent";
    EXPECT_FALSE(UnhookWinEvent(hook)) << "a hook ends once";
    EXPECT_EQ(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, HearList, 0, 0, WINEVENT_OUTOFCONTEXT),
              nullptr)
        << "out-of-context hooks are not kept, and say so";
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
