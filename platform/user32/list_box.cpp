#include "platform/user32/list_box.h"

#include <QScrollBar>
#include <cstring>

namespace kelvory::platform {

namespace {
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kFrameMs = 16;
}  // namespace

ListBoxControl::ListBoxControl(QWidget* parent, int id, HWND parentWindow)
    : QListWidget(parent), HWND__(this, id, parentWindow) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::StyledPanel);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFrameMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setInterval(kFrameMs);
    QObject::connect(&repaintTimer_, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
}

void ListBoxControl::HoldRepaint() {
    if (repaintTimer_.isActive()) return;
    setUpdatesEnabled(false);
    repaintTimer_.start();
}

void ListBoxControl::Flush() {
    flushTimer_.stop();
    if (pending_.isEmpty()) return;
    addItems(pending_);
    pending_.clear();
}

QString ListBoxControl::TextAt(int index) const {
    const int shown = QListWidget::count();
    return index < shown ? item(index)->text() : pending_.at(index - shown);
}

LRESULT ListBoxControl::AddString(LPCSTR text) {
    if (!text) return LB_ERR;
    HoldRepaint();
    pending_.append(QString::fromLatin1(text));
    if (!flushTimer_.isActive()) flushTimer_.start();
    return Count() - 1;
}

// A line still pending leaves without the view ever seeing it.
LRESULT ListBoxControl::DeleteString(WPARAM index) {
    if (!IsValidIndex(index)) return LB_ERR;
    HoldRepaint();
    const int shown = QListWidget::count();
    if (static_cast<int>(index) >= shown) {
        pending_.removeAt(static_cast<int>(index) - shown);
    } else {
        delete takeItem(static_cast<int>(index));
    }
    return Count();
}

LRESULT ListBoxControl::SetTopIndex(WPARAM index) {
    if (!IsValidIndex(index)) return LB_ERR;
    // Past the scroll range the list stops at its end, as a Windows list box does.
    scrollToItem(item(static_cast<int>(index)), QAbstractItemView::PositionAtTop);
    return LB_OKAY;
}

LRESULT ListBoxControl::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? LB_ERR : rows.first().row();
}

LRESULT ListBoxControl::SetCurrentSelection(WPARAM index) {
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
    const QByteArray text = TextAt(static_cast<int>(index)).toLatin1();
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    return text.size();
}

LRESULT ListBoxControl::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Reading, appending and deleting work on the pending lines; anything else sees the view.
    switch (message) {
        case LB_ADDSTRING: return AddString(reinterpret_cast<LPCSTR>(lParam));
        case LB_GETCOUNT: return Count();
        case LB_GETTEXT: return CopyText(wParam, reinterpret_cast<LPSTR>(lParam));
        case LB_GETTEXTLEN:
            return IsValidIndex(wParam) ? TextAt(static_cast<int>(wParam)).size() : LB_ERR;
        case LB_DELETESTRING: return DeleteString(wParam);
        case LB_RESETCONTENT:
            HoldRepaint();
            pending_.clear();
            flushTimer_.stop();
            clear();
            return 0;
        default: break;
    }
    Flush();
    switch (message) {
        case LB_SETTOPINDEX: return SetTopIndex(wParam);
        case LB_GETTOPINDEX: return QListWidget::count() ? indexAt(QPoint(1, 1)).row() : 0;
        case LB_GETCURSEL: return SelectedRow();
        case LB_SETCURSEL: return SetCurrentSelection(wParam);
        case LB_GETITEMDATA:
            return IsValidIndex(wParam) ? item(static_cast<int>(wParam))->data(kItemDataRole).toLongLong() : LB_ERR;
        case LB_SETITEMDATA:
            if (!IsValidIndex(wParam)) return LB_ERR;
            item(static_cast<int>(wParam))->setData(kItemDataRole, static_cast<qlonglong>(lParam));
            return LB_OKAY;
        case LB_SETITEMTIPA:
            if (!IsValidIndex(wParam)) return LB_ERR;
            item(static_cast<int>(wParam))->setToolTip(QString::fromLatin1(reinterpret_cast<LPCSTR>(lParam)));
            return LB_OKAY;
        default: return HWND__::ClassProc(message, wParam, lParam);
    }
}

}  // namespace kelvory::platform
