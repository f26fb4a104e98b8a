// CDialog: a modal dialog built from a template in the resources.
#pragma once

#include "platform/afx/cwnd.h"
#include "platform/user32/resources.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog() = default;

    // Uses a template given in memory instead of one from the resources.
    BOOL InitModalIndirect(const kelvory::platform::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);

    // Builds the dialog, runs it modally and returns the EndDialog result; -1 if it
    // could not be built.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();

    // A dialog's commands that its own map leaves alone go on to the application.
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT HandleInitDialog(WPARAM, LPARAM);

    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    const kelvory::platform::DialogTemplate* m_lpDialogTemplate = nullptr;
};
