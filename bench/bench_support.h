#pragma once

#include "remembered_login.h"

#include <QFile>

#include <unistd.h>

namespace mivo::bench {

// This process's resident memory, from /proc; -1 where there is none.
inline long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Alice's login saved with auto-login, so the window starts signed in.
using test::rememberAlice;

} // namespace mivo::bench
