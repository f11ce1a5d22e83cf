// resource.h - the ids of the tray's resources and menu commands.
#ifndef IDCARD_TRAY_RESOURCE_H
#define IDCARD_TRAY_RESOURCE_H

#define IDI_PROGRAM 1
#define IDI_STOPPED 101
#define IDI_NOREADER 102
#define IDI_READY 103
#define IDI_CARD 104

#define IDM_STATE 200
#define IDM_OPEN_PAGE 201
#define IDM_COPY_DIAGNOSTICS 202
#define IDM_RESTART 203
#define IDM_QUIT 204

#endif
