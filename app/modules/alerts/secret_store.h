#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

// A secret that could not be kept or read; the text never holds the secret.
class SecretStoreError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the channels' secrets are kept, by key. Each call finishes before it returns.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when there is no secret under the key.
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& secret) = 0;
    virtual void remove(const QString& key) = 0;
    // For the log and the user: "the desktop's secret store" or the file's path.
    virtual QString where() const = 0;
};

// A JSON file of key and secret that only its owner may read or write (mode 0600), for a computer without a
// desktop's secret store (a server running orvane-cli monitor run). Each write replaces the file whole.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path path);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;
    void remove(const QString& key) override;
    QString where() const override;

private:
    std::filesystem::path path_;
};

// The desktop's secret store (the Secret Service of GNOME Keyring or KWallet) through QtKeychain. The keys are
// qualified by `scope` (the database's path), so that two inventories keep apart the secrets of their channels.
// Needs the thread's event loop to be free: each call waits for its job in a local loop.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString scope);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;
    void remove(const QString& key) override;
    QString where() const override;

    // Whether the session bus has a secret service (running or started on demand).
    static bool available();

private:
    QString qualified(const QString& key) const;

    QString scope_;
};

// The secret store of the database in use: the desktop's where one runs, else the file beside the database
// (orvane-secrets.json). ORVANE_SECRET_STORE=file, or a database other than the default one (a test's), chooses the
// file even where the desktop has a store.
std::unique_ptr<SecretStore> system_secret_store();

} // namespace orvane
