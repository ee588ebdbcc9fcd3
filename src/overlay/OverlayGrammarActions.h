#pragma once

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace cardora {

class OverlayEditorState;

// The grammar exercise builder of the editor: the blank made from the
// phrase selected in the sentence, the base form asked of the AI, the
// spoken sentence, and the exercise made again when its type changes.
class OverlayGrammarActions {
public:
    explicit OverlayGrammarActions(OverlayEditorState& state) : m_state(state) {}

    void handleAnswerTab(const QString& selectedText, bool sideBySide);
    void handleGrammarTypeChange(const QString& grammarType);
    // The image search for the phrase, when Tab leaves a grammar sentence.
    void openBrowserForTargetPhrase();

private:
    static QCoro::Task<void> fetchGrammarBaseForm(QPointer<OverlayEditorState> self, QString baseQuestion,
                                                   QString phrase, std::optional<QString> language, bool fromTab);
    static QCoro::Task<void> attachGrammarSentenceAudio(QPointer<OverlayEditorState> self, QString sentence,
                                                         bool sideBySide);

    OverlayEditorState& m_state;
};

} // namespace cardora
