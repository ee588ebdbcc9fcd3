#pragma once

#include <QString>
#include <QStringList>

// User-facing texts reworded for Linux: key names, key glyphs and places in
// the desktop. Everything else the app shows is used word for word, so the
// few texts that differ are kept here where they are easy to see and change.
namespace cardora::texts {

// Anki help window and Quizlet import
// Anki's own shortcut for Tools → Add-ons is Ctrl+Shift+A on Linux.
inline const QString ankiAddonsStep =
    QStringLiteral("In the Anki menu bar, click on Tools → Add-ons (or press Ctrl+Shift+A).");
inline const QString ankiAllSetStep =
    QStringLiteral("Cardora AI will now be able to create flashcards in your Anki decks. Press Ctrl+Alt+A to start capturing text!");


// Capture, hot key and permissions
inline const QString hotkeyRegistrationFailedInformative = QStringLiteral(
    "Could not register Ctrl+Alt+A. This usually means:\n\n"
    "1. Another instance of Cardora is running\n"
    "2. Another application already uses Ctrl+Alt+A\n\n"
    "Please check for duplicate instances in the system tray.");
inline const QString hotkeyRegistrationWarningInformative = QStringLiteral(
    "The hotkey was registered but may not be active. Please check that no other application "
    "uses Ctrl+Alt+A with Caps Lock or Num Lock on.");
inline const QString hotkeyStoppedWorkingInformative = QStringLiteral(
    "The Ctrl+Alt+A hotkey became inactive. This usually means:\n\n"
    "1. Another application took over Ctrl+Alt+A\n"
    "2. The connection to the X server was interrupted\n\n"
    "Close the application that uses Ctrl+Alt+A. The shortcut will resume automatically once it is free.");

// Onboarding: the permission step, where "trusted" means an X11 session
inline const QString onboardingAccessibilityTitle = QStringLiteral("Switch to an X11 Session");
inline const QString onboardingAccessibilityExplanation =
    QStringLiteral("Cardora needs an X11 session to capture selected text from any app");
inline const QStringList onboardingAccessibilityInstructions{
    QStringLiteral("Log out of your desktop session"),
    QStringLiteral("On the login screen, choose a session that runs on X11 (often called 'Xorg')"),
    QStringLiteral("Log in again and start Cardora"),
};
// Onboarding: the guided walkthrough
inline const QString walkthroughCaptureSubtitle =
    QStringLiteral("Learn how to capture text from anywhere on your desktop");
inline const QStringList captureHotkeyCaps{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("A")};

// Status menu, single instance and updates
inline const QString createCardMenuTitle = QStringLiteral("Create Card (Ctrl+Alt+A)");
// The updater reads a feed of our own; these are its result dialogs.
inline const QString updateUpToDateTitle = QStringLiteral("Cardora Is Up to Date");
inline const QString updateUpToDateInformative =
    QStringLiteral("You have Cardora %1, the newest version.");
inline const QString updateAvailableTitle = QStringLiteral("Cardora %1 Is Available");
inline const QString updateAvailableInformative =
    QStringLiteral("You have Cardora %2. The download page has Cardora %1.");
inline const QString updateAvailableDownloadButton = QStringLiteral("Open Download Page");
inline const QString updateAvailableLaterButton = QStringLiteral("Later");
inline const QString updateFeedFailedTitle = QStringLiteral("Cardora could not check for updates");
inline const QString updateFeedFailedInformative =
    QStringLiteral("The update information could not be read: %1");

// Card editor
inline const QString overlaySaveHint = QStringLiteral("Ctrl+Enter to save");

// A settings file that could not be read stays as it is until a later run
// reads it: what the user changes meanwhile is not written over it. Shown
// once a run, where the change was made.
inline const QString settingsNotKeptNotice =
    QStringLiteral("Settings could not be read, so changes made now will not be kept.");
inline const QString deckConfigurationsNotKeptNotice =
    QStringLiteral("Deck configurations could not be read, so changes made now will not be kept.");
inline const QString editorPlaceNotKeptNotice =
    QStringLiteral("Window positions could not be read, so changes made now to the editor's place will not be kept.");
inline const QString settingsWindowPlaceNotKeptNotice = QStringLiteral(
    "Window positions could not be read, so changes made now to this window's place will not be kept.");
inline const QString onboardingProgressNotKeptNotice =
    QStringLiteral("Cardora's settings could not be read, so progress made now will not be kept.");
// The same, when the file was read but writing it failed (a full disk, a
// read-only folder). The change is written again once a write goes through
// again, and at the quit: it is kept if the fault has gone by then.
inline const QString settingsNotSavedNotice =
    QStringLiteral("Settings could not be saved: changes made now are kept only once Cardora can write its files again.");
inline const QString deckConfigurationsNotSavedNotice = QStringLiteral(
    "Deck configurations could not be saved: changes made now are kept only once Cardora can write its files again.");
inline const QString editorPlaceNotSavedNotice = QStringLiteral(
    "Window positions could not be saved: the editor's place is kept only once Cardora can write its files again.");
inline const QString settingsWindowPlaceNotSavedNotice = QStringLiteral(
    "Window positions could not be saved: this window's place is kept only once Cardora can write its files again.");
inline const QString onboardingProgressNotSavedNotice = QStringLiteral(
    "Cardora's settings could not be saved: progress made now is kept only once Cardora can write its files again.");

// Onboarding: welcome and completion pages
inline const QString onboardingWelcomeSubtitle =
    QStringLiteral("Create Anki flashcards from any text, anywhere on your desktop");
inline const QString onboardingShortcutFeature = QStringLiteral("Press Ctrl+Alt+A to capture text anywhere");
inline const QString onboardingShortcutTip = QStringLiteral("Press Ctrl+Alt+A anytime to capture text");

// Diagnostic lines that named another platform's keys, APIs or settings.
// "Accessibility permission" on this platform means an X11 session, where
// Cardora can read the selection and grab the hot key.
inline const QString logRegisteringShortcut = QStringLiteral("🔧 REGISTERING KEYBOARD SHORTCUT (X11 key grab)");
inline const QString logHotkeyActive = QStringLiteral("✅ Hotkey Ctrl+Alt+A is now active");
inline const QString logHotkeyTriggered = QStringLiteral("⌨️ HOTKEY TRIGGERED: Ctrl+Alt+A detected!");
// Qt's network stack keeps a pool of connections per host and negotiates
// HTTP/2 over TLS by itself.
inline const QString logHttpClientConfigured = QStringLiteral("⚙️ [HTTP] Configured with connection pooling and HTTP/2 support");
inline const QString logSettingsCloseShortcut = QStringLiteral("⌨️ Ctrl+, detected in settings - closing window");
inline const QString logGrantAccessibility =
    QStringLiteral("📋 Please log in to an X11 session (often called 'Xorg') so Cardora can read selected text");
inline const QString logAccessibilityGoTo =
    QStringLiteral("   Log out and choose an X11 session (often called 'Xorg') on the login screen");
inline const QString logAccessibilityAddApp = QStringLiteral("   Then start Cardora again");
inline const QString logAccessibilityPromptShown = QStringLiteral(
    "⚠️ Accessibility permission prompt shown - user needs to log in to an X11 session");
inline const QString logSimulatingCopy = QStringLiteral("⌨️  Sending Ctrl+C to the focused window...");
inline const QString logSimulatedCopyError = QStringLiteral("❌ Ctrl+C error: ");
inline const QString logSimulatedCopySent = QStringLiteral("✅ Ctrl+C sent successfully");
inline const QString logWarmUpInvalidUrl = QStringLiteral("⚠️ [Warm-up] Invalid backend URL");
inline const QString logWarmUpConnecting =
    QStringLiteral("🔥 [Warm-up] Establishing connection to the backend's AI function...");
inline const QString logRefreshingAuthCache = QStringLiteral("🔄 Refreshing auth cache from the backend...");

} // namespace cardora::texts

