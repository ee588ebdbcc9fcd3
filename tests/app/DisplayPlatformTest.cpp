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

        QTest::newRow("X11 session") << QStringList{QStringLiteral("DISPLAY=:0"), QStringLiteral("XDG_SESSION_TYPE=x11")}
                                     << QString() << false;
        QTest::newRow("Wayland with XWayland")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:0")} << QStringLiteral("xcb") << false;
        QTest::newRow("Wayland by session type")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("DISPLAY=:1")} << QStringLiteral("xcb") << false;
        QTest::newRow("user's choice wins")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("DISPLAY=:0"), QStringLiteral("QT_QPA_PLATFORM=wayland")}
            << QString() << false;
        QTest::newRow("Wayland without X server")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")} << QString() << true;
    }

    void choice()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, platform);
        QFETCH(bool, logs);

        QProcessEnvironment env;
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const DisplayPlatform choice = DisplayPlatform::choose(env);
        QCOMPARE(QString::fromLatin1(choice.qpaPlatform.value_or(QByteArray())), platform);
        QCOMPARE(!choice.logLine.isEmpty(), logs);
    }
};

CARDORA_TEST(DisplayPlatformTest)
#include "DisplayPlatformTest.moc"
