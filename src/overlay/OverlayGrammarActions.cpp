/*
 * Builds a grammar exercise in the current card: the back text holds the full sentence and the
 * front text the question made from it. A Tab with a selection stores the phrase, writes the
 * question and starts detached coroutines for the base form and the spoken sentence. A change of
 * type rebuilds the question from the stored phrase and the sentence still on the back. The
 * coroutines share the card through the editor state, so after waiting they check that it is still
 * the same card before writing.
 */
#include "overlay/OverlayGrammarActions.h"

#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "model/PreferencesManager.h"
#include "overlay/CardTypes.h"
#include "overlay/GrammarExercise.h"
#include "overlay/MediaNames.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayViewModel.h"

#include <QTimer>

namespace cardora {

using namespace cardtypes;

void OverlayGrammarActions::openBrowserForTargetPhrase()
{
    // The phrase is the one handleAnswerTab stored; without a card or a phrase, an open browser
    // window is left alone.
    const QString phrase = m_state.m_viewModel ? m_state.m_viewModel->grammarTargetPhrase() : QString();
    if (phrase.isEmpty())
        return;
    logLine(QStringLiteral("🖼️ Opening browser (Tab focus): '") + phrase + u'\'');
    m_state.m_services.coordinator.closeBrowserWindow();
    m_state.m_services.workflows.openBrowserWindow(phrase);
}

// Every path past the card check ends with the focus on the front field, whether or not an
// exercise was made. sideBySide changes only the logging, here and in attachGrammarSentenceAudio.
void OverlayGrammarActions::handleAnswerTab(const QString& selectedText, bool sideBySide)
{
    OverlayViewModel* vm = m_state.m_viewModel;
    if (!vm)
        return;
    logLine(sideBySide ? QStringLiteral("⌨️ [Answer] Tab pressed (compact)") : QStringLiteral("⌨️ [Answer] Tab pressed"));
    logLine(QStringLiteral("   Card type: ") + vm->cardType());
    logLine(QStringLiteral("   Selected text: '") + selectedText + u'\'');
    logLine(QStringLiteral("   Full text: '") + vm->backText() + u'\'');
    if (vm->cardType() != grammar || selectedText.isEmpty()) {
        logLine(QStringLiteral("   ↳ Skipping Grammar blank generation (cardType=%1, selected='%2')")
                    .arg(vm->cardType(), selectedText));
        m_state.setFocusedField(OverlayEditorState::FocusedField::front);
        return;
    }
    logLine(QStringLiteral("   ↳ Creating Grammar sentence for type '%1': '%2'").arg(vm->grammarType(), selectedText));
    // Stored before the phrase is looked up in the sentence, so it stays set for
    // openBrowserForTargetPhrase and handleGrammarTypeChange even when no question can be made.
    vm->setGrammarTargetPhrase(selectedText);
    // A sentence that already carries its audio line is the sentence alone.
    const QString sentence = GrammarExercise::sentenceOf(vm->backText());
    const auto question = GrammarExercise::question(sentence, selectedText, vm->grammarType());
    // Without a question the front text keeps what it had, and neither the base form nor the audio
    // is requested.
    if (!question) {
        logLine(QStringLiteral("   ⚠️ Could not find selected text '%1' in full text '%2'").arg(selectedText, sentence));
        m_state.setFocusedField(OverlayEditorState::FocusedField::front);
        return;
    }
    const QString type = vm->grammarType().toLower();
    if (type == QStringLiteral("order")) {
        vm->setFrontText(*question);
        logLine(QStringLiteral("   ↳ Order type: Removed word completely"));
    } else if (type == QStringLiteral("form")) {
        // The loading marker is only on display: the coroutine gets the bare question and later
        // replaces the whole front text, so the marker never ends up inside the exercise.
        vm->setFrontText(*question + GrammarExercise::loading);
        logLine(QStringLiteral("   ↳ Form type: Fetching base form..."));
        startDetached(fetchGrammarBaseForm(&m_state, *question, selectedText, m_state.deckLanguage(), true),
                      QStringLiteral("Base form"));
    } else if (type == QStringLiteral("choice")) {
        vm->setFrontText(*question);
        logLine(QStringLiteral("   ↳ Choice type: Using blank"));
    } else {
        vm->setFrontText(*question);
        logLine(QStringLiteral("   ↳ Default type: Using blank"));
    }
    // The card is looked up again instead of relying on vm, so no audio is started once the state
    // holds none.
    if (m_state.m_viewModel) {
        logLine(QStringLiteral("   ↳ Generated sentence: '") + m_state.m_viewModel->frontText() + u'\'');
        logLine(QStringLiteral("   ↳ Stored target phrase for search: '") + selectedText + u'\'');
        // Runs alongside a pending base form request without conflict, because that one writes the
        // front text and this one the back text.
        startDetached(attachGrammarSentenceAudio(&m_state, sentence, sideBySide), QStringLiteral("Sentence audio"));
    }
    m_state.setFocusedField(OverlayEditorState::FocusedField::front);
}

// Static, with parameters taken by value, because the coroutine outlives the call that starts it:
// references to the caller's strings would dangle after the first wait. The guarded pointer tells
// whether the editor state still exists on resumption.
QCoro::Task<void> OverlayGrammarActions::fetchGrammarBaseForm(QPointer<OverlayEditorState> self,
                                                              QString baseQuestion, QString phrase,
                                                              std::optional<QString> language, bool fromTab)
{
    if (!self)
        co_return;
    // Remembers the card the request was made for, to be compared with the current one after the
    // wait.
    QPointer<OverlayViewModel> vm = self->m_viewModel;
    if (!language) {
        logLine(QStringLiteral("❌ No language configured for deck"));
        // The phrase itself stands in for the base form, which also clears the loading marker.
        if (vm)
            vm->setFrontText(GrammarExercise::withBaseForm(baseQuestion, phrase));
        co_return;
    }
    OverlayLanguageWorkflows& workflows = self->m_services.workflows;
    QString baseForm;
    QString failure;
    try {
        baseForm = co_await workflows.requestBaseForm(phrase, *language);
    } catch (const std::exception& error) {
        // The error is carried out of the handler as text, so the check for a vanished card comes
        // first for success and failure alike. A null string means that nothing was thrown.
        failure = describeError(error);
    }
    // A result for a card that is gone is dropped.
    if (!self || !vm || self->m_viewModel != vm)
        co_return;
    if (!failure.isNull()) {
        logLine(QStringLiteral("❌ Failed to extract base form: ") + failure);
        vm->setFrontText(GrammarExercise::withBaseForm(baseQuestion, phrase));
        co_return;
    }
    vm->setFrontText(GrammarExercise::withBaseForm(baseQuestion, baseForm));
    if (fromTab)
        logLine(QStringLiteral("   ↳ Updated with base form: ") + baseForm);
}

// Shows a marker behind the sentence while speech is generated, then replaces it with the sound
// line, or with the plain sentence when no audio comes. Parameters are by value for the same
// reason as in fetchGrammarBaseForm.
QCoro::Task<void> OverlayGrammarActions::attachGrammarSentenceAudio(QPointer<OverlayEditorState> self,
                                                                    QString sentence, bool sideBySide)
{
    if (!self)
        co_return;
    QPointer<OverlayViewModel> vm = self->m_viewModel;
    const auto language = self->deckLanguage();
    if (!language || !vm) {
        logLine(QStringLiteral("⚠️ [TTS] No language configured for deck"));
        co_return;
    }
    const QString gender = self->deckGender();
    OverlayLanguageWorkflows& workflows = self->m_services.workflows;
    if (sideBySide)
        logLine(QStringLiteral("👤 [TTS] Using gender preference: ") + gender);
    // Written before the first wait; each outcome below that still finds this card overwrites it.
    vm->setBackText(sentence + GrammarExercise::generatingAudio);
    logLine(QStringLiteral("🔊 [TTS] Generating audio for sentence: '") + sentence + u'\'');
    if (!sideBySide)
        logLine(QStringLiteral("👤 [TTS] Using gender preference: ") + gender);

    std::optional<QString> audio;
    QString filename;
    QString failure;
    try {
        audio = co_await workflows.generateAudio(sentence, *language, gender);
        // Checked between the two waits, so audio for a destroyed card or editor is not copied
        // into the media folder.
        if (audio && self && vm) {
            // Only the beginning of the sentence goes into the file name; the suffix is derived
            // from the whole sentence and the gender.
            const QString word = graphemes::prefix(sentence, MediaNames::wordLimit);
            const QString languageCode = MediaNames::safeCode(*language);
            const std::optional<QString> suffix = MediaNames::sentenceAudioSuffix(sentence, gender);
            filename = co_await workflows.cacheAudio(*audio, word, languageCode, suffix);
        }
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // A new card opened during the wait leaves self valid but makes the pointers differ, so the
    // old sentence is not written into it.
    if (!self || !vm || self->m_viewModel != vm)
        co_return;
    if (!failure.isNull()) {
        logLine(QStringLiteral("⚠️ [TTS] Error generating audio: ") + failure);
        vm->setBackText(sentence);
        co_return;
    }
    if (!audio) {
        logLine(QStringLiteral("⚠️ [TTS] Audio generation returned nil"));
        vm->setBackText(sentence);
        co_return;
    }
    logLine(QStringLiteral("✅ [TTS] Audio cached: ") + filename);
    // For the file a.mp3 the back becomes the sentence, an empty line and [sound:a.mp3].
    // sentenceOf takes the sentence out again when the exercise is rebuilt.
    vm->setBackText(sentence + QStringLiteral("\n\n[sound:") + filename + u']');
    vm->setGrammarAudioFilename(filename);
    logLine(QStringLiteral("✅ [TTS] Updated back text with audio: ") + vm->backText());
    workflows.playGrammarAudio(filename);
}

// Remakes only the question: the sentence stays the same, so its audio is not requested again.
void OverlayGrammarActions::handleGrammarTypeChange(const QString& grammarType)
{
    // Saved before the card is checked, so the choice is remembered even when there is nothing to
    // rebuild.
    m_state.m_services.preferences.setGrammarType(grammarType);
    OverlayViewModel* vm = m_state.m_viewModel;
    if (!vm || vm->cardType() != grammar || vm->grammarTargetPhrase().isEmpty())
        return;
    logLine(QStringLiteral("🔄 Grammar type changed to: ") + grammarType + QStringLiteral(" - Regenerating card"));
    const QString sentence = GrammarExercise::sentenceOf(vm->backText());
    const QString phrase = vm->grammarTargetPhrase();
    // The zero timer defers the rebuild until control is back in the event loop. Sentence and
    // phrase are captured as they are now, and m_state as context object cancels the call if the
    // state is destroyed first.
    QTimer::singleShot(0, &m_state, [this, sentence, phrase, grammarType] {
        OverlayViewModel* vm = m_state.m_viewModel;
        const auto language = m_state.deckLanguage();
        // A language is required here for every type, although only "form" sends a request.
        if (!vm || !language) {
            logLine(QStringLiteral("❌ No language configured for deck"));
            return;
        }
        const auto question = GrammarExercise::question(sentence, phrase, grammarType);
        if (!question) {
            logLine(QStringLiteral("❌ Could not find phrase in sentence"));
            return;
        }
        // Compared in lower case, so "Form" and "form" are the same. An unknown type leaves the
        // front text unchanged, whereas handleAnswerTab falls back to the blank.
        const QString type = grammarType.toLower();
        if (type == QStringLiteral("order") || type == QStringLiteral("choice")) {
            vm->setFrontText(*question);
        } else if (type == QStringLiteral("form")) {
            vm->setFrontText(*question + GrammarExercise::loading);
            startDetached(fetchGrammarBaseForm(&m_state, *question, phrase, language, false), QStringLiteral("Base form"));
        }
    });
}

} // namespace cardora
