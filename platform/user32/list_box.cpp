/*
 * Shows the lines kept in lines_ as rows of a Qt list, touching only the rows that differ.
 * Messages that lines_ handles go to it first; a kListFrameAsked message starts a one-shot timer,
 * and Sync then takes the lines and brings the widget up to them. shown_ is the copy of what the
 * widget holds, so its indices and the widget's rows must stay the same. Messages that ask about
 * or move the view call Sync themselves instead of waiting for the timer.
 */
#include "platform/user32/list_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace kelvory::platform {

namespace {
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kFrameMs = 16;
}  // namespace

ListBoxControl::ListBoxControl(QWidget* parent, int id, HWND parentWindow)
    : QListWidget(parent), HWND__(this, id, parentWindow) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row n must stay line n of shown_; sorting would break that.
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::StyledPanel);
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(kFrameMs);
    QObject::connect(&syncTimer_, &QTimer::timeout, this, [this] { SyncOnFrame(); });
    setContextMenuPolicy(Qt::DefaultContextMenu);
    HandleOnAnyThread(lines_);
}

void ListBoxControl::SetObserverForTesting(ListObserver observer) {
    lines_->SetObserver(observer);
    observer_ = std::move(observer);
}

void ListBoxControl::SyncOnFrame() {
    // Only the timer's path can hold back a shrink; view messages call Sync directly.
    if (lines_->ShouldHoldShrink(shown_.size())) {
        syncTimer_.start();  // another frame: the lines are still moving
        return;
    }
    Sync();
}

// Compares with the item itself, not with shown_, because Sync also calls this for rows just
// added, which shown_ does not have yet. The row must exist.
void ListBoxControl::ShowLine(int row, const ListLine& line) {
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
    bool reset = false;
    std::vector<ListLine> lines = lines_->Take(&reset);
    // Comes before the early return below: a reset clears the selection even if the new lines
    // equal the old.
    if (reset) clearSelection();
    if (const QString tip = lines_->Tip(); toolTip() != tip) {
        setToolTip(tip);
        setAccessibleDescription(tip);
    }
    if (shown_ == lines) return;
    const size_t common = std::min(shown_.size(), lines.size());
    for (size_t row = 0; row < common; ++row) {
        if (!(shown_[row] == lines[row])) ShowLine(static_cast<int>(row), lines[row]);
    }
    // takeItem gives up ownership, hence the delete. From five rows to three, rows 4 and 3 go, and
    // lower indices stay valid.
    for (int row = QListWidget::count() - 1; row >= static_cast<int>(lines.size()); --row) delete takeItem(row);
    if (lines.size() > common) {
        QStringList added;
        added.reserve(static_cast<int>(lines.size() - common));
        for (size_t row = common; row < lines.size(); ++row) added.append(lines[row].text);
        addItems(added);
        // addItems set only the text; a new item's data already reads as 0 and its tip as empty,
        // so other lines need nothing more.
        for (size_t row = common; row < lines.size(); ++row) {
            if (lines[row].data != 0 || !lines[row].tip.isEmpty()) ShowLine(static_cast<int>(row), lines[row]);
        }
    }
    shown_ = std::move(lines);
}

// The view messages run on the UI thread and bring the view up first, so they
// judge an index by what it shows.
LRESULT ListBoxControl::SetTopIndex(WPARAM index) {
    Sync();
    if (observer_) observer_(LB_SETTOPINDEX, QString(), static_cast<int>(shown_.size()), index);
    if (index >= shown_.size()) return LB_ERR;
    // Past the scroll range the list stops at its end, as a Windows list box does.
    scrollToItem(item(static_cast<int>(index)), QAbstractItemView::PositionAtTop);
    return LB_OKAY;
}

LRESULT ListBoxControl::SelectedRow() {
    Sync();
    // Asks the selection, not the current row, which clearSelection leaves in place.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? LB_ERR : rows.first().row();
}

LRESULT ListBoxControl::SetCurrentSelection(WPARAM index) {
    Sync();
    // WPARAM is unsigned, so -1 arrives as a huge index; it must be caught before the range check,
    // which would refuse it without clearing.
    if (static_cast<int>(index) == -1) {
        clearSelection();
        return LB_ERR;  // as Windows reports a cleared selection
    }
    if (index >= shown_.size()) return LB_ERR;
    setCurrentRow(static_cast<int>(index), QItemSelectionModel::ClearAndSelect);
    return static_cast<LRESULT>(index);
}

void ListBoxControl::AskForContextMenu(LPARAM where) {
    // The HWND__ base has its own address within this object, and the parent must be sent that
    // one, not the widget's.
    const HWND self = this;
    if (self->parent()) SendMessageA(self->parent(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(self), where);
}

void ListBoxControl::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint screen = event->globalPos();
    AskForContextMenu(event->reason() == QContextMenuEvent::Mouse ? MAKELPARAM(screen.x(), screen.y())
                                                                   : MAKELPARAM(-1, -1));
}

// Where a platform makes no context menu event of the Menu key (and none makes
// one of Shift+F10), the key itself asks.
void ListBoxControl::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    AskForContextMenu(MAKELPARAM(-1, -1));
}

// Client points are the widget's, lines are the viewport's.
LRESULT ListBoxControl::ItemFromPoint(LPARAM point) {
    Sync();
    const QPoint at = viewport()->mapFrom(this, QPoint(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
    const int row = indexAt(at).row();
    // A point on the frame maps outside the viewport and does not count as a hit, even if a row
    // lies there.
    if (row >= 0 && viewport()->rect().contains(at)) return row;
    const int nearest = at.y() < 0 || shown_.empty() ? 0 : static_cast<int>(shown_.size()) - 1;
    // The high word 1 marks a point outside the lines: below three lines the result is 2 + 65536 =
    // 65538.
    return static_cast<LRESULT>(static_cast<DWORD>(nearest) | (1u << 16));
}

LRESULT ListBoxControl::ItemRect(WPARAM index, LPARAM rect) {
    Sync();
    if (index >= shown_.size() || !rect) return LB_ERR;
    // visualItemRect answers in viewport coordinates, so the viewport's position is added. QRect's
    // right and bottom are the last pixels inside, RECT's lie one past: left 1 and width 20 give
    // right() 20, stored as 21.
    const QRect line = visualItemRect(item(static_cast<int>(index))).translated(viewport()->pos());
    *reinterpret_cast<RECT*>(rect) = RECT{line.left(), line.top(), line.right() + 1, line.bottom() + 1};
    return LB_OKAY;
}

LRESULT ListBoxControl::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (lines_->Handles(message)) return lines_->Handle(this, message, wParam, lParam);
    switch (message) {
        case kListFrameAsked:
            // A running timer is not restarted, so a steady stream of requests cannot keep putting
            // the frame off.
            if (!syncTimer_.isActive()) syncTimer_.start();
            return 0;
        case LB_SETTOPINDEX: return SetTopIndex(wParam);
        case LB_GETCURSEL: return SelectedRow();
        case LB_SETCURSEL: return SetCurrentSelection(wParam);
        case LB_ITEMFROMPOINT: return ItemFromPoint(lParam);
        case LB_GETITEMRECT: return ItemRect(wParam, lParam);
        default: return HWND__::ClassProc(message, wParam, lParam);
    }
}

}  // namespace kelvory::platform
