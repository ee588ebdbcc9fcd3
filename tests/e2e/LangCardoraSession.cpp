/*
 * Drives a real cardora process the way a user at a desktop would: it prepares settings, starts
 * the program on a private bus, brings up the editor, then clicks, types and drags. Settings are
 * written through the sandbox's folders, start() launches the process, and showEditorFor() records
 * the editor's window id that later steps compare against. Controls are found through the
 * accessibility tree and acted on with desktop pointer and key events, while progress is read from
 * the lines cardora prints. Steps poll up to waitLimitMs, and a failed one leaves its reason in
 * m_failure and returns false or an empty optional.
 */
#include "LangCardoraSession.h"

#include "WaitLimit.h"

#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QProcess>
#include <QTest>

namespace cardora::test {

LangCardoraSession::LangCardoraSession()
{
    sandbox.completeOnboarding();
}

// The body runs before the members are destroyed, so the button is let go while the processes
// behind the windows are still there.
LangCardoraSession::~LangCardoraSession()
{
    // The pointer may still hold a button from a failed drag.
    desktop::releaseButton();
}

// The constant false lets a step end with "return fail(...)". A later failure replaces the earlier
// text, and cardora's output is added as it stands at that moment.
bool LangCardoraSession::fail(const QString& why)
{
    m_failure = why;
    // There is no process before start() has passed its bus checks, nor after stop(), so the
    // reason then stands alone.
    if (m_cardora)
        m_failure += QStringLiteral("\n--- cardora said:\n") + m_cardora->lines().join(u'\n');
    return false;
}

void LangCardoraSession::saveDeckConfiguration(const DeckConfiguration& configuration)
{
    editPreferences([&configuration](PreferencesManager& preferences) { preferences.saveDeckConfiguration(configuration); });
}

void LangCardoraSession::editPreferences(const std::function<void(PreferencesManager&)>& edit)
{
    // Both paths lie in the sandbox, so the user's own settings are not touched. The manager is
    // built over defaults and declared after it, so it is also destroyed first.
    UserDefaults defaults(sandbox.configHome() + QStringLiteral("/CardoraSystem/Cardora.ini"));
    PreferencesManager preferences(sandbox.dataHome() + QStringLiteral("/CardoraSystem"), defaults);
    edit(preferences);
}

void LangCardoraSession::placeEditorAside()
{
    editPreferences([](PreferencesManager& preferences) {
        // The editor then covers x from 860 to 1270 and y from 520 to 1000.
        preferences.setMainWindowPosition(QPointF(860, 520));
        preferences.setMainWindowSize(QSizeF(410, 480));
    });
}

bool LangCardoraSession::shows(const QString& text) const
{
    // One look without waiting, false when no process runs; callers that expect the text to appear
    // later have to poll.
    return m_cardora && !LangAccessibleTree(m_cardora->processId()).rectsNamed(text).isEmpty();
}

bool LangCardoraSession::start(const QProcessEnvironment& extra)
{
    LangSessionBus& bus = LangSessionBus::shared();
    if (bus.address().isEmpty())
        return fail(QStringLiteral("no session bus of our own (is dbus-daemon installed?)"));
    if (bus.accessibilityBus().isEmpty())
        return fail(QStringLiteral("no accessibility bus (is at-spi2-core installed?)"));
    // An accessibility bus announced on the root window (by the test
    // session's own, once something asked for it) would win over ours, and
    // Qt offers nothing on a bus found that way.
    QProcess::execute(QStringLiteral("xprop"),
                      {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")});
    // The caller's variables are copied first, so the two inserted below win over entries of the
    // same name in extra.
    QProcessEnvironment environment = extra;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The new process is started before the assignment drops an old one, so a second start() needs
    // stop() first, or two copies overlap on one sandbox.
    m_cardora = sandbox.start(environment);
    if (!QTest::qWaitFor([this] { return m_cardora->hasLine(QStringLiteral("✅ Hotkeys registered")); }, waitLimitMs))
        return fail(QStringLiteral("the hot key was not registered"));
    if (!QTest::qWaitFor([this] { return m_cardora->hasLine(QStringLiteral("📚 Fetched")); }, waitLimitMs))
        return fail(QStringLiteral("the decks were not fetched from Anki"));
    return true;
}

void LangCardoraSession::stop()
{
    // The helper windows go before cardora, and the editor's id is cleared because its window ends
    // with the process. The sandbox and the last failure text are kept.
    m_other.reset();
    m_pictureSource.reset();
    m_editor.clear();
    m_cardora.reset();
}

bool LangCardoraSession::showEditorFor(const QString& selectedText, const QString& windowClass)
{
    m_other = std::make_unique<LangChildWindow>(QStringLiteral("selected_text_window"),
                                                QStringList{selectedText, windowClass});
    QString why;
    // An empty id means the editor did not come up, with the reason in why. A good id is what
    // waitForEditorFocus() and clickLastRowOfPopup() compare with.
    m_editor = desktop::editorOver(*m_other, &why);
    return m_editor.isEmpty() ? fail(why) : true;
}

bool LangCardoraSession::waitForEditorFocus()
{
    if (!QTest::qWaitFor([this] { return desktop::activeWindow() == m_editor; }, waitLimitMs))
        return fail(QStringLiteral("the editor does not have the focus"));
    return true;
}

bool LangCardoraSession::clickNextTo(const QString& caption)
{
    std::optional<QRect> control;
    const LangAccessibleTree tree(m_cardora->processId());
    // The lambda stores the rectangle and tests it in one go, so the click uses the very answer
    // that ended the wait.
    if (!QTest::qWaitFor([&] { return (control = tree.nextSiblingOf(caption)).has_value(); }, waitLimitMs))
        return fail(QStringLiteral("nothing shown after '%1':\n%2").arg(caption, tree.dump()));
    desktop::click(control->center());
    return true;
}

bool LangCardoraSession::clickOn(const QString& text)
{
    QList<QRect> shown;
    const LangAccessibleTree tree(m_cardora->processId());
    if (!QTest::qWaitFor([&] { return !(shown = tree.rectsNamed(text)).isEmpty(); }, waitLimitMs))
        return fail(QStringLiteral("nothing shows '%1':\n%2").arg(text, tree.dump()));
    // With several matches the first in the tree's order is clicked.
    desktop::click(shown.first().center());
    return true;
}

// The last row is hit by measuring up from the popup's bottom. With the edge at 400 the rows end
// at 392 and the click lands at 380, 12 pixels inside a last row that is taller than 20.
bool LangCardoraSession::clickLastRowOfPopup()
{
    std::optional<QRect> popup;
    const auto findPopup = [this, &popup] {
        const QStringList windows =
            desktop::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(m_cardora->processId())})
                .split(u'\n', Qt::SkipEmptyParts);
        // A window can vanish between the search and the query for its frame, hence the check of
        // frame. If several windows qualify, the last one listed is taken.
        for (const QString& window : windows) {
            // Not the editor, nor the icon in a tray.
            const std::optional<QRect> frame = desktop::windowGeometry(window);
            if (window != m_editor && frame && frame->height() > 48)
                popup = frame;
        }
        return popup.has_value();
    };
    if (!QTest::qWaitFor(findPopup, waitLimitMs))
        return fail(QStringLiteral("no popup showed"));
    // The rows end 8 pixels above the popup's edge and are taller than 20.
    desktop::click(QPoint(popup->center().x(), popup->bottom() - 20));
    return true;
}

bool LangCardoraSession::switchToImageOcclusion()
{
    const auto seen = [this](const QString& line) {
        return QTest::qWaitFor([&] { return m_cardora->hasLine(line); }, waitLimitMs);
    };
    // The picker is opened only after this line, since the row is chosen by its position and not
    // by its text.
    if (!seen(QStringLiteral("📋 Image Occlusion Enhanced available: true")))
        return fail(QStringLiteral("Anki's occlusion note type was not found"));
    // Both steps have already recorded their own reason, so a plain false keeps it.
    if (!clickNextTo(QStringLiteral("Type:")) || !clickLastRowOfPopup())
        return false;
    if (!seen(QStringLiteral("🔄 Switched to Image Occlusion")))
        return fail(QStringLiteral("the editor did not switch to Image Occlusion"));
    return true;
}

std::optional<QRect> LangCardoraSession::fieldUnder(const QStringList& labels) const
{
    const LangAccessibleTree tree(m_cardora->processId());
    // The caller's order decides, not the order on the screen: a later label is tried only when
    // the earlier ones have no field. It looks once and does not wait.
    for (const QString& label : labels) {
        if (const auto field = tree.nextSiblingOf(label))
            return field;
    }
    return std::nullopt;
}

namespace {
// The label over the deck editor's prompt.
const QString deckPromptDescription =
    QStringLiteral("Describe what this deck is for (e.g., 'This is for JavaScript syntax and principles')");
} // namespace

std::optional<QRect> LangCardoraSession::deckPromptField()
{
    std::optional<QRect> field;
    if (!QTest::qWaitFor([&] { return (field = fieldUnder({deckPromptDescription})).has_value(); }, waitLimitMs)) {
        // The result of fail() is dropped because this method returns an optional; the call is
        // there to record the reason.
        fail(QStringLiteral("no deck prompt:\n%1").arg(LangAccessibleTree(m_cardora->processId()).dump()));
        return std::nullopt;
    }
    return field;
}

bool LangCardoraSession::typeIntoNewDeckPrompt(const QString& text)
{
    if (!clickOn(QStringLiteral("Configure")))
        return false;
    const std::optional<QRect> prompt = deckPromptField();
    if (!prompt)
        return false;
    desktop::click(prompt->center());
    desktop::typeText(text);
    // Keys reach the field later than a click would (Qt's accessibility
    // bridge hands each one to the screen reader first): they are in
    // before the caller goes on.
    const LangAccessibleTree tree(m_cardora->processId());
    std::optional<QString> shown;
    // An empty optional never equals text, so a prompt not yet readable keeps the wait going. The
    // match is exact, so text already in the prompt would make this step fail.
    if (!QTest::qWaitFor([&] { return (shown = tree.textAfter(deckPromptDescription)) == text; }, waitLimitMs))
        return fail(QStringLiteral("the prompt shows \"%1\", not \"%2\"").arg(shown.value_or(QString()), text));
    return true;
}

bool LangCardoraSession::dragPictureOntoField(const QString& file, const QStringList& labels, const QString& offer)
{
    std::optional<QRect> field;
    if (!QTest::qWaitFor([&] { return (field = fieldUnder(labels)).has_value(); }, waitLimitMs)) {
        return fail(QStringLiteral("no field under %1:\n%2")
                        .arg(labels.join(QStringLiteral(" or ")), LangAccessibleTree(m_cardora->processId()).dump()));
    }
    // A new process for each drag starts with no printed lines, so "dragging" or "dropped" from an
    // earlier drag cannot satisfy the waits below.
    m_pictureSource = std::make_unique<LangChildWindow>(QStringLiteral("lang_picture_source"), QStringList{file, offer});
    if (!QTest::qWaitFor([this] { return !m_pictureSource->window().isEmpty(); }, waitLimitMs))
        return fail(QStringLiteral("the picture's window did not show"));
    if (!QTest::qWaitFor([] { return !desktop::visibleWindowsNamed(QStringLiteral("Picture Source")).isEmpty(); },
                         waitLimitMs))
        return fail(QStringLiteral("the picture's window is not visible"));

    // The source window is fixed at 200 by 150, so (100, 75) is its middle. The button stays down
    // after this call until releaseButton().
    desktop::startDragFromWindow(m_pictureSource->window(), QPoint(100, 75), field->center());
    if (!QTest::qWaitFor([this] { return m_pictureSource->hasLine(QStringLiteral("dragging")); }, waitLimitMs))
        return fail(QStringLiteral("no drag started in the picture's window"));
    // The field says it takes the picture (copy) once it has seen it come.
    const QString accepted = QStringLiteral("action %1").arg(int(Qt::CopyAction));
    if (!QTest::qWaitFor(
            [this, &accepted] {
                // Each try moves the pointer a little, so the field gets further drag events to
                // answer.
                desktop::nudgePointer();
                return m_pictureSource->hasLine(accepted);
            },
            waitLimitMs)) {
        // Let go before reporting, or the held button would disturb later steps.
        desktop::releaseButton();
        return fail(QStringLiteral("the field did not take the dragged picture; the source saw: ")
                    + m_pictureSource->lines().join(QStringLiteral(", ")));
    }
    desktop::releaseButton();
    // Taking last() is sound here, as the wait for "dragging" proved that the list is not empty.
    if (!QTest::qWaitFor([this] { return m_pictureSource->lines().last().startsWith(QLatin1String("dropped")); },
                         waitLimitMs))
        return fail(QStringLiteral("the drag did not end"));
    // Qt::CopyAction is 1, so an accepted drop prints "dropped 1" and a refused one "dropped 0".
    // Both end the wait above, and only the first passes here.
    if (!m_pictureSource->hasLine(QStringLiteral("dropped %1").arg(int(Qt::CopyAction))))
        return fail(QStringLiteral("the drop was refused: ") + m_pictureSource->lines().join(QStringLiteral(", ")));
    return true;
}

} // namespace cardora::test
