// Vocabulary and grammar cards as the language workflows leave them in the
// card editor, and the image-search window (the cardora-browser helper, shown
// on a virtual X server of its own against a local results page).
#include "IdleOverlayServices.h"

#include "app/OverlayLangCardEditor.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/SimpleBrowserWindowController.h"
#include "model/DeckConfiguration.h"
#include "model/LangCardData.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "platform/AudioPlayer.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextStream>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace cardora;

namespace {

// Runs the event loop for the whole time given, even when nothing is left to do. Timers and short
// animations get a chance to finish, which a single pass over the waiting events would not give
// them.
void settle(int ms = 60)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool waitFor(const std::function<bool()>& ready, int ms);

// A picture's preview comes from the picture helper, a moment later.
void waitForPreview(QWidget* window)
{
    // The result is not used: if no preview appears within ten seconds the shot is taken without
    // one, and no failure is counted.
    waitFor(
        [window] {
            // The labels are looked up again on each poll, so one created after the wait began is
            // found too. The name has to match the object name the editor gives its preview label.
            const QList<QLabel*> previews = window->findChildren<QLabel*>(QStringLiteral("dropPreview"));
            return std::any_of(previews.cbegin(), previews.cend(), [](const QLabel* preview) {
                // A label can be there before its picture is, hidden or without a pixmap, so both
                // are checked.
                return preview->isVisible() && !preview->pixmap().isNull();
            });
        },
        10000);
}

// The condition is tested before events are handled and once more at the end, so one that becomes
// true in the last pass still counts. Conditions may do work of their own, as the one that reads
// the browser's events does, but they must stand being called many times.
bool waitFor(const std::function<bool()>& ready, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

// The shell as a preview: Anki connected, signed in, nothing saved.
struct PreviewCoordinator : test::IdleOverlayCoordinator {
    PreviewCoordinator()
    {
        // Both flags come from the base class and are set in the constructor, so they already hold
        // when the overlay window is given this coordinator.
        signedIn = true;
        imageOcclusion = true;
    }
};

// The base form and the spoken sentence answered at once, as the backend would.
class PreviewWorkflows : public test::IdleOverlayWorkflows {
public:
    using IdleOverlayWorkflows::IdleOverlayWorkflows;
    // The arguments are ignored and nothing is awaited, so the answer needs no network and is the
    // same in each run.
    QCoro::Task<QString> requestBaseForm(QString, QString) override { co_return QStringLiteral("sehen"); }
    // Just a path is returned. No file is written here, so code that goes on to read the recording
    // would not find one through this class.
    QCoro::Task<std::optional<QString>> generateAudio(QString, QString, QString) override
    {
        co_return std::optional<QString>(QStringLiteral("/tmp/preview.mp3"));
    }
    QCoro::Task<QString> cacheAudio(QString, QString word, QString language, std::optional<QString> suffix) override
    {
        // word is a copy, so removing its spaces leaves the caller's string alone. For "das Haus"
        // in "de" without a suffix the name is "de_dasHaus_m_audio.mp3".
        co_return language + u'_' + word.remove(u' ') + u'_' + suffix.value_or(QStringLiteral("m"))
            + QStringLiteral("_audio.mp3");
    }
    QCoro::Task<QString> cacheImage(QByteArray, QString, QString) override { co_return QStringLiteral("x.jpg"); }
};

// Lets the workflow run without sound or an audio device. It reports that it is not playing at all
// times, so a shot cannot catch it halfway through a recording.
class SilentPlayer : public AudioPlayer {
public:
    void play(const QString&) override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
};

// Returns the picture as encoded PNG bytes, the form in which both the image field and the local
// web server take it. Drawing callbacks work in an area of 320 by 220 with no outline set, so they
// need to choose just a brush.
QByteArray picture(const QColor& ground, const std::function<void(QPainter&)>& draw)
{
    QImage image(320, 220, QImage::Format_RGB32);
    // A new QImage has undefined pixels; without the fill, whatever the drawing leaves uncovered
    // would be random.
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    draw(painter);
    // Painting is ended before the image is encoded, so the painter is no longer at work on it
    // when its pixels are read.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file name whose suffix could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray catPicture(int variant = 0)
{
    // The remainder keeps the hue within the 0 to 359 that fromHsv accepts. Variant 0 has fur hue
    // 25 on ground hue 200; variant 7 has fur hue 305, and its ground hue 410 wraps round to 50.
    const QColor fur = QColor::fromHsv((25 + variant * 40) % 360, 170, 230);
    return picture(QColor::fromHsv((200 + variant * 30) % 360, 40, 250), [fur](QPainter& p) {
        p.setBrush(fur);
        p.drawEllipse(QRect(95, 70, 130, 115));
        // The ears reach into the head and share its brush, so no seam shows. The eyes come last,
        // as they must lie on top.
        p.drawPolygon(QPolygon({QPoint(105, 95), QPoint(115, 35), QPoint(150, 78)}));
        p.drawPolygon(QPolygon({QPoint(215, 95), QPoint(205, 35), QPoint(170, 78)}));
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(130, 110, 12, 16));
        p.drawEllipse(QRect(178, 110, 12, 16));
    });
}

QByteArray housePicture()
{
    return picture(QColor(0xe0, 0xf4, 0xff), [](QPainter& p) {
        p.setBrush(QColor(0x8b, 0x5a, 0x2b));
        // The wall ends at y = 200, where the strip of grass begins, and the roof drawn after it
        // reaches down to 105, covering the wall's top edge at 100.
        p.drawRect(110, 100, 100, 100);
        p.setBrush(QColor(0xb2, 0x22, 0x22));
        p.drawPolygon(QPolygon({QPoint(95, 105), QPoint(160, 40), QPoint(225, 105)}));
        p.setBrush(QColor(0x3c, 0xb3, 0x71));
        p.drawRect(0, 200, 320, 20);
    });
}

// One card editor with the shell around it, as the tray app builds it.
struct Editor {
    // The order of the members matters. The ones below take their paths from this folder as they
    // are initialised, and since members are destroyed in reverse, the folder is removed after all
    // of them.
    QTemporaryDir data;
    UserDefaults defaults{data.filePath(QStringLiteral("defaults.ini"))};
    PreferencesManager preferences{data.filePath(QStringLiteral("app")), defaults};
    PreviewCoordinator coordinator;
    PreviewWorkflows workflows{data.filePath(QStringLiteral("media"))};
    OnboardingState onboarding;
    // The window refers to the members above, the card editor asks for the window, and the
    // workflow refers to the card editor. Each comes after what it uses and is destroyed before
    // it.
    std::unique_ptr<OverlayWindow> window;
    std::unique_ptr<OverlayLangCardEditor> cardEditor;
    std::unique_ptr<LangCardWorkflow> vocabulary;

    // Everything the window may read is stored before the window is built: the deck's language,
    // the card type and deck used last, and the window's frame.
    Editor(const QString& deck, const QString& language, const QString& cardType, int height)
    {
        DeckConfiguration configuration(deck);
        configuration.targetLanguage = language;
        preferences.saveDeckConfiguration(configuration);
        // A copy of the current preferences is changed and saved whole, so settings not named here
        // keep their values.
        auto prefs = preferences.preferences();
        prefs.cardType = cardType;
        prefs.lastUsedDeck = deck;
        prefs.strokeOrderEnabled = true;
        prefs.grammarType = QStringLiteral("form");
        preferences.save(prefs, preferences.preferencesFileURL());
        PreferencesManager::WindowState frame;
        frame.mainWindowX = 40;
        frame.mainWindowY = 40;
        frame.mainWindowWidth = 500;
        // The height comes from the caller, as cards with a picture may need more room: the
        // vocabulary cards with one use 640, the one without 560.
        frame.mainWindowHeight = height;
        preferences.save(frame, preferences.windowStateFileURL());
        window = std::make_unique<OverlayWindow>(
            OverlayWindow::Services{preferences, coordinator, workflows, &onboarding, nullptr});
        // The card editor gets a function and not a pointer, so it looks the window up whenever it
        // needs it. The function captures this, so an Editor must stay where it was built.
        cardEditor = std::make_unique<OverlayLangCardEditor>([this] { return window.get(); });
        LangCardWorkflow::Services services;
        services.preferences = &preferences;
        // The same folder the workflows were given above, so both sides look for their media in
        // one place.
        services.mediaCache = MediaCacheService(data.filePath(QStringLiteral("media")));
        services.makeAudioPlayer = [] { return std::make_unique<SilentPlayer>(); };
        vocabulary = std::make_unique<LangCardWorkflow>(std::move(services), *cardEditor);
    }

    void show(const QString& text, const QStringList& decks)
    {
        window->showOverlay(text, decks);
        settle();
    }
};

// Failures add up over all the shots made with one object, and a failed shot does not stop the
// next. The caller reads the total at the end.
class Shooter {
public:
    explicit Shooter(QString folder) : m_folder(std::move(folder)) {}
    int failures = 0;

    // Takes an image and not a widget, because the browser window belongs to another process and
    // can be had only as pixels from its display. A null image, which grabScreen returns when it
    // fails, is counted like a failed write.
    void save(const QImage& image, const QString& name)
    {
        const QString file = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(file)) {
            QTextStream(stderr) << "could not write " << file << '\n';
            ++failures;
            return;
        }
        QTextStream(stdout) << file << '\n';
    }

    // A word drafted by the vocabulary workflow, with its recording, and
    // the picture the user dropped on the image field.
    void vocabularyCard(const QString& name, const QString& deck, LangCardData data, const QByteArray& image,
                        int height)
    {
        // A new editor with its own folder for each card, so no text, picture or setting is left
        // over from the card before.
        Editor editor(deck, data.languageCode, QStringLiteral("Vocabulary"), height);
        editor.show(data.originalWord, {QStringLiteral("Default"), deck});
        // The overlay is already showing the bare word at this point; the finished draft is then
        // applied to the open window.
        editor.vocabulary->applyLangCardData(data);
        if (!image.isEmpty()) {
            // Setting the bytes does not show the picture at once, so the shot has to wait for the
            // preview or it would show an empty image field.
            editor.window->viewModel()->setSelectedImageData(image);
            waitForPreview(editor.window.get());
        }
        settle();
        save(editor.window->grab().toImage(), name);
        editor.window->hideOverlay();
    }

    // The sentence with the practised word marked and Tab pressed: the
    // exercise with the base form, and the spoken sentence.
    void grammarCard(const QString& name, const QString& sentence, const QString& phrase, const QByteArray& image)
    {
        const QString deck = QStringLiteral("Languages::German");
        Editor editor(deck, QStringLiteral("de"), QStringLiteral("Grammar"), 560);
        editor.show(sentence, {QStringLiteral("Default"), deck});
        // Called directly in place of a key press. The base form and the recording it leads to
        // come from PreviewWorkflows, not from a server.
        editor.window->editorState()->handleAnswerTab(phrase, true);
        // Longer than the default, to let the work started by Tab finish before a picture is added
        // or the shot is taken.
        settle(120);
        if (!image.isEmpty()) {
            editor.window->viewModel()->setSelectedImageData(image);
            waitForPreview(editor.window.get());
        }
        settle();
        save(editor.window->grab().toImage(), name);
        editor.window->hideOverlay();
    }

    void browserWindow(const QString& name);

private:
    QString m_folder;
};

// ---- the image-search window

QByteArray resultsPage(int count)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Image results</title><style>"
                      "body{font-family:sans-serif;margin:16px;background:#fff}"
                      ".bar{border:1px solid #dfe1e5;border-radius:24px;padding:10px 18px;margin-bottom:16px;"
                      "width:420px;color:#202124}"
                      ".grid{display:flex;flex-wrap:wrap;gap:10px}"
                      ".grid figure{margin:0;font-size:13px;color:#4d5156}"
                      ".grid img{height:130px;border-radius:8px;display:block}</style></head><body>"
                      "<div class=\"bar\">猫</div><div class=\"grid\">";
    // Pictures count from 0 and captions from 1, so /picture/0 stands above "cat 1". The addresses
    // name no host and so lead back to the server that sent the page.
    for (int i = 0; i < count; ++i) {
        html += "<figure><img src=\"/picture/" + QByteArray::number(i) + "\"><figcaption>example.org &middot; cat "
                + QByteArray::number(i + 1) + "</figcaption></figure>";
    }
    return html + "</div></body></html>";
}

