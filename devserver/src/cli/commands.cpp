/*
 * Carries out the commands that the command line can name and turns their outcome into an exit
 * code: 0 for success, 1 when the data, the server or the account is at fault, 2 when a new
 * account's password cannot be used. Each command makes its own hasher and database and must get
 * through openData before it builds anything on the connection. Separate runs share nothing but
 * the database file in the data folder. Results go to stdout, problems to stderr.
 */
#include "cli/commands.h"

#include "cli/cli_options.h"
#include "cli/password_input.h"
#include "cli/shutdown_signals.h"
#include "dev_server.h"
#include "routes/auth_routes.h"
#include "security/password_hasher.h"
#include "security/private_files.h"
#include "storage/account_security.h"
#include "storage/database.h"
#include "storage/demo_seeder.h"
#include "storage/session_repository.h"
#include "storage/user_repository.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Encodes the line with its newline as UTF-8 and flushes at once. A stdout that leads to a pipe is
// normally buffered, so a program waiting for the "listening on" line would otherwise not see it
// while the server runs.
void print(FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void fail(const QString &message)
{
    print(stderr, u"mivo-devserver: "_s + message);
}

// Creates the folder, opens the database and seeds a new one with the demo accounts.
bool openData(const QString &dataDir, Database &database, const PasswordHasher &hasher)
{
    // Done before the database is opened, so that its file is not created in a folder that has yet
    // to be restricted. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dataDir) || !PrivateFiles::restrictFolder(dataDir)) {
        fail(u"cannot create a private data folder %1"_s.arg(dataDir));
        return false;
    }
    QString error;
    if (!database.open(&error)) {
        fail(u"cannot open database %1: %2"_s.arg(database.filePath(), error));
        return false;
    }
    UserRepository users(database.connection());
    DemoSeeder seeder(database, users, hasher);
    // Runs for every command, so "user add" on a new folder leaves the demo accounts there beside
    // the added one.
    if (!seeder.seedIfNeeded(QString::fromLatin1(DemoSeeder::DefaultSeedFile), &error)) {
        fail(error);
        return false;
    }
    return true;
}

// Every command gets its path here; a second spelling of the file name would make them work on
// different databases.
QString databasePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"mivo.sqlite"_s);
}

} // namespace

namespace Commands {

int serve(const CliOptions &options)
{
    const PasswordHasher hasher = PasswordHasher::fromEnvironment();
    Database database(databasePath(options.dataDir));
    if (!openData(options.dataDir, database, hasher))
        return 1;

    // Installed before the address is printed: whoever reads that line may stop us at once.
    ShutdownSignals signals;
    QObject::connect(&signals, &ShutdownSignals::shutdownRequested, qApp, &QCoreApplication::quit);

    // Declared after the database and the hasher it is given, so it is destroyed before them. The
    // settings below are applied before listen, so they already hold for the first request.
    DevServer server(database, hasher);
    server.setLatency(std::chrono::milliseconds(options.latencyMs));
    server.setAllowedHosts(options.allowedHosts);
    if (options.sessionSweepMs)
        server.setSessionSweepInterval(std::chrono::milliseconds(*options.sessionSweepMs));
    if (options.idleTimeoutMs)
        server.setIdleTimeout(std::chrono::milliseconds(*options.idleTimeoutMs));
    server.setMessageGrouping(options.commitEachMessage ? MessageCommits::Grouping::EachAlone
                                                        : MessageCommits::Grouping::Together);
    server.setMessageCommitWindow(std::chrono::milliseconds(options.commitWindowMs));
    // Zero or less leaves the hub's own limit in place.
    if (const qint64 backlog = RealtimeHub::maxUnsentBytesFromEnvironment(); backlog > 0)
        server.hub().setMaxUnsentBytes(backlog);
    const quint16 port = server.listen(options.listen.host, options.listen.port);
    if (port == 0) {
        fail(u"cannot listen on %1"_s.arg(Cli::formatListenAddress(options.listen)));
        return 1;
    }
    print(stdout, u"listening on "_s + Cli::formatListenAddress({options.listen.host, port}));
    return QCoreApplication::exec();
}

int addUser(const CliOptions &options)
{
    // Read and checked before the data folder is touched, so an unusable password does not leave a
    // new folder behind.
    const std::optional<QString> password = options.passwordFromStdin
                                                ? PasswordInput::fromStandardInput()
                                                : PasswordInput::fromFile(options.passwordFile);
    if (!password) {
        fail(options.passwordFromStdin
                 ? u"cannot read the password from standard input (one line of at most %1 bytes)"_s
                       .arg(PasswordInput::MaxBytes)
                 : u"cannot read the password from %1 (one line of at most %2 bytes)"_s.arg(
                       options.passwordFile, QString::number(PasswordInput::MaxBytes)));
        return 2;
    }
    // Counts code points, as the password change route does: three emoji take six UTF-16 units but
    // count as three and are refused.
    if (password->toUcs4().size() < AuthRoutes::MinimumPasswordLength) {
        fail(u"password must be at least %1 characters"_s.arg(AuthRoutes::MinimumPasswordLength));
        return 2;
    }
    const PasswordHasher hasher = PasswordHasher::fromEnvironment();
    Database database(databasePath(options.dataDir));
    if (!openData(options.dataDir, database, hasher))
        return 1;

    UserRepository users(database.connection());
    UserRecord created;
    const NewUser user{
        .id = {},
        .countryCode = options.countryCode,
        .phone = options.phone,
        .displayName = options.displayName,
        .role = u"member"_s,
        .passwordHash = hasher.hash(*password),
    };
    switch (users.create(user, &created)) {
    case UserRepository::CreateResult::Created:
        print(stdout, u"added user %1: %2 %3 (%4)"_s.arg(created.id, created.countryCode,
                                                         created.phone, created.displayName));
        return 0;
    case UserRepository::CreateResult::AlreadyExists:
        fail(u"an account with phone %1 %2 already exists"_s.arg(options.countryCode,
                                                                 options.phone));
        return 1;
    case UserRepository::CreateResult::Failed:
        break;
    }
    fail(u"cannot add the account"_s);
    return 1;
}

int setUserDisabled(const CliOptions &options, bool disabled)
{
    // Needed only because openData may have to seed a new database.
    const PasswordHasher hasher = PasswordHasher::fromEnvironment();
    Database database(databasePath(options.dataDir));
    if (!openData(options.dataDir, database, hasher))
        return 1;

    UserRepository users(database.connection());
    SessionRepository sessions(database.connection());
    const auto user = users.findByPhone(options.countryCode, options.phone);
    if (!user) {
        fail(u"no account with phone %1 %2"_s.arg(options.countryCode, options.phone));
        return 1;
    }
    // Works on the same connection as the two repositories it is given.
    AccountSecurity accounts(database.connection(), users, sessions);
    if (!accounts.setDisabled(user->id, disabled)) {
        fail(u"cannot change the account"_s);
        return 1;
    }
    print(stdout,
          u"%1 user %2: %3 %4 (%5)"_s.arg(disabled ? u"disabled"_s : u"enabled"_s, user->id,
                                          user->countryCode, user->phone, user->displayName));
    return 0;
}

} // namespace Commands
