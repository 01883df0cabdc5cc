/*
 * Builds an in-memory SQLite database shaped after the SDK's TSecr table definitions and runs the
 * statements and queries a scale receives against it. TSecrSchema merges the definitions of every
 * TSecr data type, plain and ESL, into one CREATE TABLE per table name in first-seen order, and
 * OpenTSecrDatabase runs them. RunTSecrStatements runs a body line by line inside one transaction;
 * RunTSecrQuery steps one select and writes its rows either as tab-separated lines or as an XML
 * data packet whose field types come from declared column types or, failing that, from the first
 * value's storage class.
 */
#include "sim/tsecr/tsecr_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "tsecr/tsecr_tables.h"

namespace vemkasim {

namespace {

// Table and column names of the definitions are ASCII.
std::string Narrow(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each UTF-16 unit above 0x7F becomes one '?', so the result has as many chars as the input has
  // units.
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A column as the definitions write it may be bracket-quoted ("[Index]").
std::string ColumnName(std::u16string_view s) {
  std::string n = Narrow(s);
  // "[Index]" becomes "Index"; a lone "[" stays, since both brackets are required.
  if (n.size() >= 2 && n.front() == '[' && n.back() == ']') n = n.substr(1, n.size() - 2);
  return n;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const char* DeclaredType(uint16_t fmt) {
  switch (fmt) {
    case vk::SQLFmtInteger:
    // Flags are stored as plain integers; any format not named here ends up TEXT.
    case vk::SQLFmtFlag: return "INTEGER";
    case vk::SQLFmtDateTime: return "DATETIME";
    case vk::SQLFmtDecimal: return "REAL";
    default: return "TEXT";
  }
}

// Tables whose rows an upload marks as sent.
constexpr const char* kMarkedTables[] = {"LabelPrintRecordTb", "ESLInfoTbl", "ESLPairTbl"};

struct TableShape {
  std::vector<std::pair<std::string, std::string>> columns;  // name, declared type ("" for none)
  std::vector<std::string> keys;
  bool Has(const std::string& name) const {
    const std::string u = Upper(name);
    // Compared without case, as SQLite compares column names, so two definitions that spell a
    // column in different case add it once.
    return std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return Upper(c.first) == u; });
  }
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The result of one statement step as text, for one column.
std::optional<std::string> CellText(sqlite3_stmt* st, int col) {
  // NULL gives nothing, so both outputs can tell a missing value from an empty text.
  if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
  const unsigned char* t = sqlite3_column_text(st, col);
  // The byte count is taken after sqlite3_column_text so it measures the text form of the value.
  const int n = sqlite3_column_bytes(st, col);
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
}

enum class FieldClass { Integer, Real, DateTime, Text };

FieldClass ClassOfDeclared(const char* decl) {
  const std::string d = Upper(decl);
  // Only exact names match: "int" is Integer, while "VARCHAR(20)" or "BIGINT" fall to Text.
  if (d == "INTEGER" || d == "INT") return FieldClass::Integer;
  if (d == "REAL" || d == "DOUBLE" || d == "FLOAT" || d == "NUMERIC" || d == "DECIMAL") return FieldClass::Real;
  if (d == "DATETIME" || d == "DATE") return FieldClass::DateTime;
  return FieldClass::Text;
}

const char* FieldType(FieldClass c) {
  switch (c) {
    case FieldClass::Integer: return "i4";
    case FieldClass::Real: return "r8";
    case FieldClass::DateTime: return "dateTime";
    default: return "string";
  }
}

std::string XmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

// "YYYY-MM-DD HH:MM:SS" as the packet writes it, "YYYYMMDDTHH:MM:SS000";
// other text unchanged.
std::string PacketDateTime(const std::string& v) {
  const bool date = v.size() >= 10 && v[4] == '-' && v[7] == '-';
  if (!date) return v;
  std::string out = v.substr(0, 4) + v.substr(5, 2) + v.substr(8, 2) + "T";
  // A full date and time keeps its clock part and gets "000" appended; a date alone gets midnight
  // as "T00:00:00000".
  if (v.size() >= 19 && v[10] == ' ' && v[13] == ':' && v[16] == ':') return out + v.substr(11, 8) + "000";
  return out + "00:00:00000";
}

// Text values of the TCP form keep each row on one line.
std::string LineEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The braced escapes keep a value with line breaks or tabs from splitting its row or shifting
    // its columns.
    if (c == '\r') out += "{$0D}";
    else if (c == '\n') out += "{$0A}";
    else if (c == '\t') out += "{$09}";
    else out += c;
  }
  return out;
}

struct Stmt {
  sqlite3_stmt* st = nullptr;
  // Finalizing in the destructor releases the statement on every return path; sqlite3_finalize
  // does nothing for a null statement.
  ~Stmt() { sqlite3_finalize(st); }
};

// Runs every statement of `sql`; false with the message on an error.
bool RunAll(sqlite3* db, const std::string& sql, std::string& error) {
  const char* at = sql.c_str();
  const char* end = at + sql.size();
  while (at < end) {
    Stmt s;
    const char* tail = nullptr;
    // Only the first statement of what is left is prepared; tail tells where the next one starts.
    if (sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &s.st, &tail) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      return false;
    }
    at = tail;
    if (!s.st) continue;  // only blanks or a comment
    int rc;
    // Rows a statement yields are stepped through and dropped.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> TSecrSchema() {
  std::vector<std::string> order;
  std::map<std::string, TableShape> shapes;
  // Plain definitions come before ESL ones, so a table and column met in both keep the plain
  // definition's place and type.
  for (const bool esl : {false, true}) {
    for (int32_t dataType : vk::TSecrTableDataTypes()) {
      for (const vk::TVKSDKSQLDefineInfo& t : vk::GetSQLDefines(dataType, esl)) {
        const std::string name = Narrow(t.TableName);
        // try_emplace leaves an existing shape alone, so order lists each table name once.
        auto [it, fresh] = shapes.try_emplace(name);
        if (fresh) order.push_back(name);
        TableShape& shape = it->second;
        for (const vk::TVKSDKSQLFieldInfo& f : t.Fields()) {
          const std::string col = ColumnName(f.FieldName);
          if (!shape.Has(col)) shape.columns.emplace_back(col, DeclaredType(f.FieldFmt));
          if (f.IsPrimary && std::find(shape.keys.begin(), shape.keys.end(), col) == shape.keys.end())
            shape.keys.push_back(col);
        }
        // Inert columns are created without a declared type.
        for (std::u16string_view inert : t.InertColumns) {
          const std::string col = ColumnName(inert);
          if (!shape.Has(col)) shape.columns.emplace_back(col, "");
        }
      }
    }
  }
  for (const char* marked : kMarkedTables) {
    auto it = shapes.find(marked);
    // uploadstatus is added as INTEGER only to tables that exist and lack it.
    if (it != shapes.end() && !it->second.Has("uploadstatus")) it->second.columns.emplace_back("uploadstatus", "INTEGER");
  }
  std::vector<std::string> out;
  for (const std::string& name : order) {
    const TableShape& shape = shapes[name];
    std::string sql = "CREATE TABLE " + Quoted(name) + " (";
    for (size_t i = 0; i < shape.columns.size(); ++i) {
      if (i) sql += ", ";
      sql += Quoted(shape.columns[i].first);
      if (!shape.columns[i].second.empty()) sql += " " + shape.columns[i].second;
    }
    // All primary columns go into one key, so a table with several gets a composite key.
    if (!shape.keys.empty()) {
      sql += ", PRIMARY KEY (";
      for (size_t i = 0; i < shape.keys.size(); ++i) sql += (i ? ", " : "") + Quoted(shape.keys[i]);
      sql += ")";
    }
    out.push_back(sql + ")");
  }
  return out;
}

sqlite3* OpenTSecrDatabase() {
  sqlite3* db = nullptr;
  // FULLMUTEX lets several threads use this one connection; an in-memory database lives only as
  // long as the connection.
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // When opening fails without a handle the message is fixed text; sqlite3_close accepts a null
    // handle.
    const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("TSecr database: " + msg);
  }
  // The scale's own statements quote text with double quotes too.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
  for (const std::string& sql : TSecrSchema()) {
    std::string error;
    if (!RunAll(db, sql, error)) {
      sqlite3_close(db);
      throw std::runtime_error("TSecr database: " + error + " in " + sql);
    }
  }
  return db;
}