// The root window's pixels of the display in the rectangle.
QImage grabScreen(const QString& display, const QRect& area)
{
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately, and the object has to be released on that path as well.
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The X server refuses a request that reaches outside the root window, so the rectangle is cut
    // to the screen first. On a screen 1000 wide, a window at x = 900 with a width of 300 is taken
    // with a width of 100.
    const QRect shown = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    QImage image;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(shown.x()), int16_t(shown.y()),
                      uint16_t(shown.width()), uint16_t(shown.height()), ~0u),
        nullptr);
    // The image below is read as four bytes per pixel, so the reply must be deep enough and long
    // enough for that: 300 by 200 pixels need 240000 bytes. A failed request gives no reply and
    // leaves the image null.
    if (reply && reply->depth >= 24
        && xcb_get_image_data_length(reply) >= shown.width() * shown.height() * 4) {
        // This constructor only wraps the reply's memory, which is freed just below; the copy
        // gives the image pixels of its own.
        image = QImage(xcb_get_image_data(reply), shown.width(), shown.height(), shown.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

// Window managers that follow the EWMH standard set this property on the root window, so its
// presence shows that one has taken over the display. Each call opens and closes its own
// connection, which makes it fit for polling.
bool windowManagerRunning(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool running = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const QByteArray name = "_NET_SUPPORTING_WM_CHECK";
        // The 1 asks for the atom only if it exists already. No atom means that no client has used
        // the name yet, so there is no property to look for.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            running = property && xcb_get_property_value_length(property) > 0;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return running;
}

// Ends a process when its scope is left, early returns included. It keeps a reference, so it must
// be declared after the process; it is then destroyed first, while the process object is still
// there.
class Stopper {
public:
    explicit Stopper(QProcess& process) : m_process(process) {}
    ~Stopper()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The process is first asked to end, which gives it the chance to clean up, and is killed
        // if it is still there after three seconds. In the worst case this takes six seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess& m_process;
};

void Shooter::browserWindow(const QString& name)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/../cardora-browser");
    // The helper is an optional part of the build, so its absence is mentioned but not counted as
    // a failure. A display that does not start, further down, is counted.
    if (!QFileInfo(helper).isExecutable()) {
        QTextStream(stdout) << "cardora-browser is not built: no shot of the image-search window\n";
        return;
    }
    // This server answers from the tool's own thread, so the page and its pictures reach the
    // browser only while the waits below keep the event loop running.
    QHttpServer site;
    site.route(QStringLiteral("/search"), [] {
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), resultsPage(8));
    });
    site.route(QStringLiteral("/picture/<arg>"), [](int index) {
        return QHttpServerResponse(QByteArrayLiteral("image/png"), catPicture(index));
    });
    const quint16 port = site.listen(QHostAddress::LocalHost, 0);

    // A display of its own with a window manager, so the window has its title bar.
    QProcess xvfb;
    // The stoppers run in reverse order of declaration: browser, window manager, then Xvfb. The
    // clients are gone before the display they draw on is taken away.
    Stopper stopXvfb(xvfb);
    // With -displayfd Xvfb chooses a free display number itself and writes it to the given
    // descriptor, here its standard output, once it is ready. The depth of 24 is what grabScreen
    // needs.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1000x700x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    // The wait also ends when the process does, so a missing Xvfb does not cost the full ten
    // seconds. The second test tells the two endings apart: without a line to read there is no
    // display.
    if (!waitFor([&xvfb] { return xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning; }, 10000)
        || !xvfb.canReadLine()) {
        QTextStream(stderr) << "Xvfb did not start: no shot of the image-search window\n";
        ++failures;
        return;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();
    // A changed copy that is given just to the window manager and the browser. The tool itself
    // stays on the display it was started with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess windowManager;
    Stopper stopWindowManager(windowManager);
    windowManager.setProcessEnvironment(environment);
    windowManager.start(QStringLiteral("openbox"), {});
    // The result is not checked: without a window manager the shot goes on after five seconds, and
    // the window then lacks its title bar.
    waitFor([&display] { return windowManagerRunning(display); }, 5000);

    QTemporaryDir data;
    UserDefaults defaults(data.filePath(QStringLiteral("defaults.ini")));
    PreferencesManager preferences(data.filePath(QStringLiteral("app")), defaults);
    const QString words = QStringLiteral("猫");
    // Beside an editor at the right of the screen, as the tray app places it.
    SimpleBrowserWindowController controller(words, QRectF(660, 100, 500, 560), preferences,
                                             {helper, {}, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port))});
    // The controller supplies just the arguments. The helper is started here, so that it gets the
    // environment with the virtual display and its output can be read directly.
    QProcess browser;
    Stopper stopBrowser(browser);
    browser.setProcessEnvironment(environment);
    browser.start(helper, controller.helperArguments());
    QRect frame;
    bool loaded = false;
    QByteArray pending;
    // The helper reports one JSON object per line, but a read may end in the middle of one. The
    // rest stays in pending until its line break arrives, and several lines read at once are
    // handled in turn.
    const auto readEvents = [&] {
        pending += browser.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // A line that is not a JSON object gives an empty one here; its event name is then
            // empty and matches none of the cases below.
            const QJsonObject event = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            const QString kind = event.value(QStringLiteral("event")).toString();
            // Only "ready" gives the whole rectangle. A move keeps the size and a resize keeps the
            // corner: a window of 400 by 300 moved to (120, 90) is still 400 by 300.
            if (kind == QLatin1String("ready"))
                frame = QRect(event.value(QStringLiteral("x")).toInt(), event.value(QStringLiteral("y")).toInt(),
                              event.value(QStringLiteral("width")).toInt(), event.value(QStringLiteral("height")).toInt());
            else if (kind == QLatin1String("moved"))
                frame.moveTopLeft(QPoint(event.value(QStringLiteral("x")).toInt(), event.value(QStringLiteral("y")).toInt()));
            else if (kind == QLatin1String("resized"))
                frame.setSize(QSize(event.value(QStringLiteral("width")).toInt(), event.value(QStringLiteral("height")).toInt()));
            else if (kind == QLatin1String("loaded"))
                loaded = event.value(QStringLiteral("ok")).toBool();
        }
    };
    // Reading is part of the condition, so each poll takes in what the helper has sent. Both
    // results are needed: the page has to be loaded, and without a frame there is no area to grab.
    // The long limit leaves room for a slow start of the browser engine.
    if (!waitFor([&] { readEvents(); return loaded && !frame.isEmpty(); }, 60000)) {
        QTextStream(stderr) << "the image-search window did not load its page\n";
        ++failures;
        return;
    }
    // The pictures and the injected style take a moment to show.
    settle(2000);
    // The window may have been moved or resized during the pause. Those events are read now so the
    // grab uses its latest place and size.
    readEvents();
    save(grabScreen(display, frame), name);
}

} // namespace

