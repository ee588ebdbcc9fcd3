#include "TestRegistry.h"

#include "SettingsFixture.h"

#include "account/SupabaseService.h"
#include "anki/QuizletImportView.h"
#include "controls/Animations.h"
#include "settings/SettingsCategory.h"
#include "settings/SettingsView.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

class SettingsViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Animations::setInstant(true); }
    void cleanup() { Animations::setInstant(false); }

    void categoriesByTitle()
    {
        QCOMPARE(settingsCategoryFromTitle(QStringLiteral("Import from Quizlet")), SettingsCategory::quizletImport);
        QCOMPARE(settingsCategoryFromTitle(QStringLiteral("Account")), SettingsCategory::account);
        QVERIFY(!settingsCategoryFromTitle(QStringLiteral("account")));
        QVERIFY(!settingsCategoryFromTitle(QString()));
    }

    void quizletPageStartsAfreshEachTime()
    {
        test::SettingsFixture f;
        SettingsView& view = f.view;
        view.showCategory(SettingsCategory::quizletImport);
        auto* page = qobject_cast<QuizletImportView*>(view.currentPage());
        QVERIFY(page);
        QCOMPARE(page->parentWidget()->layout()->contentsMargins(), QMargins());
        page->setImportText(QStringLiteral("dog\tperro"));
        page->setDeckName(QStringLiteral("Animals"));
        page->selectCardType(QStringLiteral("Basic (and reversed)"));
        QPointer<QuizletImportView> old(page);

        view.showCategory(SettingsCategory::account);
        QVERIFY(!old);
        view.showCategory(SettingsCategory::quizletImport);
        page = qobject_cast<QuizletImportView*>(view.currentPage());
        QVERIFY(page);
        QCOMPARE(page->importText(), QString());
        QCOMPARE(page->deckName(), QString());
        QVERIFY(!page->reverseCards());
        QCOMPARE(page->importStatus().kind, QuizletImportView::ImportStatus::Kind::idle);

        // Choosing the page that is already shown keeps it.
        view.showCategory(SettingsCategory::quizletImport);
        QCOMPARE(view.currentPage(), page);
    }

    void savedMessageHidesAgain()
    {
        test::SettingsFixture f;
        auto* view = new SettingsView(nullptr, &f.service);
        view->setSavedMessageDelay(100);
        view->showSavedMessage(QStringLiteral("Saved"));
        QVERIFY(view->showingSaved());
        QCOMPARE(view->savedMessage(), QStringLiteral("Saved"));
        QTRY_VERIFY(!view->showingSaved());
        QCOMPARE(view->savedMessage(), QStringLiteral("Saved"));
        // A view closed before its toast times out is left alone.
        view->showSavedMessage(QStringLiteral("Again"));
        delete view;
        QTest::qWait(300);
    }
};

CARDORA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