bool RunTSecrStatements(sqlite3* db, const std::string& body, std::string& error) {
  // One transaction round the body: a failing line rolls back all earlier lines of it.
  if (!RunAll(db, "BEGIN", error)) return false;
  size_t at = 0;
  // <= so a last line without a newline still runs; a body ending in a newline yields an empty
  // final line, which the blank check skips.
  while (at <= body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // Each line goes through RunAll, so a line may hold several statements separated by
    // semicolons.
    if (!RunAll(db, line, error)) {
      std::string ignored;
      RunAll(db, "ROLLBACK", ignored);
      return false;
    }
  }
  if (!RunAll(db, "COMMIT", error)) {
    std::string ignored;
    RunAll(db, "ROLLBACK", ignored);
    return false;
  }
  return true;
}

bool RunTSecrQuery(sqlite3* db, const std::string& sql, bool xml, std::string& out, std::string& error) {
  Stmt s;
  const char* tail = nullptr;
  // Only the first statement of sql is prepared; any text after it is not run.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s.st, &tail) != SQLITE_OK || !s.st) {
    error = s.st ? sqlite3_errmsg(db) : "no statement";
    if (!s.st && error.empty()) error = sqlite3_errmsg(db);
    return false;
  }
  const int cols = sqlite3_column_count(s.st);
  std::vector<std::string> names(static_cast<size_t>(cols));
  std::vector<std::optional<FieldClass>> classes(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    names[static_cast<size_t>(c)] = sqlite3_column_name(s.st, c);
    // A declared type exists only for a result column taken straight from a table column;
    // expressions get their class from data below.
    if (const char* decl = sqlite3_column_decltype(s.st, c)) classes[static_cast<size_t>(c)] = ClassOfDeclared(decl);
  }
  std::vector<std::vector<std::optional<std::string>>> rows;
  int rc;
  while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    auto& row = rows.emplace_back(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      const size_t i = static_cast<size_t>(c);
      row[i] = CellText(s.st, c);
      // A column keeps the class of its first non-NULL value; later values of another storage
      // class do not change it.
      if (classes[i] || !row[i]) continue;
      // Without a declared type the first value's storage class decides.
      switch (sqlite3_column_type(s.st, c)) {
        case SQLITE_INTEGER: classes[i] = FieldClass::Integer; break;
        case SQLITE_FLOAT: classes[i] = FieldClass::Real; break;
        default: classes[i] = FieldClass::Text;
      }
    }
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    return false;
  }

  out.clear();
  if (!xml) {
    // A header line of column names, then each row after a CR LF, with no line end after the last
    // row and NULL written as an empty field.
    for (size_t c = 0; c < names.size(); ++c) out += (c ? "\t" : "") + names[c];
    for (const auto& row : rows) {
      out += "\r\n";
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) out += '\t';
        if (row[c]) out += LineEscape(*row[c]);
      }
    }
    return true;
  }
  // An element holds an attribute name once: a name the select gives twice
  // (two columns with the same alias) gets "_1", "_2", ... in the packet.
  for (size_t c = 0; c < names.size(); ++c) {
    const std::string base = names[c];
    // Each name is compared with the names before it after their renaming: a, a, a become a, a_1,
    // a_2.
    for (int n = 1; std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(c), names[c]) !=
                    names.begin() + static_cast<std::ptrdiff_t>(c);
         ++n)
      names[c] = base + "_" + std::to_string(n);
  }
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (size_t c = 0; c < names.size(); ++c) {
    // A column with no declared type whose values were all NULL is written as a string field.
    const FieldClass k = classes[c].value_or(FieldClass::Text);
    out += "<FIELD attrname=\"" + XmlEscape(names[c]) + "\" fieldtype=\"" + FieldType(k) + "\"";
    if (k == FieldClass::Text) out += " WIDTH=\"255\"";
    out += "/>";
  }
  out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const auto& row : rows) {
    out += "<ROW";
    for (size_t c = 0; c < row.size(); ++c) {
      // NULL cells are left out of the row element rather than written as empty attributes.
      if (!row[c]) continue;
      const std::string v =
          classes[c] == FieldClass::DateTime ? PacketDateTime(*row[c]) : *row[c];
      out += " " + XmlEscape(names[c]) + "=\"" + XmlEscape(v) + "\"";
    }
    out += "/>";
  }
  out += "</ROWDATA></DATAPACKET>";
  return true;
}

bool IsSelect(const std::string& body) {
  // Leading blanks, line breaks and opening parentheses are skipped, so "(SELECT ...)" counts as a
  // select.
  const size_t at = body.find_first_not_of(" \t\r\n(");
  if (at == std::string::npos) return false;
  // The word must end the body or be followed by a character that is not a letter or digit:
  // "select *" passes, "SELECTED" does not.
  return Upper(body.substr(at, 6)) == "SELECT" && (body.size() == at + 6 || !std::isalnum(static_cast<unsigned char>(body[at + 6])));
}

}  // namespace vemkasim
