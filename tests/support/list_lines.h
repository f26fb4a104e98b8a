// The lines a list box holds now, read through its messages.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

namespace kelvory::testing {

inline std::vector<std::string> LinesOf(CListBox& list) {
    std::vector<std::string> lines;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        list.GetText(i, text);
        lines.emplace_back(text);
    }
    return lines;
}

}  // namespace kelvory::testing
