// server/repository/holdfast/objhf/pendingdoccmds.h — TEMPORARY: the document
// operations of modules built on other branches, declared with their final
// signatures until those branches are merged; pendingdoccmds.cpp answers
// E_NOTIMPL for them meanwhile. Both files go when the modules arrive.
#pragma once

#include "server/repository/holdfast/objhf/docmanage.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cmdrecords.h"
