// Sent and posted messages across threads, with the Win32 rules the program relies on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <thread>

#include "platform/afx/afxwin.h"
#include "tests/support/box_answerer.h"
#include "platform/user32/window.h"
#include "tests/support/recording_window.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::RecordingWindow;

// The tests also send or post the next value up, as a second message that can be told apart from
// this one.
constexpr UINT kTestMessage = WM_USER + 7;

TEST(SendMessage, FromAWorkerBlocksUntilHandledAndKeepsOrder) {
    RecordingWindow window;
    std::atomic<bool> done{false};
    std::vector<LRESULT> replies;
    // The count the worker sees just after each send returns. For i = 0 it must already be 1, so a
    // send that came back early shows up as a smaller number.
    std::vector<size_t> handledWhenReturned;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 200; ++i) {
            replies.push_back(SendMessageA(&window, kTestMessage, i, 0));
            handledWhenReturned.push_back(window.received.size());
        }
        done = true;
    });
    // Events have to be processed before the join: each send waits for this thread to handle it,
    // so joining first would leave both threads waiting.
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(window.received.size(), 200u);
    EXPECT_TRUE(window.handledOnUiThread) << "a sent message ran on the worker";
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(window.received[i].wParam, i) << "messages out of order";
        // Each reply is tied to its own message, so message 7 must get 14 and a reply handed to
        // the wrong send is noticed.
        EXPECT_EQ(replies[i], static_cast<LRESULT>(2 * i)) << "wrong reply to message " << i;
        EXPECT_EQ(handledWhenReturned[i], i + 1) << "SendMessageA returned before its message was handled";
    }
}

// A worker that keeps sending to the UI thread must still leave its event loop
// (timers, painting, input) its turn, or the window would freeze.
TEST(SendMessage, ASteadySenderLeavesTheEventLoopItsTurn) {
    RecordingWindow window;
    std::atomic<bool> stop{false}, finished{false};
    std::atomic<int> sent{0};
    std::thread worker([&] {
        while (!stop) {
            SendMessageA(&window, kTestMessage, 0, 0);
            ++sent;
            std::this_thread::sleep_for(std::chrono::microseconds(500));  // a pass's I/O
        }
        finished = true;
    });
    // A plain int is enough, since the timer fires on this thread; the count of sends is atomic
    // because the worker raises it.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    // Both counts must reach 20, so neither side can pass by starving the other. The result is
    // kept and checked only after the join, as leaving the test with a joinable thread would end
    // the process.
    const bool loopRan = ProcessEventsUntil([&] { return ticks >= 20 && sent >= 20; }, 60000);
    stop = true;
    ProcessEventsUntil([&] { return finished.load(); });  // answers the last send
    worker.join();
    EXPECT_TRUE(loopRan) << "timer ticks " << ticks << " while " << sent << " messages were sent";
}

// A window whose class handles a message on the sender's own thread; the handler
// posts to the window and asks whether it is still there, as any procedure may.
class PostingProc final : public kelvory::platform::AnyThreadProc {
public:
    std::span<const UINT> Messages() const override { return kMessages; }
    LRESULT Handle(HWND window, UINT, WPARAM wParam, LPARAM) override {
        onWorker = !kelvory::platform::OnUiThread();
        // The reply is 1 only if the window is found and the post succeeds. The sender's wParam
        // travels on in the posted message, where the test looks for it.
        return IsWindow(window) && PostMessageA(window, kTestMessage + 1, wParam, 0) ? 1 : 0;
    }
    std::atomic<bool> onWorker{false};

private:
    static constexpr UINT kMessages[] = {kTestMessage};
};

class AnyThreadWindow final : public QWidget, public HWND__ {
public:
    // The default initializer of proc has run by the time this body does, although the member is
    // declared further down.
    AnyThreadWindow() : QWidget(nullptr), HWND__(this, 0, nullptr) { HandleOnAnyThread(proc); }
    // Notes only the follow-up message. A kTestMessage that landed here would be answered with 0,
    // and the test expects 1.
    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message == kTestMessage + 1) posted.push_back(wParam);
        return 0;
    }
    std::shared_ptr<PostingProc> proc = std::make_shared<PostingProc>();
    std::vector<WPARAM> posted;
};

TEST(SendMessage, AHandlerOnTheSendersThreadMayPostAndAskAfterItsWindow) {
    AnyThreadWindow window;
    LRESULT reply = -1;
    // Joining at once works only if the handler runs on the sender's thread; a send that needed
    // this thread would hang here.
    std::thread([&] { reply = SendMessageA(&window, kTestMessage, 5, 0); }).join();  // the UI thread never turns
    EXPECT_EQ(reply, 1);
    EXPECT_TRUE(window.proc->onWorker);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.posted.empty(); }, 5000)) << "the posted message never came";
    EXPECT_EQ(window.posted, std::vector<WPARAM>{5});
}

