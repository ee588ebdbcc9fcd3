/*
 * Assembles the fixed wording of the settings pages from literals here and shared constants in
 * texts and weblinks. The functions come in two kinds. mainFeaturesEntries() and cardTypeGroups()
 * build a new list on each call, while the others return a reference to a list built once on first
 * use. This matters for the ids, which are random: they stay the same within a run only for the
 * second kind.
 */
#include "settings/SettingsCopy.h"

#include "base/LinuxTexts.h"
#include "controls/WebLinks.h"

#include <QStringList>

namespace cardora::settingscopy {

// Two calls give equal texts but different ids, so a caller that tracks entries by id must keep
// the list it received. Six entries fill three full rows in a two-column grid.
QList<SettingsFeatureCopy> mainFeaturesEntries()
{
    return {
        {QUuid::createUuid(), QStringLiteral("AI Button"), texts::mainFeatureAiButton},
        {QUuid::createUuid(), texts::mainFeatureShortcutTitle, texts::mainFeatureShortcut},
        {QUuid::createUuid(), QStringLiteral("Deck Picker"),
         QStringLiteral("Choose the deck at the top of the overlay before sending a card. Decks carry their own "
                        "prompts, language settings, and card type preferences.")},
        {QUuid::createUuid(), QStringLiteral("Regenerate & Reverse"), texts::mainFeatureRegenerate},
        {QUuid::createUuid(), QStringLiteral("Send to Anki"), texts::mainFeatureSendToAnki},
        {QUuid::createUuid(), QStringLiteral("Card Type Shortcuts"), texts::mainFeatureCardTypeShortcuts},
    };
}

// The optional text after a group's title states what must be in place before its cards can be
// used; the normal cards need nothing and carry nullopt. Ids of groups and cards are new on every
// call.
QList<SettingsCardTypeGroup> cardTypeGroups()
{
    // Gives each card its own id and makes the note optional, so rows without one can leave it
    // out. The note is taken by value and moved into the result.
    const auto item = [](const QString& title, const QString& description,
                         std::optional<QString> note = std::nullopt) {
        return SettingsCardTypeCopy{QUuid::createUuid(), title, description, std::move(note)};
    };
    // Only Vocabulary passes a note of its own. The quotes and arrow in the texts are written as
    // escapes, so they do not depend on the encoding of the source file.
    return {
        {QUuid::createUuid(), QStringLiteral("Normal Cards (available in every deck)"), std::nullopt,
         {item(QStringLiteral("Basic & Basic (reversed)"), texts::cardTypeBasic),
          item(QStringLiteral("Cloze"), texts::cardTypeCloze)}},
        {QUuid::createUuid(), QStringLiteral("Image Occlusion (requires add-on)"),
         QStringLiteral("Install the \u201cImage Occlusion Enhanced\u201d add-on (code 1374772155) in Anki to enable "
                        "this card type."),
         {item(QStringLiteral("Image Occlusion"), texts::cardTypeImageOcclusion)}},
        {QUuid::createUuid(), QStringLiteral("Language Cards (require deck language)"),
         QStringLiteral("Set a language for the deck in Settings \u2192 Deck configuration to unlock Vocabulary and "
                        "Grammar workflows."),
         {item(QStringLiteral("Vocabulary"), texts::cardTypeVocabulary, texts::cardTypeVocabularyNote),
          item(QStringLiteral("Grammar"), texts::cardTypeGrammar)}},
    };
}

// The list is created on the first call, which C++ guarantees happens once even with several
// threads. The reference stays valid until the program's statics are destroyed, so callers need no
// copy.
const QList<SettingsInstructionStep>& instructionSteps()
{
    // The step number is written out, not derived from the position, so inserting or moving a step
    // means renumbering the rest. Only step 4, whose text refers to "this code", sets the final
    // flag.
    static const QList<SettingsInstructionStep> steps{
        {QUuid::createUuid(), 1, QStringLiteral("Open Anki Desktop"),
         QStringLiteral("Make sure you have Anki installed and open the application."), QStringLiteral("desktopcomputer"),
         false},
        {QUuid::createUuid(), 2, QStringLiteral("Navigate to Add-ons"), texts::ankiAddonsStep,
         QStringLiteral("square.grid.2x2"), false},
        {QUuid::createUuid(), 3, QStringLiteral("Get Add-ons"),
         QStringLiteral("Click the \"Get Add-ons...\" button in the Add-ons window."), QStringLiteral("arrow.down.to.line"),
         false},
        {QUuid::createUuid(), 4, QStringLiteral("Enter the Code"),
         QStringLiteral("Enter this code in the dialog box to install AnkiConnect."), QStringLiteral("keyboard"), true},
        {QUuid::createUuid(), 5, QStringLiteral("Restart Anki"),
         QStringLiteral("After the installation completes, restart Anki to activate AnkiConnect."),
         QStringLiteral("arrow.clockwise"), false},
        {QUuid::createUuid(), 6, QStringLiteral("You're All Set!"), texts::settingsAnkiAllSetStep,
         QStringLiteral("checkmark.circle.fill"), false},
    };
    return steps;
}

const QList<SettingsHelpLink>& helpLinks()
{
    // Built on first use and not at program start, so a call made after startup finds the weblinks
    // constants ready however they are initialised.
    static const QList<SettingsHelpLink> links{
        {QUuid::createUuid(), QStringLiteral("Download Anki Desktop"), weblinks::ankiDesktopDownload},
        {QUuid::createUuid(), QStringLiteral("AnkiConnect Documentation"), weblinks::ankiConnectAddonPage},
        {QUuid::createUuid(), QStringLiteral("Visit ") + weblinks::productDomain, weblinks::productWebsite},
    };
    return links;
}

// Each row pairs a symbol name with one line of text. As with the steps, the ids are drawn once
// and stay the same for the rest of the run.
const QList<SettingsAboutFeature>& aboutFeatures()
{
    static const QList<SettingsAboutFeature> features{
        {QUuid::createUuid(), QStringLiteral("text.cursor"), texts::aboutFeatureCapture},
        {QUuid::createUuid(), QStringLiteral("sparkles"), QStringLiteral("AI-powered question and answer generation")},
        {QUuid::createUuid(), QStringLiteral("tray.2"),
         QStringLiteral("Support for Basic, Cloze, Vocabulary, and Grammar card types")},
        {QUuid::createUuid(), QStringLiteral("brain.head.profile"),
         QStringLiteral("Learns from your decks with RAG-enhanced context")},
    };
    return features;
}

// Credits are bare strings without ids, so a line can be told apart only by its position or its
// text.
const QStringList& creditLines()
{
    static const QStringList lines{
        QStringLiteral("Made by the Cardora team"),
        QStringLiteral("Powered by OpenRouter API"),
    };
    return lines;
}

} // namespace cardora::settingscopy
