// server/repository/holdfast/sqlschema.h — the tables of a Holdfast repository.
//
// Part of the SQL module (sqlstore.cpp, sqlquery.cpp and the engines'
// backends): nothing else includes it. Standard SQL only (INTEGER, REAL, TEXT, foreign keys, partial and
// expression indexes), written with SQLite's types; the PostgreSQL backend
// spells them its way (sqlbackend.h).
//
// How the repository's objects map to rows
// ----------------------------------------
// Definitions
//   hf_attr_def        one row per attribute definition (name unique). type_code:
//                      1 variable text, 2 fixed text, 3 short, 4 long, 6 decimal,
//                      7 date, 8 time, 9 timestamp, 10 double, 98 reference.
//                      flag and default_type are kept for the callers, unread here.
//   hf_item_type       item types (kind 0) and component types (kind 1), name unique.
//                      classification: 0 item, 1 resource, 2 document, 3 document part.
//   hf_type_attr       the attributes of an item type or component type, in order.
//   hf_type_component  the component types that an item type carries.
//   hf_index_def, hf_index_attr   index definitions of an item type and their attributes.
//   hf_link_type, hf_relation, hf_content_class   link types, item type relations
//                      (source type -> target type), content classes.
// Items
//   hf_item            one row per item: persistent item id (26 characters), item type,
//                      semantic type, access list, creation stamp, check-out state and
//                      the number of its latest version.
//   hf_version         one row per kept version of an item (version_no 1, 2, ...;
//                      the version id of the persistent id is version_no as decimal
//                      text). is_latest = 1 on exactly one row per item. A version row
//                      id (hf_version.id) is what a query returns: "item row id".
//   hf_value           root attribute values of one version: one row per (version,
//                      attribute) that is not null; a null value has no row.
//                      Typed columns, one filled per row by the attribute's type:
//                        ival  short, long                 (also reference: unused)
//                        rval  double; decimal (its number)
//                        tval  text; decimal (its exact text); date 'YYYY-MM-DD';
//                              time 'HH.MM.SS'; timestamp 'YYYY-MM-DD-HH.MM.SS.ffffff'
//                      (dates and times sort as text). Indexed on (attr_id, value) per
//                      column and on (attr_id, UPPER(tval)). Kept in the order of
//                      its key (no row id), so that a value is one b-tree entry
//                      besides its indexes.
//   hf_missing         the values an item's version lacks: one row per (attribute,
//                      version) where the attribute is one of the version's item
//                      type's (held in hf_value, not a reference) and the version
//                      has no value of it, in the order of the attribute, then of
//                      the versions; so that a search for a missing value reads
//                      the versions that lack it. Kept with the values' writes,
//                      and rebuilt for a type whose attributes change.
//   hf_comp_row        component rows (child rows) of one version, by component type,
//                      in collection order; their values are in hf_comp_value (same
//                      typed columns as hf_value).
//   hf_reference       reference attributes: a version (or one of its component rows,
//                      comp_row_id) refers through attr_id to a target item (and, when
//                      target_version_no is not null, to one version). A target that is
//                      still referenced from another item cannot be deleted (3616).
//                      REFERENCEDBY: hf_reference.target_item_row = the item, the
//                      referrer is version_id (and comp_row_id).
//   hf_link            links: type, source item, target item, position in the source's
//                      link collection of that type. Links join items, not versions.
//                      Folder contents are links of the link type "YRFolder" from the
//                      folder to each member. OUTBOUNDLINK: source_item_row = item;
//                      INBOUNDLINK: target_item_row = item.
//   hf_lob             large objects of one version: part_no 0 is the content of a
//                      resource item; part_no >= 1 are the parts of a document (part
//                      item type and semantic type set). content_file names the file in
//                      the repository's content/ folder (one file may serve several
//                      versions); text_body holds the text of text/* content for the
//                      full-text condition (null otherwise), whose words are in the
//                      engine's word index (SQLite: the FTS5 table hf_lob_word;
//                      PostgreSQL: the GIN index hf_lob_word_idx).
// Security and storage
//   hf_user, hf_group, hf_group_member     users (password_hash: libsodium crypto_pwhash
//                      string, never the password), groups and members.
//   hf_privilege, hf_privset(_member), hf_privgroup(_member)   privileges and their sets
//                      and groups.
//   hf_acl, hf_acl_rule access-control lists (id = access code of items) and their rules
//                      (patron_type 0 user, 1 group, 2 public; privilege set). A user
//                      may do to an item what his privilege set holds and, when the
//                      item has a list (acl_code not 0), a rule of the list for him,
//                      a group of his or the public grants (sqlquery.h).
//   hf_resource_manager, hf_collection     resource managers and storage collections by code.
//   hf_mime_type       MIME type definitions: name ("application/pdf") and the
//                      suffixes that belong to it, separated by blanks, in description.
//   hf_meta            name/value settings of the repository (schema version).
//   hf_login           the live logins of the library service, so that every server of
//                      the repository knows them: the SHA-256 of the token (hex, never
//                      the token), the user, the session as the server keeps it (hex of
//                      its record, without password or token) and when it ends (seconds
//                      since 1970, UTC).
#pragma once

