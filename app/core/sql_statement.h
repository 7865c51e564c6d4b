#pragma once

#include "app/core/database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <cstdint>

namespace orvane {

// Statements of stores that keep a connection of their own.

// Prepares a statement from a literal: no input ever becomes part of the SQL text.
inline SQLite::Statement prepare(SQLite::Database& db, Sql sql)
{
    return SQLite::Statement(db, sql.text());
}

inline void bind_text(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

inline void bind_id(SQLite::Statement& statement, int index, qint64 id)
{
    statement.bind(index, static_cast<int64_t>(id));
}

inline QString column_text(SQLite::Statement& statement, int index)
{
    const SQLite::Column cell = statement.getColumn(index);
    return QString::fromUtf8(static_cast<const char*>(cell.getBlob()), cell.getBytes());
}

} // namespace orvane