namespace cardora::texts {

// Settings window guides
inline const QString mainFeatureAiButton = QStringLiteral(
    "The AI switch in the overlay decides who writes the card. When it is on, Cardora drafts the question and "
    "answer for you; when it is off, the highlighted text is simply copied into the Question box so you can "
    "finish the card by hand.");
inline const QString mainFeatureShortcutTitle = QStringLiteral("Ctrl+Alt+A Shortcut");
inline const QString mainFeatureShortcut = QStringLiteral(
    "Highlight text anywhere on your desktop (a browser, a PDF, a word processor, an e-mail) and press "
    "Ctrl+Alt+A. The overlay opens with the captured text and your last-used deck selected.");
inline const QString mainFeatureRegenerate = QStringLiteral(
    "\"Regenerate\" asks the AI for a fresh draft. \"Reverse\" flips the fields at once for cards that work in "
    "both directions, such as definition to term versus term to definition.");
inline const QString mainFeatureSendToAnki = QStringLiteral(
    "Press Ctrl+Enter or click \u201cCreate Card\u201d to push the card to Anki through AnkiConnect\u2014no manual "
    "copy/paste required.");
inline const QString mainFeatureCardTypeShortcuts = QStringLiteral(
    "Keyboard shortcuts switch the card type at once: Alt+B Basic, Alt+R Basic & reversed, Alt+C Cloze, "
    "Alt+I Image Occlusion, Alt+V Vocabulary, Alt+G Grammar.");
inline const QString cardTypeBasic = QStringLiteral(
    "Press Ctrl+Alt+A to capture text, edit the Question/Answer fields and press Ctrl+Enter to save. Tap "
    "\"Reverse\" for a card that asks for the opposite side (definition to term and term to definition).");
inline const QString cardTypeCloze = QStringLiteral(
    "Switch to Cloze, highlight the part of the sentence to hide and wrap it with \"{{c1::...}}\", or let the AI "
    "suggest the blank. Ideal for drilling key phrases inside longer passages.");
inline const QString cardTypeImageOcclusion = QStringLiteral(
    "Drop a diagram into the Image tab. Cardora scans the labels and draws boxes automatically so each part can "
    "be quizzed. Needs the \"Image Occlusion Enhanced\" add-on (code 1374772155) in Anki.");
inline const QString cardTypeVocabulary = QStringLiteral(
    "Select Vocabulary in a deck whose language is set in the deck configuration. Cardora fetches IPA, "
    "pronunciation audio and suggested images; Tab to the Photo box opens the image browser, from which you "
    "drag in a picture.");
inline const QString cardTypeVocabularyNote = QStringLiteral(
    "For Mandarin or Japanese decks, the character icon on a Vocabulary card makes an additional note that "
    "quizzes stroke order with the generated characters.");
inline const QString cardTypeGrammar = QStringLiteral(
    "Choose Form, Order or Choice, highlight a full sentence and press Ctrl+Alt+A. In the overlay select the word "
    "or phrase to study and press Tab to generate the question. Form shows the base form to conjugate or decline, "
    "Order removes the term and tests where it belongs, Choice hides the term and asks for the correct "
    "replacement.");
inline const QString settingsAnkiAllSetStep =
    QStringLiteral("Cardora can now create cards in your decks. Press Ctrl+Alt+A to start capturing text!");
inline const QString aboutFeatureCapture = QStringLiteral("Capture text from any app with Ctrl+Alt+A");
inline const QString aboutDescription = QStringLiteral(
    "Create Anki flashcards instantly from any selected text on your Linux desktop. Cardora uses AI to draft "
    "questions and answers that match your deck style and tone.");

// A card saved although Cardora's media cache was emptied since it was
// drafted: what could not be had again is left out of the note.
inline const QString cardSavedWithoutSoundNotice = QStringLiteral(
    "Card created without its sound: Cardora's media cache no longer had it, and it could not be fetched again.");
inline const QString cardSavedWithoutPictureNotice =
    QStringLiteral("Card created without its picture: Cardora's media cache no longer had it.");
inline const QString cardSavedWithoutSoundAndPictureNotice =
    QStringLiteral("Card created without its sound and picture: Cardora's media cache no longer had them.");
// A sound made for the card alone (a spoken sentence) has nothing to be
// fetched again from.
inline const QString cardSavedWithoutCachedSoundNotice =
    QStringLiteral("Card created without its sound: Cardora's media cache no longer had it.");

} // namespace cardora::texts
