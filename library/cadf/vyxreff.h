// library/cadf/vyxreff.h — the reference files of drawings: file types,
// listing references into a tree of external file entries, attaching and
// detaching references in design files, and smart text (text elements that
// carry this system's linkage with a numeric key).
#pragma once

#include "library/cadf/extfile.h"
#include "library/cadf/vyxcadf.h"

#include <cstdint>

// File types of vyxcadf_reffVerifyFileIsCADFile (0: not recognised).
enum VyxCadfFileType : LONG {
    kVyxCadfTypeNone = 0,
    kVyxCadfTypeDesign = 1,
    kVyxCadfTypeCellLibrary = 2,
    kVyxCadfTypeAcad1004 = 3,
    kVyxCadfTypeAcad1006 = 4,
    kVyxCadfTypeAcad1009 = 5,
    kVyxCadfTypeAcad1012 = 6,
    kVyxCadfTypeAcad1013 = 7,
    kVyxCadfTypeAcad1015 = 8,
    kVyxCadfTypeAcad1018 = 9,
    kVyxCadfTypeDoc = 10,
    kVyxCadfTypeXls = 11,
    kVyxCadfTypePpt = 12,
    kVyxCadfTypeXml = 15,
    kVyxCadfTypeXsd = 16,
};

// ---- file types and reference extraction (exported) ----------------------------------

QAN_EXPORT_C HRESULT vyxcadf_reffVerifyFileIsCADFile(LONG* fileType, const char* fileName);
QAN_EXPORT_C HRESULT vyxcadf_acadIsAcadFileType(LONG* fileType, const char* signature);
QAN_EXPORT_C HRESULT vyxcadf_reffExtract(ExternalFileEntry* entry, LONG recursive);
QAN_EXPORT_C HRESULT vyxcadf_reffAttach(const char* designFile, const char* referenceFile);
QAN_EXPORT_C HRESULT vyxcadf_reffAttachById(const char* designFile, const char* referenceFile, DWORD key);
QAN_EXPORT_C HRESULT vyxcadf_reffRasterAttach(const char* designFile, const char* rasterFile);
QAN_EXPORT_C HRESULT vyxcadf_reffDetach(const char* designFile, const char* referenceFile);
QAN_EXPORT_C HRESULT vyxcadf_reffSmartTextGet(char* text, DWORD capacity, DWORD key, const char* designFile);
QAN_EXPORT_C HRESULT vyxcadf_reffSmartTextSet(const char* text, DWORD key, const char* designFile);
QAN_EXPORT_C HRESULT vyxcadf_reffSmartTextDelete(DWORD key, const char* designFile);

// Lists the reference attachments and raster references of the design file
// entry->fullPath into entry's child list, with their element offsets, and
// sets entry's end-of-design offset. root is the tree checked for repeats.
QAN_EXPORT_C HRESULT vyxcadf_ustnExtractReferenceFileList(ExternalFileEntry* entry, ExternalFileEntry* root);

// ---- internal ---------------------------------------------------------------------------

HRESULT vyxcadf_acadVerifyFile(const char* fileName, LONG* fileType, DWORD* fileSize);
HRESULT vyxcadf_reffExtractInternal(ExternalFileEntry* entry, ExternalFileEntry* root, LONG recursive);
HRESULT vyxcadf_externalExtractReferenceFileList(ExternalFileEntry* entry, ExternalFileEntry* root);
HRESULT vyxcadf_externalWriteControlFile(const char* controlPath, const char* reportPath, const ExternalFileEntry* entry);
HRESULT vyxcadf_externalExecuteExtraction(const char* controlPath, const ExternalFileEntry* entry);
// The run itself: program started with the quoted control path and waited
// for timeoutMs; then it is asked to end, and ended when it has not within
// graceMs. 0 when it ended in time.
HRESULT vyxcadf_externalRunExtractor(const char* program, const char* controlPath, DWORD timeoutMs,
                                     DWORD graceMs = 10000);
HRESULT vyxcadf_externalReadExtractionFile(const char* reportPath, ExternalFileEntry* entry, ExternalFileEntry* root);

// The first linkage of this system on the element with the sub-id and key (0
// = any) whose 16 bytes lie inside the element; its bytes go to out (may be
// null). 0, or E_FAIL.
HRESULT vyxcadf_ustnAttribVYXGet(void* out, const void* element, std::uint16_t subId, std::uint32_t key);

// Reference attachments. element is a 1560-byte buffer.
HRESULT vyxcadf_ustnRefFileElmInit(void* element, const ExternalFileEntry* master, const char* referencePath);
HRESULT vyxcadf_ustnRefFileAttach(ExternalFileEntry* master, const char* referencePath);
HRESULT vyxcadf_ustnRefFileAttachById(ExternalFileEntry* master, const char* referencePath, DWORD key);
HRESULT vyxcadf_ustnRefFileRename(const char* masterPath, DWORD* offset, DWORD* endOfDesign, const char* newName);
HRESULT vyxcadf_ustnRefFileClearFullPath(const char* masterPath, DWORD* offset, DWORD* endOfDesign);
// 0 when nothing matches; E_FAIL for a match whose element offset the
// listing did not fill.
HRESULT vyxcadf_ustnRefFileDetach(const ExternalFileEntry* master, const char* referencePath);
HRESULT vyxcadf_ustnRastRefFindFirst(DWORD* offset, DWORD* endOfDesign, const char* rasterName, const char* designFile);
HRESULT vyxcadf_ustnRasterRefFileAttach(ExternalFileEntry* master, const char* rasterPath, const char* oldRasterName);

// Smart text. Found text is cut to capacity - 1 characters; a text node's
// lines each end with a line feed.
HRESULT vyxcadf_ustnSmartTextFindElement(char* text, DWORD capacity, DWORD start, DWORD* offset, DWORD* endOfDesign,
                                         DWORD key, const char* designFile);
HRESULT vyxcadf_ustnSmartTextGet(char* text, DWORD capacity, DWORD key, const char* designFile);
// 0 when at least one smart text with the key was replaced (or deleted) and
// no step failed; E_FAIL when there was none; else the failing step's error.
// Replacing builds every new element first: a smart text that cannot take
// the text (its lines would lie beyond the file's coordinates, or it is
// damaged) fails the call with the file left as it was.
HRESULT vyxcadf_ustnSmartTextSet(const char* text, DWORD key, const char* designFile);
HRESULT vyxcadf_ustnSmartTextDelete(DWORD key, const char* designFile);
// The reference scale a smart text names after "VYXREF_ATTACHMENT_SCALE:"
// (1 without it); setting it rewrites the number with four decimals. The
// characters are those of a 2-D text, or of a 3-D one when is3d.
void vyxcadf_ustnSmartTextRefScaleGet(double* scale, const void* textElement, bool is3d = false);
void vyxcadf_ustnSmartTextRefScaleSet(void* textElement, double scale, bool is3d);
