/*
 * Checks the table of languages, the numbering and writing of cloze markers in card text, and a
 * few small records for language cards. Codes are looked up through LanguageHelper and compared
 * with fixed positions in its table, so the table's order matters here. The cloze tests hand plain
 * strings to ClozeHelpers: one group asks for the highest number in a text and the one after it,
 * the other wraps a selection, and its new markers follow the same numbering. The tests share no
 * state.
 */
#include "TestRegistry.h"

#include "model/ClozeHelpers.h"
#include "model/ImageSearchResult.h"
#include "model/LangCardData.h"
#include "model/LanguageHelper.h"
#include "model/PronunciationResult.h"

#include <QSet>
#include <QTest>

#include <limits>

using namespace cardora;

class LanguageAndClozeTest : public QObject {
    Q_OBJECT
private slots:
    void tableIsComplete()
    {
        // Size and both ends are pinned because the rows of lookUp_data() name positions in this
        // list: a language inserted in the middle shifts the rows after it.
        const QList<Language>& table = LanguageHelper::supportedLanguages();
        QCOMPARE(table.size(), 29);
        QCOMPARE(table.first().code, QStringLiteral("en"));
        QCOMPARE(table.last().code, QStringLiteral("uk"));
        QSet<QString> codes;
        for (const Language& language : table) {
            QCOMPARE(language.id, language.code);
            QCOMPARE(language.code, language.code.toLower());
            QVERIFY(language.preferredCountry && language.preferredCountry->size() == 2);
            codes.insert(language.code);
        }
        // A set drops repeats, so 29 codes left over means that no two languages share one.
        QCOMPARE(codes.size(), 29);
    }

    void lookUp_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("row");   // 1-based, 0 = none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");

