// The deck configuration editor and the example-card picker in sample
// states, each panel on the dimmed settings window as the app shows it.
#include "anki/AnkiConnectService.h"
#include "controls/Theme.h"
#include "deck_config/DeckConfigDetailView.h"
#include "deck_config/PickExampleCardsModal.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "platform/QtPasteboard.h"
#include "platform/QtUrlOpener.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsEmbeddedViews.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace cardora;

namespace {

// The settings window behind a panel: its background under a 40 % black layer.
class DimmedHost : public QWidget {
public:
    // The panel becomes a child of this host, so a host on the stack deletes it when a shot ends.
    // Callers make the panel with new and must not delete it themselves.
    DimmedHost(QWidget* panel, QSize panelSize) : m_panel(panel)
    {
        // Eighty more in both directions leaves a border of 40 on each side: a panel of 600 by 500
        // would sit at (40, 40) in a host of 680 by 580.
        resize(panelSize + QSize(80, 80));
        // Parent first, geometry second: setParent moves a widget to (0, 0) in its new parent and
        // hides it. Because this happens before the host is shown, the host's show() brings the
        // panel up too.
        panel->setParent(this);
        panel->setGeometry(QRect(QPoint(40, 40), panelSize));
    }

protected:
    // Qt paints a parent before its children, so the dark layer ends up behind the panel and does
    // not dim the panel itself.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::windowBackground());
        // The black is blended over the fill below it, not put in its place: a background channel
        // of 240 comes out as 240 * 0.6 = 144.
        painter.fillRect(rect(), Theme::withOpacity(Theme::black(), 0.4));
    }

private:
    QWidget* m_panel;
};

void settle()
{
    // Handling one event can post others, such as a layout request that leads to a repaint, so one
    // pass may not be enough. This is a number of passes and not a time: it does not wait for
    // timers or replies still to come.
    for (int i = 0; i < 8; ++i)
        QApplication::processEvents();
}

// Keeps the event loop turning while it waits. The sample server below lives in this same thread,
// so a wait that blocked would also hold back the replies it waits for.
bool waitFor(const std::function<bool()>& ready, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the first pass, so one that already holds costs no time. It
    // is called over and over and must be cheap and free of side effects that add up.
    while (!ready() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more instead of returning a remembered result: a condition that became true
    // during the last pass still counts, even if the time had run out by then.
    return ready();
}

// Renders the widget with its children straight to a picture, so nothing lying over it on the
// screen gets in. The folder has to exist already, since saving does not create it; a failed write
// is reported and returned as false for the caller to count.
bool save(QWidget* widget, const QString& folder, const QString& name)
{
    // Changes made just before the call, such as a new scroll position, may still have layout and
    // paint events waiting. They are handled here so the picture shows their result.
    settle();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file)) {
        QTextStream(stderr) << "could not write " << file << '\n';
        return false;
    }
    QTextStream(stdout) << file << '\n';
    return true;
}

// The fields are a list of pairs and not a map because their position matters: noteJson sends it
// along as the field's order.
struct SampleNote {
    qint64 id;
    QString model;
    QList<std::pair<QString, QString>> fields;
};

// The notes differ on purpose in what the picker has to draw: a cloze, HTML markup, an empty field
// and a very long answer. The ids are used again in the shots below as selections and sample
// cards, so a changed id must be changed there too.
const QList<SampleNote> kNotes{
    {1001, QStringLiteral("Basic"), {{QStringLiteral("Front"), QStringLiteral("¿Dónde está la biblioteca?")},
                                     {QStringLiteral("Back"), QStringLiteral("Where is the library?")}}},
    {1002, QStringLiteral("Basic (and reversed card)"),
     {{QStringLiteral("Front"), QStringLiteral("el perro")}, {QStringLiteral("Back"), QStringLiteral("the dog")}}},
    {1003, QStringLiteral("Cloze"),
     {{QStringLiteral("Text"), QStringLiteral("{{c1::Madrid}} es la capital de {{c2::España}}.")},
      {QStringLiteral("Back Extra"), QString()}}},
    {1004, QStringLiteral("Basic"),
     {{QStringLiteral("Front"), QStringLiteral("<b>ser</b> vs <i>estar</i>")},
      {QStringLiteral("Back"),
       QStringLiteral("Ser is used for permanent or essential characteristics: identity, origin, profession, time "
                      "and material. Estar is used for temporary states and locations: feelings, conditions, "
                      "where something is, and the progressive tenses. Many adjectives change their meaning with "
                      "the verb: ser listo (to be clever) and estar listo (to be ready), ser aburrido (to be boring) and "
                      "estar aburrido (to be bored), ser rico (to be rich) and estar rico (to taste good).")}}},
    {1005, QStringLiteral("Basic"),
     {{QStringLiteral("Front"), QStringLiteral("tener hambre")}, {QStringLiteral("Back"), QStringLiteral("to be hungry")}}},
    {1006, QStringLiteral("Basic"),
     {{QStringLiteral("Front"), QStringLiteral("la madrugada")},
      {QStringLiteral("Back"), QStringLiteral("the early hours of the morning")}}},
};

