// services/plugins/acx/acxcommands.h — the customer action plug-in's three
// larger commands, run by their entry points once the entry steps are done.
#pragma once

#include "platform/types.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace acx {

class Command;

// 0 or -1.
LONG exportAction(Command& c);
LONG publishAction(Command& c);
// Reports through status texts alone.
void reportFromTemplateAction(Command& c);

// The import's working CSV from its list: the header line, then every
// further line whose text before the first comma names a file that exists,
// each line trimmed and cut to the loader's length; verifying is told each
// path looked for. The number of lines kept after the header, or -1 when
// the list has no header line.
long workingCsv(std::istream& list, std::ostream& out, const std::function<void(const std::string&)>& verifying);

} // namespace acx
