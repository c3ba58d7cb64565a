#pragma once

#include "demo_accounts.h"
#include "fake_platform.h"
#include "storage.h"
#include "test_utils.h"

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
inline void rememberAlice(test::FakePlatform &platform)
{
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());
    test::run(storage.saveLoginPrefs(true, Demo::CountryCode, Demo::Password, Demo::AlicePhone,
                                     true));
}

} // namespace mivo::bench
