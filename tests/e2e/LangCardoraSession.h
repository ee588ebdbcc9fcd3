#pragma once

#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"

#include "model/DeckConfiguration.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cardora {
class PreferencesManager;
}

namespace cardora::test {

// A user at the desktop with cardora running in the tray and the card
// editor brought up by the hot key over another program's window. The
// steps return false and say why in failure().
class LangCardoraSession {
public:
    LangCardoraSession();
    ~LangCardoraSession();

    CardoraSandbox sandbox;

    // A deck's settings as the deck editor saves them.
    void saveDeckConfiguration(const DeckConfiguration& configuration);
    // Settings and window frames as an earlier run left them.
    void editPreferences(const std::function<void(PreferencesManager&)>& edit);
    // The card editor stays on top of the settings window: down to the
    // right, as an earlier run left it, it keeps the window's middle free.
    void placeEditorAside();

    // Starts cardora on a session bus of its own (no Secret Service, so a
    // signed-in sandbox's session is read from its file) with its widgets on
    // the accessibility bus; returns once the hot key and Anki are ready.
    bool start(const QProcessEnvironment& extra = {});
    CardoraProcess& cardora() { return *m_cardora; }
    // Ends the running copy at once (its lock is taken over by the next
    // start, as after a crash); the sandbox and its folders stay.
    void stop();

    // The text selected in another program's window, then the hot key: the
    // editor is up and has the focus. The window's class names the program
    // (one read through the clipboard, e.g. "Code").
    bool showEditorFor(const QString& selectedText, const QString& windowClass = QStringLiteral("OtherApp"));
    QString editorWindow() const { return m_editor; }
    // The other program's window showEditorFor brought up.
    QString otherWindow() const { return m_other ? m_other->window() : QString(); }
    // The editor has the keyboard again (after a drop, a click elsewhere).
    bool waitForEditorFocus();

    // Clicks the control shown after the caption (e.g. the picker after "Type:").
    bool clickNextTo(const QString& caption);
    // Clicks the showing object with that text (e.g. a row of a popup).
    bool clickOn(const QString& text);
    // Clicks the last row of the popup list the editor shows (a popup is
    // not part of the window a screen reader walks, so it is found as a
    // window of cardora's beside the editor).
    bool clickLastRowOfPopup();
    // Once Anki's occlusion note type is known, picks the last card type
    // beside "Type:" (Image Occlusion for a deck without a language).
    bool switchToImageOcclusion();
    // Drags a picture file out of another program's window onto the field
    // under the first of the labels shown; returns once the drop is over.
    // offer: what the drag carries, "link", "both" (link and picture) or
    // "picture" (tests/e2e/LangPictureSource.cpp).
    bool dragPictureOntoField(const QString& file, const QStringList& labels,
                              const QString& offer = QStringLiteral("link"));
    // The lines the last drag's source printed.
    QStringList pictureSourceLines() const { return m_pictureSource ? m_pictureSource->lines() : QStringList(); }
    // Where the field under the first of the labels shown is on the screen.
    std::optional<QRect> fieldUnder(const QStringList& labels) const;
    // Where the deck editor's prompt is, once the editor shows it.
    std::optional<QRect> deckPromptField();
    // Opens the first deck's editor in the settings window and types into
    // its prompt, unsaved.
    bool typeIntoNewDeckPrompt(const QString& text);
    // Whether a text shows in the editor (e.g. a translation).
    bool shows(const QString& text) const;

    QString failure() const { return m_failure; }

private:
    bool fail(const QString& why);

    std::unique_ptr<CardoraProcess> m_cardora;
    std::unique_ptr<LangChildWindow> m_other;
    std::unique_ptr<LangChildWindow> m_pictureSource;
    QString m_editor;
    QString m_failure;
};

} // namespace cardora::test
