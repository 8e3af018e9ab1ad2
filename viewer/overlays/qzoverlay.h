// viewer/overlays/qzoverlay.h — the overlay library's C interface: the host
// (the viewer) makes one annotation manager per page image, hands it the
// view's messages and paint requests, and creates, selects, stacks, edits
// and erases annotations through it.
//
// A manager handle is a 32-bit id of a live manager (0: none); a stale or
// made-up handle is refused with error 1 in the library's record. Window and
// device-context fields of the records (viewer/overlays/ovrecords.h) are
// 32-bit handles too.
//
// Errors: each manager has an error record and the library one more; every
// call clears the record its handle selects (the library's for an invalid
// handle) and records its failure there: a code, a severity (0 none, 1
// information, 2 error) and a detail text saying where it happened.
// qzOverlayGetErrorString gives the text the host shows.
#pragma once

#include "platform/export.h"
#include "viewer/overlays/ovrecords.h"

#include <cstdint>

typedef std::uint32_t QZOV_HANDLE;

extern "C" {

QAN_EXPORT QZOV_HANDLE qzOverlayInitImage(std::int32_t width, std::int32_t height);
QAN_EXPORT std::int32_t qzOverlayDeInitImage(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayGetLastError(QZOV_HANDLE manager, std::uint16_t* severity);
QAN_EXPORT const char* qzOverlayGetErrorString(QZOV_HANDLE manager, std::int32_t code);
QAN_EXPORT std::int32_t qzOverlayCreate(QZOV_HANDLE manager, std::uint16_t type, const qzov::OvPoint* start,
                                        const qzov::QzOvDisplayInfo* info, qzov::QzOvRepaint* repaint);
QAN_EXPORT std::int32_t qzOverlayDestroySelected(QZOV_HANDLE manager, qzov::QzOvRepaint* repaint);
QAN_EXPORT std::int32_t qzOverlayInRectGetName(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info, char* buffer,
                                               std::int32_t size);
QAN_EXPORT std::int32_t qzOverlayIsInRect(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayIsInRectSelected(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info,
                                                  std::int32_t preferSelected);
QAN_EXPORT std::int32_t qzOverlaySelect(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info, qzov::QzOvRepaint* repaint,
                                        std::int32_t select, std::int32_t track, std::int32_t all);
QAN_EXPORT std::int32_t qzOverlaySelectByIndex(QZOV_HANDLE manager, std::int32_t index);
QAN_EXPORT std::int32_t qzOverlayGetSelectedIndex(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlaySelectNext(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlaySelectPrev(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayZOrderUp(QZOV_HANDLE manager, const qzov::OvRect* working, std::uint16_t steps);
QAN_EXPORT std::int32_t qzOverlayZOrderDown(QZOV_HANDLE manager, const qzov::OvRect* working,
                                            std::uint16_t steps);
QAN_EXPORT std::int32_t qzOverlayIsZOrderTop(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayIsZOrderBottom(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayDraw(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayGetNumSelected(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayGetNumTotal(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayCanEdit(QZOV_HANDLE manager, const qzov::OvRect* working);
QAN_EXPORT std::int32_t qzOverlayEdit(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayStopEdit(QZOV_HANDLE manager, std::int32_t keep, qzov::QzOvRepaint* repaint);
QAN_EXPORT std::uint16_t qzOverlayGetBeingEditedType(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlaySetProperties(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info,
                                               qzov::QzOvRepaint* repaint);
QAN_EXPORT std::int32_t qzOverlayOnMessage(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info, qzov::QzOvRepaint* repaint,
                                           std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
QAN_EXPORT std::int32_t qzOverlayErase(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info, qzov::QzOvRepaint* repaint);
QAN_EXPORT std::uint16_t qzOverlayGetBeingErasedType(QZOV_HANDLE manager);
QAN_EXPORT std::int32_t qzOverlayObjInRectGetName(QZOV_HANDLE manager, const qzov::QzOvDisplayInfo* info, char* buffer,
                                                  std::int32_t size);
QAN_EXPORT std::int32_t qzOverlayKeepWithinImage(QZOV_HANDLE manager, std::int32_t keep);
QAN_EXPORT std::int32_t qzOvTLSetImageResolution(QZOV_HANDLE manager, std::int32_t x, std::int32_t y);

// Persistence in the overlay object file (the path set by
// qzOvTLSetObjFileName replaces the path arguments when it is set). A page
// loads with qzOverlayLoad then qzOverlayObjLoad for all names, and saves
// with qzOverlayObjSave for all then qzOverlaySave; a null name means all.
// A load takes the image number for the manager; a save writes the image
// block of the number it is given (0: the manager's own).
QAN_EXPORT std::int32_t qzOvTLSetObjFileName(const char* path);
QAN_EXPORT std::int32_t qzOverlayLoad(QZOV_HANDLE manager, std::int32_t page, std::int32_t image, const char* path);
QAN_EXPORT std::int32_t qzOverlaySave(QZOV_HANDLE manager, std::int32_t page, std::int32_t image, const char* path);
QAN_EXPORT std::int32_t qzOverlayObjLoad(QZOV_HANDLE manager, std::int32_t page, std::int32_t image, const char* path,
                                         const char* name, const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayObjSave(QZOV_HANDLE manager, std::int32_t page, std::int32_t image, const char* path,
                                         const char* name);
QAN_EXPORT std::int32_t qzOverlayLoadFromStorage(QZOV_HANDLE manager, void* storage);
QAN_EXPORT std::int32_t qzOverlaySaveToStorage(QZOV_HANDLE manager, void* storage);
QAN_EXPORT std::int32_t qzOverlayObjLoadFromStorage(QZOV_HANDLE manager, void* storage, const char* name,
                                                    const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayObjSaveToStorage(QZOV_HANDLE manager, void* storage, const char* name);
QAN_EXPORT std::int32_t qzOverlayGetImageSize(std::uint16_t image, const char* path, std::int32_t* width,
                                              std::int32_t* height);
QAN_EXPORT std::int32_t qzOverlayCanUseOLEStorage();
// The width and height kept in a storage's header stream (version, width,
// height, 32 bits each). Only before the library works on object files (the
// first manager, defaults transfer or image-size query binds them); after
// that it fails with error 18. A stream that cannot be opened is error 17.
QAN_EXPORT std::int32_t qzOverlayGetImageSizeFromStorage(void* storage, std::int32_t* width, std::int32_t* height);

// The default attributes of new annotations, kept in the host's settings
// file (a compound file): loading also takes the library's texts of the
// language ("ire"). Non-zero on success.
QAN_EXPORT std::int32_t qzOverlayLoadDefaults(const char* path, const char* language);
QAN_EXPORT std::int32_t qzOverlaySaveDefaults(const char* path);
// The object file the defaults go to instead of the settings file, once the
// library works on object files; empty: the settings file. 0 with error 8
// for a null path, the name kept.
QAN_EXPORT std::int32_t qzOvTLSetDefFileName(const char* path);
// The data version saves write: 0x20002, 0x20021 or 0x20022 (the newest at
// start). Setting another is refused with error 34 and changes nothing.
QAN_EXPORT std::uint32_t qzOverlayGetVersion();
QAN_EXPORT std::int32_t qzOverlaySetVersion(std::uint32_t version);

// Annotations by name, without the user. A name is found ignoring case (the
// last of a name wins); a new name must pass the rules of checkOvNewName
// (viewer/overlays/manager.h), and a created one may not be in use already.
// Destroying all (a null or empty name) deletes every annotation that may be
// deleted and keeps the others with their names. The name list is written
// only into a buffer whose given size takes it whole (the size receives what
// it needs).
QAN_EXPORT std::int32_t qzOverlayObjCreate(QZOV_HANDLE manager, const char* name, const qzov::QzOvAttributes* record,
                                           const qzov::QzOvDisplayInfo* info);
QAN_EXPORT std::int32_t qzOverlayObjDestroy(QZOV_HANDLE manager, const char* name);
QAN_EXPORT std::int32_t qzOverlayObjGetData(QZOV_HANDLE manager, const char* name, qzov::QzOvAttributes* record);
QAN_EXPORT std::int32_t qzOverlayObjSetData(QZOV_HANDLE manager, const char* name, const char* newName,
                                            const qzov::QzOvAttributes* record);
QAN_EXPORT std::int32_t qzOverlayObjGetNames(QZOV_HANDLE manager, char* buffer, std::int32_t* size, char separator);
QAN_EXPORT std::int32_t qzOverlayObjGetNameByIndex(QZOV_HANDLE manager, std::int32_t index, char* buffer,
                                                   std::int32_t size);
// The caller's data and the option bits of the annotation hit by the working
// rectangle (null: the selected one); setting options with a null rectangle
// sets them on every annotation.
QAN_EXPORT std::uint16_t qzOverlayGetUserDataSize(QZOV_HANDLE manager, const qzov::OvRect* working);
QAN_EXPORT std::int32_t qzOverlayGetUserData(QZOV_HANDLE manager, const qzov::OvRect* working, plat::BYTE* buffer);
QAN_EXPORT std::int32_t qzOverlaySetUserData(QZOV_HANDLE manager, const qzov::OvRect* working, const plat::BYTE* data,
                                             std::uint16_t size);
QAN_EXPORT std::int32_t qzOverlayGetOptions(QZOV_HANDLE manager, const qzov::OvRect* working);
QAN_EXPORT std::int32_t qzOverlaySetOptions(QZOV_HANDLE manager, const qzov::OvRect* working, std::uint32_t options);

} // extern "C"
