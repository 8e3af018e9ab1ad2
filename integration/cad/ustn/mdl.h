/* integration/cad/ustn/mdl.h — the calls of the CAD editor's MDL library
 * ("USTATION") that QanUstn makes, as this module binds them by name at run
 * time. Plain C. The editor works on its active design file (file number
 * 0); element positions are byte offsets in it.
 */
#ifndef QAN_INTEGRATION_CAD_USTN_MDL_H
#define QAN_INTEGRATION_CAD_USTN_MDL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MDL_ELEMENT_BYTES 1560   /* one element buffer */
#define MDL_SCAN_BUFFER_FULL 11  /* mdlScan_file: more positions wait */
#define MDL_TYPE_CELL 2
#define MDL_TYPE_TEXT_NODE 7
#define MDL_TYPE_SHARED_CELL 35
#define MDL_TAG_STRING 1
#define MDL_TAG_BINARY 5

typedef struct MdlDescr MdlDescr;   /* an element and its components */
typedef struct MdlTagList MdlTagList;

typedef struct MdlScanList {
    uint32_t typeMask[4];     /* bit n: element type n is scanned */
    int32_t byName;           /* cells: only those whose name is r50Name */
    uint16_t r50Name[2];
    uint32_t resume;          /* where the next mdlScan_file goes on; set by the library */
    int32_t fileNo;
    int32_t rangeCheck;
} MdlScanList;

typedef struct MdlTextNodeInfo {
    double origin[3];
    double rotation;
    int32_t nodeNumber;
    int32_t lineLength;
    int32_t justification;
    int32_t font;
} MdlTextNodeInfo;

typedef struct MdlSymbology {
    uint32_t color;
    uint32_t weight;
    uint32_t style;
} MdlSymbology;

typedef struct MdlProperties {
    uint32_t level;
    uint32_t graphicGroup;
    uint32_t properties;
} MdlProperties;

typedef struct MdlTag {
    char name[33];
    int32_t valueType;        /* MDL_TAG_STRING ... */
    char* string;             /* string tags: the library's copy, released through the tag callback */
    uint32_t tagPosition;
} MdlTag;

typedef int (*MDL_FN_scanInitScanlist)(MdlScanList*);
typedef int (*MDL_FN_scanNoRangeCheck)(MdlScanList*);
typedef int (*MDL_FN_scanInitialize)(int32_t fileNo, MdlScanList*);
/* Up to max positions into positions and their number into count;
 * MDL_SCAN_BUFFER_FULL while more elements wait, 0 at the end. */
typedef int (*MDL_FN_scanFile)(uint32_t* positions, int32_t* count, int32_t max, MdlScanList*);

/* The element at position with its components; the bytes read, 0 for none. */
typedef int32_t (*MDL_FN_elmdscrReadToMaster)(MdlDescr** out, uint32_t position, int32_t fileNo);
typedef int (*MDL_FN_textNodeExtract)(MdlTextNodeInfo* info, const MdlDescr* node);
/* The node's lines, one after the other with a line break between, in size bytes. */
typedef int (*MDL_FN_textExtractStringsFromDscr)(char* out, int32_t size, const MdlDescr* node);
typedef int (*MDL_FN_elementGetSymbology)(MdlSymbology* out, const void* element);
typedef int (*MDL_FN_elementGetProperties)(MdlProperties* out, const void* element);
typedef const void* (*MDL_FN_elmdscrElement)(const MdlDescr* descr);
typedef int (*MDL_FN_textNodeCreate)(void* element, const void* templateElement, const MdlTextNodeInfo* info);
typedef int (*MDL_FN_elementSetSymbology)(void* element, const MdlSymbology* symbology);
typedef int (*MDL_FN_elementSetProperties)(void* element, const MdlProperties* properties);
typedef int (*MDL_FN_elmdscrNew)(MdlDescr** out, MdlDescr* parent, const void* element);
typedef int (*MDL_FN_textAddStringsToNodeDscr)(MdlDescr* node, const char* text, const MdlTextNodeInfo* info);
typedef int (*MDL_FN_elmdscrValidate)(MdlDescr* descr, int32_t fileNo);
typedef int (*MDL_FN_elmdscrDisplay)(const MdlDescr* descr, int32_t fileNo, int32_t drawMode);
/* Rewrites old (at position) with new; the new position, or 0 on failure. */
typedef uint32_t (*MDL_FN_elmdscrRewrite)(MdlDescr* newDescr, MdlDescr* oldDescr, uint32_t position);
typedef void (*MDL_FN_elmdscrFreeAll)(MdlDescr** descr);

typedef int (*MDL_FN_cnvFromAsciiToR50)(int32_t count, const char* ascii, uint16_t* r50);
typedef int (*MDL_FN_elementRead)(void* element, int32_t fileNo, uint32_t position);
typedef int (*MDL_FN_elementType)(const void* element);
typedef int (*MDL_FN_sharedCellExtract)(char* name, int32_t size, const void* element);
typedef int (*MDL_FN_tagGetElementTags)(MdlTagList** tags, int32_t* count, uint32_t position, int32_t fileNo);
typedef int (*MDL_FN_tagExtract)(MdlTag* tag, const MdlTagList* tags, int32_t index);
typedef int (*MDL_FN_tagCreate)(void* tagElement, const MdlTag* tag, const char* value);
typedef int (*MDL_FN_elementDisplay)(const void* element, int32_t drawMode);
typedef uint32_t (*MDL_FN_elementRewrite)(const void* newElement, const void* oldElement, uint32_t position);
typedef void (*MDL_FN_tagFreeElementTags)(MdlTagList** tags);

typedef void* (*MDL_FN_systemGetCurrMdlDesc)(void);
/* Calls function of the MDL application with two arguments. */
typedef intptr_t (*MDL_FN_systemCallMdlFunction)(void* descriptor, void* function, intptr_t first, intptr_t second);

#define MDL_DRAW_ERASE 1
#define MDL_DRAW_NORMAL 0

#ifdef __cplusplus
}
#endif

#endif
