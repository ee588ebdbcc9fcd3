#pragma once

#include "AsyncWait.h"
#include "account/AccountRig.h"

#include <QDir>
#include <QTemporaryDir>

namespace cardora::test {

// A stub backend with a user, the account service (signed in unless told
// otherwise) and a temporary folder of its own for the downloaded sounds.
struct SpeechRig {
    AccountRig account;
    QTemporaryDir temporary;

    explicit SpeechRig(bool signIn = true)
    {
        SupabaseService& service = account.start();
        if (signIn)
            await(service.signIn(AccountRig::email, AccountRig::password));
    }

    SupabaseService& service() { return *account.service; }
    StubBackend& backend() { return account.backend; }
    QStringList temporaryFiles() const { return QDir(temporary.path()).entryList(QDir::Files); }
    QString accessToken() { return service().client().currentSession()->accessToken; }
};

} // namespace cardora::test
