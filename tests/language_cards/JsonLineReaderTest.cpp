#include "LogCapture.h"
#include "TestRegistry.h"

#include "language_cards/JsonLineReader.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// The image-search helper's events: one JSON object per line, in pieces.
class JsonLineReaderTest : public QObject {
    Q_OBJECT
private slots:
    void linesAreReadWhateverThePieces_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("small pieces") << 7;
        QTest::newRow("all at once") << 1000;
    }
    void linesAreReadWhateverThePieces()
    {
        QFETCH(int, piece);
        const QByteArray output = "{\"event\":\"ready\"}\nnot json\n[1]\n\n{\"event\":\"moved\",\"x\":3}\n{\"event\":\"clo";
        JsonLineReader reader;
        QStringList events;
        for (qsizetype at = 0; at < output.size(); at += piece)
            for (const QJsonObject& event : reader.feed(output.mid(at, piece)))
                events << event.value("event").toString();
        QCOMPARE(events, (QStringList{"ready", "moved"}));
        QCOMPARE(reader.pendingBytes(), qsizetype(13));
        QCOMPARE(reader.feed("sed\"}\n").size(), 1);
    }

    // A helper that writes without line breaks cannot grow the buffer
    // without limit: the over-long line is dropped, the next one is read.
    void anOverlongLineIsDroppedNotKept()
    {
        LogCapture log;
        JsonLineReader reader;
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i < 64; ++i) {
            QVERIFY(reader.feed(chunk).isEmpty());
            QVERIFY(reader.pendingBytes() <= JsonLineReader::maxLineBytes);
        }
        QVERIFY(log.contains("Dropped an event line"));
        // The rest of the long line ends it; the next line counts again.
        const QList<QJsonObject> events = reader.feed("yyy\"}\n{\"event\":\"ready\"}\n");
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value("event").toString(), "ready");
        QCOMPARE(reader.pendingBytes(), qsizetype(0));
    }

    void aLineJustUnderTheCapIsRead()
    {
        JsonLineReader reader;
        QByteArray line = "{\"event\":\"loaded\",\"title\":\"";
        line += QByteArray(JsonLineReader::maxLineBytes - line.size() - 2, 'a') + "\"}";
        QCOMPARE(line.size(), JsonLineReader::maxLineBytes);
        QCOMPARE(reader.feed(line.left(1000)).size(), 0);
        QCOMPARE(reader.feed(line.mid(1000) + '\n').size(), 1);
    }
};

CARDORA_TEST(JsonLineReaderTest)
#include "JsonLineReaderTest.moc"
