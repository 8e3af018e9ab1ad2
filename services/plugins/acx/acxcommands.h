// services/plugins/acx/acxcommands.h — the customer action plug-in's three
// larger commands, run by their entry points once the entry steps are done.
#pragma once

#include "platform/types.h"

namespace acx {

class Command;

// 0 or -1.
LONG exportAction(Command& c);
LONG publishAction(Command& c);
// Reports through status texts alone.
void reportFromTemplateAction(Command& c);

} // namespace acx