#include "server/repository/holdfast/value.h"

#include <iterator>
#include <string>
#include <string_view>

namespace hf::sql {

inline constexpr int kSchemaVersion = 15;

// Version 4: the word index of large objects' text, which the full-text
// condition reads. Each engine builds its own kind (Backend::wordIndexScript).
inline constexpr int kWordIndexVersion = 4;

// Version 7: the rows of items name their definitions (item type, attribute,
// component type, part type) without a foreign key where the engine would
// lock the definition's row for each row that names it, so that every writer
// of items queues on the few rows of the definitions (PostgreSQL). What the
// key kept holds otherwise: a definition changes only in a transaction that
// has the repository to itself, which no writer of items runs beside, and is
// deleted only when nothing names it (Store::attrDefInUse, itemTypeInUse).
// Each engine says which keys go (Backend::definitionReferencesScript).
inline constexpr int kDefinitionReferencesVersion = 7;

// Version 8: the values' trigrams, so that a LIKE whose pattern does not
// start with its text (a title searched for a piece of it) reads the values
// that hold the pattern's pieces instead of every value of the attribute.
// Each engine builds its own kind (Backend::buildValueTrigramIndex).
inline constexpr int kValueTrigramVersion = 8;

// Version 9: where the trigrams are tables of their own, the rows that a
// transaction's value rows give them wait in a plain table, and go into the
// index in one statement as the transaction commits (a trigram index
// writes what it was given at the end of each statement, so each item
// write of a group committed together wrote its own piece of the index).
// Each engine says what it keeps (Backend::gatherValueTrigramsToCommit).
inline constexpr int kGatheredTrigramVersion = 9;

// Version 10: a version's rows (its values and large objects) and the
// version's own row name what they belong to without a foreign key where
// each key is checked by a statement of the engine's own for each row
// inserted, though the row named was written by the same statement or
// transaction (an add writes the item, its version and the version's rows
// in one statement; a new version moves the item's row in the statement
// that inserts it). What the keys kept holds otherwise: the store writes
// those rows only with the row they name, or under the item's lock after
// reading the item again; and the deletes still reach them (a deleted item
// takes its versions, a deleted version its values and large objects).
// Each engine says what it does (Backend::replaceVersionReferences).
inline constexpr int kVersionReferencesVersion = 10;

// Version 11: a stamp of the users' privileges, the meta row kRightsStampKey
// (a number), which every commit that changes a user's privilege set, a
// set's members or a privilege moves on, so that a server may keep a user's
// privileges between requests and read only the stamp at each. Each engine
// says what moves it (Backend::keepRightsStamp).
inline constexpr int kRightsStampVersion = 11;
inline constexpr const char* kRightsStampKey = "rights_stamp";

// Version 12: the content files' index keyed by a short piece of the file's
// name (Backend::contentFileKeyScript), where the engine writes the index's
// pages whole into its log at each commit: the names are random, so every
// new large object's entry lands on a page of its own, and the whole name
// made the entries long enough that the pages split often. A file is looked
// for by the piece and by its whole name (Store::contentFileInUse).
inline constexpr int kContentFileKeyVersion = 12;

// Version 14: the values' indexes hold the rows of one value in the order
// of their versions, so that a search for a value that many documents hold
// reads its first few in that order and stops at its LIMIT, where it sorted
// every match before (PostgreSQL orders equal keys by where the rows lie);
// and the trigram rows of one attribute lie together, in the versions'
// order, so that a LIKE of an attribute that few documents have reads its
// own trigram rows, not those of every value holding the pattern. Each
// engine says what it rebuilds (Backend::orderValuesByVersion).
inline constexpr int kValueOrderVersion = 14;

// Version 15: the values that versions lack (hf_missing), so that a search
// for a missing value in a type of which few documents lack it reads those
// few, where it tested each of the type's versions (no index holds the rows
// that are not there). Each engine says how the rows of a deleted version
// go (Backend::keepMissingValues); the rows are then written for every
// version the repository holds (missingValueRows).
inline constexpr int kMissingValueVersion = 15;
inline constexpr const char* kMissingValueTable = R"SQL(
CREATE TABLE IF NOT EXISTS hf_missing (
  attr_id    INTEGER NOT NULL,
  version_id INTEGER NOT NULL,
  PRIMARY KEY (attr_id, version_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS hf_missing_version_idx ON hf_missing(version_id);
)SQL";

// The INSERT of the rows of hf_missing of the versions that the condition
// names (a condition on the version v and its item i, such as "v.id = ?1"),
// as their values and their types' attributes stand: each attribute of the
// item's type that hf_value holds (every type but a reference) and of which
// the version has no value that is not NULL.
inline std::string missingValueRows(std::string_view versions)
{
    return "INSERT INTO hf_missing(attr_id, version_id) SELECT ta.attr_id, v.id FROM hf_version v JOIN hf_item i ON "
           "i.id = v.item_row JOIN hf_type_attr ta ON ta.type_id = i.type_id JOIN hf_attr_def d ON d.id = ta.attr_id "
           "WHERE " + std::string(versions) + " AND d.type_code <> " + std::to_string(kAttrReference) + " AND NOT EXISTS (SELECT 1 FROM hf_value x WHERE "
           "x.version_id = v.id AND x.attr_id = ta.attr_id AND (x.ival IS NOT NULL OR x.rval IS NOT NULL OR x.tval "
           "IS NOT NULL))";
}

// The tables of version 1 (kSchema) and what each later version adds: a
// new repository runs them all, an older one those after its version.

// Version 3: settings that definitions keep for their callers (an
// attribute's yes/no flag and default type, the resource manager and
// storage collection of an item type relation), and the rules of access
// lists by list, which every item access reads.
inline constexpr const char* kDefinitionSettings = R"SQL(
ALTER TABLE hf_attr_def ADD COLUMN flag INTEGER NOT NULL DEFAULT 0;
ALTER TABLE hf_attr_def ADD COLUMN default_type INTEGER NOT NULL DEFAULT 0;
ALTER TABLE hf_relation ADD COLUMN rm_code INTEGER NOT NULL DEFAULT 0;
ALTER TABLE hf_relation ADD COLUMN collection_code INTEGER NOT NULL DEFAULT 0;
CREATE INDEX hf_acl_rule_acl_idx ON hf_acl_rule(acl_id);
)SQL";

// Version 2: MIME types, starting with the document formats of engineering
// and office work.
inline constexpr const char* kMimeTypeTable = R"SQL(
CREATE TABLE hf_mime_type (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);
INSERT INTO hf_mime_type(name, description) VALUES
  ('application/octet-stream', 'bin'),
  ('application/pdf', 'pdf'),
  ('application/postscript', 'ps eps ai'),
  ('application/rtf', 'rtf'),
  ('application/msword', 'doc dot'),
  ('application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'docx'),
  ('application/vnd.ms-excel', 'xls xlt'),
  ('application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'xlsx'),
  ('application/vnd.ms-powerpoint', 'ppt pps pot'),
  ('application/vnd.openxmlformats-officedocument.presentationml.presentation', 'pptx'),
  ('application/vnd.ms-project', 'mpp'),
  ('application/vnd.visio', 'vsd vss vst'),
  ('application/vnd.oasis.opendocument.text', 'odt'),
  ('application/vnd.oasis.opendocument.spreadsheet', 'ods'),
  ('application/vnd.oasis.opendocument.presentation', 'odp'),
  ('application/vnd.oasis.opendocument.graphics', 'odg'),
  ('application/vnd.ms-outlook', 'msg'),
  ('application/zip', 'zip'),
  ('application/gzip', 'gz'),
  ('application/x-tar', 'tar'),
  ('application/xml', 'xml xsl xsd'),
  ('application/json', 'json'),
  ('application/acad', 'dwg'),
  ('image/vnd.dxf', 'dxf'),
  ('image/vnd.dgn', 'dgn'),
  ('model/iges', 'igs iges'),
  ('model/step', 'stp step'),
  ('model/stl', 'stl'),
  ('image/tiff', 'tif tiff'),
  ('image/png', 'png'),
  ('image/jpeg', 'jpg jpeg jpe'),
  ('image/gif', 'gif'),
  ('image/bmp', 'bmp'),
  ('image/svg+xml', 'svg'),
  ('image/vnd.ms-photo', 'hdp wdp'),
  ('image/x-cals', 'cal cals'),
  ('text/plain', 'txt text log ini'),
  ('text/csv', 'csv'),
  ('text/html', 'htm html'),
  ('text/css', 'css'),
  ('message/rfc822', 'eml'),
  ('audio/mpeg', 'mp3'),
  ('video/mp4', 'mp4');
)SQL";

inline constexpr const char* kSchema = R"SQL(
CREATE TABLE hf_meta (
  name  TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE hf_attr_def (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL UNIQUE,
  description   TEXT NOT NULL DEFAULT '',
  type_code     INTEGER NOT NULL,
  size          INTEGER NOT NULL DEFAULT 0,
  char_class    INTEGER NOT NULL DEFAULT 0,
  min_value     INTEGER NOT NULL DEFAULT 0,
  max_value     INTEGER NOT NULL DEFAULT 0,
  precision_digits INTEGER NOT NULL DEFAULT 0,
  scale_digits  INTEGER NOT NULL DEFAULT 0,
  nullable      INTEGER NOT NULL DEFAULT 1,
  is_unique     INTEGER NOT NULL DEFAULT 0,
  default_value TEXT
);

CREATE TABLE hf_content_class (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_resource_manager (
  code        INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_collection (
  code        INTEGER PRIMARY KEY,
  rm_code     INTEGER NOT NULL REFERENCES hf_resource_manager(code) ON DELETE CASCADE,
  name        TEXT NOT NULL,
  UNIQUE (rm_code, name)
);

CREATE TABLE hf_item_type (
  id               INTEGER PRIMARY KEY,
  name             TEXT NOT NULL UNIQUE,
  description      TEXT NOT NULL DEFAULT '',
  kind             INTEGER NOT NULL DEFAULT 0,
  classification   INTEGER NOT NULL DEFAULT 0,
  version_control  INTEGER NOT NULL DEFAULT 0,
  versioning_type  INTEGER NOT NULL DEFAULT 0,
  max_versions     INTEGER NOT NULL DEFAULT 0,
  retention        INTEGER NOT NULL DEFAULT 0,
  retention_unit   INTEGER NOT NULL DEFAULT 0,
  acl_name         TEXT NOT NULL DEFAULT '',
  item_level_acl   INTEGER NOT NULL DEFAULT 0,
  content_class_id INTEGER NOT NULL DEFAULT 0,
  class_setting    INTEGER NOT NULL DEFAULT 0,
  rm_code          INTEGER NOT NULL DEFAULT 0,
  collection_code  INTEGER NOT NULL DEFAULT 0,
  text_searchable  INTEGER NOT NULL DEFAULT 0,
  delete_rule      INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE hf_type_attr (
  type_id   INTEGER NOT NULL REFERENCES hf_item_type(id) ON DELETE CASCADE,
  attr_id   INTEGER NOT NULL REFERENCES hf_attr_def(id),
  position  INTEGER NOT NULL,
  nullable  INTEGER NOT NULL DEFAULT 1,
  is_unique INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (type_id, attr_id)
);

CREATE TABLE hf_type_component (
  type_id      INTEGER NOT NULL REFERENCES hf_item_type(id) ON DELETE CASCADE,
  component_id INTEGER NOT NULL REFERENCES hf_item_type(id),
  PRIMARY KEY (type_id, component_id)
);

CREATE TABLE hf_index_def (
  id        INTEGER PRIMARY KEY,
  name      TEXT NOT NULL UNIQUE,
  type_id   INTEGER NOT NULL REFERENCES hf_item_type(id) ON DELETE CASCADE,
  is_unique INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE hf_index_attr (
  index_id   INTEGER NOT NULL REFERENCES hf_index_def(id) ON DELETE CASCADE,
  position   INTEGER NOT NULL,
  attr_id    INTEGER NOT NULL REFERENCES hf_attr_def(id),
  order_code INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (index_id, position)
);

CREATE TABLE hf_link_type (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_relation (
  id             INTEGER PRIMARY KEY,
  source_type_id INTEGER NOT NULL REFERENCES hf_item_type(id) ON DELETE CASCADE,
  target_type_id INTEGER NOT NULL REFERENCES hf_item_type(id) ON DELETE CASCADE,
  position       INTEGER NOT NULL DEFAULT 0,
  acl_name       TEXT NOT NULL DEFAULT '',
  version_control INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE hf_privilege (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_privset (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_privset_member (
  set_id  INTEGER NOT NULL REFERENCES hf_privset(id) ON DELETE CASCADE,
  priv_id INTEGER NOT NULL REFERENCES hf_privilege(id) ON DELETE CASCADE,
  PRIMARY KEY (set_id, priv_id)
);

CREATE TABLE hf_privgroup (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_privgroup_member (
  group_id INTEGER NOT NULL REFERENCES hf_privgroup(id) ON DELETE CASCADE,
  priv_id  INTEGER NOT NULL REFERENCES hf_privilege(id) ON DELETE CASCADE,
  PRIMARY KEY (group_id, priv_id)
);

CREATE TABLE hf_user (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL UNIQUE,
  description   TEXT NOT NULL DEFAULT '',
  dn            TEXT NOT NULL DEFAULT '',
  alt_name      TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL DEFAULT '',
  privset_id    INTEGER REFERENCES hf_privset(id) ON DELETE SET NULL
);

CREATE TABLE hf_group (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_group_member (
  group_id INTEGER NOT NULL REFERENCES hf_group(id) ON DELETE CASCADE,
  user_id  INTEGER NOT NULL REFERENCES hf_user(id) ON DELETE CASCADE,
  PRIMARY KEY (group_id, user_id)
);

CREATE TABLE hf_acl (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT ''
);

CREATE TABLE hf_acl_rule (
  id          INTEGER PRIMARY KEY,
  acl_id      INTEGER NOT NULL REFERENCES hf_acl(id) ON DELETE CASCADE,
  position    INTEGER NOT NULL,
  patron      TEXT NOT NULL,
  patron_type INTEGER NOT NULL,
  privset_id  INTEGER NOT NULL REFERENCES hf_privset(id)
);

CREATE TABLE hf_item (
  id             INTEGER PRIMARY KEY,
  item_id        TEXT NOT NULL UNIQUE,
  type_id        INTEGER NOT NULL REFERENCES hf_item_type(id),
  semantic_type  INTEGER NOT NULL DEFAULT 0,
  acl_code       INTEGER NOT NULL DEFAULT 0,
  created_ts     TEXT NOT NULL,
  created_user   TEXT NOT NULL,
  checkout_user  TEXT,
  checkout_ts    TEXT,
  latest_version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX hf_item_type_idx ON hf_item(type_id);

CREATE TABLE hf_version (
  id           INTEGER PRIMARY KEY,
  item_row     INTEGER NOT NULL REFERENCES hf_item(id) ON DELETE CASCADE,
  version_no   INTEGER NOT NULL,
  is_latest    INTEGER NOT NULL,
  changed_ts   TEXT NOT NULL,
  changed_user TEXT NOT NULL,
  UNIQUE (item_row, version_no)
);

CREATE TABLE hf_value (
  version_id INTEGER NOT NULL REFERENCES hf_version(id) ON DELETE CASCADE,
  attr_id    INTEGER NOT NULL REFERENCES hf_attr_def(id),
  ival       INTEGER,
  rval       REAL,
  tval       TEXT,
  PRIMARY KEY (version_id, attr_id)
) WITHOUT ROWID;
CREATE INDEX hf_value_text_idx ON hf_value(attr_id, tval) WHERE tval IS NOT NULL;
CREATE INDEX hf_value_upper_idx ON hf_value(attr_id, UPPER(tval)) WHERE tval IS NOT NULL;
CREATE INDEX hf_value_int_idx ON hf_value(attr_id, ival) WHERE ival IS NOT NULL;
CREATE INDEX hf_value_real_idx ON hf_value(attr_id, rval) WHERE rval IS NOT NULL;

CREATE TABLE hf_comp_row (
  id            INTEGER PRIMARY KEY,
  version_id    INTEGER NOT NULL REFERENCES hf_version(id) ON DELETE CASCADE,
  component_id  INTEGER NOT NULL REFERENCES hf_item_type(id),
  position      INTEGER NOT NULL
);
CREATE INDEX hf_comp_row_version_idx ON hf_comp_row(version_id, component_id, position);

CREATE TABLE hf_comp_value (
  row_id  INTEGER NOT NULL REFERENCES hf_comp_row(id) ON DELETE CASCADE,
  attr_id INTEGER NOT NULL REFERENCES hf_attr_def(id),
  ival    INTEGER,
  rval    REAL,
  tval    TEXT,
  PRIMARY KEY (row_id, attr_id)
) WITHOUT ROWID;
CREATE INDEX hf_comp_value_text_idx ON hf_comp_value(attr_id, tval) WHERE tval IS NOT NULL;

CREATE TABLE hf_reference (
  id                INTEGER PRIMARY KEY,
  version_id        INTEGER NOT NULL REFERENCES hf_version(id) ON DELETE CASCADE,
  comp_row_id       INTEGER REFERENCES hf_comp_row(id) ON DELETE CASCADE,
  attr_id           INTEGER NOT NULL REFERENCES hf_attr_def(id),
  target_item_row   INTEGER NOT NULL REFERENCES hf_item(id),
  target_version_no INTEGER
);
CREATE INDEX hf_reference_target_idx ON hf_reference(target_item_row);
CREATE INDEX hf_reference_owner_idx ON hf_reference(version_id);

CREATE TABLE hf_link (
  id              INTEGER PRIMARY KEY,
  link_type_id    INTEGER NOT NULL REFERENCES hf_link_type(id),
  source_item_row INTEGER NOT NULL REFERENCES hf_item(id) ON DELETE CASCADE,
  target_item_row INTEGER NOT NULL REFERENCES hf_item(id) ON DELETE CASCADE,
  position        INTEGER NOT NULL
);
CREATE INDEX hf_link_source_idx ON hf_link(source_item_row, link_type_id, position);
CREATE INDEX hf_link_target_idx ON hf_link(target_item_row, link_type_id);

CREATE TABLE hf_lob (
  id             INTEGER PRIMARY KEY,
  version_id     INTEGER NOT NULL REFERENCES hf_version(id) ON DELETE CASCADE,
  part_no        INTEGER NOT NULL,
  part_type_id   INTEGER REFERENCES hf_item_type(id),
  semantic_type  INTEGER NOT NULL DEFAULT 0,
  mime_type      TEXT NOT NULL DEFAULT '',
  original_name  TEXT NOT NULL DEFAULT '',
  content_file   TEXT,
  size           INTEGER NOT NULL DEFAULT 0,
  text_body      TEXT,
  UNIQUE (version_id, part_no)
);
CREATE INDEX hf_lob_file_idx ON hf_lob(content_file);
)SQL";

// Version 5: the logins of the library service.
inline constexpr const char* kLoginTable = R"SQL(
CREATE TABLE hf_login (
  token_hash TEXT PRIMARY KEY,
  user_name  TEXT NOT NULL,
  session    TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX hf_login_expiry_idx ON hf_login(expires_at);
)SQL";

// Version 6: the references of component rows by row, which every rewrite
// of a version's rows deletes by row (without it, each of a compound
// document's new links read every reference of the repository).
inline constexpr const char* kComponentReferenceIndex = R"SQL(
CREATE INDEX IF NOT EXISTS hf_reference_row_idx ON hf_reference(comp_row_id) WHERE comp_row_id IS NOT NULL;
)SQL";

// Version 13: the items checked out, by their user (as written and
// upper-cased), so that a search for what a user has checked out reads
// those items rather than every item of the library.
inline constexpr const char* kCheckoutIndex = R"SQL(
CREATE INDEX IF NOT EXISTS hf_item_checkout_idx ON hf_item(checkout_user) WHERE checkout_user IS NOT NULL;
CREATE INDEX IF NOT EXISTS hf_item_checkout_upper_idx ON hf_item(UPPER(checkout_user)) WHERE checkout_user IS NOT NULL;
)SQL";

// kUpgrades[i] takes a repository from version i + 1 to version i + 2.
// The word index's entry, those of the definitions' keys and of the values'
// order are the engine's.
inline constexpr const char* kUpgrades[] = {kMimeTypeTable, kDefinitionSettings, nullptr, kLoginTable,
                                            kComponentReferenceIndex, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, kCheckoutIndex, nullptr, nullptr};
static_assert(std::size(kUpgrades) == kSchemaVersion - 1);

}  // namespace hf::sql
