// client/commands/xmlplugin.h — the entry points of the XML plug-in modules
// as the XML commands bind them by name (they live with the plug-in runner,
// where the plug-ins include them too).
#pragma once

#include "library/plugin/vyxxmlplugin.h"
