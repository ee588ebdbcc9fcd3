/*
 * Drives the deck configuration editor through its widgets and its view model, then checks what
 * reaches the screen, the host callbacks, the onboarding state and the saved JSON file. A typical
 * test builds a configuration with configurationWith, opens it through an EditorFixture, acts by
 * mouse, keys or model setters, and reads back the widgets, f.model() and the lists the fixture
 * recorded. A slot ending in _data fills the table for the slot of the same name, which then runs
 * once per row. Checks on work that finishes later, such as scrolling or removing a row widget,
 * poll up to waitLimitMs instead of reading once.
 */
#include "DeckConfigFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/FocusAwareTextEditor.h"
#include "deck_config/ConfigToggle.h"
#include "deck_config/OutlinedTextEditor.h"
#include "deck_config/SampleCardRow.h"
#include "model/LanguageHelper.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace cardora;
using namespace cardora::test;

namespace {

// The note ids are not derived from the cards: a test with picked cards passes the matching ids
// itself. Leaving them out stores nullopt, which the tests treat as different from an empty list.
// The configuration is for the deck "Spanish" whatever name is later given to open().
DeckConfiguration configurationWith(const QList<SampleCard>& cards,
                                    std::optional<QList<qint64>> noteIds = std::nullopt)
{
    DeckConfiguration configuration(QStringLiteral("Spanish"));
    configuration.sampleCards = cards;
    configuration.sampleNoteIds = noteIds;
    return configuration;
}

// Gathers label texts first, then button texts, from the whole tree below root. Only empty texts
// are skipped; a hidden widget's text is collected too, so this shows that a text exists, not that
// it is on screen.
QStringList visibleTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// A click where the user would make it: the control scrolled into view first.
void click(DeckConfigDetailView& view, QWidget* control)
{
    view.scrollArea()->ensureWidgetVisible(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

// Reduces cards to question and answer, so an expected list can be written out without knowing the
// cards' ids. Note ids are dropped as well and need their own check.
QList<std::pair<QString, QString>> cardTexts(const QList<SampleCard>& cards)
{
    QList<std::pair<QString, QString>> texts;
    for (const SampleCard& card : cards)
        texts.append({card.question, card.answer});
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, except init() and the _data slots, which serve them.
class DeckConfigEditorTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row. With instant
    // animations the switch test can read the knob's final position straight after a click.
    void init() { Animations::setInstant(true); }

    void showsItsTextsVerbatim()
    {
        EditorFixture f;
        // The one card supplies the "Card 1", "Question" and "Answer" texts expected below, and
        // the target language supplies the caption of the language button.
        DeckConfiguration configuration = configurationWith({typedCard(QStringLiteral("<b>hola</b>"))});
        configuration.targetLanguage = QStringLiteral("es");
        DeckConfigDetailView& view = f.open(QStringLiteral("Languages::Spanish"), configuration);
        view.show();
        const QStringList texts = visibleTexts(&view);
        // contains() on a string list matches whole strings, so a changed comma or space fails.
        // The failure message is the missing text itself.
        for (const QString& expected : {
                 QStringLiteral("Configure: Languages::Spanish"),
                 QStringLiteral("Deck Prompt"),
                 QStringLiteral("Describe what this deck is for (e.g., 'This is for JavaScript syntax and principles')"),
                 QStringLiteral("Target Language (for Lang cards)"),
                 QStringLiteral("Select the language being learned in this deck. Used for Lang card generation."),
                 QStringLiteral("Language:"),
                 QStringLiteral("Preferred Audio Gender"),
                 QStringLiteral("Choose the preferred gender for pronunciation audio from Forvo."),
                 QStringLiteral("Male"),
                 QStringLiteral("Female"),
                 QStringLiteral("Auto-include 5 most recent cards"),
                 QStringLiteral("Automatically adds the 5 most recent cards from this deck to RAG context (updates "
                                "after each card creation). Combines with 5 manual samples for 10 total examples."),
                 QStringLiteral("Sample Cards (up to 10)"),
                 QStringLiteral("Add Card"),
                 QStringLiteral("Pick Example Cards"),
                 QStringLiteral("Add example cards to help the AI match your deck's style"),
                 QStringLiteral("Card 1"),
                 QStringLiteral("Question"),
                 QStringLiteral("Answer"),
                 QStringLiteral("Save Configuration"),
             })
            QVERIFY2(texts.contains(expected), qPrintable(expected));
        QCOMPARE(view.languageButton()->text(), QStringLiteral("Spanish (Español)"));
        // Card text is plain text: markup shows as typed.
        QCOMPARE(view.rows().at(0)->questionEditor()->editor()->text(), QStringLiteral("<b>hola</b>"));
        QCOMPARE(view.promptEditor()->editor()->fieldName(), QStringLiteral("DeckPrompt"));
    }

    void languageMenuListsNoneThenTheTableInOrder()
    {
        EditorFixture f;
        DeckConfigDetailView& view = f.open(QStringLiteral("Spanish"), configurationWith({}));
        const QList<QAction*> actions = view.languageButton()->menu()->actions();
        const QList<Language>& table = LanguageHelper::supportedLanguages();
        // The menu has one entry more than the table, 29 + 1 = 30, for the None entry at the top.
        // Adding a language means changing both numbers.
        QCOMPARE(table.size(), 29);
        QCOMPARE(actions.size(), 30);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("None (not a language deck)"));
        // Entry 0 is None, so table row i is menu entry i + 1, captioned with the name and then
        // the native name in brackets.
        for (qsizetype i = 0; i < table.size(); ++i)
            QCOMPARE(actions.at(i + 1)->text(), table.at(i).name + " (" + table.at(i).nativeName + ")");
        QCOMPARE(view.languageButton()->text(), QStringLiteral("None (not a language deck)"));

        const qsizetype spanish = std::find_if(table.cbegin(), table.cend(),
                                               [](const Language& l) { return l.code == "es"; }) - table.cbegin();
        // The same shift by one applies here: the row found for "es" is triggered at its index
        // plus one.
        actions.at(spanish + 1)->trigger();
        QCOMPARE(f.model().targetLanguage(), std::optional<QString>(QStringLiteral("es")));
        QCOMPARE(view.languageButton()->text(), QStringLiteral("Spanish (Español)"));
        actions.at(0)->trigger();
        // Choosing None stores an absent language, not an empty code.
        QCOMPARE(f.model().targetLanguage(), std::nullopt);
        QCOMPARE(view.languageButton()->text(), QStringLiteral("None (not a language deck)"));
    }

    void languageLabel_data()
    {
        // Lookup ignores case but wants the whole code: "ES" finds the Spanish row, while "en-us"
        // does not fall back to a row for "en". A code without a row is shown in upper case, so
        // "xx" becomes "XX".
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("table row") << "es" << "Spanish (Español)";
        QTest::newRow("upper-case code finds its row") << "ES" << "Spanish (Español)";
        QTest::newRow("unknown code") << "xx" << "XX";
        QTest::newRow("regional code is not in the table") << "en-us" << "EN-US";
        QTest::newRow("empty code") << "" << "";
    }
    void languageLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(DeckConfigDetailViewModel::languageLabel(code), label);
        // The menu shows a stored code the table lacks the same way.
        EditorFixture f;
        DeckConfiguration configuration = configurationWith({});
        // The empty code is stored as a present but empty string. Its label is therefore empty,
        // unlike an absent language, which reads "None (not a language deck)".
        configuration.targetLanguage = code;
        QCOMPARE(f.open("Deck", configuration).languageButton()->text(), label);
    }

    void genderChoiceOnlyWithATargetLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<bool>("shown");
        // An empty code counts as no language, just like an absent one. A code the table may not
        // know still counts as a language, so the choice is offered for "zz".
        QTest::newRow("no language") << std::optional<QString>() << false;
        QTest::newRow("empty code") << std::optional<QString>(QString()) << false;
        QTest::newRow("french") << std::optional<QString>(QStringLiteral("fr")) << true;
        QTest::newRow("unknown code") << std::optional<QString>(QStringLiteral("zz")) << true;
    }
    void genderChoiceOnlyWithATargetLanguage()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(bool, shown);
        EditorFixture f;
        DeckConfiguration configuration = configurationWith({});
        configuration.targetLanguage = language;
        DeckConfigDetailView& view = f.open("Deck", configuration);
        // isVisible() is true only when the widget's ancestors are shown too. Without this call
        // the rows that expect the section would fail.
        view.show();
        QCOMPARE(view.genderSection()->isVisible(), shown);
    }

    void noneHidesGenderAndKeepsTheStoredChoice()
    {
        EditorFixture f;
        DeckConfiguration configuration = configurationWith({});
        configuration.targetLanguage = QStringLiteral("de");
        configuration.preferredGender = std::nullopt;
        DeckConfigDetailView& view = f.open("German", configuration);
        view.show();
        auto* male = view.findChild<QAbstractButton*>("genderMale");
        auto* female = view.findChild<QAbstractButton*>("genderFemale");
        // No stored choice reads as Male and stays unstored until picked.
        QVERIFY(male->isChecked());
        QVERIFY(!female->isChecked());
        QCOMPARE(f.model().preferredGender(), std::nullopt);
        QTest::mouseClick(female, Qt::LeftButton);
        QCOMPARE(f.model().preferredGender(), std::optional<QString>("f"));
        QVERIFY(female->isChecked());
        QVERIFY(!male->isChecked());

        // Entry 0 is None. Clearing the language hides the section but must leave the stored "f"
        // alone, which the last check reads from the model.
        view.languageButton()->menu()->actions().at(0)->trigger();
        QVERIFY(!view.genderSection()->isVisible());
        QCOMPARE(f.model().preferredGender(), std::optional<QString>("f"));
    }

    void tenCardsCountTypedAndPickedTogether()
    {
        EditorFixture f;
        QList<SampleCard> cards;
        // Seven typed cards and two picked ones make nine, one below the limit, so exactly one
        // more card fits. Counting only the typed or only the picked cards would leave room for
        // more.
        for (int i = 0; i < 7; ++i)
            cards << typedCard(QStringLiteral("typed %1").arg(i));
        cards << pickedCard(11) << pickedCard(12);
        DeckConfigDetailView& view = f.open("Deck", configurationWith(cards, QList<qint64>{11, 12}));
        view.show();
        QVERIFY(view.addCardButton()->isEnabled());

        click(view, view.addCardButton());
        QCOMPARE(f.model().sampleCards().size(), 10);
        QCOMPARE(view.rows().size(), 10);
        QCOMPARE(view.rows().last()->findChild<QLabel*>("cardTitle")->text(), QStringLiteral("Card 10"));
        QVERIFY(!view.addCardButton()->isEnabled());
        // This goes round the disabled button: the model itself must refuse the eleventh card.
        f.model().addSampleCard();
        QCOMPARE(f.model().sampleCards().size(), 10);
        // The new card is empty, typed by hand, and called nothing back.
        const SampleCard added = f.model().sampleCards().last();
        QVERIFY(added.question.isEmpty() && added.answer.isEmpty() && !added.noteId);
        // Adding a typed card leaves the picked note ids as they were. It also triggers no change
        // callback, whereas deleting a card does.
        QCOMPARE(f.model().sampleNoteIds(), std::optional<QList<qint64>>(QList<qint64>{11, 12}));
        QVERIFY(f.calls.isEmpty());
    }

    void moreThanTenCardsAreShownWholeAndCanBeDeleted()
    {
        EditorFixture f;
        QList<SampleCard> cards;
        // One card above the limit. The first deletion leaves 10, so adding stays disabled; the
        // second leaves 9 and enables it. Row 0 is looked up again each time because the rows move
        // up, so "typed 0" and "typed 1" go and "typed 2" comes first.
        for (int i = 0; i < 11; ++i)
            cards << typedCard(QStringLiteral("typed %1").arg(i));
        DeckConfigDetailView& view = f.open("Deck", configurationWith(cards));
        view.show();
        QCOMPARE(view.rows().size(), 11);
        QVERIFY(!view.addCardButton()->isEnabled());
        click(view, view.rows().at(0)->deleteButton());
        QVERIFY(!view.addCardButton()->isEnabled());
        click(view, view.rows().at(0)->deleteButton());
        QVERIFY(view.addCardButton()->isEnabled());
        QCOMPARE(f.model().sampleCards().first().question, QStringLiteral("typed 2"));
    }

    void newCardIsScrolledToAndTheRequestCleared()
    {
        EditorFixture f;
        QList<SampleCard> cards;
        // Six cards make the list taller than the panel, so reaching the new seventh card requires
        // the scroll bar to leave 0.
        for (int i = 0; i < 6; ++i)
            cards << typedCard(QStringLiteral("typed %1").arg(i));
        DeckConfigDetailView& view = f.open("Deck", configurationWith(cards));
        view.show();
        QList<std::optional<QUuid>> requests;
        // Records the request as it stands at each signal, since the view clears it later and
        // reading the model afterwards could miss it.
        QObject::connect(&f.model(), &DeckConfigDetailViewModel::scrollToCardIdChanged, &f.model(),
                         [&f, &requests] { requests << f.model().scrollToCardId(); });
        f.model().addSampleCard();
        const QUuid id = f.model().sampleCards().last().id;
        // Checked before events are processed again: the request is made inside addSampleCard()
        // and carries the new card's id. Scrolling and clearing are waited for below because they
        // may come later.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0), std::optional<QUuid>(id));
        QTRY_VERIFY_WITH_TIMEOUT(view.scrollArea()->verticalScrollBar()->value() > 0, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.model().scrollToCardId(), std::nullopt, waitLimitMs);
    }

    void deletingAPickedCardRemovesItsNoteIdEverywhere()
    {
        EditorFixture f;
        const SampleCard typed = typedCard("typed");
        const SampleCard picked = pickedCard(11);
        // Note 11 is listed twice on purpose. Deleting its card must remove both entries, taking
        // {11, 12, 11} to {12}.
        DeckConfigDetailView& view =
            f.open("Deck", configurationWith({typed, picked, pickedCard(12)}, QList<qint64>{11, 12, 11}));
        view.show();
        // A QPointer turns null when its object is destroyed, which lets the test see the moment
        // the row goes. A plain pointer would dangle there.
        QPointer<SampleCardRow> row = view.rows().at(1);
        QCOMPARE(row->cardId(), picked.id);

        click(view, row->deleteButton());
        // A deletion is reported at once, in a single callback that carries the configuration as
        // it is after the deletion: two cards left and the note id gone.
        QCOMPARE(f.calls, QStringList{"change"});
        QCOMPARE(f.changes.at(0).sampleNoteIds, std::optional<QList<qint64>>(QList<qint64>{12}));
        QCOMPARE(f.changes.at(0).sampleCards.size(), 2);
        QCOMPARE(f.changes.at(0).sampleCards.at(0).id, typed.id);
        // The row goes once its own signal has returned.
        QVERIFY(row);
        QVERIFY(!row->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!row, waitLimitMs);
        QCOMPARE(view.rows().size(), 2);

        // A typed card's deletion leaves the note ids alone.
        click(view, view.rows().at(0)->deleteButton());
        QCOMPARE(f.changes.at(1).sampleNoteIds, std::optional<QList<qint64>>(QList<qint64>{12}));
        QCOMPARE(f.changes.at(1).sampleCards.size(), 1);
    }

    void absentNoteIdsStayAbsent()
    {
        EditorFixture f;
        DeckConfigDetailView& view = f.open("Deck", configurationWith({pickedCard(11)}));
        view.show();
        click(view, view.rows().at(0)->deleteButton());
        QCOMPARE(f.changes.size(), 1);
        // The deleted card came from a note, yet with no id list to begin with the result stays
        // nullopt and does not become an empty list.
        QCOMPARE(f.changes.at(0).sampleNoteIds, std::nullopt);
        QVERIFY(f.changes.at(0).sampleCards.isEmpty());
    }

    void rowsEditTheirOwnCardAfterADeletion()
    {
        EditorFixture f;
        const SampleCard first = typedCard("first");
        const SampleCard second = typedCard("second");
        DeckConfigDetailView& view = f.open("Deck", configurationWith({first, second}));
        view.show();
        SampleCardRow* secondRow = view.rows().at(1);
        click(view, view.rows().at(0)->deleteButton());
        // Compares pointers: the remaining row must be the same widget, not a rebuilt one. Its
        // title and field names are renumbered from 2 to 1, while it goes on editing the card it
        // was made for.
        QCOMPARE(view.rows(), QList<SampleCardRow*>{secondRow});
        QCOMPARE(secondRow->findChild<QLabel*>("cardTitle")->text(), QStringLiteral("Card 1"));
        QCOMPARE(secondRow->questionEditor()->editor()->fieldName(), QStringLiteral("CardQuestion1"));

        FocusAwareTextEditor* question = secondRow->questionEditor()->editor();
        question->setFocus();
        // The cursor is put at the end so that the typed "!" is appended and "second" becomes
        // "second!".
        question->moveCursor(QTextCursor::End);
        QTest::keyClicks(question, "!");
        QCOMPARE(cardTexts(f.model().sampleCards()), (QList<std::pair<QString, QString>>{{"second!", ""}}));
        // A card that has left writes nowhere.
        f.model().setCardQuestion(first.id, "gone");
        QCOMPARE(f.model().sampleCards().size(), 1);
        QCOMPARE(f.model().card(first.id), std::nullopt);
    }

    void rowNumbersAndFieldNames_data()
    {
        QTest::addColumn<int>("index");
        // The index is the number shown to the user and counts from 1.
        QTest::newRow("first") << 1;
        QTest::newRow("tenth") << 10;
    }
    void rowNumbersAndFieldNames()
    {
        QFETCH(int, index);
        EditorFixture f;
        // Opened only to get a model holding one card; the row under test is built separately
        // below.
        f.open("Deck", configurationWith({typedCard("q")}));
        int deletes = 0;
        // The row is a local declared after the fixture, so it is destroyed before the model it
        // refers to. Its number comes from the index argument, not from the card's place in the
        // model, which is why 10 works with a single card.
        SampleCardRow row(f.model().sampleCards().at(0).id, index, f.model(), [&deletes] { ++deletes; });
        QCOMPARE(row.findChild<QLabel*>("cardTitle")->text(), QStringLiteral("Card %1").arg(index));
        QCOMPARE(row.questionEditor()->editor()->fieldName(), QStringLiteral("CardQuestion%1").arg(index));
        QCOMPARE(row.answerEditor()->editor()->fieldName(), QStringLiteral("CardAnswer%1").arg(index));
        QTest::mouseClick(row.deleteButton(), Qt::LeftButton);
        QCOMPARE(deletes, 1);
        // The row itself changes nothing.
        QCOMPARE(f.model().sampleCards().size(), 1);
    }

    void saveWritesTheConfigurationFile_data()
    {
        QTest::addColumn<bool>("deckIdKnown");
        QTest::newRow("deck id unknown: kept by name") << false;
        QTest::newRow("deck id in the cache: kept by id") << true;
    }
    void saveWritesTheConfigurationFile()
    {
        QFETCH(bool, deckIdKnown);
        EditorFixture f;
        // Only this row gives the editor a way to find the deck's id, as configurationWith() sets
        // none. The second deck in the cache shows that the id is chosen by name.
        if (deckIdKnown)
            f.cacheDeckIds({{"Spanish", 1650000000001}, {"Other", 7}});
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({}));
        view.show();
        f.model().setPrompt("Spanish verbs");
        f.model().addSampleCard();
        // The row is there as soon as addSampleCard() returns, with no event processing in
        // between.
        FocusAwareTextEditor* question = view.rows().at(0)->questionEditor()->editor();
        question->setFocus();
        // The text is typed and Save clicked straight after, so keystrokes must reach the model as
        // they happen, not only when the field loses focus.
        QTest::keyClicks(question, "ser");
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);

        QCOMPARE(f.calls, QStringList{"save"});
        QCOMPARE(f.saved.at(0).sampleCards.at(0).question, QStringLiteral("ser"));
        // The fixture's save callback stores the configuration through the preferences. The file
        // is read right after the click, so it must be written by the time that call returns.
        const QJsonObject file = readJsonObject(f.files.file("deck_configurations.json"));
        const QJsonArray byId = file.value("configurationsById").toArray();
        const QJsonObject byName = file.value("legacyByName").toObject();
        QJsonObject stored;
        if (deckIdKnown) {
            // This is the configuration as the save callback received it, before it was stored, so
            // the editor had already filled in the id.
            QCOMPARE(f.saved.at(0).deckId, std::optional<qint64>(1650000000001));
            // The array is flat, with an id followed by its configuration: one stored deck makes
            // two elements, the id at 0 and the object at 1.
            QCOMPARE(byId.size(), 2);
            QCOMPARE(byId.at(0).toInteger(), 1650000000001);
            stored = byId.at(1).toObject();
            // A deck kept by id must not be kept by name as well.
            QVERIFY(!byName.contains("Spanish"));
        } else {
            QCOMPARE(f.saved.at(0).deckId, std::nullopt);
            QVERIFY(byId.isEmpty());
            stored = byName.value("Spanish").toObject();
        }
        QCOMPARE(stored.value("prompt").toString(), QStringLiteral("Spanish verbs"));
        QCOMPARE(stored.value("sampleCards").toArray().at(0).toObject().value("question").toString(),
                 QStringLiteral("ser"));
    }

    void cancelPathsWriteNothing_data()
    {
        QTest::addColumn<bool>("shortcut");
        QTest::addColumn<QStringList>("calls");
        // The close button reports a cancel only, while the shortcut reports a cancel and then a
        // close. The lists are compared whole, so the order and any extra call matter.
        QTest::newRow("close button") << false << QStringList{"cancel"};
        QTest::newRow("Ctrl+comma") << true << QStringList{"cancel", "close"};
    }
    void cancelPathsWriteNothing()
    {
        QFETCH(bool, shortcut);
        QFETCH(QStringList, calls);
        EditorFixture f;
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({}));
        view.show();
        view.activateWindow();
        // A widget gets keyboard focus only in an active window, and the shortcut is sent to the
        // focused prompt, so activation is waited for first.
        QVERIFY(QTest::qWaitForWindowActive(&view, waitLimitMs));
        f.model().setPrompt("unsaved");
        f.model().addSampleCard();
        if (shortcut) {
            FocusAwareTextEditor* prompt = view.promptEditor()->editor();
            prompt->setFocus();
            QTest::keyClick(prompt, Qt::Key_Comma, Qt::ControlModifier);
        } else {
            QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        }
        QCOMPARE(f.calls, calls);
        // The data folder starts fresh, so a missing file shows that neither the edits nor the
        // cancel wrote anything.
        QVERIFY(!QFile::exists(f.files.file("deck_configurations.json")));
    }

    void pickerRequestCarriesTheWorkingCopy()
    {
        EditorFixture f;
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({typedCard("typed")}));
        view.show();
        // Set after opening and not saved. Finding it in the request shows that the picker is
        // given the current edits and not the configuration the editor was opened with.
        f.model().setPrompt("verbs");
        click(view, view.pickCardsButton());
        QCOMPARE(f.calls, QStringList{"picker"});
        QCOMPARE(f.pickerRequests.at(0).prompt, QStringLiteral("verbs"));
        QCOMPARE(f.pickerRequests.at(0).sampleCards.size(), 1);
    }

    void aPickThatSwapsNotesRefreshesTheEditor()
    {
        EditorFixture f;
        const SampleCard typed = typedCard("typed");
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({typed, pickedCard(11)}, QList<qint64>{11}));
        view.show();
        // Same number of cards, other notes: the working copy must follow.
        view.applyPickedExamples({12}, {pickedCard(12, "twelve")});
        // Note 11 is no longer picked, so its card goes; the card for 12 comes in and the typed
        // card stays. That is two cards before and two after, which a check on the number alone
        // would take for no change.
        QCOMPARE(f.model().sampleNoteIds(), std::optional<QList<qint64>>(QList<qint64>{12}));
        QCOMPARE(cardTexts(f.model().sampleCards()),
                 (QList<std::pair<QString, QString>>{{"typed", ""}, {"twelve", ""}}));
        QCOMPARE(view.rows().at(1)->questionEditor()->editor()->text(), QStringLiteral("twelve"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        // The card keeps its link to the note through the save, not just its text.
        QCOMPARE(f.saved.at(0).sampleCards.at(1).noteId, std::optional<qint64>(12));
    }

    void pickedExamplesKeepCardsOfNotesThatWereNotLoaded()
    {
        DeckConfiguration configuration =
            configurationWith({pickedCard(11, "eleven"), typedCard("typed"), pickedCard(12, "twelve")},
                              QList<qint64>{11, 12});
        // 11 is still ticked but came without a card; 12 was unticked.
        const DeckConfiguration result =
            DeckConfigDetailViewModel::withPickedExamples(configuration, {11, 13}, {pickedCard(13, "thirteen")});
        // The result holds the typed cards, then the cards supplied with the pick, then the
        // earlier cards of notes still ticked but not supplied. Here that gives "typed",
        // "thirteen", "eleven"; "twelve" goes because 12 is not among the ids.
        QCOMPARE(result.sampleNoteIds, std::optional<QList<qint64>>(QList<qint64>{11, 13}));
        QCOMPARE(cardTexts(result.sampleCards),
                 (QList<std::pair<QString, QString>>{{"typed", ""}, {"thirteen", ""}, {"eleven", ""}}));
        // The card of note 11 is carried over with its own id, not made anew.
        QCOMPARE(result.sampleCards.at(2).id, configuration.sampleCards.at(0).id);
        // Only cards without a note id count as manual: one of the three in the starting
        // configuration.
        QCOMPARE(DeckConfigDetailViewModel::manualSampleCardCount(configuration), 1);
    }

    void tourFlagsFollowTheCurrentStep_data()
    {
        QTest::addColumn<bool>("inTour");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("promptFlag");
        QTest::addColumn<bool>("cardFlag");
        // The step is still addPrompt here, so only being outside the tour can keep the flag from
        // being set.
        QTest::newRow("outside the tour") << false << int(DeckConfigStep::addPrompt) << false << false;
        QTest::newRow("add prompt") << true << int(DeckConfigStep::addPrompt) << true << false;
        QTest::newRow("create sample card") << true << int(DeckConfigStep::createSampleCard) << false << true;
        QTest::newRow("save") << true << int(DeckConfigStep::saveConfig) << false << false;
    }
    void tourFlagsFollowTheCurrentStep()
    {
        QFETCH(bool, inTour);
        QFETCH(int, step);
        QFETCH(bool, promptFlag);
        QFETCH(bool, cardFlag);
        EditorFixture f;
        f.onboarding.setIsInGuidedDeckConfig(inTour);
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep(step));
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({}));
        view.show();
        FocusAwareTextEditor* prompt = view.promptEditor()->editor();
        prompt->setFocus();
        // One typed letter is enough to count as adding a prompt, provided the tour is on that
        // step.
        QTest::keyClicks(prompt, "v");
        QCOMPARE(f.onboarding.hasAddedPrompt(), promptFlag);
        // Clearing the prompt never takes the flag back.
        f.model().setPrompt(QString());
        QCOMPARE(f.onboarding.hasAddedPrompt(), promptFlag);
        // The same tour state now meets the other action: adding a card sets its flag only on the
        // createSampleCard step.
        click(view, view.addCardButton());
        QCOMPARE(f.onboarding.hasCreatedSampleCard(), cardFlag);
        // Editing raises flags but does not move the tour on or end it.
        QCOMPARE(f.onboarding.isInGuidedDeckConfig(), inTour);
        QCOMPARE(f.onboarding.currentDeckConfigStep(), std::optional<DeckConfigStep>(DeckConfigStep(step)));
    }

    void aPromptGivenAtOpeningSetsNoFlag()
    {
        EditorFixture f;
        f.onboarding.setIsInGuidedDeckConfig(true);
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::addPrompt);
        DeckConfiguration configuration = configurationWith({});
        // The prompt comes with the configuration and is not typed, so even on the addPrompt step
        // it must not count as the user's doing.
        configuration.prompt = "already there";
        f.open("Spanish", configuration).show();
        QVERIFY(!f.onboarding.hasAddedPrompt());
    }

    void publishesTheTourTargets()
    {
        EditorFixture f;
        // Declared after the fixture, so the window and the editor inside it are destroyed while
        // the onboarding state and preferences they use still exist.
        QWidget window;
        window.resize(900, 800);
        // Attached before the editor is built, so the first publication cannot be missed.
        QSignalSpy frames(&f.onboarding, &OnboardingState::componentFramesChanged);
        // Built as the settings window builds it: inside its content, offset.
        DeckConfigDetailViewModel::Callbacks none;
        auto* editor = new DeckConfigDetailView("Spanish", configurationWith({}), none, f.onboarding, f.preferences,
                                                &window, &window);
        editor->setGeometry(150, 100, 600, 500);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), waitLimitMs);
        const OnboardingState::ComponentFrames published = f.onboarding.componentFrames();
        // The names are compared as a list, so they must stand in the order keys() gives them,
        // here alphabetical.
        QCOMPARE(published.keys(),
                 (QStringList{"add-card-button", "auto-include-section-global", "auto-include-toggle", "language-section-global",
                              "prompt-field", "prompt-section-global", "sample-cards-section-global", "save-button",
                              "save-button-global"}));
        // Plain frames are measured from the editor's corner and the "-global" ones from the
        // window's, so they differ by the editor's position. A field at (20, 30) in the editor is
        // at (170, 130) in the window.
        QCOMPARE(published.value("prompt-section-global").topLeft(),
                 published.value("prompt-field").topLeft() + QPointF(150, 100));
        QCOMPARE(published.value("save-button-global").topLeft(),
                 published.value("save-button").topLeft() + QPointF(150, 100));
        // The editor is 500 high, so the save button lies within it without scrolling, which the
        // zero offset confirms.
        QVERIFY(published.value("save-button").bottom() <= 500);
        QCOMPARE(f.onboarding.scrollOffset(), 0.0);
    }

    // With a language chosen the editor is longer than its window: each
    // step's section is scrolled whole into view before the tour points at
    // it, and the published frame is where it shows.
    void eachTourStepShowsItsSectionWhole_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("frame");
        QTest::newRow("auto-include") << int(DeckConfigStep::explainAutoInclude) << "auto-include-section-global";
        QTest::newRow("sample cards") << int(DeckConfigStep::createSampleCard) << "sample-cards-section-global";
        QTest::newRow("back up to the prompt") << int(DeckConfigStep::addPrompt) << "prompt-section-global";
    }
    void eachTourStepShowsItsSectionWhole()
    {
        QFETCH(int, step);
        QFETCH(QString, frame);
        EditorFixture f;
        QWidget window;
        window.resize(900, 800);
        DeckConfiguration chinese = configurationWith({});
        chinese.targetLanguage = "zh";
        DeckConfigDetailViewModel::Callbacks none;
        auto* editor = new DeckConfigDetailView("Chinese", chinese, none, f.onboarding, f.preferences, &window, &window);
        editor->setGeometry(150, 150, 600, 500);
        window.show();
        f.onboarding.setIsInGuidedDeckConfig(true);
        // From the far end, so every row has to move.
        f.onboarding.setCurrentDeckConfigStep(step == int(DeckConfigStep::addPrompt) ? DeckConfigStep::createSampleCard
                                                                                   : DeckConfigStep::addPrompt);
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep(step));
        QScrollArea* scroll = editor->scrollArea();
        // If the content fitted, the sections would be in view without scrolling and the test
        // would prove nothing.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The viewport is mapped to window coordinates, because the "-global" frames are measured
        // there.
        const QRect viewport(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size());
        // Polled because scrolling and publishing may come after the step change. A frame not yet
        // published reads as a null rectangle, which contains() rejects, so the wait goes on.
        QTRY_VERIFY2_WITH_TIMEOUT(viewport.contains(f.onboarding.componentFrames().value(frame).toRect()),
                     qPrintable(QStringLiteral("%1 in %2,%3 %4x%5")
                                    .arg(frame)
                                    .arg(viewport.x())
                                    .arg(viewport.y())
                                    .arg(viewport.width())
                                    .arg(viewport.height())), waitLimitMs);
    }

    void switchFlipsAndSlides()
    {
        EditorFixture f;
        DeckConfigDetailView& view = f.open("Spanish", configurationWith({}));
        view.show();
        ConfigToggle* toggle = view.autoIncludeToggle();
        // The switch starts on although the test sets nothing, so a new configuration includes
        // recent cards by default.
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->knobPosition(), 1.0);
        // Clicked near its left end, then near its right end below. Both flip the state: where the
        // click lands does not choose the value.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!f.model().useRecentCards());
        QCOMPARE(toggle->knobPosition(), 0.0);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(55, 25));
        QVERIFY(f.model().useRecentCards());
        QCOMPARE(toggle->knobPosition(), 1.0);
        // Set from outside, it moves the same way.
        f.model().setUseRecentCards(false);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->knobPosition(), 0.0);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included below, after the
// definition it depends on.
CARDORA_TEST(DeckConfigEditorTest)
#include "DeckConfigEditorTest.moc"
