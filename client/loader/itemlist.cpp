// client/loader/itemlist.cpp — the item list: its columns, rows and cells,
// the settings an item takes from its cells and the definition, and the
// comma-separated item list file.

#include "client/loader/loader.h"
#include "client/loader/textutil.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace loader {

namespace {

constexpr std::size_t kQuotedValueChars = 2054;
constexpr std::size_t kOrderChars = 3999;




// The fixed columns in the order they are made.
constexpr UINT kFixedColumns[] = {ids::kColumnFile,      ids::kColumnStatus,    ids::kColumnDocId,
                                  ids::kColumnSecurity,  ids::kColumnFolders,   ids::kColumnTemplate,
                                  ids::kColumnNumbering, ids::kColumnSubmit,    ids::kColumnPrint,
                                  ids::kColumnRendition};

} // namespace

// ---- CSV ---------------------------------------------------------------------------------

HRESULT parseCsvField(const std::string& line, std::size_t* cursor, std::string* field)
{
    field->clear();
    const std::size_t start = *cursor;
    std::size_t i = start;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ',') {
            *cursor = i + 1;
            return S_OK;
        }
        // A quote opens a quoted part at the field's start (as every CSV
        // writer quotes), or before any character but another quote.
        if (c == '"' && (i == start || (i + 1 < line.size() && line[i + 1] != '"'))) {
            // A quoted part up to the next single quote.
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field->push_back('"');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                field->push_back(line[i++]);
            }
            if (!closed) {
                field->clear();
                *cursor = std::string::npos;
                return E_FAIL;
            }
            continue;
        }
        field->push_back(c);
        ++i;
    }
    *cursor = std::string::npos;
    return S_OK;
}

HRESULT parseCsvLine(const std::string& line, std::vector<std::string>* fields)
{
    fields->clear();
    std::size_t cursor = 0;
    while (cursor != std::string::npos) {
        std::string field;
        if (FAILED(parseCsvField(line, &cursor, &field)))
            return E_FAIL;
        fields->push_back(trimmed(field));
    }
    return S_OK;
}

std::string quoteCsvValue(const std::string& value)
{
    std::string out;
    bool needsQuotes = false;
    for (const char c : value) {
        const std::size_t room = kQuotedValueChars - out.size();
        if (c == '"') {
            if (room < 2)
                break;
            out += "\"\"";
            needsQuotes = true;   // doubled quotes mean one only inside a quoted field
            continue;
        }
        if (room < 1)
            break;
        if (c == ',')
            needsQuotes = true;
        out.push_back(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c);
    }
    return needsQuotes ? "\"" + out + "\"" : out;
}

// ---- The table ---------------------------------------------------------------------------

void LoaderItem::freeSettings()
{
    profile.reset();
    security.clear();
    folders.clear();
    templateName.clear();
    numberingCfg.clear();
    numberingProperty.clear();
    rendition.clear();
    print.clear();
    hasNumbering = false;
    submit = rename = 0;
    assembled = false;
}

namespace {

// The key of a cell's text in a column's index: as the case-blind
// comparison of names sees it (to its first NUL, ASCII letters upper case).
std::string foldedKey(const std::string& text)
{
    std::string key(text.c_str());
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

void ItemTable::indexRow(int row, int sign) const
{
    const auto& cells = rows_[row]->cells;
    if (indexedColumn_ >= static_cast<int>(cells.size()))
        return;
    const std::string key = foldedKey(cells[indexedColumn_]);
    if (sign > 0) {
        index_[key].insert(row);
    } else if (const auto it = index_.find(key); it != index_.end()) {
        it->second.erase(row);
        if (it->second.empty())
            index_.erase(it);
    }
}

void ItemTable::setColumns(std::vector<Column> columns)
{
    std::lock_guard lock(mutex_);
    indexedColumn_ = -1;
    index_.clear();
    columns_ = std::move(columns);
    order_.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        order_.push_back(static_cast<int>(i));
    for (auto& row : rows_)
        row->cells.resize(columns_.size());
}

void ItemTable::clear()
{
    std::lock_guard lock(mutex_);
    indexedColumn_ = -1;
    index_.clear();
    rows_.clear();
    columns_.clear();
    order_.clear();
}

int ItemTable::columnOf(const std::string& title) const
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (sameText(columns_[i].title, title))
            return static_cast<int>(i);
    return -1;
}

int ItemTable::rowCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

int ItemTable::appendRow(std::unique_ptr<LoaderItem> item)
{
    std::lock_guard lock(mutex_);
    auto row = std::make_unique<Row>();
    row->cells.resize(columns_.size());
    row->item = std::move(item);
    rows_.push_back(std::move(row));
    const int r = static_cast<int>(rows_.size()) - 1;
    if (indexedColumn_ >= 0)
        indexRow(r, +1);
    return r;
}

void ItemTable::deleteRows(std::vector<int> rows)
{
    std::lock_guard lock(mutex_);
    indexedColumn_ = -1;   // the rows after each deleted one move up
    index_.clear();
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(rows_.size()))
            rows_.erase(rows_.begin() + r);
}

