#include "platform/user32/list_box.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/kelvory_ext.h"
#include "platform/user32/ansi_text.h"
#include "platform/user32/event_handover.h"

namespace kelvory::platform {

namespace {
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kFrameMs = 16;
// How long the lines must stay still before the view shows fewer than it does.
constexpr auto kShrinkSettle = std::chrono::milliseconds(250);
// Another thread changed the lines: start the frame timer.
const QEvent::Type kSyncAskedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// The messages a worker's thread handles itself: they touch only the lines.
constexpr UINT kLinesMessages[] = {LB_ADDSTRING,    LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,    LB_GETTEXT,
                                   LB_GETTEXTLEN,   LB_GETITEMDATA,  LB_SETITEMDATA,  KXLB_SETITEMTIP};
}  // namespace

ListBoxControl::ListBoxControl(QWidget* parent, int id, HWND parentWindow)
    : QListWidget(parent), HWND__(this, id, parentWindow) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::StyledPanel);
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(kFrameMs);
    QObject::connect(&syncTimer_, &QTimer::timeout, this, [this] { SyncOnFrame(); });
    HandleOnAnyThread(kLinesMessages);
}

// No sender's thread may be inside, or come in, once the lines start to go.
ListBoxControl::~ListBoxControl() { HandleOnAnyThread({}); }

// Called under linesMutex_. The first change after a view update starts the frame
// timer: directly on the UI thread, else through one posted event.
void ListBoxControl::Changed() {
    lastChange_ = std::chrono::steady_clock::now();
    if (syncAsked_) return;
    syncAsked_ = true;
    if (QThread::currentThread() == thread()) {
        if (!syncTimer_.isActive()) syncTimer_.start();
        return;
    }
    auto* event = new QEvent(kSyncAskedEvent);
    HandedOver(event);
    QCoreApplication::postEvent(this, event);
}

bool ListBoxControl::event(QEvent* e) {
    TakenOver(e);  // before its type is read: ours are made on other threads
    if (e->type() != kSyncAskedEvent) return QListWidget::event(e);
    if (!syncTimer_.isActive()) syncTimer_.start();
    return true;
}

void ListBoxControl::SyncOnFrame() {
    bool stillMoving = false;
    {
        std::lock_guard lock(linesMutex_);
        const bool shrinking = lines_.size() < shown_.size();
        stillMoving = shrinking && std::chrono::steady_clock::now() - lastChange_ < kShrinkSettle;
    }
    if (stillMoving) {
        syncTimer_.start();  // another frame: the lines are still moving
        return;
    }
    Sync();
}

void ListBoxControl::ShowLine(int row, const Line& line) {
    QListWidgetItem* shownItem = item(row);
    if (shownItem->text() != line.text) shownItem->setText(line.text);
    if (shownItem->data(kItemDataRole).toLongLong() != line.data) {
        shownItem->setData(kItemDataRole, static_cast<qlonglong>(line.data));
    }
    if (shownItem->toolTip() != line.tip) {
        shownItem->setToolTip(line.tip);
        shownItem->setData(Qt::AccessibleDescriptionRole, line.tip);
    }
}

// Lines both have change in place; then lines are added or taken at the end.
void ListBoxControl::Sync() {
    syncTimer_.stop();
    std::vector<Line> lines;
    bool reset = false;
    {
        std::lock_guard lock(linesMutex_);
        lines = lines_;
        reset = resetSinceSync_;
        resetSinceSync_ = false;
        syncAsked_ = false;
    }
    if (reset) clearSelection();
    if (shown_ == lines) return;
    const size_t common = std::min(shown_.size(), lines.size());
    for (size_t row = 0; row < common; ++row) {
        if (!(shown_[row] == lines[row])) ShowLine(static_cast<int>(row), lines[row]);
    }
    for (int row = QListWidget::count() - 1; row >= static_cast<int>(lines.size()); --row) delete takeItem(row);
    if (lines.size() > common) {
        QStringList added;
        added.reserve(static_cast<int>(lines.size() - common));
        for (size_t row = common; row < lines.size(); ++row) added.append(lines[row].text);
        addItems(added);
        for (size_t row = common; row < lines.size(); ++row) {
            if (lines[row].data != 0 || !lines[row].tip.isEmpty()) ShowLine(static_cast<int>(row), lines[row]);
        }
    }
    shown_ = std::move(lines);
}

