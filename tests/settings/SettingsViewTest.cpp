#include "TestRegistry.h"

#include "FakeSecretStore.h"
#include "StubBackend.h"
#include "TempEnvironment.h"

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
        test::TempEnvironment env;
        test::StubBackend backend;
        SupabaseService service(backend.url(), backend.anonKey(), std::make_shared<test::FakeSecretStore>(),
                                env.appData(), nullptr);
        SettingsView view(nullptr, &service);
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

    void savedMessageHidesAfterThreeSeconds()
    {
        test::TempEnvironment env;
        test::StubBackend backend;
        SupabaseService service(backend.url(), backend.anonKey(), std::make_shared<test::FakeSecretStore>(),
                                env.appData(), nullptr);
        auto* view = new SettingsView(nullptr, &service);
        view->showSavedMessage(QStringLiteral("Saved"));
        QVERIFY(view->showingSaved());
        QCOMPARE(view->savedMessage(), QStringLiteral("Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->showingSaved(), SettingsView::savedMessageMs + 1000);
        QCOMPARE(view->savedMessage(), QStringLiteral("Saved"));
        // A view closed before its toast times out is left alone.
        view->showSavedMessage(QStringLiteral("Again"));
        delete view;
        QTest::qWait(SettingsView::savedMessageMs + 200);
    }
};

CARDORA_TEST(SettingsViewTest)
#include "SettingsViewTest.moc"
