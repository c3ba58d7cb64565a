#pragma once

struct CliOptions;

// What the executable can do; each returns the process exit code.
namespace Commands {

// Opens the data folder and serves until SIGINT/SIGTERM or QCoreApplication::quit().
int serve(const CliOptions &options);

// Adds one account to the data folder's database.
int addUser(const CliOptions &options);

// Disables or enables the account with that phone number. A server running on the same folder
// notices within its session sweep.
int setUserDisabled(const CliOptions &options, bool disabled);

} // namespace Commands
