// A library that loads but offers none of the command library exports.

#include "platform/export.h"

QAN_EXPORT_C int qan_cmds_standin_unrelated() { return 0; }
