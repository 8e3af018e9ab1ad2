// core/objects/keyed/publishforms.h — the keyed texts of a publish configuration
// and of the entries of its publish configuration file. Internal to QanObj.
//
// Writers fill a cleared buffer of the given size and return the keyed-text
// result (a value holding a control byte is refused); readers take values of
// up to kPublishValueCapacity - 1 characters and store what they find.
#pragma once

#include "core/objects/keyed/keyedtext.h"
#include "core/objects/records/wfpublishrecords.h"

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kPublishValueCapacity = 20000;

// The configuration's own tags (330 to 431), after the header and common
// blocks that the caller writes.
void publishCfgFieldsAppend(KeyedTextWriter& out, const PublishCfg& cfg);
// Header block, common block and own tags of a whole keyed text.
void publishCfgTextRead(PublishCfg& cfg, std::string_view text);

// A document or search entry: the document-id block for the library type,
// then the publish settings.
HRESULT publishDocEntryWrite(char* text, std::size_t size, const PublishDocEntry& entry, LONG libType);
void publishDocEntryRead(PublishDocEntry& entry, std::string_view text, LONG libType);

// A folder entry: the folder (407), the link's text (409), one 410 per path
// folder, the flag (408), then the publish settings. Reading gives the folder
// and the path folders the library type and counts the path folders read.
HRESULT publishFolderEntryWrite(char* text, std::size_t size, const PublishFolderEntry& entry, LONG libType);
void publishFolderEntryRead(PublishFolderEntry& entry, std::string_view text, LONG libType);

// A new-document setting: tags 420 to 430, then the publish settings.
HRESULT publishNewDocSettingWrite(char* text, std::size_t size, const PublishNewDocSetting& setting);
void publishNewDocSettingRead(PublishNewDocSetting& setting, std::string_view text);

// A publish state: tags 440 (value 8), 441 (value 12), 442 (value 4), 443
// (value 0) and 444 (the text), in that order, into a buffer of the given
// size (kPublishStateTextSize in the state file).
inline constexpr std::size_t kPublishStateTextSize = 512;
HRESULT publishStateWrite(char* text, std::size_t size, const PublishState& state);
// Stores the tags found; others are passed over.
void publishStateRead(PublishState& state, std::string_view text);
