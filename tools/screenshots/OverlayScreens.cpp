// The card editor overlay in every state a user can see.
#include "base/Errors.h"
#include "base/LinuxTexts.h"
#include "controls/HierarchicalDeckPicker.h"
#include "model/DeckConfiguration.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/CardTypePicker.h"
#include "overlay/OverlayContentView.h"
#include "IdleOverlayServices.h"
#include "FullDisk.h"
#include "UnreadableFile.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "base/PictureWire.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QLabel>

#include <tuple>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include <functional>

using namespace cardora;

namespace {

// The shell as a preview: a fixed Anki status, saves that succeed or fail.
class PreviewCoordinator : public test::IdleOverlayCoordinator {
public:
    QString status = QStringLiteral("Connected");
    // When set, saving throws this text and the notice below is not looked at.
    std::optional<QString> saveError;
    std::optional<QString> saveNotice;

    PreviewCoordinator() { imageOcclusion = true; }
    void setStatus(const QString& value)
    {
        // The value is stored before the signal, because a listener reads it back through
        // ankiStatus().
        status = value;
        emit ankiStatusChanged();
    }
    QString ankiStatus() const override { return status; }
    std::optional<QString> pendingLangCardLanguageCode() const override { return QStringLiteral("de"); }
    QCoro::Task<SavedCard> saveCardToAnki(SaveRequest) override
    {
        // The exception is thrown inside the coroutine, so it reaches the caller when the task is
        // awaited, as a real failed save would.
        if (saveError) {
            const QString description = *saveError;
            throw UserFacingError(description);
        }
        // A successful save reports card 1, with the notice if a shot has set one.
        const SavedCard saved{1, saveNotice};
        co_return saved;
    }
};

// Language work with fixed answers. The tasks finish without waiting for a network or a disk, so a
// short settle is enough for their results to reach the editor.
class PreviewWorkflows : public test::IdleOverlayWorkflows {
public:
    using IdleOverlayWorkflows::IdleOverlayWorkflows;
    QCoro::Task<QString> requestBaseForm(QString, QString) override { co_return QStringLiteral("gehen"); }
    QCoro::Task<std::optional<QString>> generateAudio(QString, QString, QString) override
    {
        // Just a path as text: no sound file is created here.
        co_return std::optional<QString>(QStringLiteral("/tmp/preview.mp3"));
    }
    QCoro::Task<QString> cacheAudio(QString, QString, QString, std::optional<QString>) override
    {
        co_return QStringLiteral("de_Ichbingestern_m_audio.mp3");
    }
    QCoro::Task<QString> cacheImage(QByteArray, QString, QString) override { co_return QStringLiteral("x.jpg"); }
};

// The double colon separates deck levels. "Languages" and "Languages::German" are not entries
// themselves and exist only as the front part of others, so the deck picker is also tried on
// parents that are not in the list.
const QStringList kDecks{QStringLiteral("Default"), QStringLiteral("Languages::German::Grammar"),
                         QStringLiteral("Languages::German::Words"), QStringLiteral("Languages::Chinese"),
                         QStringLiteral("Science::Biology")};

// Handles events for about 60 ms of real time instead of a fixed number of passes, so short timers
// and queued coroutine steps get a chance to run. Work that takes longer needs a wait of its own,
// as in settleWithPreview.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A picture's preview comes from the picture helper, a moment later.
void settleWithPreview(QWidget* window)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 10 seconds and carries on. The picture is then taken without the preview and
    // is not counted as a failure.
    while (clock.elapsed() < 10000) {
        // The labels are looked up again on each pass, so one that appears during the wait is
        // found too. A label counts only when it is visible and holds a picture, as it may be
        // there before the helper has answered.
        const QList<QLabel*> previews = window->findChildren<QLabel*>(QStringLiteral("dropPreview"));
        if (std::any_of(previews.cbegin(), previews.cend(),
                        [](const QLabel* preview) { return preview->isVisible() && !preview->pixmap().isNull(); }))
            break;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle();
}

// Draws a small house and returns it as PNG bytes, so the shots need no picture file. Later shapes
// cover earlier ones, so the order of drawing matters: sky, wall, roof, grass.
QByteArray samplePicture()
{
    // A new QImage has undefined contents. The sky below fills the whole rectangle first, so
    // nothing undefined is left.
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(0x87, 0xce, 0xeb));
    sky.setColorAt(1, QColor(0xe0, 0xf4, 0xff));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x8b, 0x5a, 0x2b));
    painter.setPen(Qt::NoPen);
    // Without a pen the wall is exactly 100 by 90 pixels and ends at y = 180, where the strip of
    // grass begins.
    painter.drawRect(110, 90, 100, 90);
    painter.setBrush(QColor(0xb2, 0x22, 0x22));
    painter.drawPolygon(QPolygon({QPoint(95, 95), QPoint(160, 40), QPoint(225, 95)}));
    painter.setBrush(QColor(0x3c, 0xb3, 0x71));
    painter.drawRect(0, 180, 320, 20);
    // Painting is ended before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so it is named here.
    image.save(&buffer, "PNG");
    return bytes;
}

