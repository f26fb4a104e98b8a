// The application's resources as plain data: dialog templates, the string table
// and icon groups. The program's res/ defines ApplicationResources(); the layer
// reads it as Windows reads the resources linked into an executable.
#pragma once

#include <span>

#include "platform/win32.h"

namespace kelvory::platform {

// One control of a dialog template. `windowClass` is "Button", "ListBox" or "Static".
struct DialogItemTemplate {
    int id;
    const char* windowClass;
    const char* text;
    short x, y, cx, cy;  // dialog units
    DWORD style;
    DWORD exStyle;
    const char* accessibleName = nullptr;  // what a screen reader calls the control; not shown
};

struct DialogTemplate {
    int id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
    const char* caption;
    const char* fontName;
    int pointSize;
    std::span<const DialogItemTemplate> items;  // in tab order
};

struct StringResource {
    UINT id;
    const char* text;
};

struct IconResource {
    int id;
    const char* path;  // a Qt resource path such as ":/res/app.ico"
};

struct ResourceModule {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
};

// Defined by the program (res/); the layer only reads it.
const ResourceModule& ApplicationResources();

const DialogTemplate* FindDialogTemplate(int id);
const char* FindString(UINT id);
const IconResource* FindIcon(int id);

}  // namespace kelvory::platform

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