int languageScreens(const QString& folder)
{
    Shooter shooter(folder);
    LangCardData cat(QStringLiteral("猫"), QStringLiteral("猫"), QStringLiteral("māo"), QStringLiteral("cat"),
                     QStringLiteral("zh"));
    // Just a name to fill the recording field; no such file is made here, and the silent player
    // would not open it.
    cat.pronunciationLocalPath = QStringLiteral("zh_猫_m_audio.mp3");
    shooter.vocabularyCard(QStringLiteral("language-vocabulary-chinese"), QStringLiteral("Languages::Chinese"), cat,
                           catPicture(), 640);
    LangCardData house(QStringLiteral("Häuser"), QStringLiteral("das Haus"), QStringLiteral("/haʊ̯s/"),
                       QStringLiteral("house"), QStringLiteral("de"));
    house.pronunciationLocalPath = QStringLiteral("de_das_Haus_m_audio.mp3");
    shooter.vocabularyCard(QStringLiteral("language-vocabulary-german"), QStringLiteral("Languages::German"), house,
                           housePicture(), 640);
    // No recording is set and the image bytes are empty, which skips the picture step in
    // vocabularyCard, so this card shows both fields unfilled.
    LangCardData silent(QStringLiteral("Fenster"), QStringLiteral("das Fenster"), QStringLiteral("/ˈfɛnstɐ/"),
                        QStringLiteral("window"), QStringLiteral("de"));
    shooter.vocabularyCard(QStringLiteral("language-vocabulary-no-audio"),
                           QStringLiteral("Languages::German"), silent, QByteArray(), 560);
    // The two grammar cards share a sentence but mark different words, and just the second has a
    // picture.
    shooter.grammarCard(QStringLiteral("language-grammar-spoken"), QStringLiteral("Ich habe den Hund gesehen"),
                        QStringLiteral("gesehen"), QByteArray());
    shooter.grammarCard(QStringLiteral("language-grammar-spoken-image"), QStringLiteral("Ich habe den Hund gesehen"),
                        QStringLiteral("Hund"), catPicture(2));
    // Needs programs outside this tool and can take by far the longest, so it comes after the
    // shots that do not depend on them.
    shooter.browserWindow(QStringLiteral("language-browser-window"));
    return shooter.failures;
}
