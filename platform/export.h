// platform/export.h — marks the functions a module offers to other modules.
//
// Modules are built with hidden visibility, so only what carries this mark is
// reachable from outside, as only exported names are on the original platform.
#pragma once

#define QAN_EXPORT __attribute__((visibility("default")))

// Entry points that other modules look up by name keep C linkage.
#define QAN_EXPORT_C extern "C" QAN_EXPORT
