// A dialog window built from a template, with the keyboard and close-box
// behaviour of a Windows dialog: Enter presses the default button, Escape and the
// close box send IDCANCEL, F1 sends WM_HELP; nothing closes it but EndDialog.
#pragma once

#include <QDialog>

#include "platform/user32/resources.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

class DialogWindow final : public QDialog, public HWND__ {
public:
    // Builds the dialog and its controls; null when the template names a control
    // class this layer does not provide.
    static DialogWindow* Create(const DialogTemplate& dialogTemplate, HWND parent);

    // Gives the focus to the first control with WS_TABSTOP.
    void FocusFirstTabStop();
    // EndDialog: leaves the modal loop with `result`, now or as soon as it starts.
    void End(int result);
    // Runs the modal loop; returns the EndDialog result.
    int RunModal();

    // WM_SETICON: the window's icon.
    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DialogWindow(const DialogTemplate& dialogTemplate, HWND parent);
    bool BuildControls(const DialogTemplate& dialogTemplate);

    bool ended_ = false;
    int result_ = 0;
};

// Dialog base units of a font, for converting dialog units to pixels.
struct DialogBaseUnits {
    int width;
    int height;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base);

}  // namespace kelvory::platform


