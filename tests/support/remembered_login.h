#pragma once

#include "demo_accounts.h"
#include "fake_platform.h"
#include "storage.h"
#include "test_utils.h"

namespace mivo::test {

// Alice's login saved as a sign-in with "remember me" leaves it; with auto-login the next
// start signs her in without the login screen.
inline void saveAliceLogin(FakePlatform &platform, bool autoLogin)
{
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());
    run(storage.saveLoginPrefs(autoLogin, Demo::CountryCode, Demo::Password, Demo::AlicePhone,
                               true));
}

// Alice remembered with auto-login: the window starts signed in. One argument, so that it can
// be handed to a UiHarness as its preparation.
inline void rememberAlice(FakePlatform &platform)
{
    saveAliceLogin(platform, true);
}

} // namespace mivo::test
