// core/util/vyxutil.h — the utility library QanUtil: everything it offers.
#pragma once

#include "core/util/encryption.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "core/util/textutil.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/fileini.h"
#include "core/util/filepath.h"
#include "core/util/filelist.h"
#include "core/util/fileprogram.h"
#include "core/util/sysutil.h"
#include "core/util/config.h"
#include "core/util/langdll.h"
#include "core/util/formatmsg.h"
#include "core/util/vyxtime.h"
