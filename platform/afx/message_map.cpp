/*
 * Finds and runs handlers from static message maps. FindMessageEntry walks from the object's own
 * table through its bases, so a derived class's entry wins, and OnCmdMsg uses it for commands.
 * CCmdTarget's map, empty and without a base, ends the walk.
 */
#include "platform/afx/message_map.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->baseMap ? map->baseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) continue;
            // Code and id count only for WM_COMMAND; other messages match on their number alone.
            if (message != WM_COMMAND || (entry->code == code && entry->id == id)) return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id);
    if (!entry) return FALSE;
    entry->handler(this, MAKEWPARAM(id, code), 0);
    return TRUE;
}