QJsonObject noteJson(const SampleNote& note)
{
    QJsonObject fields;
    // A QJsonObject keeps its keys sorted, which loses the order of the list, so each field
    // carries its index. In note 1003 "Back Extra" sorts before "Text", yet Text is sent with
    // order 0 and Back Extra with order 1.
    for (qsizetype i = 0; i < note.fields.size(); ++i)
        fields.insert(note.fields.at(i).first,
                      QJsonObject{{QStringLiteral("value"), note.fields.at(i).second}, {QStringLiteral("order"), int(i)}});
    return QJsonObject{{QStringLiteral("noteId"), note.id},
                       {QStringLiteral("modelName"), note.model},
                       {QStringLiteral("tags"), QJsonArray{}},
                       {QStringLiteral("fields"), fields}};
}

// An Anki that knows one deck of sample notes.
class PreviewAnki {
public:
    PreviewAnki()
    {
        // AnkiConnect takes all its requests at one address and tells them apart by the "action"
        // in the body, so one route is enough. The handler captures nothing and reads just the
        // constant notes.
        m_server.route(QStringLiteral("/"), QHttpServerRequest::Method::Post, [](const QHttpServerRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QString action = body.value(QStringLiteral("action")).toString();
            // Stays null for an action not handled below; the reply then has a null result and a
            // null error, which reads as a success without data.
            QJsonValue result;
            if (action == QLatin1String("findNotes")) {
                // The search in the request is not looked at: whatever deck is asked for, the ids
                // of all the sample notes come back.
                QJsonArray ids;
                for (const SampleNote& note : kNotes)
                    ids.append(note.id);
                result = ids;
            } else if (action == QLatin1String("notesInfo")) {
                QJsonArray notes;
                // Notes are returned in the order of the ids asked for. An id that matches no
                // sample note adds nothing, and an id given twice gives its note twice.
                for (const QJsonValue& id : body.value(QStringLiteral("params")).toObject().value(QStringLiteral("notes")).toArray()) {
                    for (const SampleNote& note : kNotes) {
                        if (note.id == id.toInteger())
                            notes.append(noteJson(note));
                    }
                }
                result = notes;
            }
            return QHttpServerResponse(QJsonObject{{QStringLiteral("result"), result}, {QStringLiteral("error"), QJsonValue()}});
        });
        // Port 0 lets the system choose a free one, so the tool does not clash with a real Anki on
        // the same machine. url() is of use only after this has run.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// A card without a note id stands for one written by hand. Where an id is given, the
// configurations below list the same id in sampleNoteIds, and the two should be kept in step.
SampleCard card(const QString& question, const QString& answer, std::optional<qint64> noteId = std::nullopt)
{
    SampleCard sample;
    sample.question = question;
    sample.answer = answer;
    sample.noteId = noteId;
    return sample;
}

int editorScreens(const QString& folder, PreferencesManager& preferences, OnboardingState& onboarding)
{
    int failures = 0;
    // Makes a fresh editor and host for each shot, so scrolling or changes from one do not show in
    // the next. The callbacks are left empty, as nothing outside the editor has to react.
    const auto shoot = [&](const QString& name, const QString& deck, const DeckConfiguration& configuration,
                           const std::function<void(DeckConfigDetailView&)>& setup = {}) {
        auto* editor = new DeckConfigDetailView(deck, configuration, {}, onboarding, preferences);
        DimmedHost host(editor, DeckConfigDetailView::panelSize);
        host.show();
        // The editor needs its layout before setup runs: a scroll bar has its real maximum only
        // once the content has been laid out, and scrolling to the end relies on that.
        settle();
        if (setup)
            setup(*editor);
        failures += save(&host, folder, name) ? 0 : 1;
    };

    shoot(QStringLiteral("deck-editor-empty"), QStringLiteral("History"), DeckConfiguration(QStringLiteral("History")));
    // Scrolled to the end: the hint under Sample Cards is the last line.
    shoot(QStringLiteral("deck-editor-empty-scrolled"), QStringLiteral("History"),
          DeckConfiguration(QStringLiteral("History")), [](DeckConfigDetailView& editor) {
              QScrollBar* bar = editor.scrollArea()->verticalScrollBar();
              bar->setValue(bar->maximum());
          });

    DeckConfiguration filled(QStringLiteral("Programming::JavaScript"));
    filled.prompt = QStringLiteral("This is for JavaScript syntax and principles. Keep answers short and show code.");
    filled.useRecentCards = false;
    filled.sampleCards = {card(QStringLiteral("What does `const` prevent?"), QStringLiteral("Reassigning the binding.")),
                          card(QStringLiteral("What is a closure?"),
                               QStringLiteral("A function together with the variables of the scope it was made in."),
                               2001)};
    // 2001 is not among kNotes. It does not have to be, since the editor is handed no Anki service
    // here.
    filled.sampleNoteIds = QList<qint64>{2001};
    shoot(QStringLiteral("deck-editor-filled"), filled.deckName, filled, [](DeckConfigDetailView& editor) {
        // Down to the sample cards.
        QScrollBar* bar = editor.scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    });

    DeckConfiguration language(QStringLiteral("Languages::Spanish"));
    language.prompt = QStringLiteral("Spanish vocabulary for travel, with example sentences.");
    language.targetLanguage = QStringLiteral("es");
    language.preferredGender = QStringLiteral("f");
    language.sampleCards = {card(QStringLiteral("el perro"), QStringLiteral("the dog"), 1002)};
    language.sampleNoteIds = QList<qint64>{1002};
    shoot(QStringLiteral("deck-editor-language"), language.deckName, language);
    return failures;
}

int pickerScreens(const QString& folder)
{
    int failures = 0;
    // Declared before the service that talks to it, so it is destroyed after that service and its
    // address stays good for as long as the service lives.
    PreviewAnki preview;
    AnkiConnectService anki(preview.url());
    // Accepts connections and never answers: the picker stays loading.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    // serverPort() is 0 until the server listens, so the address can be put together only after
    // the call above.
    AnkiConnectService silentAnki(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    // Nothing listens here: the load fails.
    AnkiConnectService absentAnki(QUrl(QStringLiteral("http://127.0.0.1:9")));

    // Takes the shot even if the wanted state was not reached, which leaves a picture to look
    // into. A shot that times out and also cannot be written therefore counts as two failures.
    const auto shoot = [&](const QString& name, AnkiConnectService& service, const QList<qint64>& selected, int manual,
                           const std::function<bool(PickExampleCardsViewModel&)>& ready) {
        auto* picker = new PickExampleCardsModal(QStringLiteral("Languages::Spanish"), selected, manual, {}, {}, service);
        DimmedHost host(picker, PickExampleCardsModal::panelSize);
        host.show();
        if (!waitFor([&] { return ready(picker->viewModel()); })) {
            QTextStream(stderr) << name << ": the picker did not reach its state\n";
            ++failures;
        }
        failures += save(&host, folder, name) ? 0 : 1;
    };
    // Both conditions are needed: a picker that has not begun to load could report that it is not
    // loading while its list is still empty.
    const auto loaded = [](PickExampleCardsViewModel& model) {
        return !model.isLoading() && !model.allNotes().isEmpty();
    };
    shoot(QStringLiteral("card-picker-loading"), silentAnki, {}, 0,
          [](PickExampleCardsViewModel& model) { return model.isLoading(); });
    shoot(QStringLiteral("card-picker-selection"), anki, {1001, 1003}, 2, loaded);
    // Three chosen notes and eight manual cards make eleven, against two and two in the shot
    // before.
    shoot(QStringLiteral("card-picker-limit-exceeded"), anki, {1001, 1002, 1004}, 8, loaded);
    shoot(QStringLiteral("card-picker-error"), absentAnki, {}, 0,
          [](PickExampleCardsViewModel& model) { return model.errorMessage().has_value(); });
    return failures;
}

// The panels as the settings window hosts them, built by the factories the
// app hands the window.
int hostedScreens(const QString& folder, SupabaseService& account, PreferencesManager& preferences,
                  OnboardingState& onboarding)
{
    int failures = 0;
    PreviewAnki preview;
    AnkiConnectService anki(preview.url());
    SettingsEmbeddedViews views;
    // These factories hold references to locals and parameters of this function, so the views must
    // not be used after it returns. The callbacks are passed by position and have to follow the
    // order of the editor's callback structure.
    views.makeDeckEditor = [&onboarding, &preferences](const DeckEditorRequest& r) -> QWidget* {
        return new DeckConfigDetailView(r.deckName, r.configuration,
                                        {r.onSave, r.onCancel, r.onClose, r.onShowCardPicker, r.onConfigurationChange},
                                        onboarding, preferences, r.coordinateSpace);
    };
    views.makeCardPicker = [&anki](const CardPickerRequest& r) -> QWidget* {
        return new PickExampleCardsModal(r.deckName, r.initiallySelectedIds, r.existingManualCardCount, {},
                                         {r.onSelectionChange, r.onSave, r.onClose}, anki);
    };
    const QString deck = QStringLiteral("Languages::Spanish");
    QtPasteboard pasteboard;
    QtUrlOpener urlOpener;
    SettingsViewModel model(account, anki, preferences, onboarding, pasteboard, urlOpener);
    model.setSelectedCategory(SettingsCategory::deckConfiguration);
    SettingsView view(model, views, {});
    view.resize(900, 800);
    view.show();
    // The deck names are handed to the model directly instead of being fetched, so the deck can be
    // selected on the next line without a wait.
    model.applyLoadedDecks({deck, QStringLiteral("History")});
    model.selectDeckForConfiguration(deck);
    failures += save(&view, folder, QStringLiteral("settings-deck-editor-hosted")) ? 0 : 1;

    model.openCardPicker(model.configurationForEditor(deck), deck);
    auto* picker = view.findChild<PickExampleCardsModal*>();
    // The null test has to come first, because the condition of the wait uses the picker. If
    // either fails, the shot below is still taken, without a selection.
    if (!picker || !waitFor([picker] { return !picker->viewModel().allNotes().isEmpty(); })) {
        QTextStream(stderr) << "the hosted picker did not load\n";
        ++failures;
    } else {
        picker->viewModel().toggleSelection(1002);
    }
    failures += save(&view, folder, QStringLiteral("settings-card-picker-hosted")) ? 0 : 1;

    // The guided configuration over the real editor: each step's spotlight
    // and card where the editor reports its sections.
    const QList<std::pair<QString, DeckConfigStep>> steps{
        {QStringLiteral("settings-tour-hosted-add-prompt"), DeckConfigStep::addPrompt},
        {QStringLiteral("settings-tour-hosted-select-language"), DeckConfigStep::selectLanguage},
        {QStringLiteral("settings-tour-hosted-auto-include"), DeckConfigStep::explainAutoInclude},
        {QStringLiteral("settings-tour-hosted-sample-cards"), DeckConfigStep::createSampleCard},
        {QStringLiteral("settings-tour-hosted-save-config"), DeckConfigStep::saveConfig},
    };
    // Again for a deck with a language chosen: Chinese adds the audio
    // gender, so the later sections start lower and must be scrolled to.
    DeckConfiguration chinese(QStringLiteral("Languages::Chinese"));
    // Saved before the loop, since each pass builds a new model and the language has to reach it
    // through the shared preferences.
    chinese.targetLanguage = QStringLiteral("zh");
    preferences.saveDeckConfiguration(chinese);
    for (const QString& tourDeck : {deck, chinese.deckName}) {
        const QString suffix = tourDeck == deck ? QString() : QStringLiteral("-with-language");
        for (const auto& [name, step] : steps) {
            // Each step gets a model and a window of its own, so scroll position and editor state
            // do not pass from one step to the next. Two decks with five steps give ten shots.
            SettingsViewModel tourModel(account, anki, preferences, onboarding, pasteboard, urlOpener);
            tourModel.setSelectedCategory(SettingsCategory::deckConfiguration);
            SettingsView tourView(tourModel, views, {});
            tourView.resize(900, 800);
            tourView.show();
            tourModel.applyLoadedDecks({deck, chinese.deckName, QStringLiteral("History")});
            // The guide is started before the deck is chosen, and the wanted step is set last, so
            // that this step is the one in force when the frames come in.
            onboarding.startGuidedDeckConfig();
            tourModel.selectDeckForConfiguration(tourDeck);
            onboarding.setCurrentDeckConfigStep(step);
            // The condition is never true, which turns waitFor into a pause of 400 ms; its false
            // result is expected and not counted as a failure.
            waitFor([] { return false; }, 400); // the frames come in and the card reveals
            failures += save(&tourView, folder, name + suffix) ? 0 : 1;
            // The onboarding state is shared by all passes and belongs to the caller, so it is put
            // back before the next pass starts the guide again.
            onboarding.reset();
        }
    }
    return failures;
}

} // namespace

// Called by the screenshot tool's main; returns the number of failures.
int deckConfigScreens(const QString& folder, SupabaseService& account)
{
    // Declared first and so destroyed last: the folder is removed only after the objects that keep
    // their files in it are gone. The sample decks are stored here and not among the user's own
    // settings.
    QTemporaryDir data;
    UserDefaults defaults(data.filePath(QStringLiteral("defaults.ini")));
    PreferencesManager preferences(data.filePath(QStringLiteral("CardoraSystem")), defaults);
    OnboardingState onboarding;
    // C++ does not fix which operand of + is evaluated first, so no group of screens may count on
    // what another leaves behind in the shared preferences or onboarding state.
    return editorScreens(folder, preferences, onboarding) + pickerScreens(folder)
        + hostedScreens(folder, account, preferences, onboarding);
}