LoaderItem* ItemTable::item(int row) const
{
    std::lock_guard lock(mutex_);
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row]->item.get() : nullptr;
}

std::string ItemTable::cell(int row, int column) const
{
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
        column >= static_cast<int>(rows_[row]->cells.size()))
        return {};
    return rows_[row]->cells[column];
}

bool ItemTable::setCell(int row, int column, const std::string& text)
{
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
            column >= static_cast<int>(rows_[row]->cells.size()))
            return false;
        const bool indexed = column == indexedColumn_;
        if (indexed)
            indexRow(row, -1);
        rows_[row]->cells[column] = text;
        if (indexed)
            indexRow(row, +1);
    }
    if (changed)
        changed(row);
    return true;
}

int ItemTable::findRow(int column, const std::string& text) const
{
    std::lock_guard lock(mutex_);
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return -1;
    if (column != indexedColumn_) {
        index_.clear();
        indexedColumn_ = column;
        for (std::size_t r = 0; r < rows_.size(); ++r)
            indexRow(static_cast<int>(r), +1);
    }
    const auto it = index_.find(foldedKey(text));
    return it == index_.end() ? -1 : *it->second.begin();
}

std::vector<int> ItemTable::order() const
{
    std::lock_guard lock(mutex_);
    return order_;
}

void ItemTable::setOrder(std::vector<int> order)
{
    std::lock_guard lock(mutex_);
    order_ = std::move(order);
}

// ---- Columns and rows of the loader ------------------------------------------------------

std::string Loader::titleOf(UINT id) const { return languageText(id); }

void Loader::buildColumns()
{
    std::vector<Column> columns;
    for (const UINT id : kFixedColumns)
        columns.push_back({titleOf(id), id, {}});
    for (const PropertyInfo& p : properties_)
        if (!p.hidden)
            columns.push_back({p.displayName, 0, p.name});
    table.setColumns(std::move(columns));
}

int Loader::findItemRow(const std::string& path, LoaderItem** item) const
{
    const int row = table.findRow(table.columnOf(titleOf(ids::kColumnFile)), path);
    if (item)
        *item = row >= 0 ? table.item(row) : nullptr;
    return row;
}

std::string Loader::cellByTitle(int row, const std::string& title, std::size_t limit) const
{
    const std::string text = trimmed(table.cell(row, table.columnOf(title)));
    return text.substr(0, std::min(text.size(), limit));
}

bool Loader::setCellByTitle(int row, const std::string& title, const std::string& text)
{
    return table.setCell(row, table.columnOf(title), text);
}

void Loader::setCellForRows(const std::vector<int>& rows, const std::string& title, const std::string& text)
{
    for (const int r : rows)
        setCellByTitle(r, title, text);
}

std::string Loader::numberingToText(const std::string& cfg, const std::string& attribute, LONG rename)
{
    if (cfg.empty() || attribute.empty())
        return {};
    return cfg + ":" + attribute + ":" + languageText(rename ? ids::kYes : ids::kNo);
}

std::string Loader::securityListText(const std::vector<CfgSecurityAction>& entries) const
{
    std::string out;
    int n = 0;
    for (const CfgSecurityAction& e : entries) {
        if (n == kSecurityEntries || !securityActionInUse(e) || !e.achName[0])
            break;
        const std::string text = securityActionToText(e, libType());
        if (text.empty())
            break;
        out += (n++ ? ", " : "") + text;
    }
    return out;
}

std::string Loader::folderListText(const std::vector<CfgFolderAction>& entries) const
{
    std::string out;
    int n = 0;
    for (const CfgFolderAction& e : entries) {
        if (n == kFolderEntries)
            break;
        if (!folderActionInUse(e))
            continue;
        const std::string text = folderActionToText(e);
        if (text.empty())
            break;
        out += (n++ ? ", " : "") + text;
    }
    return out;
}