// One overlay window with everything it runs on, kept in a temporary folder. The order of the
// fields matters: they are destroyed from last to first, so the window goes before the services it
// refers to, and the folder goes after them all.
struct Stage {
    QTemporaryDir data;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PreferencesManager> preferences;
    PreviewCoordinator coordinator;
    std::unique_ptr<PreviewWorkflows> workflows;
    OnboardingState onboarding;
    std::unique_ptr<OverlayWindow> window;

    // Prepares the settings first and builds the window last, so the window starts from saved
    // files as it would in the app. The card type and height come from the shot, and a missing
    // activation is passed on as null.
    Stage(const QString& cardType, int height, std::shared_ptr<WindowActivation> activation = nullptr)
    {
        defaults = std::make_unique<UserDefaults>(data.filePath(QStringLiteral("defaults.ini")));
        preferences = std::make_unique<PreferencesManager>(data.filePath(QStringLiteral("app")), *defaults);
        workflows = std::make_unique<PreviewWorkflows>(data.filePath(QStringLiteral("media")));
        // Three of the five decks get a language. "Default" and "Science::Biology" are left
        // without a configuration.
        for (const auto& [deck, language] : {std::pair{QStringLiteral("Languages::German::Grammar"), QStringLiteral("de")},
                                             std::pair{QStringLiteral("Languages::German::Words"), QStringLiteral("de")},
                                             std::pair{QStringLiteral("Languages::Chinese"), QStringLiteral("zh")}}) {
            DeckConfiguration configuration(deck);
            configuration.targetLanguage = language;
            preferences->saveDeckConfiguration(configuration);
        }
        // preferences() is taken as a copy here, so the changes count only once they are saved
        // below.
        auto prefs = preferences->preferences();
        prefs.cardType = cardType;
        // The deck follows the card type: Vocabulary opens on Chinese, Grammar on German grammar,
        // and the rest, such as Cloze, on Default, which has no language set.
        prefs.lastUsedDeck = cardType == QStringLiteral("Vocabulary") ? QStringLiteral("Languages::Chinese")
                             : cardType == QStringLiteral("Grammar")  ? QStringLiteral("Languages::German::Grammar")
                                                                      : QStringLiteral("Default");
        preferences->save(prefs, preferences->preferencesFileURL());
        // The window's place and size go through the saved window state too: 500 wide at (40, 40),
        // with the height the shot asked for.
        PreferencesManager::WindowState frame;
        frame.mainWindowX = 40;
        frame.mainWindowY = 40;
        frame.mainWindowWidth = 500;
        frame.mainWindowHeight = height;
        preferences->save(frame, preferences->windowStateFileURL());
        // The services are handed over by reference and stay owned by the stage, so they must
        // outlive the window.
        window = std::make_unique<OverlayWindow>(
            OverlayWindow::Services{*preferences, coordinator, *workflows, &onboarding, std::move(activation)});
    }

