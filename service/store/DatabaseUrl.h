#pragma once

#include <QString>

#include <optional>

// Where the records live: a SQLite file in the data folder (the default), or
// a PostgreSQL database shared by several nodes, named by
// postgresql://USER[:PASSWORD]@HOST[:PORT]/DB[?option=value&...].
class DatabaseUrl final {
public:
    enum class Backend { SQLite, PostgreSQL };

    static DatabaseUrl sqlite(const QString &path);
    // Nothing, and a message in `error` that never repeats a password, for a bad URL.
    static std::optional<DatabaseUrl> parse(const QString &text, QString *error);

    Backend backend() const { return mBackend; }
    bool isShared() const { return mBackend == Backend::PostgreSQL; }
    QString path() const { return mPath; } // SQLite only
    QString user() const { return mUser; }
    QString password() const { return mPassword; }
    QString host() const { return mHost; }
    int port() const { return mPort; }
    QString database() const { return mDatabase; }
    // "key=value;key=value" for the driver (sslmode, connect_timeout...).
    QString connectOptions() const { return mOptions; }
    // For messages: the URL without its password.
    QString displayName() const;

private:
    Backend mBackend = Backend::SQLite;
    QString mPath;
    QString mUser;
    QString mPassword;
    QString mHost;
    int mPort = 5432;
    QString mDatabase;
    QString mOptions;
};
