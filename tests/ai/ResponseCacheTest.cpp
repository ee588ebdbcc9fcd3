/*
 * Checks how FlashcardResponseCache builds its keys, ages its entries and trims itself when full.
 * The tests pass the time to store and lookup as offsets from one fixed instant, so expiry is
 * reached without waiting. Each test that stores entries builds its own cache, so no test depends
 * on what another left behind.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "ai/FlashcardResponseCache.h"

#include <QTest>

using namespace cardora;

namespace {
const QDateTime start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

QString keyOf(int i)
{
    return FlashcardResponseCache::key(QString::number(i), QStringLiteral("Deck"), QStringLiteral("Basic"));
}
} // namespace

class ResponseCacheTest : public QObject {
    Q_OBJECT

private slots:
    void keysKeepThePartsApart()
    {
        using C = FlashcardResponseCache;
        QCOMPARE(C::key("a", QString("Deck"), "Basic"), C::key("a", QString("Deck"), "Basic"));
        // A missing deck must differ from a deck that happens to be named "no-deck".
        QVERIFY(C::key("a", std::nullopt, "Basic") != C::key("a", QString("no-deck"), "Basic"));
        // Joined with a bare "|", both sides would read a|b|c. The next pair does the same for
        // parts that are quoted but not escaped.
        QVERIFY(C::key("a|b", QString("c"), "Basic") != C::key("a", QString("b|c"), "Basic"));
        QVERIFY(C::key("a\",\"b", QString("c"), "Basic") != C::key("a", QString("b\",\"c"), "Basic"));
        QVERIFY(C::key("a", QString("Deck"), "Basic") != C::key("a", QString("Deck"), "Cloze"));
    }

    void entriesLiveForFiveMinutes()
    {
        FlashcardResponseCache cache;
        cache.store("k", "Q", "A", start);
        const auto hit = cache.lookup("k", start.addSecs(299));
        QVERIFY(hit);
        QCOMPARE(hit->question, QStringLiteral("Q"));
        QCOMPARE(hit->answer, QStringLiteral("A"));
        // The limit is inclusive: an entry 300 seconds old is still found, one of 301 is not.
        QVERIFY(cache.lookup("k", start.addSecs(300)));
        QVERIFY(!cache.lookup("k", start.addSecs(301)));
        QCOMPARE(cache.size(), qsizetype(0)); // the expired entry went with the lookup
        QVERIFY(!cache.lookup("other", start));
    }

    void storingAgainRenewsTheEntry()
    {
        FlashcardResponseCache cache;
        cache.store("k", "old", "old", start);
        cache.store("k", "new", "", start.addSecs(200));
        QCOMPARE(cache.size(), qsizetype(1));
        // 450 seconds is past the first store's limit but only 250 after the second, so a hit
        // proves that storing again restarts the age.
        const auto hit = cache.lookup("k", start.addSecs(450));
        QVERIFY(hit);
        QCOMPARE(hit->question, QStringLiteral("new"));
        QCOMPARE(hit->answer, QString());
    }

    void aFullCacheKeepsTheFortyNewest()
    {
        FlashcardResponseCache cache;
        for (int i = 0; i < 50; ++i)
            cache.store(keyOf(i), "q", "a", start.addSecs(i));
        // Created after the 50 fills, so the exact comparison below sees the last store's line
        // alone.
        test::LogCapture log;
        cache.store(keyOf(50), "q", "a", start.addSecs(50));
        QCOMPARE(cache.size(), qsizetype(40));
        QCOMPARE(log.lines(), QStringList{"💾 [Cache] Stored response (cache size: 40)"});
        // The oldest entry is 60 seconds old here, far from expiry, so a miss means it was
        // trimmed. Of the 51 stored, 0 to 10 go and 11 to 50 stay, which makes 40.
        const QDateTime now = start.addSecs(60);
        for (int i = 0; i <= 50; ++i)
            QCOMPARE(bool(cache.lookup(keyOf(i), now)), i >= 11);
    }

    void aFullCacheFirstDropsExpiredEntries()
    {
        FlashcardResponseCache cache;
        for (int i = 0; i < 20; ++i)
            cache.store(keyOf(i), "q", "a", start);
        // At 400 seconds the first 20 entries have expired. Dropping them leaves 51 - 20 = 31,
        // under the 40 a trim keeps, so no fresh entry may be lost.
        const QDateTime later = start.addSecs(400);
        for (int i = 20; i < 50; ++i)
            cache.store(keyOf(i), "q", "a", later);
        test::LogCapture log;
        cache.store(keyOf(50), "q", "a", later);
        QCOMPARE(cache.size(), qsizetype(31));
        QVERIFY(log.contains("(cache size: 31)"));
        for (int i = 20; i <= 50; ++i)
            QVERIFY(cache.lookup(keyOf(i), later));
    }
};

CARDORA_TEST(ResponseCacheTest)
#include "ResponseCacheTest.moc"
