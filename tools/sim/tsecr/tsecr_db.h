// The simulated TSecr scale's database: the schema built from the SDK's
// table definitions, SQL requests run one statement per line in one
// transaction, and query results written in the two wire forms (the
// dataset packet of the HTTP link, the text lines of the TCP link).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vemkasim {

// Opens an in-memory database with double-quoted string literals allowed
// and every table of the definitions created; throws std::runtime_error.
sqlite3* OpenTSecrDatabase();
// The CREATE TABLE statements it runs, one per table.
std::vector<std::string> TSecrSchema();

// Runs the lines of `body` (CR LF or LF separated, empty lines skipped) in
// one transaction; false (and everything rolled back) when one fails.
bool RunTSecrStatements(sqlite3* db, const std::string& body, std::string& error);

// Runs one query and writes its result in the HTTP link's dataset packet
// (xml true) or the TCP link's text lines; false on an SQL error.
bool RunTSecrQuery(sqlite3* db, const std::string& sql, bool xml, std::string& out, std::string& error);

// Whether a request body is a query (its first word is SELECT).
bool IsSelect(const std::string& body);

}  // namespace vemkasim
