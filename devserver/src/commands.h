#pragma once

struct CliOptions;

// The two things the executable can do; each returns the process exit code.
namespace Commands {

// Opens the data folder and serves until SIGINT/SIGTERM or QCoreApplication::quit().
int serve(const CliOptions &options);

// Adds one account to the data folder's database.
int addUser(const CliOptions &options);

} // namespace Commands