int Loader::addItemRow(const std::string& path, bool* made)
{
    if (made)
        *made = false;
    const int fileColumn = table.columnOf(titleOf(ids::kColumnFile));
    if (fileColumn < 0)
        return -1;
    if (!path.empty()) {
        const int existing = table.findRow(fileColumn, path);
        if (existing >= 0)
            return existing;
    }
    auto owned = std::make_unique<LoaderItem>();
    LoaderItem* item = owned.get();
    item->path = path;
    const int row = table.appendRow(std::move(owned));
    table.setCell(row, fileColumn, path);
    if (made)
        *made = true;

    // The new row shows the definition's defaults. While an import reads
    // its list the definition stays as it is, and a new row whose
    // defaults came from the definition alone (no template, whose reading
    // may report on the row; no attribute answering to the file column's
    // title, which would take the row's path) shows what the first such row
    // showed: its cells are set again rather than worked out from a copy of
    // the definition's profile for every line of the list.
    const Phase phase = phase_.load();
    const bool importing = phase == Phase::Import || phase == Phase::ImportAndRun;
    if (importing && importDefaults_) {
        for (const auto& [column, text] : *importDefaults_)
            table.setCell(row, column, text);
        return row;
    }
    const bool fromDefinitionAlone = templateOf(row).empty();
    assembleItemSettings(item, row);
    const bool pathTaken = item->profile && item->profile.has(table.columns()[fileColumn].title);
    assembleItemRequests(item, row);
    if (!item->templateName.empty())
        setCellByTitle(row, titleOf(ids::kColumnTemplate), item->templateName);
    if (!item->rendition.empty())
        setCellByTitle(row, titleOf(ids::kColumnRendition), item->rendition);
    if (!item->print.empty())
        setCellByTitle(row, titleOf(ids::kColumnPrint), item->print);
    if (item->hasNumbering)
        setCellByTitle(row, titleOf(ids::kColumnNumbering),
                       numberingToText(item->numberingCfg, item->numberingProperty, item->rename));
    setCellByTitle(row, titleOf(ids::kColumnSubmit), languageText(item->submit ? ids::kYes : ids::kNo));
    setCellByTitle(row, titleOf(ids::kColumnSecurity), securityListText(item->security));
    setCellByTitle(row, titleOf(ids::kColumnFolders), folderListText(item->folders));
    const auto& columns = table.columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].property.empty())
            continue;
        const std::string value = itemValue(item, columns[c].property);
        if (!value.empty())
            table.setCell(row, static_cast<int>(c), value);
    }
    const bool assembled = item->assembled;
    item->freeSettings();
    if (importing && assembled && fromDefinitionAlone && !pathTaken) {
        std::vector<std::pair<int, std::string>> cells;
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            if (c != fileColumn)
                if (std::string text = table.cell(row, c); !text.empty())
                    cells.emplace_back(c, std::move(text));
        importDefaults_ = std::move(cells);
    }
    return row;
}

std::string Loader::itemValue(const LoaderItem* item, const std::string& name) const
{
    const ProfileAttr* attr = nullptr;
    if (places_.find(item->profile, name, &attr))
        return OwnedProfile::valueOf(attr);
    return item->profile.value(name);
}

bool Loader::setItemValue(LoaderItem* item, const std::string& name, const std::string& value)
{
    const ProfileAttr* attr = nullptr;
    if (places_.find(item->profile, name, &attr) && !attr)
        return false;   // no attribute answers to the name (a fixed column's title)
    return item->profile.set(name, value);
}

// The row's template: its cell, else the definition's.
std::string Loader::templateOf(int row) const
{
    const std::string text = cellByTitle(row, titleOf(ids::kColumnTemplate), 64);
    return text.empty() ? definition.docTemplate : text;
}

