#pragma once

#include "CardoraSandbox.h"

#include <QFileInfo>
#include <QObject>
#include <QTest>

namespace cardora::test {

// An e2e test class: it runs on an X desktop (tests/support/run-x11)
// against a cardora program that is there.
class E2eTestCase : public QObject {
    Q_OBJECT
protected:
    static void requireDesktopAndProgram()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under tests/support/run-x11");
        QVERIFY(QFileInfo(CardoraSandbox::program()).isExecutable());
    }

private slots:
    void initTestCase() { requireDesktopAndProgram(); }
};

} // namespace cardora::test
