// An image-occlusion run belongs to the card it started for: when the user
// closes that card while Anki is still taking the uploads and opens a new
// one, the run's end neither writes into nor closes the new card.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/ImageOcclusionWorkflow.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

class OcclusionRunE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void aRunEndingAfterItsCardClosedLeavesTheNewCardAlone()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(sandbox, deck, true);
        // A large collection: the uploads wait until the test lets them go.
        sandbox.anki.holdAction(QStringLiteral("storeMediaFile"));

        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("lungs")), qPrintable(session.failure()));
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));
        QTemporaryDir folder;
        const QString file = writeTwoLabelDiagram(folder);
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));

        // The base image's upload is held: the user gives up on the card.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.server().heldCount(), 1, waitLimitMs);
        desktop::pressKeys(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);

        // ... selects other text, opens a new card and types into it.
        QVERIFY2(session.showEditorFor(QStringLiteral("kidneys")), qPrintable(session.failure()));
        const QString newCard = session.editorWindow();
        desktop::pressKeys(QStringLiteral("alt+b"));
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("Answer (Back)")), waitLimitMs);
        const std::optional<QRect> front = session.fieldUnder({QStringLiteral("Question (Front)")});
        const std::optional<QRect> back = session.fieldUnder({QStringLiteral("Answer (Back)")});
        QVERIFY(front && back);
        desktop::click(front->center());
        desktop::pressKeys(QStringLiteral("ctrl+a"));
        desktop::typeText(QStringLiteral("front typed"));
        desktop::click(back->center());
        desktop::pressKeys(QStringLiteral("ctrl+a"));
        desktop::typeText(QStringLiteral("back typed"));

        // Anki takes the uploads; the run finishes for its own card.
        sandbox.anki.holdAction(QStringLiteral("storeMediaFile"), false);
        QCOMPARE(sandbox.anki.server().releaseHeld(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Created 2 image occlusion notes"))
                                      || session.cardora().hasLine(QStringLiteral("❌ Image occlusion failed")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY(session.cardora().hasLine(QStringLiteral("✅ Created 2 image occlusion notes")));
        QCOMPARE(sandbox.anki.addedNotes().size(), 2);
        QCOMPARE(sandbox.anki.requests(QStringLiteral("storeMediaFile")).size(), 2 * 2 + 2);
        for (const StubAnkiConnect::Note& note : sandbox.anki.addedNotes()) {
            QCOMPARE(note.model, QString::fromLatin1(ImageOcclusionWorkflow::modelName));
            QCOMPARE(note.deck, deck);
        }
        // The new card is still up, with the keyboard and its typed text.
        const QString done = QStringLiteral("🛑 Image occlusion done for an earlier card");
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(done)
                                     || desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        QCOMPARE(desktop::visibleWindowsNamed(QStringLiteral("Cardora")), QStringList{newCard});
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 3, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().last();
        QCOMPARE(note.model, QStringLiteral("Basic"));
        QCOMPARE(note.deck, deck);
        QCOMPARE(note.fields.value(QStringLiteral("Front")), QStringLiteral("front typed"));
        QCOMPARE(note.fields.value(QStringLiteral("Back")), QStringLiteral("back typed"));
        // The run's progress and end went to no card.
        QVERIFY(session.cardora().hasLine(QStringLiteral("🛑 Image occlusion state for an earlier card dropped")));
        QVERIFY(session.cardora().hasLine(done));
    }
};

CARDORA_TEST(OcclusionRunE2eTest)
#include "OcclusionRunE2eTest.moc"
