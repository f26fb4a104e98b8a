#include "platform/user32/list_box.h"

#include <QScrollBar>
#include <cstring>

#include "platform/kelvory_ext.h"
#include "platform/user32/ansi_text.h"

namespace kelvory::platform {

namespace {
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kFrameMs = 16;
// How long the lines must stay still before the view shows fewer than it does.
constexpr auto kShrinkSettle = std::chrono::milliseconds(250);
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
}

void ListBoxControl::Changed() {
    lastChange_ = std::chrono::steady_clock::now();
    if (!syncTimer_.isActive()) syncTimer_.start();
}

void ListBoxControl::SyncOnFrame() {
    const bool shrinking = lines_.size() < shown_.size();
    if (shrinking && std::chrono::steady_clock::now() - lastChange_ < kShrinkSettle) {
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
    if (resetSinceSync_) {
        resetSinceSync_ = false;
        clearSelection();
    }
    if (shown_ == lines_) return;
    const size_t common = std::min(shown_.size(), lines_.size());
    for (size_t row = 0; row < common; ++row) {
        if (!(shown_[row] == lines_[row])) ShowLine(static_cast<int>(row), lines_[row]);
    }
    for (int row = QListWidget::count() - 1; row >= static_cast<int>(lines_.size()); --row) delete takeItem(row);
    if (lines_.size() > common) {
        QStringList added;
        added.reserve(static_cast<int>(lines_.size() - common));
        for (size_t row = common; row < lines_.size(); ++row) added.append(lines_[row].text);
        addItems(added);
        for (size_t row = common; row < lines_.size(); ++row) {
            if (lines_[row].data != 0 || !lines_[row].tip.isEmpty()) ShowLine(static_cast<int>(row), lines_[row]);
        }
    }
    shown_ = lines_;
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

LRESULT ListBoxControl::SetTopIndex(WPARAM index) {
    if (!IsValidIndex(index)) return LB_ERR;
    Sync();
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
    if (!IsValidIndex(index)) return LB_ERR;
    setCurrentRow(static_cast<int>(index), QItemSelectionModel::ClearAndSelect);
    return static_cast<LRESULT>(index);
}

LRESULT ListBoxControl::CopyText(WPARAM index, LPSTR buffer) const {
    if (!IsValidIndex(index) || !buffer) return LB_ERR;
    const QByteArray text = ToAnsi(lines_[index].text);
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    return text.size();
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

LRESULT ListBoxControl::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LB_ADDSTRING: return AddString(reinterpret_cast<LPCSTR>(lParam));
        case LB_GETCOUNT: return Count();
        case LB_GETTEXT: return CopyText(wParam, reinterpret_cast<LPSTR>(lParam));
        case LB_GETTEXTLEN: return IsValidIndex(wParam) ? ToAnsi(lines_[wParam].text).size() : LB_ERR;
        case LB_DELETESTRING: return DeleteString(wParam);
        case LB_RESETCONTENT:
            lines_.clear();
            resetSinceSync_ = true;
            Changed();
            return 0;
        case LB_SETTOPINDEX: return SetTopIndex(wParam);
        case LB_GETCURSEL: return SelectedRow();
        case LB_SETCURSEL: return SetCurrentSelection(wParam);
        case LB_GETITEMDATA: return IsValidIndex(wParam) ? lines_[wParam].data : LB_ERR;
        case LB_SETITEMDATA: return SetItemData(wParam, lParam);
        case KXLB_SETITEMTIP: return SetItemTip(wParam, reinterpret_cast<LPCSTR>(lParam));
        default: return HWND__::ClassProc(message, wParam, lParam);
    }
}

}  // namespace kelvory::platform
