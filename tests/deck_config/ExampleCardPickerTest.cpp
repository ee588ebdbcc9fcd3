/*
 * Tests the example card picker against a stub AnkiConnect server: loading notes in slices,
 * searching, ticking within a limit, turning notes into cards and reporting to the host.
 * PickerFixture owns the stub, the service and the picker, and records the host callbacks in order
 * along with the ids and cards they carry. A test fills the stub, opens the picker and then either
 * shows it, which starts a load that has to be waited for, or calls load() and gets control back
 * when loading is done. Canned replies queued on the server replace the stub's own answers where a
 * test needs a late or failed one.
 */
#include "AsyncWait.h"
#include "DeckConfigFixture.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectService.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/Theme.h"
#include "deck_config/NoteRowView.h"
#include "deck_config/PickExampleCardsModal.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

using Fields = QMap<QString, QString>;

// Wraps plain strings in the type the converter takes, so the data rows can stay simple name and
// value pairs.
QMap<QString, NoteField> noteFields(const Fields& values)
{
    QMap<QString, NoteField> fields;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        fields.insert(it.key(), NoteField{it.value()});
    return fields;
}

// A picker over a stub Anki, recording what it hands its host.
struct PickerFixture {
    // The order of these members matters: the service reads the stub's address while it is
    // initialized, and the picker, declared last, is destroyed first, while the service and the
    // lists its callbacks write to still exist.
    StubAnkiConnect stub;
    AnkiConnectService anki{stub.url()};
    QStringList calls;
    // Runs parallel to publishedCards. Both get an entry for "change" and "save" but none for
    // "close", so their indexes do not line up with calls.
    QList<QList<qint64>> publishedIds;
    QList<QList<SampleCard>> publishedCards;
    std::unique_ptr<PickExampleCardsModal> picker;

    PickerFixture() { stub.addModel("Vocab", {"Word", "Meaning"}); }

    // Builds the picker without showing it and without loading anything. The manual argument is
    // the number of typed cards, which take up room in the selection limit. It has no parent and
    // is therefore a window of its own, and the close callback only records, so a test can go on
    // using the picker after it has "closed".
    PickExampleCardsModal& open(const QString& deck, const QList<qint64>& selected = {}, int manual = 0,
                                const QList<SampleCard>& pickedCards = {})
    {
        PickExampleCardsViewModel::Callbacks callbacks;
        callbacks.onSelectionChange = [this](const QList<qint64>& ids, const QList<SampleCard>& cards) {
            calls << "change";
            publishedIds << ids;
            publishedCards << cards;
        };
        callbacks.onSave = [this](const QList<qint64>& ids, const QList<SampleCard>& cards) {
            calls << "save";
            publishedIds << ids;
            publishedCards << cards;
        };
        callbacks.onClose = [this] { calls << "close"; };
        picker = std::make_unique<PickExampleCardsModal>(deck, selected, manual, pickedCards, callbacks, anki);
        picker->resize(PickExampleCardsModal::panelSize);
        return *picker;
    }
    // Valid only after open().
    PickExampleCardsViewModel& model() { return picker->viewModel(); }

    // Can be called again for the same deck to add more notes. The ids come back in the order of
    // adding, which the tests take as the load order; the numbering of the fronts starts at 0 on
    // every call.
    QList<qint64> addBasicNotes(const QString& deck, int count)
    {
        stub.addDeck(deck);
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids << stub.addNote(deck, "Basic", {{"Front", QStringLiteral("front %1").arg(i)}, {"Back", "back"}});
        return ids;
    }

    // Blocks until the load has finished, also when it ends in an error. On a picker that has
    // already loaded it acts as a refresh.
    void load() { await(model().loadExampleNotes()); }

    static QList<qint64> noteIds(const QList<NoteInfo>& notes)
    {
        QList<qint64> ids;
        for (const NoteInfo& note : notes)
            ids << note.noteId;
        return ids;
    }
    // The ids stay optional because a typed card has no note behind it.
    static QList<std::optional<qint64>> cardNoteIds(const QList<SampleCard>& cards)
    {
        QList<std::optional<qint64>> ids;
        for (const SampleCard& card : cards)
            ids << card.noteId;
        return ids;
    }
};

} // namespace

class ExampleCardPickerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Animations::setInstant(true); }

    void loadsNotesInSlicesOfFifty_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QList<int>>("sizes");
        // Loading stops at 200 notes: four slices of 50, and the last 30 of the 230 are never
        // asked for.
        QTest::newRow("230 notes: the first 200") << 230
            << QStringList{"0-50 (size=50)", "50-100 (size=50)", "100-150 (size=50)", "150-200 (size=50)"}
            << QList<int>{50, 50, 50, 50};
        // The end of a range is exclusive and the last slice is cut to what is left: 120 - 100 =
        // 20.
        QTest::newRow("120 notes") << 120 << QStringList{"0-50 (size=50)", "50-100 (size=50)", "100-120 (size=20)"}
                                   << QList<int>{50, 50, 20};
        // Without ids there is nothing to ask for, so not even one empty "notesInfo" request goes
        // out.
        QTest::newRow("no notes") << 0 << QStringList{} << QList<int>{};
    }
    void loadsNotesInSlicesOfFifty()
    {
        QFETCH(int, notes);
        QFETCH(QStringList, ranges);
        QFETCH(QList<int>, sizes);
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", notes);
        f.addBasicNotes("Spanish Extra", 3); // a look-alike deck stays out
        f.open("Spanish");
        // Capturing starts after open(), so the log holds the lines of this load alone.
        LogCapture log;
        f.load();

        QStringList expectedLog{QStringLiteral("📝 [SamplePicker] findNotes returned %1 ids for deck: Spanish").arg(notes)};
        // Takes the slice size out of the range text: "100-120 (size=20)" gives "20)" after
        // "size=", and dropping the last character leaves "20". Two log lines are expected per
        // slice, the request and its result.
        for (const QString& range : ranges)
            expectedLog << "📝 [SamplePicker] notesInfo chunk range: " + range << "📝 [SamplePicker] notesInfo decoded: " + range.section("size=", 1).chopped(1) + " notes";
        QCOMPARE(log.lines(), expectedLog);
        // One search followed by one request per slice; for 120 notes that is "findNotes" and
        // three times "notesInfo".
        QCOMPARE(f.stub.actions(), QStringList{"findNotes"} + QStringList(sizes.size(), "notesInfo"));
        const QList<QJsonObject> requests = f.stub.requests("notesInfo");
        QList<qint64> asked;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QJsonArray slice = requests.at(i).value("params").toObject().value("notes").toArray();
            QCOMPARE(slice.size(), sizes.at(i));
            for (const QJsonValue& id : slice)
                asked << id.toInteger();
        }
        // Joining the slices must give the first 200 ids in their order, with no gap and no id
        // asked for twice at the borders.
        QCOMPARE(asked, ids.mid(0, 200));
        QCOMPARE(PickerFixture::noteIds(f.model().allNotes()), ids.mid(0, 200));
        QVERIFY(!f.model().isLoading());
        // An empty deck gets a page of its own, unlike a search without matches, which keeps the
        // list.
        QCOMPARE(f.picker->content()->currentWidget()->objectName(),
                 notes == 0 ? QStringLiteral("emptyPage") : QStringLiteral("noteList"));
    }

    // These characters have a meaning in Anki's search: quotation marks delimit a term, a star
    // stands for any run of characters and an underscore for a single one.
    void deckNamesAreEscapedInTheSearch_data()
    {
        QTest::addColumn<QString>("deck");
        QTest::newRow("quotation mark") << "Say \"hi\"";
        QTest::newRow("star") << "C*";
        QTest::newRow("underscore") << "a_b";
    }
    void deckNamesAreEscapedInTheSearch()
    {
        QFETCH(QString, deck);
        PickerFixture f;
        const QList<qint64> own = f.addBasicNotes(deck, 2);
        // Decks the unescaped wildcards would match.
        f.addBasicNotes("C++", 1);
        // Unescaped, "a_b" would find this deck, just as "C*" would find "C++".
        f.addBasicNotes("axb", 1);
        f.open(deck);
        f.load();
        QCOMPARE(f.model().errorMessage(), std::nullopt);
        QCOMPARE(PickerFixture::noteIds(f.model().allNotes()), own);
        // The ids above show the effect of the escaping; this pins the query to the service's own
        // deckSearch, so the picker cannot build a different one.
        QCOMPARE(f.stub.requests("findNotes").at(0).value("params").toObject().value("query").toString(),
                 AnkiConnectService::deckSearch(deck));
    }

    void aFailedSliceKeepsNothingOfItsLoad_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("first load") << false;
        QTest::newRow("refresh after a load") << true;
    }
    void aFailedSliceKeepsNothingOfItsLoad()
    {
        QFETCH(bool, refresh);
        PickerFixture f;
        // In the refresh case these ten are loaded first and must still be there after the
        // failure. The 110 notes added later make 120, which is three slices, so the second is
        // neither the first nor the last.
        const QList<qint64> before = f.addBasicNotes("Spanish", 10);
        f.open("Spanish", {before.at(0)});
        if (refresh)
            f.load();
        f.addBasicNotes("Spanish", 110);
        // The second "notesInfo" of the next load fails.
        int notesInfo = 0;
        // Connected after the optional first load, so the counter sees only the load that is meant
        // to fail. The counter goes up for "notesInfo" requests alone, and the error is queued as
        // the second one arrives, so that it answers that very request.
        QObject::connect(&f.stub.server(), &StubHttpServer::requestReceived, &f.stub.server(),
                         [&f, &notesInfo](const StubRequest& request) {
                             if (request.json().value("action").toString() == "notesInfo" && ++notesInfo == 2)
                                 f.stub.server().enqueue(
                                     "POST", "/",
                                     StubResponse::json(QJsonObject{{"result", QJsonValue()},
                                                                    {"error", "collection is not available"}}));
                         });
        f.load();
        // The third slice is not requested once the second has failed.
        QCOMPARE(notesInfo, 2);
        QCOMPARE(f.model().errorMessage(), std::optional<QString>("AnkiConnect error: collection is not available"));
        // The first slice of 50 did arrive, yet none of it may show: the list is still the old ten
        // notes, or empty if there were none.
        QCOMPARE(PickerFixture::noteIds(f.model().allNotes()), refresh ? before : QList<qint64>());
        QVERIFY(!f.model().isLoading());
        // A failed load must not cost the user the selection made earlier.
        QCOMPARE(f.model().selected(), QList<qint64>{before.at(0)});
        QCOMPARE(f.picker->content()->currentWidget()->objectName(), QStringLiteral("errorPage"));
        QCOMPARE(f.picker->findChild<QLabel*>("errorMessage")->text(),
                 QStringLiteral("AnkiConnect error: collection is not available"));
    }

    void theLastLoadStartedWins()
    {
        PickerFixture f;
        const QList<qint64> first = f.addBasicNotes("Spanish", 2);
        f.open("Spanish");
        // The first load's "findNotes" is answered late, with only one note.
        f.stub.server().enqueue("POST", "/",
                                [&] {
                                    StubResponse late = StubResponse::json(
                                        QJsonObject{{"result", QJsonArray{first.at(0)}}, {"error", QJsonValue()}});
                                    late.held = true;
                                    return late;
                                }());
        // The older load has to reach the server before the newer one starts. The wait for one
        // request makes sure that the held reply is used up by it and the newer load gets the
        // stub's real answer.
        QCoro::Task<void> older = f.model().loadExampleNotes();
        QTRY_COMPARE_WITH_TIMEOUT(f.stub.server().requestCount(), 1, waitLimitMs);
        QCoro::Task<void> newer = f.model().loadExampleNotes();
        await(std::move(newer));
        QCOMPARE(PickerFixture::noteIds(f.model().allNotes()), first);
        QVERIFY(!f.model().isLoading());
        // The late answer comes in after the newer load has finished. Finishing the older task
        // before the next check matters, since it could otherwise still overwrite the list
        // afterwards.
        QCOMPARE(f.stub.server().releaseHeld(), 1);
        await(std::move(older));
        QCOMPARE(PickerFixture::noteIds(f.model().allNotes()), first);
        // The older load gives up after its outdated search result, so the single "notesInfo"
        // belongs to the newer one.
        QCOMPARE(f.stub.actions(), (QStringList{"findNotes", "findNotes", "notesInfo"}));
    }

    void selectionLimitCountsTheTypedCards()
    {
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 9);
        // Three typed cards out of ten places leave seven for picked notes.
        PickExampleCardsModal& picker = f.open("Spanish", {}, 3);
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.model().allNotes().size(), 9, waitLimitMs);
        QCOMPARE(picker.limitLabel()->text(), QStringLiteral("/7"));
        QVERIFY(picker.manualLabel()->isVisible());
        QCOMPARE(picker.manualLabel()->text(), QStringLiteral("(3 manual)"));
        for (NoteRowView* row : picker.rows())
            QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        // The eighth tick does nothing but publish.
        QCOMPARE(f.model().selected(), ids.mid(0, 7));
        // Nine clicks give nine "change" calls, although the last two leave the selection as it
        // was.
        QCOMPARE(f.calls.size(), 9);
        QCOMPARE(f.publishedIds.last(), ids.mid(0, 7));
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("7"));
        // A full selection is still allowed: the count turns red, and saving is blocked, only
        // above the limit.
        QCOMPARE(picker.countLabel()->palette().color(QPalette::WindowText), Theme::label());
        QVERIFY(picker.saveButton()->isEnabled());
        QCOMPARE(picker.rows().at(7)->isSelected(), false);
        QCOMPARE(picker.rows().at(0)->checkbox()->symbol(), QStringLiteral("checkmark.square.fill"));
        QCOMPARE(picker.rows().at(7)->checkbox()->symbol(), QStringLiteral("square"));
    }

    void overTheLimitOnlyUntickingWorks()
    {
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 4);
        // Ten typed cards leave no free slot; two notes were picked before.
        PickExampleCardsModal& picker = f.open("Spanish", ids.mid(0, 2), 10);
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.model().allNotes().size(), 4, waitLimitMs);
        QCOMPARE(f.model().selectionLimit(), 0);
        QCOMPARE(picker.limitLabel()->text(), QStringLiteral("/0"));
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("2"));
        // Two picked notes against a limit of 0 is over the limit, so the count warns and the save
        // button is off.
        QCOMPARE(picker.countLabel()->palette().color(QPalette::WindowText), Theme::red());
        QVERIFY(!picker.saveButton()->isEnabled());
        QCOMPARE(picker.saveButton()->text(), QStringLiteral("Save Selection"));

        // Ticking is refused when no place is free, but unticking has to work even above the
        // limit, or the user could not get back to a state that can be saved.
        f.model().toggleSelection(ids.at(3));
        QCOMPARE(f.model().selected(), ids.mid(0, 2));
        f.model().toggleSelection(ids.at(0));
        f.model().toggleSelection(ids.at(1));
        QVERIFY(f.model().selected().isEmpty());
        QCOMPARE(picker.countLabel()->palette().color(QPalette::WindowText), Theme::label());
        // Nothing picked against a limit of 0 is within the limit again, and saving an empty
        // selection is a valid way to remove all picked notes.
        QVERIFY(picker.saveButton()->isEnabled());
        QCOMPARE(picker.saveButton()->text(), QStringLiteral("Save (Clear All)"));
        QVERIFY(!picker.clearButton()->isVisible());
    }

    void clearAndSaveClearAll()
    {
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 3);
        PickExampleCardsModal& picker = f.open("Spanish", {ids.at(1)});
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.model().allNotes().size(), 3, waitLimitMs);
        QVERIFY(picker.clearButton()->isVisible());
        QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
        // Clearing reports a single change for the whole selection and leaves the picker open.
        QCOMPARE(f.calls, QStringList{"change"});
        QVERIFY(f.publishedIds.last().isEmpty() && f.publishedCards.last().isEmpty());
        // Clear with nothing ticked still publishes.
        f.model().clearSelection();
        QCOMPARE(f.calls, (QStringList{"change", "change"}));
        QCOMPARE(picker.saveButton()->text(), QStringLiteral("Save (Clear All)"));
        QTest::mouseClick(picker.saveButton(), Qt::LeftButton);
        // Save comes before close, so the host has the final selection before it takes the picker
        // down.
        QCOMPARE(f.calls, (QStringList{"change", "change", "save", "close"}));
        QVERIFY(f.publishedIds.last().isEmpty() && f.publishedCards.last().isEmpty());
    }

    void closeButtonAndShortcutOnlyClose()
    {
        PickerFixture f;
        PickExampleCardsModal& picker = f.open("Spanish");
        picker.show();
        picker.activateWindow();
        // The shortcut reaches only an active window, so the test waits for activation before it
        // sends any input.
        QVERIFY(QTest::qWaitForWindowActive(&picker, waitLimitMs));
        QTest::mouseClick(picker.closeButton(), Qt::LeftButton);
        // No "save" or "change" here: closing leaves the host with what was published before.
        QCOMPARE(f.calls, QStringList{"close"});
        // The focus is put in the text field on purpose, because the shortcut has to work while
        // the user is typing a search.
        picker.searchField()->setFocus();
        QTest::keyClick(picker.searchField(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(f.calls, (QStringList{"close", "close"}));
    }

    void notesBecomeCards_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        // Markup and the trailing space pass through unchanged; the conversion does not tidy up
        // field values.
        QTest::newRow("basic") << "Basic" << Fields{{"Front", "<b>hola</b>"}, {"Back", "hello "}} << "<b>hola</b>"
                               << "hello ";
        QTest::newRow("reversed") << "Basic (and reversed card)" << Fields{{"Front", "uno"}, {"Back", "one"}} << "uno"
                                  << "one";
        // A deletion is replaced by its text in square brackets and loses its number:
        // "{{c1::Paris}}" becomes "[Paris]".
        QTest::newRow("cloze") << "Cloze" << Fields{{"Text", "{{c1::Paris}} is the capital"}, {"Back Extra", ""}}
                               << "[Paris] is the capital" << "";
        // The hint stays inside the brackets after the text, and the number of a deletion may have
        // more than one digit.
        QTest::newRow("cloze with hint and two deletions")
            << "Cloze" << Fields{{"Text", "{{c2::Paris::city}} and {{c10::France}}"}, {"Back Extra", "x"}}
            << "[Paris::city] and [France]" << "x";
        // When the type name fits both rules, the basic one wins: Front and Back are used and the
        // deletion marks stay as they are.
        QTest::newRow("name holds basic and cloze") << "Basic Cloze Mix"
                                                    << Fields{{"Front", "{{c1::a}}"}, {"Back", "b"}, {"Text", "t"}}
                                                    << "{{c1::a}}" << "b";
        QTest::newRow("case of the type name does not matter") << "my BASIC" << Fields{{"Front", "f"}, {"Back", "b"}}
                                                               << "f" << "b";
        // Fields come in name order, not in the order of the note type, so Meaning goes before
        // Word and becomes the question.
        QTest::newRow("other type: fields by name order") << "Vocab" << Fields{{"Word", "perro"}, {"Meaning", "dog"}}
                                                          << "dog" << "perro";
        // A missing second field gives an empty answer instead of an error.
        QTest::newRow("one field only") << "Vocab" << Fields{{"Word", "perro"}} << "perro" << "";
        QTest::newRow("no fields") << "Vocab" << Fields{} << "" << "";
        // The question still comes from Front, and the other field steps in for the missing Back.
        QTest::newRow("basic without Back") << "Basic" << Fields{{"Front", "f"}, {"Note", "n"}} << "f" << "n";
        // Lower-case names do not count as Front and Back, so name order decides, and "back" sorts
        // before "front".
        QTest::newRow("field names match with their case") << "Basic" << Fields{{"back", "b"}, {"front", "f"}}
                                                            << "b" << "f";
    }
    void notesBecomeCards()
    {
        QFETCH(QString, model);
        QFETCH(Fields, fields);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        const auto [q, a] = PickExampleCardsViewModel::noteToSampleCard(model, noteFields(fields));
        QCOMPARE(q, question);
        QCOMPARE(a, answer);
    }

    void searchFiltersOnValuesAndTypeName_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("empty shows all") << "" << QList<int>{0, 1, 2};
        QTest::newRow("value, any case") << "PERRO" << QList<int>{0};
        // Back sorts before Front, so the searched text reads "dog perro"; typed the other way
        // round, the two words would not be next to each other.
        QTest::newRow("across fields joined by a space, by name order") << "dog perro" << QList<int>{0};
        QTest::newRow("type name") << "cloze" << QList<int>{2};
        // Notes 0 and 1 both have a field called Front, but only note 1 has the word in a value.
        QTest::newRow("field names are not searched") << "front" << QList<int>{1};
        QTest::newRow("markup is searched as stored") << "<b>" << QList<int>{1};
        // In note 1 a ">" stands before "gato", not a space. Were the search trimmed, it would
        // find that note.
        QTest::newRow("not trimmed") << " gato" << QList<int>{};
        QTest::newRow("nothing matches") << "zebra" << QList<int>{};
    }
    void searchFiltersOnValuesAndTypeName()
    {
        QFETCH(QString, search);
        QFETCH(QList<int>, found);
        PickerFixture f;
        f.stub.addDeck("Spanish");
        const QList<qint64> ids{
            f.stub.addNote("Spanish", "Basic", {{"Front", "perro"}, {"Back", "dog"}}),
            f.stub.addNote("Spanish", "Basic", {{"Front", "<b>gato</b> in front"}, {"Back", "cat"}}),
            f.stub.addNote("Spanish", "Cloze", {{"Text", "{{c1::el}} sol"}, {"Back Extra", ""}}),
        };
        PickExampleCardsModal& picker = f.open("Spanish");
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.model().allNotes().size(), 3, waitLimitMs);
        picker.searchField()->setFocus();
        // Typing real keys also covers the way from the text field to the model, which setting the
        // search on the model would skip.
        QTest::keyClicks(picker.searchField(), search);
        // The data rows hold positions, because the ids exist only once the stub has created the
        // notes.
        QList<qint64> expected;
        for (int i : found)
            expected << ids.at(i);
        QCOMPARE(PickerFixture::noteIds(f.model().filteredNotes()), expected);
        QList<qint64> shown;
        // The rows are compared as well as the model, since a correct filter is of no use if the
        // list is not rebuilt.
        for (NoteRowView* row : picker.rows())
            shown << row->noteId();
        QCOMPARE(shown, expected);
        // An empty result is an empty list, without a message.
        QCOMPARE(picker.content()->currentWidget()->objectName(), QStringLiteral("noteList"));
    }

    void rowsShowTheNoteVerbatim()
    {
        PickerFixture f;
        f.stub.addDeck("Spanish");
        // A thousand characters, far more than the answer label may show.
        const QString longText = QString("word ").repeated(200);
        f.stub.addNote("Spanish", "Basic", {{"Front", "<b>hola</b> &amp;"}, {"Back", longText}});
        f.stub.addNote("Spanish", "Basic", {{"Front", "solo"}, {"Back", ""}});
        PickExampleCardsModal& picker = f.open("Spanish");
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(picker.rows().size(), 2, waitLimitMs);
        NoteRowView* row = picker.rows().at(0);
        auto* question = row->findChild<QLabel*>("noteQuestion");
        QCOMPARE(question->text(), QStringLiteral("<b>hola</b> &amp;"));
        // With Qt's automatic text format the label would render the bold tag and decode "&amp;"
        // instead of showing what is stored.
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QCOMPARE(row->findChild<QLabel*>("noteModel")->text(), QStringLiteral("Basic"));
        auto* answer = row->findChild<QLabel*>("noteAnswer");
        // Where the text is cut depends on the width of the row, so the ellipsis may appear only
        // after the layout has run.
        QTRY_VERIFY_WITH_TIMEOUT(answer->text().endsWith(QChar(0x2026)), waitLimitMs);
        // Two line breaks mean three lines at most for the answer.
        QCOMPARE(answer->text().count('\n'), 2);
        // An empty answer gets no label at all, so it leaves no blank line in the row.
        QCOMPARE(picker.rows().at(1)->findChild<QLabel*>("noteAnswer"), nullptr);
    }

    void showsLoadingThenTheList()
    {
        PickerFixture f;
        f.addBasicNotes("Spanish", 1);
        // The reply names no notes although the deck has one, so the page after this load differs
        // from the page after the refresh.
        StubResponse late = StubResponse::json(QJsonObject{{"result", QJsonArray{}}, {"error", QJsonValue()}});
        late.held = true;
        f.stub.server().enqueue("POST", "/", late);
        PickExampleCardsModal& picker = f.open("Spanish");
        picker.show();
        // Loading is already reported when show() returns, before the server has seen a request,
        // so the empty page never flashes up first.
        QVERIFY(f.model().isLoading());
        QCOMPARE(picker.content()->currentWidget()->objectName(), QStringLiteral("loadingPage"));
        // A reply can be released only once its request has arrived and is being held.
        QTRY_COMPARE_WITH_TIMEOUT(f.stub.server().heldCount(), 1, waitLimitMs);
        QCOMPARE(picker.content()->currentWidget()->objectName(), QStringLiteral("loadingPage"));
        QCOMPARE(f.stub.server().releaseHeld(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(picker.content()->currentWidget()->objectName(), QStringLiteral("emptyPage"), waitLimitMs);
        // The refresh button starts a new load.
        QTest::mouseClick(picker.refreshButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(picker.content()->currentWidget()->objectName(), QStringLiteral("noteList"), waitLimitMs);
        QCOMPARE(picker.rows().size(), 1);
    }

    // A ticked note that is not among the loaded notes keeps its card:
    // saving while loading, a failed load, a note moved away in Anki.
    void pickedCardsSurviveNotesThatAreNotLoaded_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("save while loading") << "loading";
        QTest::newRow("failed load") << "failed";
        QTest::newRow("note moved to another deck") << "moved";
    }
    void pickedCardsSurviveNotesThatAreNotLoaded()
    {
        QFETCH(QString, situation);
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 2);
        const qint64 elsewhere = f.addBasicNotes("French", 1).at(0);
        // For "moved" the ticked id belongs to a French note, which a search of the Spanish deck
        // does not return.
        const qint64 kept = situation == "moved" ? elsewhere : ids.at(0);
        // The text differs from the note's own front, so a card rebuilt from the note would not
        // pass for the kept one.
        const SampleCard keptCard = pickedCard(kept, "edited by the user");
        const DeckConfiguration configuration = [&] {
            DeckConfiguration c("Spanish");
            c.sampleCards = {typedCard("typed"), keptCard};
            c.sampleNoteIds = QList<qint64>{kept};
            return c;
        }();
        if (situation == "loading") {
            StubResponse late = StubResponse::json(QJsonObject{{"result", QJsonArray{}}, {"error", QJsonValue()}});
            // Keeps the request open, so the load is still running when the selection is saved
            // below.
            late.hang = true;
            f.stub.server().enqueue("POST", "/", late);
        } else if (situation == "failed") {
            f.stub.server().enqueue("POST", "/",
                                    StubResponse::json(QJsonObject{{"result", QJsonValue()}, {"error", "boom"}}));
        }
        PickExampleCardsModal& picker =
            f.open("Spanish", *configuration.sampleNoteIds,
                   DeckConfigDetailViewModel::manualSampleCardCount(configuration), configuration.sampleCards);
        picker.show();
        if (situation == "loading") {
            QTRY_COMPARE_WITH_TIMEOUT(f.stub.server().requestCount(), 1, waitLimitMs);
            QVERIFY(f.model().isLoading());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!f.model().isLoading(), waitLimitMs);
        }

        // Ticking another note (when one is loaded) keeps the earlier card.
        if (situation == "moved")
            f.model().toggleSelection(ids.at(1));
        f.model().saveSelection();
        // Looks at the last two calls only, because the "moved" case has already recorded a
        // "change".
        QCOMPARE(f.calls.mid(f.calls.size() - 2), (QStringList{"save", "close"}));
        const QList<SampleCard> cards = f.publishedCards.last();
        QVERIFY(std::any_of(cards.cbegin(), cards.cend(), [&keptCard](const SampleCard& c) { return c == keptCard; }));
        // Runs the published values through the same merge the host uses, to show that the card
        // also survives the way back into the configuration.
        const DeckConfiguration after =
            DeckConfigDetailViewModel::withPickedExamples(configuration, f.publishedIds.last(), cards);
        QCOMPARE(after.sampleCards.first(), configuration.sampleCards.first());
        QVERIFY(after.sampleCards.contains(keptCard));
        // The typed card and the kept one make two; "moved" adds the note ticked above.
        QCOMPARE(after.sampleCards.size(), situation == "moved" ? 3 : 2);

        // Unticking is what removes it.
        f.model().toggleSelection(kept);
        QVERIFY(!f.publishedIds.last().contains(kept));
        // Compares by id and not by the whole card, so a copy with altered text would be noticed
        // too.
        QVERIFY(std::none_of(f.publishedCards.last().cbegin(), f.publishedCards.last().cend(),
                             [&keptCard](const SampleCard& c) { return c.id == keptCard.id; }));
    }

    void hostIdsReplaceTheSelection()
    {
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 3);
        PickExampleCardsModal& picker = f.open("Spanish", {ids.at(0)});
        picker.show();
        QTRY_COMPARE_WITH_TIMEOUT(picker.rows().size(), 3, waitLimitMs);
        // Note 99 is not among the loaded notes; its id stays selected because the host supplies
        // the card along with it.
        f.model().setInitiallySelectedIds({ids.at(2), 99}, {pickedCard(99, "kept")});
        QCOMPARE(f.model().selected(), (QList<qint64>{ids.at(2), 99}));
        QCOMPARE(picker.rows().at(0)->isSelected(), false);
        QCOMPARE(picker.rows().at(2)->isSelected(), true);
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("2"));
        // One card is built from a loaded note and the other is the one handed in, and both must
        // be in the result.
        QCOMPARE(PickerFixture::cardNoteIds(f.model().selectedCards()),
                 (QList<std::optional<qint64>>{ids.at(2), 99}));
        // A refresh starts again from the host's ids.
        f.model().toggleSelection(ids.at(1));
        f.load();
        // The tick on the second note is dropped, and the selection goes back to the ids set last,
        // not to those passed when the picker was opened.
        QCOMPARE(f.model().selected(), (QList<qint64>{ids.at(2), 99}));
    }

    void loadedNotesBecomeFreshCardsInLoadOrder()
    {
        PickerFixture f;
        const QList<qint64> ids = f.addBasicNotes("Spanish", 3);
        f.open("Spanish", {ids.at(2)});
        f.load();
        f.model().toggleSelection(ids.at(0));
        // The ids keep the order of ticking, here the third note before the first.
        QCOMPARE(f.publishedIds.last(), (QList<qint64>{ids.at(2), ids.at(0)}));
        const QList<SampleCard> cards = f.publishedCards.last();
        // The cards follow the order of the loaded notes instead, so the two published lists must
        // not be matched by position.
        QCOMPARE(PickerFixture::cardNoteIds(cards), (QList<std::optional<qint64>>{ids.at(0), ids.at(2)}));
        QCOMPARE(cards.at(0).question, QStringLiteral("front 0"));
        QCOMPARE(cards.at(0).answer, QStringLiteral("back"));
        // Cards made from notes get ids of their own, and two made in the same call must not share
        // one.
        QVERIFY(cards.at(0).id != cards.at(1).id);
    }
};

// The moc include that follows is needed because the class with Q_OBJECT is defined in a .cpp and
// not in a header.
CARDORA_TEST(ExampleCardPickerTest)
#include "ExampleCardPickerTest.moc"