        // Upper and mixed case find the lower-case code of the table, as ZH, EN and Yue show.
        QTest::newRow("ZH") << "ZH" << 9 << "Chinese (Mandarin)" << "CN";
        QTest::newRow("EN") << "EN" << 1 << "English" << "US";
        QTest::newRow("Yue") << "Yue" << 10 << "Chinese (Cantonese)" << "HK";
        QTest::newRow("he") << "he" << 22 << "Hebrew" << "IL";
        QTest::newRow("no") << "no" << 16 << "Norwegian" << "NO";
        QTest::newRow("uk") << "uk" << 29 << "Ukrainian" << "UA";
        QTest::newRow("ja native") << "ja" << 8 << "Japanese" << "JP";
        // From here on nothing is found, since apart from case the code must match exactly.
        // Regions are not cut off and white space is not trimmed, so a caller holding pt-BR has to
        // reduce it to pt first.
        QTest::newRow("en-US") << "en-US" << 0 << "" << "";
        QTest::newRow("pt-BR") << "pt-BR" << 0 << "" << "";
        QTest::newRow("zh-CN") << "zh-CN" << 0 << "" << "";
        QTest::newRow("zh-HK") << "zh-HK" << 0 << "" << "";
        QTest::newRow("leading space") << " en" << 0 << "" << "";
        QTest::newRow("trailing newline") << "en\n" << 0 << "" << "";
        QTest::newRow("old Hebrew code iw") << "iw" << 0 << "" << "";
        QTest::newRow("nb") << "nb" << 0 << "" << "";
        QTest::newRow("empty") << "" << 0 << "" << "";
        QTest::newRow("name, not code") << "English" << 0 << "" << "";
    }

    void lookUp()
    {
        QFETCH(QString, code);
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, country);
        const auto language = LanguageHelper::language(code);
        if (row == 0) {
            QVERIFY(!language);
            return;
        }
        QVERIFY(language);
        // Rows count from 1, so ZH with row 9 is compared with the element at index 8.
        QCOMPARE(*language, LanguageHelper::supportedLanguages().at(row - 1));
        QCOMPARE(language->name, name);
        QCOMPARE(language->preferredCountry, std::optional<QString>(country));
    }

    // Three of the four names hold characters outside ASCII, so a mix-up of text encodings shows
    // here.
    void nativeNames()
    {
        QCOMPARE(LanguageHelper::language("zh")->nativeName, QStringLiteral("中文 (普通话)"));
        QCOMPARE(LanguageHelper::language("yue")->nativeName, QStringLiteral("中文 (廣東話)"));
        QCOMPARE(LanguageHelper::language("cs")->nativeName, QStringLiteral("Čeština"));
        QCOMPARE(LanguageHelper::language("id")->nativeName, QStringLiteral("Bahasa Indonesia"));
    }

    void clozeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("current");

        const qint64 max = std::numeric_limits<qint64>::max();
        // Without a marker both numbers are 1: a first cloze gets 1 whether it is asked for as new
        // or as the same one.
        QTest::newRow("none") << "plain text" << qint64(1) << qint64(1);
        QTest::newRow("empty") << "" << qint64(1) << qint64(1);
        // The largest number counts, neither the last one nor how many there are: 2, 5 and 3 give
        // 5, and 6 for the next.
        QTest::newRow("largest, not last") << "{{c2::a}} and {{c5::b}} {{c3::c}}" << qint64(6) << qint64(5);
        // Compared as text, 9 would come after 10 and win.
        QTest::newRow("numeric comparison") << "{{c10::a}} {{c9::b}}" << qint64(11) << qint64(10);
        QTest::newRow("leading zeros") << "{{c007::a}}" << qint64(8) << qint64(7);
        // A zero is a number that was found, so current is 0 here and not the 1 of a text without
        // markers.
        QTest::newRow("zero") << "{{c0::a}}" << qint64(1) << qint64(0);
        QTest::newRow("no closing braces needed") << "{{c4::unfinished" << qint64(5) << qint64(4);
        // None of the four is a marker. It takes a lower-case c right after the braces, at least
        // one digit, and a double colon.
        QTest::newRow("capital C, single colon, no digits")
            << "{{C7::a}} {{c8:a}} {{c::a}} {{ c9::a}}" << qint64(1) << qint64(1);
        // The long run of nines does not fit into a qint64, so that marker is passed over and c3
        // decides.
        QTest::newRow("overflowing digits skipped")
            << "{{c99999999999999999999::a}} {{c3::b}}" << qint64(4) << qint64(3);
        // Only the digits 0 to 9 count. The character here is a three in another script, which a
        // Unicode-aware digit test would accept.
        QTest::newRow("other-script digits") << "{{c٣::a}}" << qint64(1) << qint64(1);
        // This number has no successor in a qint64, and adding one would overflow, so next stays
        // where current is.
        QTest::newRow("saturates at the largest value")
            << "{{c9223372036854775807::a}}" << max << max;
        QTest::newRow("one below the largest")
            << "{{c9223372036854775806::a}}" << max << max - 1;
    }

    void clozeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, next);
        QFETCH(qint64, current);
        QCOMPARE(ClozeHelpers::nextClozeNumber(text), next);
        QCOMPARE(ClozeHelpers::currentClozeNumber(text), current);
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("result");

        // The rows with isNew true pass 0 as the number, which must not turn up in any result: it
        // is used only when isNew is false.
        QTest::newRow("empty field") << "" << "word" << qint64(0) << true << "{{c1::word}}";
        QTest::newRow("in the middle") << "The cat sat" << "cat" << qint64(0) << true << "The {{c1::cat}} sat";
        // The highest marker is c5, so the new one becomes c6. The following row has the same
        // field but reuses the 5 it is given.
        QTest::newRow("new takes the next number") << "{{c2::a}} and {{c5::b}} x" << "x" << qint64(0) << true
                                                   << "{{c2::a}} and {{c5::b}} {{c6::x}}";
        QTest::newRow("same cloze uses the number given") << "{{c2::a}} and {{c5::b}} x" << "x" << qint64(5) << false
                                                          << "{{c2::a}} and {{c5::b}} {{c5::x}}";
        QTest::newRow("first occurrence only") << "a b a" << "a" << qint64(0) << true << "{{c1::a}} b a";
        QTest::newRow("case matters") << "Cat cat" << "cat" << qint64(0) << true << "Cat {{c1::cat}}";
        // A selection of white space alone leaves the field untouched, with isNew true here and
        // false in the next row.
        QTest::newRow("spaces only") << "field" << "   " << qint64(0) << true << "field";
        QTest::newRow("line breaks only") << "field" << "\n\t" << qint64(3) << false << "field";
        // A selection that is not in the field is wrapped and added after a blank line. Only a
        // truly empty field goes without that blank line, as the first row shows; two spaces
        // already count as content.
        QTest::newRow("not found: appended") << "The cat" << "dog" << qint64(0) << true << "The cat\n\n{{c1::dog}}";
        QTest::newRow("whitespace field is not empty") << "  " << "dog" << qint64(0) << true << "  \n\n{{c1::dog}}";
        QTest::newRow("trailing space kept, so not found") << "The cat" << "cat " << qint64(0) << true
                                                           << "The cat\n\n{{c1::cat }}";
        // The search runs over the raw field, existing markers included, so the cat inside c1 is
        // wrapped and the later one is left alone.
        QTest::newRow("nested inside an earlier cloze") << "{{c1::cat}} and cat" << "cat" << qint64(0) << true
                                                        << "{{c1::{{c2::cat}}}} and cat";
        // Text put together with QString::arg() could take this %1 for a place to fill in.
        QTest::newRow("percent signs are text") << "50%1 off" << "%1" << qint64(0) << true << "50{{c1::%1}} off";
        // As next stays at the largest value, the new marker shares the number of the existing
        // one.
        QTest::newRow("new number saturates")
            << "{{c9223372036854775807::a}} b" << "b" << qint64(0) << true
            << "{{c9223372036854775807::a}} {{c9223372036854775807::b}}";
    }

    void wrap()
    {
        QFETCH(QString, field);
        QFETCH(QString, selection);
        QFETCH(qint64, number);
        QFETCH(bool, isNew);
        QFETCH(QString, result);
        QCOMPARE(ClozeHelpers::wrapInCloze(field, selection, number, isNew), result);
    }

    void languageCardRecords()
    {
        const LangCardData card("chats", "chat", "ʃa", "cat", "fr");
        QCOMPARE(card.originalWord, QStringLiteral("chats"));
        QCOMPARE(card.baseForm, QStringLiteral("chat"));
        QCOMPARE(card.languageCode, QStringLiteral("fr"));
        // The constructor takes only the five texts; the addresses and local paths of sound and
        // image start out empty.
        QVERIFY(!card.pronunciationURL && !card.pronunciationLocalPath && !card.imageURL && !card.imageLocalPath);

        QCOMPARE(pronunciationSourceText(PronunciationSource::linguaLibre), QStringLiteral("LinguaLibre"));
        QCOMPARE(pronunciationSourceText(PronunciationSource::wiktionary), QStringLiteral("Wiktionary"));
        QCOMPARE(pronunciationSourceText(PronunciationSource::forvo), QStringLiteral("Forvo"));
        QCOMPARE(pronunciationSourceText(PronunciationSource::googleTTS), QStringLiteral("Google TTS"));

        // Two results made without arguments must already differ, so the id is set anew for each
        // object.
        QVERIFY(ImageSearchResult().id != ImageSearchResult().id);
    }
};

CARDORA_TEST(LanguageAndClozeTest)
#include "LanguageAndClozeTest.moc"
