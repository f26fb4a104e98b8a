// CString and CStringArray: 8-bit strings by value.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : text_(text ? text : "") {}  // NOLINT: implicit, as the framework's
    CString(const std::string& text) : text_(text) {}  // NOLINT

    // printf rules; the result is never cut short.
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    // Loads string `id` from the string table; FALSE (and empty) if there is none.
    BOOL LoadString(UINT id);

    int GetLength() const { return static_cast<int>(text_.size()); }
    BOOL IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    operator LPCSTR() const { return text_.c_str(); }  // NOLINT
    CString& operator+=(LPCSTR text) {
        text_ += text ? text : "";
        return *this;
    }

    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.text_ == (b ? b : ""); }

private:
    std::string text_;
};

class CStringArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR Add(const CString& item) {
        items_.push_back(item);
        return GetSize() - 1;
    }
    const CString& GetAt(INT_PTR index) const { return items_.at(static_cast<size_t>(index)); }
    const CString& operator[](INT_PTR index) const { return GetAt(index); }

private:
    std::vector<CString> items_;
};
