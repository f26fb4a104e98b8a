// Message maps: a static table per class, searched from the most derived class
// to its bases, mapping a message (or a WM_COMMAND id and code) to a handler.
#pragma once

#include "platform/win32.h"

#define afx_msg

class CCmdTarget;

// Calls one handler on the object; built by the ON_* macros.
using AFX_MSG_THUNK = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT message;  // 0 ends the table
    UINT code;     // WM_COMMAND: the notification code
    UINT id;       // WM_COMMAND: the control or command id
    AFX_MSG_THUNK handler;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*baseMap)();
    const AFX_MSGMAP_ENTRY* entries;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the handler of a WM_COMMAND (id, code) if this object's map has one.
    virtual BOOL OnCmdMsg(UINT id, int code);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry for `message` (and, for WM_COMMAND, `code` and `id`), or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    static const AFX_MSGMAP* GetThisMessageMap();      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                    \
    {0, 0, 0, nullptr}};                                                                     \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                      \
    }

#define ON_COMMAND(id, memberFn)                                               \
    {WM_COMMAND, 0, static_cast<UINT>(id), [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         (static_cast<ThisClass*>(target)->*(memberFn))();                     \
         return 0;                                                             \
     }},

#define ON_BN_CLICKED(id, memberFn)                                                     \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         (static_cast<ThisClass*>(target)->*(memberFn))();                              \
         return 0;                                                                      \
     }},

#define ON_MESSAGE(message, memberFn)                                                 \
    {static_cast<UINT>(message), 0, 0, [](CCmdTarget* target, WPARAM w, LPARAM l) -> LRESULT { \
         return (static_cast<ThisClass*>(target)->*(memberFn))(w, l);                  \
     }},

#define ON_WM_PAINT()                                                         \
    {WM_PAINT, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {      \
         static_cast<ThisClass*>(target)->OnPaint();                          \
         return 0;                                                            \
     }},

#define ON_WM_DEVICECHANGE()                                                                      \
    {WM_DEVICECHANGE, 0, 0, [](CCmdTarget* target, WPARAM w, LPARAM l) -> LRESULT {                  \
         return static_cast<ThisClass*>(target)->OnDeviceChange(static_cast<UINT>(w), static_cast<DWORD_PTR>(l)); \
     }},

#define ON_WM_QUERYDRAGICON()                                                              \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {           \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
     }},
