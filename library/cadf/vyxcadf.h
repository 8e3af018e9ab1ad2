// library/cadf/vyxcadf.h — QanCadF: reading and changing V7 design files in
// place: file checks, chunked scans, single elements, the number formats
// inside elements and text elements.
//
// A design-file handle is a 32-bit id of an open file (0 is none); it is
// made by vyxcadf_ustnOpenFile and ended by vyxcadf_closeHandle. Offsets are
// byte offsets from the start of the file.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>

using VyxCadfHandle = std::uint32_t;

inline constexpr HRESULT VYXCADF_E_NOARGUMENT = plat::hresult(0x80044A03);
inline constexpr HRESULT VYXCADF_E_OPEN = plat::hresult(0x80044A04);
inline constexpr HRESULT VYXCADF_E_SHORTSIGNATURE = plat::hresult(0x80044A05);
inline constexpr HRESULT VYXCADF_E_NOTCADFILE = plat::hresult(0x80044A0F);
// Desired access and share mode of vyxcadf_ustnOpenFile.
inline constexpr DWORD VYXCADF_ACCESS_READ = 1;
inline constexpr DWORD VYXCADF_ACCESS_WRITE = 2;
inline constexpr DWORD VYXCADF_SHARE_NONE = 0;
inline constexpr DWORD VYXCADF_SHARE_READ = 1;
// The result of vyxcadf_ustnVerifyElementsAreInBuffer at the end-of-design mark.
inline constexpr DWORD VYXCADF_END_OF_DESIGN = 0xFFFF;

// Exported.
QAN_EXPORT_C HRESULT vyxcadf_ustnGetFileFormat(int* format, const char* fileName);
QAN_EXPORT_C HRESULT vyxcadf_ustnGetFile3dStatus(const char* fileName, std::int16_t* is3d);
QAN_EXPORT_C HRESULT vyxcadf_rutlMallocFileBuffer(void** buffer, DWORD* bufferSize, DWORD* fileSize, VyxCadfHandle handle);
QAN_EXPORT_C HRESULT vyxcadf_rutlReadFileIntoBuffer(void* buffer, DWORD* bytesRead, DWORD bytesToRead, VyxCadfHandle handle);

// File type, verification and opening.
HRESULT vyxcadf_ustnIsUstnFileType(int* fileType, std::uint16_t firstWord, const char* fileName);
HRESULT vyxcadf_ustnVerifyFile(const char* fileName, int* fileType, DWORD* fileSize);
HRESULT vyxcadf_ustnOpenFile(VyxCadfHandle* handle, const char* fileName, DWORD desiredAccess, DWORD shareMode);
void vyxcadf_closeHandle(VyxCadfHandle* handle);

// Scans.
DWORD vyxcadf_ustnVerifyElementsAreInBuffer(const void* buffer, DWORD* bytes, DWORD* advance);
HRESULT vyxcadf_ustnExtractEOF(DWORD* endOfDesign, const char* fileName);
// The chunked scan: visit is called for each element from start on that is
// neither deleted nor too long to interpret, with its bytes and offset; a
// failed visit ends the scan with its result. *endOfDesign (may be null) is
// the end-of-design offset, 0 when the file has no mark. chunk (may be
// empty) is called with the file's size before the elements of each chunk
// read are visited.
using VyxCadfVisit = std::function<HRESULT(const std::uint8_t* element, DWORD bytes, DWORD offset)>;
using VyxCadfChunk = std::function<void(DWORD fileSize)>;
HRESULT vyxcadf_scanDesignFile(const char* fileName, DWORD start, const VyxCadfVisit& visit, DWORD* endOfDesign,
                               const VyxCadfChunk& chunk = {});

// Single elements.
HRESULT vyxcadf_ustnReadElement(void* element, VyxCadfHandle handle, DWORD offset);
HRESULT vyxcadf_ustnAppendElement(const void* element, VyxCadfHandle handle, DWORD* offsetWritten, DWORD* endOfDesign);
HRESULT vyxcadf_ustnRewriteElement(const void* element, VyxCadfHandle handle, DWORD* offset, DWORD* endOfDesign);
HRESULT vyxcadf_ustnElementDelete(const char* fileName, DWORD* nextOffset, DWORD offset, VyxCadfHandle handle);
HRESULT vyxcadf_ustnElementUndelete(const char* fileName, DWORD* nextOffset, DWORD offset, VyxCadfHandle handle);

// Number formats.
void vyxcadf_swapWordArray(void* values, int wordCount);
void vyxcadf_convertToScanFormat(std::uint32_t* values, int count);
void vyxcadf_convertFromScanFormat(std::uint32_t* values, int count);
// VAX D to native and back, in place. A VAX zero reads as 0; a VAX reserved
// operand, and a native value beyond the VAX range (or not finite), is
// refused with E_FAIL and the array is left as it was.
HRESULT vyxcadf_convertDoubleArray(double* values, int count);
HRESULT vyxcadf_unconvertDoubleArray(double* values, int count);
HRESULT vyxcadf_convertTransform(double* matrix, bool is3d);
HRESULT vyxcadf_unconvertTransform(double* matrix, bool is3d);
void vyxcadf_convertTextRotationToAngle(double* angle, std::uint32_t stored);

// Text elements.
void vyxcadf_ustnText2dBoundingBox(double* corners, const void* textElement, int exact);
void vyxcadf_ustnText2dJustOrigin(double* point, const void* textElement);
// out and source are element buffers (1560 bytes). Texts longer than the
// one-byte count can say are cut to 255 characters; E_FAIL when the source's
// attribute linkages do not lie inside it or would not fit behind the text,
// or when a 2-D text's moved origin or new range lies beyond the 32-bit
// coordinates of the file.
HRESULT vyxcadf_ustnTextSet(void* out, const void* source, const char* text, bool is3d);
