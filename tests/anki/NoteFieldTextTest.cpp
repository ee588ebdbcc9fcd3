/*
 * Pins how typed text becomes the HTML of an Anki field, and how media file names are wrapped into
 * image and sound tags. Each data row gives the typed text and the exact field fromText must
 * return, so both the escaping and its place before the line breaks are fixed.
 */
#include "TestRegistry.h"

#include "anki/NoteFieldText.h"

#include <QTest>

using namespace cardora;

class NoteFieldTextTest : public QObject {
    Q_OBJECT
private slots:
    // What the user typed is what Anki shows: escaped once, then line breaks.
    void textBecomesFieldText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Haus" << "Haus";
        QTest::newRow("angle brackets and ampersand") << "a<b & c>d" << "a&lt;b &amp; c&gt;d";
        QTest::newRow("a typed entity stays readable") << "&amp;" << "&amp;amp;";
        QTest::newRow("markup typed as text") << "<b>bold</b>" << "&lt;b&gt;bold&lt;/b&gt;";
        // Were the newline replaced first, the break tag's own angle brackets would be escaped and
        // shown as text.
        QTest::newRow("line breaks after escaping") << "one\n<two>" << "one<br>&lt;two&gt;";
        QTest::newRow("cloze markers pass through") << "{{c1::a<b}} & {{c2::x::hint}}"
                                                    << "{{c1::a&lt;b}} &amp; {{c2::x::hint}}";
        QTest::newRow("quotes are text") << "say \"hi\"" << "say \"hi\"";
    }

    void textBecomesFieldText()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(NoteFieldText::fromText(text), field);
    }

    void ourMarkupKeepsNamesInsideTheirAttribute()
    {
        QCOMPARE(NoteFieldText::imageTag("pic.jpg"), "<img src=\"pic.jpg\">");
        // A raw quote would end the src attribute early, so it is escaped here, although field
        // text keeps quotes.
        QCOMPARE(NoteFieldText::imageTag("a\"b&c.jpg"), "<img src=\"a&quot;b&amp;c.jpg\">");
        QCOMPARE(NoteFieldText::soundTag("de_Haus_audio.mp3"), "[sound:de_Haus_audio.mp3]");
    }
};

CARDORA_TEST(NoteFieldTextTest)
#include "NoteFieldTextTest.moc"