    // Opens the overlay with the given front text and the sample decks, then lets it settle, so
    // that a setup works on a window already on screen.
    void show(const QString& text)
    {
        window->showOverlay(text, kDecks);
        settle();
    }
};

// Takes the overlay pictures and counts those that could not be written. shoot handles the usual
// case with a new stage, while save can also be called alone for a window with an open popup.
class OverlayShooter {
public:
    explicit OverlayShooter(QString folder) : m_folder(std::move(folder)) {}
    int failures = 0;

    // Grabs the window and, if there is one, the popup. A popup is a window of its own and is
    // missing from the main window's grab, so the two images are joined by hand at their places on
    // screen.
    void save(QWidget* window, const QString& name, QWidget* popup = nullptr)
    {
        settle();
        QImage image = window->grab().toImage();
        if (popup) {
            const QImage over = popup->grab().toImage();
            // Both positions are on the screen, so their difference places the popup relative to
            // the window. With the window at (40, 40) and the popup at (30, 300) this gives (-10,
            // 260).
            const QPoint at = popup->geometry().topLeft() - window->geometry().topLeft();
            // The smallest rectangle that holds both images. A popup that sticks out to the left
            // or top makes its corner negative: in the example above it starts at (-10, 0).
            const QRect both = QRect(QPoint(0, 0), image.size()).united(QRect(at, over.size()));
            QImage canvas(both.size(), QImage::Format_ARGB32_Premultiplied);
            // A new image has undefined contents, and the parts that neither image covers should
            // come out clear.
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            // Subtracting the corner moves everything back into the canvas. In the example the
            // window is drawn at (10, 0) and the popup at (0, 260). The popup comes second, so it
            // lies on top.
            painter.drawImage(-both.topLeft(), image);
            painter.drawImage(at - both.topLeft(), over);
            painter.end();
            image = canvas;
        }
        const QString file = QDir(m_folder).filePath(QStringLiteral("overlay-") + name + QStringLiteral(".png"));
        // A failed write is reported and counted, and the run goes on.
        if (!image.save(file)) {
            QTextStream(stderr) << "could not write " << file << '\n';
            ++failures;
            return;
        }
        QTextStream(stdout) << file << '\n';
    }

    // Each shot gets its own stage, so settings, errors and texts from one cannot reach the next.
    // Setup runs with the window already shown, and save settles again afterwards, so a setup need
    // not wait for its last change unless that change takes longer than a settle.
    void shoot(const QString& name, const QString& cardType, int height, const QString& text,
               const std::function<void(Stage&)>& setup = {}, std::shared_ptr<WindowActivation> activation = nullptr)
    {
        Stage stage(cardType, height, std::move(activation));
        stage.show(text);
        if (setup)
            setup(stage);
        save(stage.window.get(), name);
        // The overlay is hidden while its services are still there, before the stage is taken
        // down.
        stage.window->hideOverlay();
    }

private:
    QString m_folder;
};

// No compositing manager runs.
class PlainDesktop final : public WindowActivation {
public:
    bool hasCompositor() const override { return false; }
};

} // namespace

