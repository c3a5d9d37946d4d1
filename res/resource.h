/* Resource ids of q32txtur.dll, grouped by dialog. */
#ifndef Q32_RESOURCE_H
#define Q32_RESOURCE_H

/* String table for the host */
#define IDS_PRODUCT 100
#define IDS_MENU_ITEM 101
#define IDS_TITLE 102
#define IDS_PRESET_FORMAT 103
#define IDS_UNDO 104
#define IDS_REDO 105
#define IDS_INVALID_VALUE 106

#endif