LRESULT ListBoxControl::AddString(LPCSTR text) {
    if (!text) return LB_ERR;
    lines_.push_back(Line{FromAnsi(text), 0, {}});
    Changed();
    return Count() - 1;
}

LRESULT ListBoxControl::DeleteString(WPARAM index) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
    return Count();
}

LRESULT ListBoxControl::ResetContent() {
    lines_.clear();
    resetSinceSync_ = true;
    Changed();
    return 0;
}

// The view messages run on the UI thread and bring the view up first, so they
// judge an index by what it shows.
LRESULT ListBoxControl::SetTopIndex(WPARAM index) {
    Sync();
    if (index >= shown_.size()) return LB_ERR;
    // Past the scroll range the list stops at its end, as a Windows list box does.
    scrollToItem(item(static_cast<int>(index)), QAbstractItemView::PositionAtTop);
    return LB_OKAY;
}

LRESULT ListBoxControl::SelectedRow() {
    Sync();
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? LB_ERR : rows.first().row();
}

LRESULT ListBoxControl::SetCurrentSelection(WPARAM index) {
    Sync();
    if (static_cast<int>(index) == -1) {
        clearSelection();
        return LB_ERR;  // as Windows reports a cleared selection
    }
    if (index >= shown_.size()) return LB_ERR;
    setCurrentRow(static_cast<int>(index), QItemSelectionModel::ClearAndSelect);
    return static_cast<LRESULT>(index);
}

LRESULT ListBoxControl::CopyText(WPARAM index, LPSTR buffer) const {
    if (!IsValidIndex(index) || !buffer) return LB_ERR;
    const QByteArray text = ToAnsi(lines_[index].text);
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    return text.size();
}

LRESULT ListBoxControl::TextLength(WPARAM index) const {
    return IsValidIndex(index) ? ToAnsi(lines_[index].text).size() : LB_ERR;
}

LRESULT ListBoxControl::SetItemData(WPARAM index, LPARAM data) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_[index].data = data;
    Changed();
    return LB_OKAY;
}

LRESULT ListBoxControl::SetItemTip(WPARAM index, LPCSTR tip) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_[index].tip = FromAnsi(tip);
    Changed();
    return LB_OKAY;
}

LRESULT ListBoxControl::LinesProc(UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(linesMutex_);
    switch (message) {
        case LB_ADDSTRING: return AddString(reinterpret_cast<LPCSTR>(lParam));
        case LB_GETCOUNT: return Count();
        case LB_GETTEXT: return CopyText(wParam, reinterpret_cast<LPSTR>(lParam));
        case LB_GETTEXTLEN: return TextLength(wParam);
        case LB_DELETESTRING: return DeleteString(wParam);
        case LB_RESETCONTENT: return ResetContent();
        case LB_GETITEMDATA: return IsValidIndex(wParam) ? lines_[wParam].data : LB_ERR;
        case LB_SETITEMDATA: return SetItemData(wParam, lParam);
        case KXLB_SETITEMTIP: return SetItemTip(wParam, reinterpret_cast<LPCSTR>(lParam));
        default: return LB_ERR;
    }
}

LRESULT ListBoxControl::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (std::find(std::begin(kLinesMessages), std::end(kLinesMessages), message) != std::end(kLinesMessages)) {
        return LinesProc(message, wParam, lParam);
    }
    switch (message) {
        case LB_SETTOPINDEX: return SetTopIndex(wParam);
        case LB_GETCURSEL: return SelectedRow();
        case LB_SETCURSEL: return SetCurrentSelection(wParam);
        default: return HWND__::ClassProc(message, wParam, lParam);
    }
}

}  // namespace kelvory::platform