bool Loader::assembleItemSettings(LoaderItem* item, int row)
{
    item->freeSettings();
    item->rowIndex = row;
    const auto cellOr = [&](UINT column, std::size_t limit, const std::string& fallback) {
        const std::string text = cellByTitle(row, titleOf(column), limit);
        return text.empty() ? fallback : text;
    };
    item->templateName = templateOf(row);
    item->rendition = cellOr(ids::kColumnRendition, 64, definition.renditionCfg);
    item->print = cellOr(ids::kColumnPrint, 64, definition.printCfg);

    // Numbering: the cell's configuration, or the definition's when the cell names none.
    const std::string numbering = cellByTitle(row, titleOf(ids::kColumnNumbering), 255);
    std::string cfg, attribute;
    LONG rename = 0;
    {
        const auto parts = splitAt(numbering, ':');
        cfg = trimmed(parts[0]);
        if (parts.size() >= 2) {
            attribute = trimmed(parts[1]);
            rename = parts.size() >= 3 && sameText(trimmed(parts[2]), languageText(ids::kYes)) ? 1 : 0;
        }
    }
    if (cfg.empty()) {
        cfg = definition.numberingCfg;
        attribute = definition.numberingProperty;
        rename = definition.rename;
    }
    if (!cfg.empty() && !attribute.empty()) {
        item->hasNumbering = true;
        item->numberingCfg = cfg;
        item->numberingProperty = attribute;
        item->rename = rename;
    }

    const std::string submit = cellByTitle(row, titleOf(ids::kColumnSubmit), 64);
    item->submit = submit.empty() ? definition.submitTrigger : (sameText(submit, languageText(ids::kYes)) ? 1 : 0);

    // The profile: the template's values, the definition's over them, the cells over both.
    if (!item->profile.copyOf(definition.profile.get()))
        return false;
    if (!item->templateName.empty()) {
        OwnedProfile tmpl;
        DmObj* object = nullptr;
        bool read = false;
        if (vyxdmobj_ObjectAllocInitialize(&object, libType(), vyxDmObjTypeDocTemplateCfg, nullptr) == S_OK) {
            const LibSession& s = session_->session;
            read = vyxcache_clientReadObject(object, libraryName().c_str(), s.achClientCacheServer,
                                             s.achSOAPServerURL, vyxDmObjTypeDocTemplateCfg,
                                             item->templateName.c_str()) == S_OK;
            if (read)
                vyxdmobj_DocProfileSetFromDocTemplate(item->profile.get(), object, vyxProfileMergeNonEmpty);
            vyxdmobj_ObjectAllocFree(&object);
        }
        if (!read) {
            const std::string text = languageText(ids::kTemplateUnread);
            reportItem(item, &text);
        } else {
            vyxdmobj_DocProfileUpdateFromProfile(item->profile.get(), definition.profile.get(),
                                                 vyxProfileMergeNonEmpty);
        }
    }
    const auto& columns = table.columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string text = trimmed(table.cell(row, static_cast<int>(c)));
        if (text.empty())
            continue;
        // A property column's cell goes to its attribute; a fixed column's
        // title names no attribute.
        const std::string& name = columns[c].property.empty() ? columns[c].title : columns[c].property;
        setItemValue(item, name, text);
    }
    item->assembled = true;
    return true;
}

void Loader::assembleItemRequests(LoaderItem* item, int row)
{
    item->security.clear();
    for (const std::string& piece : splitAt(cellByTitle(row, titleOf(ids::kColumnSecurity), 2055), ',')) {
        if (trimmed(piece).empty())
            continue;
        CfgSecurityAction entry{};
        if (FAILED(securityActionFromText(&entry, piece, libType())))
            break;
        item->security.push_back(entry);
    }
    if (item->security.empty())
        for (const CfgSecurityAction& e : definition.security)
            if (securityActionInUse(e))
                item->security.push_back(e);

    item->folders.clear();
    for (const std::string& piece : splitAt(cellByTitle(row, titleOf(ids::kColumnFolders), 2055), ',')) {
        if (trimmed(piece).empty())
            continue;
        CfgFolderAction entry{};
        if (FAILED(folderActionFromText(&entry, piece)))
            break;
        item->folders.push_back(entry);
    }
    if (item->folders.empty())
        for (const CfgFolderAction& e : definition.folders)
            if (folderActionInUse(e))
                item->folders.push_back(e);
}

std::string Loader::columnOrder() const
{
    std::string out;
    const auto& columns = table.columns();
    for (const int c : table.order()) {
        if (c < 0 || c >= static_cast<int>(columns.size()))
            continue;
        const std::string next = (out.empty() ? "" : ",") + columns[c].title;
        if (out.size() + next.size() > kOrderChars)
            break;
        out += next;
    }
    return out;
}

void Loader::setColumnOrder(const std::string& list)
{
    std::vector<int> order;
    for (const std::string& piece : splitAt(list, ',')) {
        const std::string name = trimmed(piece);
        if (name.empty())
            continue;
        const int c = table.columnOf(name);
        if (c >= 0 && std::find(order.begin(), order.end(), c) == order.end())
            order.push_back(c);
    }
    // Columns the list does not name keep their places after the named ones.
    for (const int c : table.order())
        if (std::find(order.begin(), order.end(), c) == order.end())
            order.push_back(c);
    table.setOrder(std::move(order));
}

std::string Loader::exportItemLine(LoaderItem* item)
{
    std::string line;
    const auto& columns = table.columns();
    for (const std::string& title : names_) {
        const int c = table.columnOf(title);
        std::string value;
        if (c >= 0 && !columns[c].property.empty() && item->profile)
            value = itemValue(item, columns[c].property);
        if (value.empty())
            value = table.cell(item->rowIndex, c).substr(0, 511);
        if (!value.empty())
            line += quoteCsvValue(value);
        line += ",";
    }
    return line;
}

} // namespace loader
