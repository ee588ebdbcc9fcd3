#pragma once

#include "FakeSecretStore.h"
#include "StubBackend.h"
#include "TempEnvironment.h"

#include "account/SupabaseService.h"
#include "settings/SettingsView.h"

#include <memory>

namespace cardora::test {

// A settings view on the account page, with an account service of its own
// that talks to a stub backend.
struct SettingsFixture {
    TempEnvironment env;
    StubBackend backend;
    SupabaseService service{backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>(), env.appData(),
                            nullptr};
    SettingsView view{nullptr, &service};

    SettingsFixture() { view.showCategory(SettingsCategory::account); }
};

} // namespace cardora::test
