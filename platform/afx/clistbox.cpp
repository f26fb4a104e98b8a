/*
 * Fetches an item's text in two messages, length then content. The buffer has one extra byte for
 * the terminating null, and a bad index gives empty text.
 */
#include "platform/afx/clistbox.h"

#include <string>

void CListBox::GetText(int index, CString& text) {
    const int length = Send(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) {
        text.Empty();
        return;
    }
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(length));
    text = CString(buffer);
}
