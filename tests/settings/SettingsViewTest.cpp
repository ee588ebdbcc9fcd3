/*
 * Checks title lookup, page replacement and the timed "saved" message of the settings screen. The
 * page test changes the category on the fixture's model and reads the result from the view built
 * on it, so it covers the link between the two. The message test needs a running event loop, which
 * the QTRY waits provide.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "account/SupabaseService.h"
#include "anki/QuizletImportView.h"
#include "controls/Animations.h"
#include "settings/SettingsCategory.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

class SettingsViewTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void categoriesByTitle()
    {
        // Titles match exactly, including case; an unknown or empty one yields no category instead
        // of a default.
        QCOMPARE(settingsCategoryFromTitle(QStringLiteral("Import from Quizlet")), SettingsCategory::quizletImport);
        QCOMPARE(settingsCategoryFromTitle(QStringLiteral("Account")), SettingsCategory::account);
        QVERIFY(!settingsCategoryFromTitle(QStringLiteral("account")));
        QVERIFY(!settingsCategoryFromTitle(QString()));
    }

    void quizletPageStartsAfreshEachTime()
    {
        test::SettingsFixture f;
        SettingsView& view = f.view;
        SettingsViewModel& model = f.model;
        model.setSelectedCategory(SettingsCategory::quizletImport);
        auto* page = qobject_cast<QuizletImportView*>(view.currentPage());
        QVERIFY(page);
        QCOMPARE(page->parentWidget()->layout()->contentsMargins(), QMargins());
        page->setImportText(QStringLiteral("dog\tperro"));
        page->setDeckName(QStringLiteral("Animals"));
        page->selectCardType(QStringLiteral("Basic (and reversed)"));
        // QPointer turns null when its object is destroyed, so it can prove the page's deletion
        // where the raw pointer would dangle.
        QPointer<QuizletImportView> old(page);

        model.setSelectedCategory(SettingsCategory::account);
        // No events are processed in between, so the old page must be destroyed within the
        // category change itself; a deferred delete would fail here.
        QVERIFY(!old);
        model.setSelectedCategory(SettingsCategory::quizletImport);
        page = qobject_cast<QuizletImportView*>(view.currentPage());
        QVERIFY(page);
        QCOMPARE(page->importText(), QString());
        QCOMPARE(page->deckName(), QString());
        QVERIFY(!page->reverseCards());
        QCOMPARE(page->importStatus().kind, QuizletImportView::ImportStatus::Kind::idle);

        // Choosing the page that is already shown keeps it.
        model.setSelectedCategory(SettingsCategory::quizletImport);
        QCOMPARE(view.currentPage(), page);
    }

    void savedMessageHidesAgain()
    {
        test::SettingsFixture f;
        // Allocated on the heap so that it can be deleted while its hide is still pending.
        auto* model = new SettingsViewModel(f.service, f.anki, f.preferences, f.onboarding, f.pasteboard, f.urlOpener);
        model->setSavedMessageDelay(100);
        model->showSavedMessage(QStringLiteral("Saved"));
        QVERIFY(model->showingSaved());
        QCOMPARE(model->savedMessage(), QStringLiteral("Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->showingSaved(), test::waitLimitMs);
        // Hiding only clears the flag; the text stays.
        QCOMPARE(model->savedMessage(), QStringLiteral("Saved"));
        // A model gone before its toast times out is left alone: the toast of
        // a later model with the same delay hides after the gone one's would.
        model->showSavedMessage(QStringLiteral("Again"));
        delete model;
        // Both delays are 100 ms and this one starts later, so waiting for it also runs the event
        // loop past the deleted model's deadline.
        f.model.setSavedMessageDelay(100);
        f.model.showSavedMessage(QStringLiteral("Barrier"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.showingSaved(), test::waitLimitMs);
    }
};

CARDORA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
