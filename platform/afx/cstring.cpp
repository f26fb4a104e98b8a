/*
 * Format measures the output with a first vsnprintf pass, then writes it into a buffer of exactly
 * that size, both under the C locale. LoadString copies from the program's string table.
 */
#include "platform/afx/cstring.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "platform/user32/resources.h"

namespace {

// Formats in the C locale whatever the user's locale: a point as the decimal
// separator and no digit grouping, on every thread.
class CLocaleScope {
public:
    // uselocale changes the calling thread alone and returns its former locale, which the
    // destructor puts back on every return path.
    CLocaleScope() : previous_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t previous_;
};

}  // namespace

void CString::Format(LPCSTR format, ...) {
    const CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so the second pass needs its own.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        text_.clear();
        return;
    }
    std::string result(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, args);
    va_end(args);
    result.resize(static_cast<size_t>(length));
    // Assigned last, so an argument may point into this string's own text.
    text_ = std::move(result);
}

BOOL CString::LoadString(UINT id) {
    const char* text = kelvory::platform::FindString(id);
    text_ = text ? text : "";
    return text ? TRUE : FALSE;
}
