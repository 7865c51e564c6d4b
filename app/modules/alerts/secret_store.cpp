#include "app/modules/alerts/secret_store.h"

#include "app/core/database.h"
#include "app/core/logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <qt6keychain/keychain.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

const QString KEYCHAIN_SERVICE = QStringLiteral("Orvane");

QJsonObject read_secret_file(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.exists())
        return {};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0) {
        // Someone widened it: close it again before reading what it holds.
        LOG_ERROR("The secret file {} was readable by others; it is the owner's only again", path.string());
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    }
    if (!file.open(QIODevice::ReadOnly))
        throw SecretStoreError("cannot read the secret file " + path.string() + ": " +
                               file.errorString().toStdString());
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        throw SecretStoreError("the secret file " + path.string() + " is not a JSON object");
    return document.object();
}

// Written beside the file under a temporary name made for the owner alone, then renamed over it, so that the file
// is never readable by others nor ever half written.
void write_secret_file(const std::filesystem::path& path, const QJsonObject& secrets)
{
    const QByteArray bytes = QJsonDocument(secrets).toJson(QJsonDocument::Indented);
    const std::filesystem::path temporary = path.string() + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw SecretStoreError("cannot write the secret file " + path.string() + ": " + std::strerror(errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool synced = written == bytes.size() && ::fsync(fd) == 0;
    const int saved_errno = errno;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(synced ? errno : saved_errno);
        ::unlink(temporary.c_str());
        throw SecretStoreError("cannot write the secret file " + path.string() + ": " + reason);
    }
}

// Runs a keychain job to its end in a local event loop.
void run_job(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

std::runtime_error keychain_failure(const QKeychain::Job& job)
{
    return SecretStoreError("the desktop's secret store failed: " + job.errorString().toStdString());
}

} // namespace

FileSecretStore::FileSecretStore(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<QString> FileSecretStore::read(const QString& key)
{
    const QJsonObject secrets = read_secret_file(path_);
    if (!secrets.contains(key))
        return std::nullopt;
    return secrets.value(key).toString();
}

void FileSecretStore::write(const QString& key, const QString& secret)
{
    QJsonObject secrets = read_secret_file(path_);
    secrets.insert(key, secret);
    write_secret_file(path_, secrets);
}

void FileSecretStore::remove(const QString& key)
{
    QJsonObject secrets = read_secret_file(path_);
    if (!secrets.contains(key))
        return;
    secrets.remove(key);
    write_secret_file(path_, secrets);
}

QString FileSecretStore::where() const
{
    return QString::fromStdString(path_.string());
}

KeychainSecretStore::KeychainSecretStore(QString scope) : scope_(std::move(scope)) {}

std::optional<QString> KeychainSecretStore::read(const QString& key)
{
    QKeychain::ReadPasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(qualified(key));
    run_job(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw keychain_failure(job);
    return job.textData();
}

void KeychainSecretStore::write(const QString& key, const QString& secret)
{
    QKeychain::WritePasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(qualified(key));
    job.setTextData(secret);
    run_job(job);
    if (job.error() != QKeychain::NoError)
        throw keychain_failure(job);
}

void KeychainSecretStore::remove(const QString& key)
{
    QKeychain::DeletePasswordJob job(KEYCHAIN_SERVICE);
    job.setKey(qualified(key));
    run_job(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw keychain_failure(job);
}

QString KeychainSecretStore::where() const
{
    return QStringLiteral("the desktop's secret store");
}

bool KeychainSecretStore::available()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(service))
        return true;
    const auto activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

QString KeychainSecretStore::qualified(const QString& key) const
{
    return key + QLatin1Char('@') + scope_;
}

std::unique_ptr<SecretStore> system_secret_store()
{
    const std::filesystem::path database = engine().path();
    const char* choice = std::getenv("ORVANE_SECRET_STORE");
    // A database put elsewhere for a test keeps its secrets beside it, never in the user's store.
    const bool file_chosen = (choice && std::strcmp(choice, "file") == 0) || database != DB_PATH();
    if (!file_chosen && KeychainSecretStore::available())
        return std::make_unique<KeychainSecretStore>(QString::fromStdString(database.string()));
    return std::make_unique<FileSecretStore>(database.parent_path() / "orvane-secrets.json");
}

} // namespace orvane
