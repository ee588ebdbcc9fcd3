#pragma once


#include "WaitLimit.h"

#include "controls/Animations.h"
#include "settings/SettingsViewModel.h"

#include <QObject>
#include <QTest>

namespace cardora::test {

// A settings test class: animations end at once, and each test ends only
// when what its windows asked Anki for (the deck list) has come back.
class SettingsTestCase : public QObject {
    Q_OBJECT
private slots:
    void init() { Animations::setInstant(true); }
    void cleanup()
    {
        Animations::setInstant(false);
        QTRY_COMPARE_WITH_TIMEOUT(SettingsViewModel::runningDeckLoads(), 0, waitLimitMs);
    }
};

} // namespace cardora::test