TEST(SendMessage, ToADestroyedWindowFailsWithoutBlocking) {
    HWND gone = nullptr;
    {
        RecordingWindow window;
        gone = &window;
    }
    SetLastError(0xdeadbeef);
    // Starts at 1 so that the 0 expected below has to come from the send.
    LRESULT reply = 1;
    std::thread([&] { reply = SendMessageA(gone, kTestMessage, 1, 0); }).join();
    EXPECT_EQ(reply, 0);
    EXPECT_FALSE(PostMessageA(gone, kTestMessage, 1, 0));
}

TEST(PeekMessage, HandlesSentMessagesButDispatchesNothingPosted) {
    RecordingWindow window;
    ASSERT_TRUE(PostMessageA(&window, kTestMessage, 42, 7));
    std::atomic<bool> sent{false};
    std::thread worker([&] {
        SendMessageA(&window, kTestMessage + 1, 1, 0);
        sent = true;
    });
    MSG msg{};
    BOOL available = FALSE;
    while (!sent) available = PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // The flag is set after the send has returned, so the worker no longer needs this thread and
    // the join can't stall.
    worker.join();
    ASSERT_EQ(window.received.size(), 1u) << "PeekMessageA dispatched a posted message";
    EXPECT_EQ(window.received[0].message, kTestMessage + 1);
    EXPECT_TRUE(available) << "the posted message is waiting";
    EXPECT_EQ(msg.message, kTestMessage);
    EXPECT_EQ(msg.wParam, 42u);

    // A modal loop dispatches it.
    QDialog dialog;
    window.onMessage = [&](UINT message) {
        if (message == kTestMessage) dialog.accept();
    };
    // If the posted message never arrives, the dialog ends as rejected after five seconds and the
    // test fails instead of hanging.
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "the modal loop did not dispatch the posted message";
    EXPECT_EQ(window.received.back().lParam, 7);
}

TEST(SendMessage, IsHandledWhileAMessageBoxIsOpen) {
    RecordingWindow window;
    std::atomic<bool> sent{false};
    std::thread worker;
    QTimer startWorkerInsideBox;
    QObject::connect(&startWorkerInsideBox, &QTimer::timeout, [&] {
        // The timer keeps firing, but only the first tick may start a worker: assigning to a
        // joinable thread would terminate the program.
        if (worker.joinable()) return;
        worker = std::thread([&] {
            SendMessageA(&window, kTestMessage, 3, 0);
            sent = true;
        });
    });
    QTimer closeWhenSent;
    QObject::connect(&closeWhenSent, &QTimer::timeout, [&] {
        // The box is closed only once the send has returned, so a send that is not handled while
        // the box is open leaves it open.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && sent) {
            box->button(QMessageBox::Ok)->click();
        }
    });
    startWorkerInsideBox.start(10);
    closeWhenSent.start(5);
    EXPECT_EQ(MessageBoxA(nullptr, "waiting", "Test", MB_OK), IDOK);
    worker.join();
    EXPECT_TRUE(sent.load());
    ASSERT_EQ(window.received.size(), 1u);
}

struct MainWindowScope {
    explicit MainWindowScope(HWND window) {
        wnd.Attach(window);
        AfxGetApp()->m_pMainWnd = &wnd;
    }
    ~MainWindowScope() {
        AfxGetApp()->m_pMainWnd = nullptr;
        wnd.Detach();
    }
    CWnd wnd;
};

UINT AskFromWorker(LPVOID parameter) {
    *static_cast<int*>(parameter) = AfxMessageBox("Proceed?", MB_YESNO);
    return 0;
}

TEST(AfxMessageBoxFromAWorker, IsShownByTheUiThreadOverTheMainWindowAndReturnsTheAnswer) {
    RecordingWindow mainWindow;
    mainWindow.show();
    // Declared after the window, so it is undone first and the application never points at a
    // destroyed main window.
    MainWindowScope scope(&mainWindow);
    BoxAnswerer answerer({QMessageBox::No});
    int answer = 0;
    // Started suspended so that auto-delete is off before the thread can end; otherwise the object
    // could be gone while its handle is still being polled below.
    CWinThread* thread = AfxBeginThread(AskFromWorker, &answer, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    ASSERT_TRUE(ProcessEventsUntil([&] { return WaitForSingleObject(thread->m_hThread, 0) == WAIT_OBJECT_0; }));
    delete thread;
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answer, IDNO) << "the worker did not get the answer";
    EXPECT_EQ(answerer.seen()[0].caption, "Kelvory");
    EXPECT_EQ(answerer.seen()[0].parent, &mainWindow) << "the box is not owned by the main window";
    // The worker passes no icon flag, so this icon has to come from the default of AfxMessageBox.
    EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Warning);
}

}  // namespace