int overlayScreens(const QString& folder)
{
    OverlayShooter shooter(folder);
    const QString fact = QStringLiteral("The mitochondria is the powerhouse of the cell.");
    shooter.shoot(QStringLiteral("basic-stacked"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        s.window->viewModel()->setBackText(QStringLiteral("It makes most of the cell's chemical energy."));
    });
    // The same fact as above in a window 470 high instead of 560, and with no back text.
    shooter.shoot(QStringLiteral("basic-side-by-side"), QStringLiteral("Basic"), 470, fact);
    // A desktop without a compositing manager: no transparent margin, the corners cut.
    shooter.shoot(QStringLiteral("basic-plain-desktop"), QStringLiteral("Basic"), 470, fact, {},
                  std::make_shared<PlainDesktop>());
    shooter.shoot(QStringLiteral("basic-reversed"), QStringLiteral("Basic (and reversed)"), 560,
                  QStringLiteral("der Hund"), [](Stage& s) { s.window->viewModel()->setBackText(QStringLiteral("the dog")); });
    shooter.shoot(QStringLiteral("cloze"), QStringLiteral("Cloze"), 560,
                  QStringLiteral("{{c1::Paris}} is the capital of {{c2::France}}."));
    shooter.shoot(QStringLiteral("vocabulary"), QStringLiteral("Vocabulary"), 620, QStringLiteral("猫"), [](Stage& s) {
        // The front holds three lines: the word, its reading and a sound tag. It replaces the bare
        // word the overlay was opened with.
        s.window->viewModel()->setFrontText(QStringLiteral("猫\nmāo\n[sound:zh_猫_audio.mp3]"));
        s.window->viewModel()->setTranslation(QStringLiteral("cat"));
    });
    shooter.shoot(QStringLiteral("vocabulary-image"), QStringLiteral("Vocabulary"), 620, QStringLiteral("Haus"),
                  [](Stage& s) {
                      s.window->viewModel()->setFrontText(QStringLiteral("Haus\n/haʊ̯s/"));
                      s.window->viewModel()->setTranslation(QStringLiteral("house"));
                      s.window->viewModel()->setSelectedImageData(samplePicture());
                      // The preview is made outside this process and can take longer than the
                      // settle in save, so it is waited for here.
                      settleWithPreview(s.window.get());
                  });
    shooter.shoot(QStringLiteral("grammar"), QStringLiteral("Grammar"), 560,
                  QStringLiteral("Ich bin gestern nach Hause gegangen."));
    shooter.shoot(QStringLiteral("grammar-exercise-audio"), QStringLiteral("Grammar"), 560,
                  QStringLiteral("Ich bin gestern nach Hause gegangen."), [](Stage& s) {
                      // The grammar type is set before the answer is given, so the answer is
                      // handled under that type.
                      s.window->viewModel()->setGrammarType(QStringLiteral("form"));
                      // left(3) cuts "bin gegangen" to "bin", so the answer is a single word that
                      // occurs in the sentence.
                      s.window->editorState()->handleAnswerTab(QStringLiteral("bin gegangen").left(3), true);
                      settle();
                  });
    shooter.shoot(QStringLiteral("grammar-image"), QStringLiteral("Grammar"), 560,
                  QStringLiteral("Ich bin gestern nach Hause gegangen."), [](Stage& s) {
                      s.window->editorState()->handleAnswerTab(QStringLiteral("nach Hause"), true);
                      // Lets the work started by the answer finish before the picture is added.
                      settle();
                      s.window->viewModel()->setSelectedImageData(samplePicture());
                      settleWithPreview(s.window.get());
                  });
    // Opened with no text, and with no picture chosen yet.
    shooter.shoot(QStringLiteral("image-occlusion"), QStringLiteral("Image Occlusion"), 560, QString());
    shooter.shoot(QStringLiteral("image-occlusion-diagram"), QStringLiteral("Image Occlusion"), 560, QString(),
                  [](Stage& s) {
                      s.window->viewModel()->setSelectedImageData(samplePicture());
                      settleWithPreview(s.window.get());
                  });
    // A diagram dropped where no picture from outside can be read: the
    // picture helper could not raise its system-call filter, or could start
    // no thread with its user at the limit of tasks.
    for (const auto& [name, said, code] :
         {std::tuple{QStringLiteral("image-occlusion-no-reader"), QByteArray("echo 'wall: filter off' >&2"),
                     pictureHelperWithoutFilter},
          std::tuple{QStringLiteral("image-occlusion-task-limit"), QByteArray(":"), pictureHelperWithoutThreads}}) {
        // The loop's names are structured bindings, so they are copied into named captures of the
        // lambda.
        shooter.shoot(name, QStringLiteral("Image Occlusion"), 560, QString(),
                      [said = said, code = code](Stage& s) {
                          // The folder holds both the fake helper and the dropped picture. It is
                          // removed when this setup returns, so the setup must not end before the
                          // drop has been dealt with.
                          QTemporaryDir folder;
                          const QString helper = folder.filePath(QStringLiteral("helper"));
                          const QString picture = folder.filePath(QStringLiteral("diagram.png"));
                          QFile script(helper);
                          QFile file(picture);
                          // If either file cannot be opened, the setup stops and the shot is taken
                          // without a drop.
                          if (!script.open(QIODevice::WriteOnly) || !file.open(QIODevice::WriteOnly))
                              return;
                          // A small shell script plays the helper: it prints its line, if it has
                          // one, and exits with the code for the failure. In the second case the
                          // colon is the shell's command that does nothing, so only the exit code
                          // speaks.
                          script.write("#!/bin/sh\n" + said + "\nexit " + QByteArray::number(code) + '\n');
                          // The script needs the execute permission, or it could not be started at
                          // all and the failure would be a different one.
                          script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner);
                          // Closing writes the buffered text out. Linux also refuses to run a file
                          // that is still open for writing.
                          script.close();
                          // The dropped file is a real picture, so the failure shown comes from
                          // the helper and not from the file.
                          file.write(samplePicture());
                          file.close();
                          auto* zone = s.window->findChild<ImageDropZoneView*>();
                          if (!zone)
                              return;
                          // The helper path is shared by the whole process, so the real one is
                          // kept here and put back below. Otherwise the later shots would run the
                          // fake script.
                          const QString realHelper = IsolatedPictureReader::helperPath();
                          IsolatedPictureReader::setHelperPath(helper);
                          QMimeData drop;
                          // A drop as a file manager sends it: the address of a file and not the
                          // image itself.
                          drop.setUrls({QUrl::fromLocalFile(picture)});
                          zone->handleImageDrop(&drop);
                          QElapsedTimer clock;
                          clock.start();
                          auto* why = zone->findChild<QLabel*>(QStringLiteral("dropFailure"));
                          // Waits until the reason for the failure is on screen, for 10 seconds at
                          // most. Without such a label the loop does not run.
                          while (why && !why->isVisible() && clock.elapsed() < 10000)
                              QApplication::processEvents(QEventLoop::AllEvents, 10);
                          // Put back only after the wait, as the drop is handled while events run
                          // and must still find the fake helper.
                          IsolatedPictureReader::setHelperPath(realHelper);
                          settle();
                      });
    }
    shooter.shoot(QStringLiteral("ai-generating"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        // The error is set first, so the picture shows how the overlay treats an error that is
        // there while it is generating.
        s.window->viewModel()->setAiError(QStringLiteral("hidden while generating"));
        s.window->viewModel()->setIsGenerating(true);
    });
    shooter.shoot(QStringLiteral("ai-error"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        s.window->viewModel()->setAiError(QStringLiteral("Request timed out. Please try again."));
    });
    shooter.shoot(QStringLiteral("length-warning"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        // The warning is set directly. The sample fact is far too short to bring it up by itself.
        s.window->viewModel()->setCharacterLimitWarning(
            QStringLiteral("Text exceeds 2000 characters. Only the first 2000 characters will be used."));
    });
    for (const auto& [name, status] : {std::pair{QStringLiteral("anki-checking"), QStringLiteral("Checking...")},
                                       std::pair{QStringLiteral("anki-not-running"), QStringLiteral("Anki is not running")},
                                       std::pair{QStringLiteral("anki-not-installed"),
                                                 QStringLiteral("AnkiConnect not installed")}}) {
        // The status changes after the window is shown, so the new text gets there through the
        // ankiStatusChanged signal.
        shooter.shoot(name, QStringLiteral("Basic"), 560, fact, [status = status](Stage& s) { s.coordinator.setStatus(status); });
    }
    shooter.shoot(QStringLiteral("sign-in-row"), QStringLiteral("Basic"), 560, fact,
                  [](Stage& s) { s.window->editorState()->setAiEnabled(true); });
    // The coordinator has no error set, so the save succeeds. The settle in save gives the result
    // time to appear.
    shooter.shoot(QStringLiteral("saved"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        s.window->viewModel()->setBackText(QStringLiteral("Energy."));
        s.window->editorState()->createCard();
    });
    // A grammar card saved after the media cache lost its spoken sentence.
    shooter.shoot(QStringLiteral("saved-without-sound"), QStringLiteral("Grammar"), 560,
                  QStringLiteral("Ich bin gestern nach Hause gegangen."), [](Stage& s) {
                      // The answer gives the card its spoken sentence, and the settle lets that
                      // finish before the card is saved.
                      s.window->editorState()->handleAnswerTab(QStringLiteral("nach Hause"), true);
                      settle();
                      // The notice has to be in place before createCard, as the coordinator reads
                      // it while saving.
                      s.coordinator.saveNotice = texts::cardSavedWithoutCachedSoundNotice;
                      s.window->editorState()->createCard();
                  });
    // A card type picked when the settings file could not be read at start.
    shooter.shoot(QStringLiteral("settings-not-saved"), QStringLiteral("Basic"), 470, fact, [](Stage& s) {
        // The order is the point: the file becomes unreadable, then preferences() is called for
        // its failed read alone, with the result dropped, and only then is a type picked. The
        // change then meets settings that could not be loaded.
        test::makeUnreadable(s.preferences->preferencesFileURL());
        s.preferences->preferences();
        s.window->editorState()->chooseCardType(QStringLiteral("Cloze"));
    });
    // The panel moved when the window positions could not be read at start.
    shooter.shoot(QStringLiteral("place-not-saved"), QStringLiteral("Basic"), 470, fact, [](Stage& s) {
        // The same order for the window state: make it unreadable, read it, then ask the editor to
        // report that the place is not kept.
        test::makeUnreadable(s.preferences->windowStateFileURL());
        s.preferences->windowState();
        s.window->editorState()->noticeIfNotKept(s.preferences->windowStateFileURL());
    });
    // A card type picked when the settings file cannot be written.
    shooter.shoot(QStringLiteral("settings-write-failed"), QStringLiteral("Basic"), 470, fact, [](Stage& s) {
        // A named local, so it stays in force for the whole setup and is gone before the
        // screenshot itself has to be written. Here reading works and only the write fails.
        const test::FullDisk full(0);
        s.window->editorState()->chooseCardType(QStringLiteral("Cloze"));
    });
    // The panel moved when the window positions cannot be written.
    shooter.shoot(QStringLiteral("place-write-failed"), QStringLiteral("Basic"), 470, fact, [](Stage& s) {
        const test::FullDisk full(0);
        // The position is the one the window already has. What matters is the attempt to write it,
        // which noticeIfNotKept then reports on.
        s.preferences->setMainWindowPosition(QPointF(s.window->pos()));
        s.window->editorState()->noticeIfNotKept(s.preferences->windowStateFileURL());
    });
    shooter.shoot(QStringLiteral("save-failed"), QStringLiteral("Basic"), 560, fact, [](Stage& s) {
        // Set before createCard, so the coordinator throws this text and the editor has a failure
        // to show.
        s.coordinator.saveError = QStringLiteral("Failed to connect to AnkiConnect. Make sure Anki is running.");
        s.window->editorState()->createCard();
    });
    {
        // The pickers need their popup open and joined into the picture, which shoot does not do,
        // so this stage is built by hand. It serves both pictures, one after the other.
        Stage stage(QStringLiteral("Basic"), 560);
        stage.show(fact);
        auto* picker = stage.window->findChild<HierarchicalDeckPicker*>(QStringLiteral("deckPicker"));
        // The popover is opened and settled before it is handed to save, which needs its final
        // size and place.
        picker->showPopover();
        settle();
        shooter.save(stage.window.get(), QStringLiteral("deck-picker"), picker->popover());
        // Closed before the card type picker opens, so the second picture has one popup.
        picker->hidePopover();
        auto* types = stage.window->findChild<CardTypePicker*>(QStringLiteral("cardTypePicker"));
        types->showPopover();
        settle();
        shooter.save(stage.window.get(), QStringLiteral("card-type-picker"), types->popover());
        // The popup is closed while the stage that owns its picker still exists.
        types->popover()->close();
    }
    return shooter.failures;
}
