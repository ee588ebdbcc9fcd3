/*
 * Hands made-up environments to DisplayPlatform::choose and checks the platform plugin, the log
 * line and the shared memory setting it returns. Each data row lists its variables as NAME=value
 * strings, which choice() turns into a QProcessEnvironment, so a row does not depend on the
 * session the tests run in.
 */
#include "TestRegistry.h"

#include "app/DisplayPlatform.h"

#include <QTest>

using namespace cardora;

class DisplayPlatformTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("platform"); // empty: leave Qt's choice
        QTest::addColumn<bool>("logs");
        QTest::addColumn<bool>("usersOwn"); // QT_XCB_NO_MITSHM left as the user set it

        // Without a sign of Wayland nothing is forced and nothing is logged.
        QTest::newRow("X11 session") << QStringList{QStringLiteral("DISPLAY=:0"), QStringLiteral("XDG_SESSION_TYPE=x11")}
                                     << QString() << false << false;
        QTest::newRow("Wayland with XWayland")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:0")} << QStringLiteral("xcb") << false << false;
        // The session type alone marks Wayland here, as WAYLAND_DISPLAY is not set.
        QTest::newRow("Wayland by session type")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("DISPLAY=:1")} << QStringLiteral("xcb") << false << false;
        QTest::newRow("user's choice wins")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:0"), QStringLiteral("QT_QPA_PLATFORM=wayland")}
            << QString() << false << false;
        // xcb needs DISPLAY, so without it the choice stays with Qt and a log line is expected
        // instead.
        QTest::newRow("Wayland without X server")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")} << QString() << true << false;
        // Any value of it is the user's choice, as Qt reads it.
        QTest::newRow("user's shared memory setting stands")
            << QStringList{QStringLiteral("DISPLAY=:0"), QStringLiteral("QT_XCB_NO_MITSHM=")} << QString() << false << true;
    }

    void choice()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, platform);
        QFETCH(bool, logs);
        QFETCH(bool, usersOwn);

        QProcessEnvironment env;
        // Splits at the first equals sign only: "QT_XCB_NO_MITSHM=" becomes that name with an
        // empty value, which still counts as set.
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const DisplayPlatform choice = DisplayPlatform::choose(env);
        // No platform and an empty one compare alike, so an empty column means that none was
        // chosen.
        QCOMPARE(QString::fromLatin1(choice.qpaPlatform.value_or(QByteArray())), platform);
        QCOMPARE(!choice.logLine.isEmpty(), logs);
        QCOMPARE(choice.withoutSharedMemory, !usersOwn);
    }
};

CARDORA_TEST(DisplayPlatformTest)
#include "DisplayPlatformTest.moc"
